/*
 * Turns a model's current frame into bone poses and skin matrices. Model3_PoseBuild runs the
 * chain: it finds the key segments, samples the bones in index order, builds their pose matrices
 * and finally the skin matrices. The segment and the sampled pose are kept in the bones
 * themselves, so each step reads what the one before it left there. A parent should have a lower
 * index than its children; otherwise they are placed from the pose it had before this pass.
 */
#include "anim/motion.h"

namespace QKL {

void Model3_MotionKeyFind(MODEL3& m) {
    if (m.Motion < 0 || m.Motion >= MotionMax) return;
    const int32 frameCount = m.Motions[m.Motion].FrameCount;
    const int32 bones = m.BoneCount < BoneMax ? m.BoneCount : BoneMax;
    for (int32 j = 0; j < bones; ++j) {
        BONE& bone = m.Bones[j];
        // A bone without a track for this motion keeps its earlier KeyIndex and KeyT.
        if (!bone.Tracks || m.Motion >= m.BoneTrackCapacity) continue;
        const BONE_TRACK& track = bone.Tracks[m.Motion];
        const int32 count = track.KeyCount <= track.KeyCapacity ? track.KeyCount : track.KeyCapacity;
        // With keys at 0, 10 and 20 and 30 frames, frame 25 lies in the wrap segment: index 2, t =
        // 5 / 10 = 0.5.
        KeySegmentFind(count, [&](int32 i) { return track.Keys[i].Frame; }, m.Frame, frameCount, bone.KeyIndex, bone.KeyT);
    }
    for (auto& pointer : m.Motions[m.Motion].MaterialTracks) {
        MATERIAL_TRACK* track = pointer.get();
        if (!track) continue;
        const int32 count = track->KeyCount < MaterialKeyMax ? track->KeyCount : MaterialKeyMax;
        KeySegmentFind(count, [&](int32 i) { return track->Keys[i].Frame; }, m.Frame, frameCount, track->KeyIndex,
                       track->KeyT);
    }
}

void Model3_BoneSample(MODEL3& m, const MODEL3_MATRICES& matrices, int32 j, int32 k, float t) {
    BONE& bone = m.Bones[j];
    if (!bone.Tracks || m.Motion < 0 || m.Motion >= m.BoneTrackCapacity) return;
    const BONE_TRACK& track = bone.Tracks[m.Motion];
    const int32 n = track.KeyCount <= track.KeyCapacity ? track.KeyCount : track.KeyCapacity;
    // A track without keys puts the bone at the origin, unturned and unscaled, without following
    // its parent.
    if (n <= 0) {
        bone.Position = vec3{0, 0, 0};
        bone.Rotation = quat{0, 0, 0, 1};
        bone.Scale = vec3{1, 1, 1};
        return;
    }
    if (k < 0 || k >= n) k = 0;
    // The neighbours wrap round the key list: with n = 3 and k = 2, p is 1, q is 0 and r is 1.
    // With a single key all four are key 0, and the spline returns that key's values.
    const int32 p = k - 1 < 0 ? n - 1 : k - 1;
    const int32 q = k + 1 >= n ? 0 : k + 1;
    const int32 r = q + 1 >= n ? 0 : q + 1;
    const BONE_KEY &kp = track.Keys[p], &kk = track.Keys[k], &kq = track.Keys[q], &kr = track.Keys[r];
    auto spline = [t](float a, float b, float c, float d) { return CatmullRomInterpolate(a, b, c, d, t); };
    bone.KeyOffset = vec3{spline(kp.Translation.x, kk.Translation.x, kq.Translation.x, kr.Translation.x),
                          spline(kp.Translation.y, kk.Translation.y, kq.Translation.y, kr.Translation.y),
                          spline(kp.Translation.z, kk.Translation.z, kq.Translation.z, kr.Translation.z)};
    bone.Rotation = quat{spline(kp.Rotation.x, kk.Rotation.x, kq.Rotation.x, kr.Rotation.x),
                         spline(kp.Rotation.y, kk.Rotation.y, kq.Rotation.y, kr.Rotation.y),
                         spline(kp.Rotation.z, kk.Rotation.z, kq.Rotation.z, kr.Rotation.z),
                         spline(kp.Rotation.w, kk.Rotation.w, kq.Rotation.w, kr.Rotation.w)};
    // Each component was interpolated on its own, which loses the unit length that
    // MatrixFromQuaternion needs.
    QuaternionNormalize(&bone.Rotation);
    bone.Scale = vec3{spline(kp.Scale.x, kk.Scale.x, kq.Scale.x, kr.Scale.x), spline(kp.Scale.y, kk.Scale.y, kq.Scale.y, kr.Scale.y),
                      spline(kp.Scale.z, kk.Scale.z, kq.Scale.z, kr.Scale.z)};

    // Forward kinematics: the offset from the parent's joint, turned by the
    // parent's model-space rotation. Bone 0 is its own parent, so a root key
    // with a translation moves it further every frame.
    int32 parent = bone.Parent;
    if (parent < 0 || parent >= BoneMax) parent = 0;
    const BONE& P = m.Bones[parent];
    // The bone's length comes from the bind pose: bound at (0, 3, 0) under a parent at (0, 1, 0),
    // the offset is (0, 2, 0). If the parent now stands unturned at (5, 1, 0), the bone goes to
    // (5, 3, 0) plus its key offset.
    const vec3 own = BindPosition(matrices, j), theirs = BindPosition(matrices, parent);
    MATRIX turn;
    MatrixFromQuaternion(&turn, P.Rotation.x, P.Rotation.y, P.Rotation.z, P.Rotation.w);
    vec3 rotated;
    VectorTransform(&rotated, own.x - theirs.x, own.y - theirs.y, own.z - theirs.z, turn);
    bone.Position = vec3{P.Position.x + rotated.x + bone.KeyOffset.x, P.Position.y + rotated.y + bone.KeyOffset.y,
                         P.Position.z + rotated.z + bone.KeyOffset.z};
}

void Model3_PoseBuild(MODEL3& m, MODEL3_MATRICES& matrices) {
    Model3_MotionKeyFind(m);
    const int32 bones = m.BoneCount < BoneMax ? m.BoneCount : BoneMax;
    for (int32 j = 0; j < bones; ++j) {
        BONE& bone = m.Bones[j];
        Model3_BoneSample(m, matrices, j, bone.KeyIndex, bone.KeyT);
        // Bone 0 gets an identity pose matrix whatever its keys say. It is still sampled first,
        // because its children are placed from its position and rotation.
        if (j == 0) {
            MatrixQuaternionCompose(&matrices.PoseMatrix[0], 0, 0, 0, 0, 0, 0, 1, 1, 1, 1);
            continue;
        }
        // Sampling may have returned early and left an older rotation, so a copy is normalised
        // here and the bone keeps its own value.
        quat q = bone.Rotation;
        QuaternionNormalize(&q);
        MatrixQuaternionCompose(&matrices.PoseMatrix[j], bone.Position.x, bone.Position.y, bone.Position.z, q.x, q.y,
                                q.z, q.w, bone.Scale.x, bone.Scale.y, bone.Scale.z);
    }
    SkinMatricesBuild(m, matrices);
}

void SkinMatricesBuild(const MODEL3& m, MODEL3_MATRICES& matrices) {
    const int32 bones = m.BoneCount < BoneMax ? m.BoneCount : BoneMax;
    for (int32 j = 0; j < bones; ++j) {
        const vec3& bind = matrices.BindPositions[j];
        // Moving the bind position to the origin first makes the pose act about the joint. With
        // bind (0, 3, 0) and an unturned pose at (5, 3, 0), the vertex (0, 4, 0) becomes (0, 1, 0)
        // and then (5, 4, 0).
        MatrixTranslation(&matrices.SkinMatrices[j], -bind.x, -bind.y, -bind.z);
        MatrixMultiply(&matrices.SkinMatrices[j], matrices.SkinMatrices[j], matrices.PoseMatrix[j]);
    }
}

}  // namespace QKL
