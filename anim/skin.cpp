#include "anim/skin.h"

#include <cmath>

namespace QKL {

void SkinBonesPrepare(const MODEL3& m, const MODEL3_MATRICES& matrices, SKIN_BONES& bones) {
    bones.BoneCount = m.BoneCount < BoneMax ? m.BoneCount : BoneMax;
    bones.Pose = matrices.PoseMatrix;
    for (int32 j = 0; j < BoneMax; ++j) VectorTransform(&bones.Bind[j], 0, 0, 0, matrices.BindMatrix[j]);
}

// p - bind(x) through PoseMatrix[x], as VectorTransform computes it.
static inline vec3 BoneApply(const vec3& p, const SKIN_BONES& bones, uint32 x) {
    const float* m = bones.Pose[x].m;
    const vec3& b = bones.Bind[x];
    const float dx = p.x - b.x, dy = p.y - b.y, dz = p.z - b.z;
    return vec3{dx * m[0] + dy * m[4] + dz * m[8] + m[12], dx * m[1] + dy * m[5] + dz * m[9] + m[13],
                dx * m[2] + dy * m[6] + dz * m[10] + m[14]};
}

vec3 SkinPoint(const vec3& p, VERTEX_SKIN& skin, const SKIN_BONES& bones) {
    const float w = skin.WeightA;
    const uint32 count = static_cast<uint32>(bones.BoneCount);
    if (skin.BoneA >= count) skin.BoneA = 0;
    if (w > 0.0f && w < 1.0f) {
        if (skin.BoneB >= count) skin.BoneB = 0;
        const vec3 a = BoneApply(p, bones, skin.BoneA), b = BoneApply(p, bones, skin.BoneB);
        const float v = 1.0f - w;
        return vec3{a.x + v * (b.x - a.x), a.y + v * (b.y - a.y), a.z + v * (b.z - a.z)};
    }
    if (w == 1.0f) return BoneApply(p, bones, skin.BoneA);
    if (skin.BoneB >= count) skin.BoneB = 0;
    return BoneApply(p, bones, skin.BoneB);
}

void SkinPositions(MODEL3& m, const SKIN_BONES& bones, const uint8* flags) {
    const vec3* positions = m.Positions.get();
    VERTEX_SKIN* skin = m.VertexSkin.get();
    vec3* out = m.DeformedPositions.get();
    const int32 count = m.PositionCount;
    if (!flags) {
        for (int32 i = 0; i < count; ++i) out[i] = SkinPoint(positions[i], skin[i], bones);
        return;
    }
    for (int32 i = 0; i < count; ++i)
        if (flags[i]) out[i] = SkinPoint(positions[i], skin[i], bones);
}

void SkinNormalsRebuild(MODEL3& m, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                        const uint8* positionFlags) {
    vec3* normals = m.DeformedNormals.get();
    const vec3* d = m.DeformedPositions.get();
    for (int32 i = 0; i < m.PositionCount; ++i) {
        normals[i] = vec3{0, 0, 0};
        counters[i] = 0;
    }
    for (int32 f = 0; f < m.FaceCount; ++f) {
        FACE& face = m.Faces[f];
        if (face.CornerCount < 3 || (faceFlags && !faceFlags[f])) continue;
        const vec3 d0 = d[face.Corners[0].Position], d1 = d[face.Corners[1].Position], d2 = d[face.Corners[2].Position];
        const vec3 e1{d1.x - d0.x, d1.y - d0.y, d1.z - d0.z}, e2{d2.x - d1.x, d2.y - d1.y, d2.z - d1.z};
        vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // Corners in a line have no direction: the face adds nothing.
        n = length > 0 ? vec3{n.x / length, n.y / length, n.z / length} : vec3{0, 0, 0};
        face.FaceNormal = n;
        faceScratch[f] = n;
        for (int32 k = 0; k < face.CornerCount; ++k) {
            const int32 p = face.Corners[k].Position;
            normals[p] = vec3{normals[p].x + n.x, normals[p].y + n.y, normals[p].z + n.z};
            ++counters[p];
        }
    }
    for (int32 i = 0; i < m.PositionCount; ++i) {
        if (counters[i] < 2 || (positionFlags && !positionFlags[i])) continue;
        const float c = static_cast<float>(counters[i]);
        normals[i] = vec3{normals[i].x / c, normals[i].y / c, normals[i].z / c};
    }
}

void SkinNormalsTurn(MODEL3& m, const SKIN_BONES& bones, const uint8* flags) {
    if (!m.Normals) return;
    for (int32 i = 0; i < m.PositionCount; ++i) {
        if (flags && !flags[i]) continue;
        // The rotation part of the first bone's pose only.
        MATRIX turn = bones.Pose[m.VertexSkin[i].BoneA < static_cast<uint32>(BoneMax) ? m.VertexSkin[i].BoneA : 0];
        turn.m[12] = turn.m[13] = turn.m[14] = 0;
        // The normal list is read at the position's index, as the bind normals are stored.
        const vec3 n = i < m.NormalCapacity ? m.Normals[i] : vec3{0, 0, 0};
        VectorTransform(&m.DeformedNormals[i], n.x, n.y, n.z, turn);
    }
}

void SkinWelded(WELDED_MESH& mesh, const SKIN_BONES& bones) {
    if (!mesh.DeformedPositions) return;
    for (int32 v = 0; v < mesh.VertexCount; ++v)
        mesh.DeformedPositions[v] = SkinPoint(mesh.Positions[v], mesh.VertexSkin[v], bones);
}

}  // namespace QKL
