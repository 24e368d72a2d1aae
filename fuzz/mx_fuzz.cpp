// Fuzz entry for the mx reader: any bytes either are refused or leave a
// record whose counts and corners fit. Textures come with made-up sizes, some 0.
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "fuzz/model_check.h"
#include "import/mx_read.h"

extern "C" int QKL_FuzzMx(const uint8_t* data, size_t size) {
    using namespace QKL;
    const int32 vertexMax = 4000, polygonLimit = 1000;
    std::unique_ptr<MODEL3> model = Model3_Create(false, polygonLimit, vertexMax);
    MODEL_READ_REPORT report;
    MX_LAYOUT layout;
    if (!MX_LayoutRead(data, size, layout, report)) return 0;
    MX_TexturesName(*model, layout, report);
    for (int32 t = 1; t < model->TextureCount; ++t) {
        model->Textures[t].Width = (t * 37) % 5 * 16;
        model->Textures[t].Height = (t * 11) % 3 * 16;
    }
    MX_Build(*model, layout, vertexMax, polygonLimit, report);
    const MODEL3& m = *model;
    QKL_FUZZ_CHECK(ModelRecordFits(m));
    QKL_FUZZ_CHECK(m.NormalCount == m.PositionCount && m.FaceCount <= MxFaceRecords);
    return 0;
}
