// rok text models: numbered points, edges between points, faces of three or
// four edges with a colour number, and a palette of 13 two-tone colours; one
// value or keyword per line. The result is vertex-coloured, flat and
// double-sided. A line ends in CR, LF, CR LF or LF CR; blank lines are
// lines of their own.
//
// What is refused (nothing is kept): a missing section keyword (the end of
// the file included), a point or face numbered out of sequence, a corner
// count other than 3 or 4, a colour number outside 0..13, a point or edge
// number of 0 or less or past its list, a palette heading other than 13 or
// a palette of other than 13 entries, a used value whose line does not
// start with a number. Values the format leaves unused are not looked at;
// a used one is the number its line starts with ("3.0" is 3).
#pragma once
#include <cstddef>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

class LIB_CORE;

bool ROK_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report);

// The loader's reader: the slot initialised, the file parsed, normals computed.
bool ROK_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report);

}  // namespace QKL
