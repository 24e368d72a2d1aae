// Fuzz entries for the text importers (Metasequoia, DXF, rok): any bytes must
// leave a record whose counts fit its arrays and whose every index points
// inside its list.
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "import/dxf_read.h"
#include "import/mqo_read.h"
#include "import/rok_read.h"

namespace {

using namespace QKL;

using PARSE = bool (*)(MODEL3&, const uint8*, std::size_t, int32, int32, MODEL_READ_REPORT&);

// The three entries share this body and differ only in the reader they pass. A refusal ends the
// run as a pass. Otherwise the checks go from counts to faces to corners, and every loop also
// tests fits, so the walk stops at the first failure and no list is indexed before its count has
// held.
int ImportCheck(PARSE parse, const uint8_t* data, size_t size) {
    // Small maxima keep each run's allocations small and reach the clamps.
    const int32 vertexMax = 4000, polygonLimit = 1000;
    std::unique_ptr<MODEL3> model = Model3_Create(false, polygonLimit, vertexMax);
    MODEL_READ_REPORT report;
    if (!parse(*model, data, size, vertexMax, polygonLimit, report)) return 0;
    const MODEL3& m = *model;
    bool fits = m.PositionCount <= m.PositionCapacity && m.PositionCount <= vertexMax &&
                m.ColorCount <= m.ColorCapacity && m.UvCount <= m.UvCapacity && m.FaceCount <= m.FaceCapacity &&
                m.FaceCount <= polygonLimit && m.TextureCount >= 1 && m.TextureCount <= TextureMax &&
                m.MaterialCount >= 1 && m.MaterialCount <= MaterialMax;
    for (int32 f = 0; fits && f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        fits = face.CornerCount >= 1 && face.CornerCount <= CornerMax && face.Material >= 0 &&
               face.Material < m.MaterialCount;
        for (int32 k = 0; fits && k < face.CornerCount; ++k) {
            const CORNER& c = face.Corners[k];
            // Position and Uv get no exception for an empty list, so a record with faces but no
            // uvs fails here. Color does: with ColorCount 0 the limit becomes 1 and only index 0
            // passes, while with ColorCount 3 indices 0 to 2 pass.
            fits = c.Position >= 0 && c.Position < m.PositionCount && c.Uv >= 0 && c.Uv < m.UvCount &&
                   c.Color >= 0 && c.Color < (m.ColorCount > 0 ? m.ColorCount : 1);
        }
    }
    for (int32 i = 0; fits && i < m.MaterialCount; ++i)
        fits = m.Materials[i].Texture >= 0 && m.Materials[i].Texture < m.TextureCount;
    // The macro reports __func__, so a break in any of the three readers is named ImportCheck.
    QKL_FUZZ_CHECK(fits);
    return 0;
}

}  // namespace

extern "C" int QKL_FuzzMqo(const uint8_t* data, size_t size) { return ImportCheck(MQO_Parse, data, size); }
extern "C" int QKL_FuzzDxf(const uint8_t* data, size_t size) { return ImportCheck(DXF_Parse, data, size); }
extern "C" int QKL_FuzzRok(const uint8_t* data, size_t size) { return ImportCheck(ROK_Parse, data, size); }
