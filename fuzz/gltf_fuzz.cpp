// Fuzz entries for the glTF (JSON and binary container) and OBJ readers: any
// bytes either are refused or leave a record whose counts, corners and bones
// fit. The readers open no files here: buffers and materials the bytes name
// outside themselves are missing, as they are for a file copied alone.
#include <cstdlib>
#include <memory>

#include "fuzz/model_check.h"
#include "import/gltf_read.h"
#include "import/obj_read.h"

namespace {

bool BonesFit(const QKL::MODEL3& m) {
    using namespace QKL;
    if (m.BoneCount < 1 || m.BoneCount > BoneMax || m.MotionCount < 1 || m.MotionCount > MotionMax) return false;
    for (int32 b = 0; b < m.BoneCount; ++b) {
        if (m.Bones[b].Parent < 0 || m.Bones[b].Parent >= m.BoneCount || (b > 0 && m.Bones[b].Parent >= b)) return false;
        if (!m.Bones[b].Tracks) continue;
        for (int32 t = 0; t < m.MotionCount; ++t)
            if (m.Bones[b].Tracks[t].KeyCount > m.Bones[b].Tracks[t].KeyCapacity) return false;
    }
    for (int32 i = 0; i < m.PositionCount; ++i)
        if (m.VertexSkin[i].BoneA >= m.BoneCount || m.VertexSkin[i].BoneB >= m.BoneCount) return false;
    return true;
}

}  // namespace

extern "C" int QKL_FuzzGltf(const uint8_t* data, size_t size) {
    using namespace QKL;
    const int32 vertexMax = 4000, polygonLimit = 1000;  // small maxima keep each run small
    std::unique_ptr<MODEL3> model = Model3_Create(false, polygonLimit, vertexMax);
    MODEL_READ_REPORT report;
    std::vector<GLTF_IMAGE> images;
    if (!GLTF_Parse(*model, data, size, GLTF_FILES{}, vertexMax, polygonLimit, report, images)) return 0;
    if (!ModelRecordFits(*model) || !BonesFit(*model) || model->PositionCount > vertexMax ||
        model->FaceCount > polygonLimit || images.size() > static_cast<std::size_t>(TextureMax))
        std::abort();
    return 0;
}

extern "C" int QKL_FuzzObj(const uint8_t* data, size_t size) {
    using namespace QKL;
    const int32 vertexMax = 4000, polygonLimit = 1000;
    std::unique_ptr<MODEL3> model = Model3_Create(false, polygonLimit, vertexMax);
    MODEL_READ_REPORT report;
    if (!OBJ_Parse(*model, data, size, OBJ_FILES{}, vertexMax, polygonLimit, report)) return 0;
    if (!ModelRecordFits(*model) || model->PositionCount > vertexMax || model->FaceCount > polygonLimit) std::abort();
    for (int32 f = 0; f < model->FaceCount; ++f)
        for (int32 k = 0; k < model->Faces[f].CornerCount; ++k)
            if (model->NormalCount > 0 && (model->Faces[f].Corners[k].Normal < 0 ||
                                           model->Faces[f].Corners[k].Normal >= model->NormalCount))
                std::abort();
    return 0;
}
