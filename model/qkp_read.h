// Reading the library's own model files, versions 2004002, 2005000 and 2006000.
//
// What is refused and what is clamped (the format allows nothing beyond the
// record's fixed arrays):
//   refused, with a message naming the file: a count below zero; more than
//     128 textures, 128 materials, 100 motions or 128 bones; more positions,
//     normals, colours or UVs than VertexMax, or more faces than PolygonLimit;
//     a face of more than 4 corners; a 2004002 bone track announcing more than
//     4096 keys.
//   clamped: names of 256 bytes or more keep their first 255 bytes; a material
//     track of more than 16 keys keeps the first 16; a bone track whose keys run
//     past the end of the file keeps the keys that are there; corner indices
//     outside their list, face materials outside the materials, material and
//     key textures outside the record's 128 textures and bone parents outside
//     its 128 bones become 0 (the displacement texture is kept as read).
//   short files: whatever was not read keeps its default; nothing is refused.
#pragma once
#include <string>
#include <vector>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

struct QKP_LIMITS {
    int32 VertexMax;
    int32 PolygonLimit;
    // True when the caller averages every position's normal right after the
    // read: deformed normals the reader allocates are then left unfilled
    // (but for the entry past the last), and the caller zeroes them itself
    // if it cannot average.
    bool NormalsFilledByCaller = false;
};

enum QKP_RESULT { QKP_Read = 1, QKP_NotOpened = 0, QKP_Refused = -1 };


// Reads a whole file's bytes into the record. The three versions differ as
// their names say; version is the one the caller read at offset 3.
QKP_RESULT QKP_Parse(MODEL3& model, int32 version, const uint8* data, std::size_t size, const QKP_LIMITS& limits,
                     MODEL_READ_REPORT& report);

// The version word at offset 3, or 0 when the file is shorter than 7 bytes.
int32 QKP_VersionPeek(const uint8* data, std::size_t size);

}  // namespace QKL
