// The CPU skin pass: bind-pose positions to their place in the current pose,
// each following at most two bones with one weight, and the normals kept in
// step. Nothing here allocates; per-bone work is done once per bone.
#pragma once
#include "model/mesh_prep.h"
#include "model/model3.h"
#include "model/model3_bones.h"

namespace QKL {

// What a pass needs besides the model: the bind position of every bone,
// taken out of the bind matrices once.
struct SKIN_BONES {
    vec3 Bind[BoneMax];
    const MATRIX* Pose;
    int32 BoneCount;
    // The same, laid out for four-lane arithmetic: each pose matrix's rows,
    // and each bind position with a zero fourth lane.
    alignas(16) float PoseRows[BoneMax][16];
    alignas(16) float BindLanes[BoneMax][4];
    // Each matrix element and bind coordinate spread over four lanes, for
    // four vertices on the same bones at once.
    alignas(16) float PoseSpread[BoneMax][12][4];  // elements 0-2, 4-6, 8-10, 12-14
    alignas(16) float BindSpread[BoneMax][3][4];
};
void SkinBonesPrepare(const MODEL3& model, const MODEL3_MATRICES& matrices, SKIN_BONES& bones);

// The deformed place of p for one skin record; a bone index at or above the
// bone count becomes 0, and the 0 is written back into the record.
vec3 SkinPoint(const vec3& p, VERTEX_SKIN& skin, const SKIN_BONES& bones);

// Positions of the model (flagged ones only when flags is given).
void SkinPositions(MODEL3& model, const SKIN_BONES& bones, const uint8* flags);

// Normal updates. Rebuild: face normals of the deformed faces, averaged at
// each position (faceScratch holds a normal per face, counters a count per
// position). Turn: the bind normals turned by each position's first bone.
void SkinNormalsRebuild(MODEL3& model, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                        const uint8* positionFlags);
void SkinNormalsTurn(MODEL3& model, const SKIN_BONES& bones, const uint8* flags);

// The welded mesh of mode 2: its own positions into its deformed positions.
void SkinWelded(WELDED_MESH& mesh, const SKIN_BONES& bones);

}  // namespace QKL
