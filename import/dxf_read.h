// AutoCAD DXF text files: the 3DFACE entities, each a four-corner face of one
// grey, flat, double-sided material; everything else in the file is skipped.
//
// The file is read as group-code/value line pairs, so a value that reads
// "10" is never taken for a code. A face's coordinates may come in any
// order (writers emit them 13 ... 10 as well as 10 ... 33). As DXF defines
// them, a coordinate left out is 0 and a fourth corner left out is the third
// (a triangle, still four corners here); a face with a coordinate that is
// not a number, or with none at all, is skipped (logged). Blank lines where a code is due
// and a byte-order mark are passed over; reading stops at "0 EOF". What is
// refused: a binary DXF, a code line that is not a number, a file without
// a complete 3DFACE.
#pragma once
#include <cstddef>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

class LIB_CORE;

// The faces into model (a new record, arrays replaced by ones the size of
// what was read). False when the file was refused.
bool DXF_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report);

// The loader's reader: the slot initialised, the faces parsed, normals computed.
bool DXF_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report);

}  // namespace QKL
