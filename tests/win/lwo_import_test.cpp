// LightWave reading in the 32-bit build: sizes near 4 GiB, which wrap a
// 32-bit size_t but not the native build's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "import/lwo_read.h"
#include "model/model3.h"
#include "tools/import_write.h"

namespace {

using namespace QKL;

TEST(LwoImport, FormSizesNearFourGibibytesReadTheChunksTheFileHolds) {
    LWO_DESC d;
    d.Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    d.Surfaces = {LWO_Surface("S", 9, 8, 7)};
    d.Polygons = {LWO_POLYGON_DESC{{0, 1, 2}, 1}};
    for (uint32 form : {0xfffffff8u, 0xfffffffcu, 0xffffffffu}) {
        std::vector<uint8> bytes = LWO_Write(d);
        for (int32 k = 0; k < 4; ++k) bytes[4 + k] = static_cast<uint8>(form >> (24 - 8 * k));
        std::unique_ptr<MODEL3> model = Model3_Create(false, 100, 400);
        MODEL_READ_REPORT report;
        EXPECT_TRUE(LWO_Parse(*model, bytes.data(), bytes.size(), 400, 100, report)) << form << report.Refusal;
        EXPECT_EQ(model->FaceCount, 1) << form;
        EXPECT_TRUE(report.Short) << form;
    }
}

}  // namespace
