// Fuzz entry for the LightWave reader: any bytes either are refused or leave
// a record whose counts and corners fit.
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "fuzz/model_check.h"
#include "import/lwo_read.h"

extern "C" int QKL_FuzzLwo(const uint8_t* data, size_t size) {
    using namespace QKL;
    const int32 vertexMax = 4000, polygonLimit = 1000;  // small maxima keep each run small
    std::unique_ptr<MODEL3> model = Model3_Create(false, polygonLimit, vertexMax);
    MODEL_READ_REPORT report;
    if (!LWO_Parse(*model, data, size, vertexMax, polygonLimit, report)) return 0;
    QKL_FUZZ_CHECK(ModelRecordFits(*model));
    QKL_FUZZ_CHECK(model->PositionCount <= vertexMax && model->FaceCount <= polygonLimit);
    return 0;
}
