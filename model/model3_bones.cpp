/*
 * Composes rest translations into model-space bind matrices, then sends the origin through every
 * matrix, including those past the bone count.
 */
#include "model/model3_bones.h"

namespace QKL {

void Model3_BindMatricesBuild(const MODEL3& model, MODEL3_MATRICES& matrices) {
    const int32 count = model.BoneCount < BoneMax ? model.BoneCount : BoneMax;
    for (int32 j = 0; j < count; ++j) {
        const vec3 t = j == 0 ? vec3{0, 0, 0} : model.BonePose[j].Translation;
        MatrixQuaternionCompose(&matrices.BindMatrix[j], t.x, t.y, t.z, 0, 0, 0, 1, 1, 1, 1);
    }
    // Ascending i finishes a parent before its children use it: in the chain 0, 1, 2, bone 1 is
    // complete after i = 0, and bone 2 takes it at i = 1.
    for (int32 i = 0; i < BoneMax - 1; ++i)
        for (int32 k = i + 1; k < BoneMax; ++k)
            if (k < count && model.Bones[k].Parent == i)
                MatrixMultiply(&matrices.BindMatrix[k], matrices.BindMatrix[k], matrices.BindMatrix[i]);
    BindPositionsStore(matrices);
}

void BindPositionsStore(MODEL3_MATRICES& matrices) {
    for (int32 j = 0; j < BoneMax; ++j) VectorTransform(&matrices.BindPositions[j], 0, 0, 0, matrices.BindMatrix[j]);
}

}  // namespace QKL
