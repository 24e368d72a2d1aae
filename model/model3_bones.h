// Bone matrices of a model slot: the bind transform of each bone and its
// pose for the current frame, both in model space.
#pragma once
#include "anim/math3d.h"
#include "model/model3.h"

namespace QKL {

struct MODEL3_MATRICES {
    MATRIX PoseMatrix[BoneMax];
    MATRIX BindMatrix[BoneMax];  // a pure translation
};

// Each bone's rest translation, chained to its parents of lower index. Bone
// 0 sits at the origin; a bone whose parent comes later keeps its own.
void Model3_BindMatricesBuild(const MODEL3& model, MODEL3_MATRICES& matrices);

}  // namespace QKL
