// What the skin pass learns once about a model's skin records, so that it
// need not sort them out again every frame: the records' bone pairs and
// kinds of weight change only when the model does, the pose every frame.
// The pass still compares every record it takes from the plan with what
// the plan says of it, and a record that differs (edited in place) goes
// through the checked one-vertex path and has the plan rebuilt after the
// pass, so results never depend on the plan being fresh, and the plan's
// bone indices, which lie inside the bone count it was built for, are the
// ones the arithmetic reads.
#pragma once
#include <cstddef>
#include <vector>

#include "core/qk_types.h"
#include "model/model3.h"

namespace QKL {

// The kinds of weight as the one-vertex path tells them apart: 0 < w < 1
// blends the pair, w == 1 takes bone A, anything else (NaN included) bone B.
enum : int32 { SkinBlend = 0, SkinBoneA = 1, SkinBoneB = 2, SkinKinds = 3 };

// Count groups (of four or eight) of consecutive vertices from Start, all
// on the bone pair Pair (BoneA in the low half) with one kind of weight.
struct SKIN_PLAN_GROUP {
    uint32 Start;
    uint32 Pair;
    uint32 Count;
};

// Four vertices of one pair and kind that do not lie together: Base plus
// each offset (a vertex may be named twice, to fill the four).
struct SKIN_PLAN_QUAD {
    uint32 Base;
    uint32 Pair;
    uint8 Offsets[4];
};

// Consecutive vertices from Start on the bone pair Pair whose kinds of
// weight differ: bit k of Blends says vertex Start + k blends, of Ones that
// it takes bone A; the others take bone B.
struct SKIN_PLAN_MIXED {
    uint32 Start;
    uint32 Pair;
    uint8 Blends;
    uint8 Ones;
};

// Twice the pass's lanes of consecutive vertices from Start whose pairs
// take turns: the even ones on pair Even with kind EvenKind, the odd ones
// on Odd with OddKind.
struct SKIN_PLAN_TURNS {
    uint32 Start;
    uint32 Even;
    uint32 Odd;
    uint8 EvenKind;
    uint8 OddKind;
};

// The vertices a planned pass takes at a time, every list its share of
// them, so that they stay in the cache meanwhile (a multiple of the plan's
// windows of 256).
inline constexpr uint32 SkinPlanStretch = 4096;

struct SKIN_PLAN {
    // What the plan was made for; any change makes it again.
    const VERTEX_SKIN* Skin = nullptr;
    int32 Count = -1;
    int32 BoneCount = -1;
    int32 Lanes = 0;  // 8 where the pass runs eight lanes at a time, else 4
    uint8 Stale = 1;   // a record did not match the plan: make it again
    uint8 Usable = 0;  // 0: its memory could not be had, the pass goes without
    int32 Builds = 0;
    // Per kind of weight: groups of eight (the eight-lane path only) and of
    // four consecutive vertices, and the fours gathered from vertices that
    // lie among others; then the vertices that go one by one, checked
    // (bones past the count, which the pass writes back, and leftovers).
    std::vector<SKIN_PLAN_GROUP> Eights[SkinKinds];
    std::vector<SKIN_PLAN_GROUP> Fours[SkinKinds];
    std::vector<SKIN_PLAN_QUAD> Quads[SkinKinds];
    std::vector<SKIN_PLAN_MIXED> FoursMixed;
    std::vector<SKIN_PLAN_TURNS> Turns;
    std::vector<uint32> Singles;

    // The memory the plan holds, for the library's own count.
    std::size_t Bytes() const {
        std::size_t bytes = sizeof *this + Singles.capacity() * sizeof(uint32) +
                            FoursMixed.capacity() * sizeof(SKIN_PLAN_MIXED) +
                            Turns.capacity() * sizeof(SKIN_PLAN_TURNS);
        for (int32 k = 0; k < SkinKinds; ++k)
            bytes += (Eights[k].capacity() + Fours[k].capacity()) * sizeof(SKIN_PLAN_GROUP) +
                     Quads[k].capacity() * sizeof(SKIN_PLAN_QUAD);
        return bytes;
    }
};

}  // namespace QKL
