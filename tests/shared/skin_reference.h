// The plainest form of the skin arithmetic, for the tests to hold the skin
// passes (native and Windows) against.
#pragma once
#include "anim/math3d.h"
#include "model/model3.h"
#include "model/model3_bones.h"

namespace QKL {

// Vertex i of m skinned by s with the record's bind and pose matrices.
inline vec3 SkinReference(const MODEL3& m, const MODEL3_MATRICES& mats, const VERTEX_SKIN& s, int32 i) {
    auto apply = [&](uint16 bone) {
        vec3 bind, out;
        VectorTransform(&bind, 0, 0, 0, mats.BindMatrix[bone]);
        const vec3 d{m.Positions[i].x - bind.x, m.Positions[i].y - bind.y, m.Positions[i].z - bind.z};
        return *VectorTransform(&out, d.x, d.y, d.z, mats.PoseMatrix[bone]);
    };
    if (s.WeightA > 0 && s.WeightA < 1) {
        const vec3 a = apply(s.BoneA), b = apply(s.BoneB);
        const float w = 1 - s.WeightA;
        return vec3{a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)};
    }
    return apply(s.WeightA == 1 ? s.BoneA : s.BoneB);
}

// Vertex i with its own skin, as the pass leaves the record.
inline vec3 SkinReference(const MODEL3& m, const MODEL3_MATRICES& mats, int32 i) {
    return SkinReference(m, mats, m.VertexSkin[i], i);
}

}  // namespace QKL
