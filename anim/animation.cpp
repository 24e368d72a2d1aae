// The portable steps of the per-frame animation update.
#include "anim/motion.h"
#include "anim/skin.h"
#include "core/lib_core.h"

namespace QKL {

void LIB_CORE::MotionClocksStep() {
    // With V-sync on the motions follow real time; off, one frame per call.
    const float step = V_Sync ? FrameTicks : 1.0f;
    for (int32 slot = 0; slot < ModelSlots; ++slot) {
        MODEL3* m = Models[slot].get();
        if (!m || m->Motion < 0 || m->Motion >= MotionMax) continue;
        ClockStep(m->Frame, m->FrameAccumulator, step, m->Motions[m->Motion].FrameCount, &m->MotionFinished,
                  [m] { Model3_MotionKeyFind(*m); });
    }
}

void LIB_CORE::Model3_PoseUpdate() {
    for (int32 slot = 0; slot < ModelSlots; ++slot)
        if (Models[slot] && ModelMatrices[slot] && Models[slot]->BoneCount > 0)
            Model3_PoseBuild(*Models[slot], *ModelMatrices[slot]);
}

bool LIB_CORE::Model3_SkinCompute(int32 slot) {
    MODEL3* model = Models[slot].get();
    if (!model || !ModelMatrices[slot] || model->Animated != 1) return false;
    MODEL3& m = *model;
    // The outline and the planar shadow read the model's own skinned
    // positions and normals, which modes 2, 3 and 4 otherwise leave to their
    // meshes and the device; so does the volume of a mode-3 model.
    const bool poseWanted = m.Outline == 1 || m.EffectMode == 2 || m.EffectMode == 21 ||
                            (m.EffectMode == 3 && m.RenderMode == RenderBoneGroups);
    const bool ownPass = m.RenderMode >= RenderCPU && m.RenderMode <= RenderBoneGroups;
    if ((!ownPass && !(poseWanted && m.RenderMode == RenderWeldedSkin)) || m.PositionCount > VertexMax) return false;
    SKIN_BONES bones;
    SkinBonesPrepare(m, *ModelMatrices[slot], bones);
    // Made on the slot's first pass and kept; without its memory the pass
    // goes without.
    if (!SkinPlans[slot]) SkinPlans[slot].reset(new (std::nothrow) SKIN_PLAN());
    SKIN_PLAN* plan = SkinPlans[slot].get();
    auto normals = [&](const uint8* faceFlags, const uint8* positionFlags) {
        if (m.NormalMode == 0) SkinNormalsRebuild(m, ScratchFaceNormals.get(), ScratchVertexCounts.get(), faceFlags, positionFlags);
        else if (m.NormalMode == 1) SkinNormalsTurn(m, bones, positionFlags);
    };
    switch (m.RenderMode) {
        case RenderCPU:
        case RenderBuffers:
            SkinPositions(m, bones, nullptr, plan);
            if (m.NormalUpdate == 1 && m.FaceCount <= PolygonLimit) normals(nullptr, nullptr);
            break;
        case RenderWelded:
            if (WeldedMesh[slot]) SkinWelded(*WeldedMesh[slot], bones, WeldedNormalsTurned(m) ? m.NormalMode : -1);
            break;
        case RenderBoneGroups:
            if (!BoneGroups[slot]) break;
            SkinPositions(m, bones, BoneGroups[slot]->PositionCpu.get());
            if (m.NormalUpdate != 0 && m.Lighting != 0 && m.FaceCount <= PolygonLimit)
                normals(BoneGroups[slot]->FaceCpu.get(), BoneGroups[slot]->PositionCpu.get());
            break;
    }
    if (poseWanted && m.RenderMode >= RenderWelded) {
        SkinPositions(m, bones, nullptr, plan);
        if (m.FaceCount <= PolygonLimit) normals(nullptr, nullptr);
    }
    return ownPass;
}

}  // namespace QKL
