// Metasequoia text documents ("Format Text Ver 1.0" and "1.1"): the vertex
// lists of every object, the faces with their UVs and materials, and the
// materials' names, colours and texture files; every other chunk is skipped.
//
// What is refused: a document whose first two lines are not
// "Metasequoia Document" and "Format Text Ver 1.0" or "1.1" (any line ending).
// What is clamped or dropped (and logged): materials past 128, textures past
// 127, names of 256 bytes or more, faces naming a vertex outside their
// object, faces of more than 4096 corners (dropped as their line is read,
// before any corner is gathered), vertices and faces past the record's
// capacities. Faces of two corners are kept as lines, which the renderer
// draws; faces of more than four are split into triangles in their plane.
// No limit of vertices per object applies beyond the record's own.
// A block that ends before its count, or a document without "Eof", keeps
// what it held. Binary data (a line ending in "[size]", as BVertex's
// vectors) is stepped over by its size, never read as lines.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

class LIB_CORE;

// The document into model (a new record; its arrays are replaced by ones
// the size of what was read). Texture references get their file names; no
// image is loaded. False when the document was refused.
bool MQO_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report);
// The same, with each texture's name as the document writes it (folders
// included) at its reference's index of written.
bool MQO_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report, std::vector<std::string>* written);

// The loader's reader: the slot initialised, the document parsed, normals
// computed and the textures loaded from beside the model file.
bool MQO_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report);

}  // namespace QKL
