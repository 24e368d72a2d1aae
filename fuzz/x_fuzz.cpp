// Fuzz entry for the DirectX .x reader: any bytes, in any of the five forms,
// either are refused with a reason and an empty mesh, or give a mesh whose
// record (built within small capacities) fits its arrays and lists.
#include <cstdlib>
#include <memory>

#include "fuzz/model_check.h"
#include "import/x_read.h"

extern "C" int QKL_FuzzX(const uint8_t* data, size_t size) {
    using namespace QKL;
    X_MESH mesh;
    std::string reason;
    if (!X_Parse(data, size, mesh, reason)) {
        if (reason.empty() || !mesh.Vertices.empty() || !mesh.Indices.empty()) std::abort();
        return 0;
    }
    // The reader's own lists agree with each other before the record is built.
    if (mesh.Indices.size() != 3 * static_cast<std::size_t>(mesh.FaceCount) ||
        mesh.Attributes.size() != static_cast<std::size_t>(mesh.FaceCount) ||
        (mesh.NormalsGiven && mesh.NormalIndices.size() != mesh.Indices.size()))
        std::abort();
    const int32 vertexMax = 4000, polygonLimit = 1000;
    std::unique_ptr<MODEL3> model = Model3_Create(false, polygonLimit, vertexMax);
    MODEL_READ_REPORT report;
    X_Build(*model, mesh, vertexMax, polygonLimit, "fuzz.x", report);
    if (!ModelRecordFits(*model) || model->FaceCount > polygonLimit || model->PositionCount > vertexMax ||
        model->NormalCount > vertexMax)
        std::abort();
    for (int32 f = 0; f < model->FaceCount; ++f)
        for (int32 k = 0; k < model->Faces[f].CornerCount; ++k) {
            const int32 n = model->Faces[f].Corners[k].Normal;
            if (n < 0 || (model->NormalCount > 0 && n >= model->NormalCount)) std::abort();
        }
    return 0;
}
