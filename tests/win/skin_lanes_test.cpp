// The skin pass of the 32-bit build, whose lane paths differ from the
// native ones (eight registers: other choices of path), against the plainest
// form of the arithmetic, bit for bit, on every layout of bone pairs the
// benchmarks time, with records of every kind of weight and bones past the
// count mixed in; with the eight-lane paths allowed and without them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "anim/skin.h"
#include "bench/skin_model.h"
#include "tests/shared/skin_reference.h"
#include "tests/win/harness.h"

namespace {

using namespace QKL;

const float OddWeights[] = {1.0f, 0.0f, -0.5f, 2.0f, std::nanf("")};

// Runs body on a model of each benchmark layout (20003 positions, so a tail
// goes one by one), with the eight-lane paths allowed and without them.
void LayoutsEach(const std::function<void(LIB_CORE& lib, MODEL3& m, int layout)>& body) {
    for (int avx = 1; avx >= 0; --avx) {
        SkinAvxAllow(avx != 0);
        for (int layout = SkinOnePair; layout <= SkinFigure; ++layout) {
            SCOPED_TRACE(layout);
            SCOPED_TRACE(avx);
            std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
            SkinnedModelBuild(*lib, 0.75f, layout);
            MODEL3& m = *lib->Models[0];
            m.PositionCount = 20003;
            body(*lib, m, layout);
        }
    }
    SkinAvxAllow(true);
}

// The records as the pass leaves them: a bone past the count of 8 becomes 0
// (the second only where it is weighed).
std::vector<VERTEX_SKIN> RecordsCorrected(const MODEL3& m) {
    std::vector<VERTEX_SKIN> expected(m.VertexSkin.get(), m.VertexSkin.get() + m.PositionCount);
    for (VERTEX_SKIN& s : expected) {
        if (s.BoneA >= 8) s.BoneA = 0;
        if (s.WeightA != 1.0f && s.BoneB >= 8) s.BoneB = 0;
    }
    return expected;
}

// Every record corrected as expected and every position as the reference
// skins it, bit for bit.
void PassMatchesTheReference(const LIB_CORE& lib, const MODEL3& m, const std::vector<VERTEX_SKIN>& expected) {
    for (int32 i = 0; i < m.PositionCount; ++i) {
        ASSERT_EQ(m.VertexSkin[i].BoneA, expected[i].BoneA) << i;
        ASSERT_EQ(m.VertexSkin[i].BoneB, expected[i].BoneB) << i;
        const vec3 want = SkinReference(m, *lib.ModelMatrices[0], expected[i], i);
        ASSERT_EQ(std::memcmp(&want, &m.DeformedPositions[i], sizeof want), 0) << i;
    }
}

TEST(ModelSkinLanes, EveryLayoutMatchesTheScalarReferenceWithAndWithoutAvx) {
    LayoutsEach([](LIB_CORE& lib, MODEL3& m, int layout) {
        std::mt19937 random(static_cast<unsigned>(layout));
        for (int32 i = 0; i < m.PositionCount; i += 1 + static_cast<int32>(random() % 40)) {
            VERTEX_SKIN& s = m.VertexSkin[i];
            switch (random() % 4) {
                case 0: s.WeightA = OddWeights[random() % 5]; break;
                case 1: s.BoneB = 9; break;  // past the count of 8
                case 2: s.BoneA = 200; break;
                default: s = VERTEX_SKIN{static_cast<uint16>(random() % 8), static_cast<uint16>(random() % 8), 0.3f, 0};
            }
        }
        const std::vector<VERTEX_SKIN> expected = RecordsCorrected(m);
        SKIN_BONES bones;
        SkinBonesPrepare(m, *lib.ModelMatrices[0], bones);
        SkinPositions(m, bones, nullptr);
        PassMatchesTheReference(lib, m, expected);
    });
}

// The same with the plan the library keeps of a model's records: made by a
// first pass over the odd records, kept by a second, and every record then
// edited in place without a word to the library (other pairs, kinds of
// weight, bones far past the count where the plan had them inside) still
// skinned as the reference skins it, with the plan made again after.
TEST(ModelSkinLanes, PlannedPassMatchesTheScalarReferenceBeforeAndAfterEditsInPlace) {
    LayoutsEach([](LIB_CORE& lib, MODEL3& m, int layout) {
        std::mt19937 random(static_cast<unsigned>(layout) + 11);
        auto spoil = [&](int32 every, bool wild) {
            for (int32 i = static_cast<int32>(random() % 7); i < m.PositionCount;
                 i += 1 + static_cast<int32>(random() % static_cast<unsigned>(every))) {
                VERTEX_SKIN& s = m.VertexSkin[i];
                switch (random() % 4) {
                    case 0: s.WeightA = OddWeights[random() % 5]; break;
                    case 1: s.BoneB = wild ? 60000 : 9; break;
                    case 2: s.BoneA = wild ? 65535 : 200; break;
                    default: s = VERTEX_SKIN{static_cast<uint16>(random() % 8), static_cast<uint16>(random() % 8), 0.3f, 0};
                }
            }
        };
        spoil(40, false);
        SKIN_BONES bones;
        SkinBonesPrepare(m, *lib.ModelMatrices[0], bones);
        SKIN_PLAN plan;
        for (int pass = 0; pass < 4; ++pass) {
            SCOPED_TRACE(pass);
            if (pass == 2) spoil(300, true);  // after the plan was made, unmarked
            const std::vector<VERTEX_SKIN> expected = RecordsCorrected(m);
            SkinPositions(m, bones, nullptr, &plan);
            PassMatchesTheReference(lib, m, expected);
            // Made on the first pass; found out of date on the third,
            // made again on the fourth.
            EXPECT_EQ(plan.Builds, pass < 3 ? 1 : 2);
        }
    });
}

}  // namespace
