// The CPU skin pass: bind-pose positions to their place in the current pose,
// each following at most two bones with one weight, and the normals kept in
// step. Nothing here allocates; per-bone work is done once per bone.
#pragma once
#include "model/mesh_prep.h"
#include "model/model3.h"
#include "model/model3_bones.h"
#include "anim/skin_plan.h"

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
    // Each matrix element and bind coordinate spread over eight lanes, for
    // eight vertices on the same bones at once (four in the SSE2 paths,
    // which read the first four): with AVX the products take them straight
    // from memory, where a broadcast would be an instruction of its own.
    alignas(32) float PoseSpread[BoneMax][12][8];  // elements 0-2, 4-6, 8-10, 12-14
    alignas(32) float BindSpread[BoneMax][3][8];
};
void SkinBonesPrepare(const MODEL3& model, const MODEL3_MATRICES& matrices, SKIN_BONES& bones);

// The deformed place of p for one skin record; a bone index at or above the
// bone count becomes 0, and the 0 is written back into the record.
vec3 SkinPoint(const vec3& p, VERTEX_SKIN& skin, const SKIN_BONES& bones);

// Positions of the model (flagged ones only when flags is given). With a
// plan (and no flags) the records are sorted out by the plan, made or made
// again here when it was made for other records, counts or lane width, or
// when the last pass found a record that no longer matched it; the results
// are the same bit for bit either way.
void SkinPositions(MODEL3& model, const SKIN_BONES& bones, const uint8* flags, SKIN_PLAN* plan = nullptr);

// Makes plan for count records of skin on boneCount bones, for passes of
// lanes (4 or 8) at a time. False when its memory could not be had (the
// plan then says so, and the pass goes without it).
bool SkinPlanBuild(SKIN_PLAN& plan, const VERTEX_SKIN* skin, int32 count, int32 boneCount, int32 lanes);

// The eight-lane paths run where the processor has AVX. False keeps to the
// four-lane SSE2 paths, which a 32-bit game on a processor without AVX takes:
// for measuring them, and for tests that hold the two to the same results.
void SkinAvxAllow(bool allow);

// The one normal rule, at load and every frame: each face of three corners
// or more gets the unit normal of its first three corners (zero when they
// have no direction: in a line, or too far apart for a finite length), and
// every such face, zero normals included, adds its normal to its corners'
// positions; a position on two faces or more takes the plain average, one on
// a single face keeps its normal, one on none gets zero. positions are the
// ones the faces are taken at, normals go into DeformedNormals. faceScratch
// (when given) receives a normal per face, counters holds a count per
// position; with faceFlags only the flagged faces take part, with
// positionFlags only the flagged positions are averaged.
void NormalsAverage(MODEL3& model, const vec3* positions, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                    const uint8* positionFlags);

// NormalsAverage over every face, also listing each position a face reaches
// once, in the order of its first corner (faces in order, corners in order),
// in firstUse (room for a position each). Returns how many it listed.
int32 NormalsAverageFirstUse(MODEL3& model, const vec3* positions, vec3* faceScratch, int32* counters, int32* firstUse);

// Normal updates. Rebuild: the rule above at the deformed positions. Turn:
// the bind normals turned by each position's first bone.
void SkinNormalsRebuild(MODEL3& model, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                        const uint8* positionFlags);
void SkinNormalsTurn(MODEL3& model, const SKIN_BONES& bones, const uint8* flags);

// The welded mesh of mode 2: its own positions into its deformed positions,
// and, when normalMode asks for it, its normals into its deformed normals.
// Its vertices are not the model's positions, so neither normal update of
// the model fits: normalMode 0 (rebuilt from the faces in the other modes)
// turns each normal by the rotation part of its bones blended with the
// weight that blends its position; 1 by its first bone's alone, as the model's
// turn does; any other value leaves the deformed normals as they are.
void SkinWelded(WELDED_MESH& mesh, const SKIN_BONES& bones, int32 normalMode);

// Whether the mode-2 pass turns the welded normals of model (so that the
// buffer rewrite carries them): NormalUpdate on, and a NormalMode it knows.
inline bool WeldedNormalsTurned(const MODEL3& model) {
    return model.NormalUpdate == 1 && (model.NormalMode == 0 || model.NormalMode == 1);
}

}  // namespace QKL
