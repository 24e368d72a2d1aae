// The skinned model the skin benchmarks time, natively and under Wine alike:
// 260000 positions in 65000 quads, two bones with a bent pose; and the
// memory floor of a pass over it. Built into a library object with its
// scratch buffers, as a game's own start-up leaves it.
#pragma once
#include "core/lib_core.h"

namespace QKL {

inline void SkinnedModelBuild(LIB_CORE& lib, float weight) {
    lib.Setting.PolygonMax = 65000;
    lib.ScratchBuffersAllocate();
    lib.PreallocateNext = 1;
    lib.Model3_Init(0);
    MODEL3& m = *lib.Models[0];
    // Quads on positions of their own, every vertex on both bones with one weight.
    m.NormalCount = m.ColorCount = 1;
    for (int32 f = 0; f < 65000; ++f) {
        FACE& face = m.Faces[m.FaceCount++];
        face = FACE{};
        face.CornerCount = 4;
        for (int k = 0; k < 4; ++k) face.Corners[k] = CORNER{4 * f + k, 0, 0, 0};
    }
    for (int32 i = 0; i < 260000; ++i) {
        m.Positions[i] = vec3{static_cast<float>(i % 510), static_cast<float>(i / 510 % 510), 0.5f};
        m.VertexSkin[i] = VERTEX_SKIN{1, 0, weight, 0};
    }
    m.PositionCount = 260000;
    m.UvCount = 1;
    m.BoneCount = 2;
    m.BonePose[1].Translation = vec3{0, 2, 0};
    m.Bones[1].Tracks[0].Keys[0].Rotation = quat{0, 0, 0.38268343f, 0.92387953f};
    m.Animated = 1;
    lib.Model3_BindPoseUpdate();
    lib.Model3_PoseUpdate();
}

// What no skinning can beat: read every position and skin record, write a position.
inline void SkinFloorPass(MODEL3& m) {
    for (int32 i = 0; i < m.PositionCount; ++i) {
        const vec3 p = m.Positions[i];
        const float w = m.VertexSkin[i].WeightA;
        m.DeformedPositions[i] = vec3{p.x + w, p.y, p.z};
    }
}

}  // namespace QKL
