// Bone matrices of a model slot: the bind transform of each bone and its
// pose for the current frame, both in model space.
#pragma once
#include "anim/math3d.h"
#include "model/model3.h"

namespace QKL {

struct MODEL3_MATRICES {
    MATRIX PoseMatrix[BoneMax];
    MATRIX BindMatrix[BoneMax];  // a pure translation
    // Kept with the bind matrices: the origin through each of them.
    vec3 BindPositions[BoneMax];
    // Made with the pose matrices, for the bones of the bone count:
    // S(j) = Translation(-bind position) x PoseMatrix[j], what carries a
    // bind-pose vertex on bone j to its place in the pose.
    MATRIX SkinMatrices[BoneMax];
};

// Each bone's rest translation, chained to its parents of lower index. Bone
// 0 sits at the origin; a bone whose parent comes later keeps its own. The
// bind positions follow.
void Model3_BindMatricesBuild(const MODEL3& model, MODEL3_MATRICES& matrices);

// The bind positions from the bind matrices as they stand (for bind
// matrices written by other means than the build above).
void BindPositionsStore(MODEL3_MATRICES& matrices);

}  // namespace QKL
