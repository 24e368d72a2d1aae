// LightWave objects of the first kind (LWOB): an IFF form of big-endian
// chunks holding points, polygons with surface numbers, surface names and
// their colours. Nothing else of a surface is read.
#pragma once
#include <cstddef>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

// The file's bytes into model (its geometry arrays replaced, materials and
// colours set), within vertexMax positions and polygonLimit faces. Normals
// are not computed. False when the file is refused (report.Refusal says why);
// the record is then untouched.
bool LWO_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report);

// The loader's reader for "lwo".
bool LWO_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report);

}  // namespace QKL
