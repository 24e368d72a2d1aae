// mx models: little-endian blocks of fixed-size records. Four-corner faces
// carry their own positions, normals, texture coordinates in pixels and a
// colour; a block of 16-byte names lists the BMP textures.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

inline constexpr int32 MxBlockARecords = 30;    // 60-byte records read (and not used)
inline constexpr int32 MxFaceRecords = 2000;    // 168-byte face records read
inline constexpr int32 MxNameRecords = 128;     // 16-byte names read

// Where the blocks lie: each starts where the sizes in the header put it,
// however many of the records before it are read.
struct MX_LAYOUT {
    std::vector<std::string> Names;  // at most MxNameRecords, each cut at its terminator or 16 bytes
    const uint8* Faces = nullptr;    // the first face record
    int32 FaceCount = 0;             // whole records inside the file, at most MxFaceRecords
};

// False when the file is shorter than its header (report.Refusal says so).
bool MX_LayoutRead(const uint8* data, std::size_t size, MX_LAYOUT& layout, MODEL_READ_REPORT& report);

// Texture references 1.. named after the names ("%s.bmp"; an empty name gets
// none), TextureCount 1 + the names kept. Nothing is loaded.
void MX_TexturesName(MODEL3& model, const MX_LAYOUT& layout, MODEL_READ_REPORT& report);

// The faces into the record, their coordinates divided by the size each
// texture reference holds (32 x 32 when it has none). Face normals are not computed.
void MX_Build(MODEL3& model, const MX_LAYOUT& layout, int32 vertexMax, int32 polygonLimit,
              MODEL_READ_REPORT& report);

// The loader's reader for "mx".
bool MX_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
             MODEL_READ_REPORT& report);

}  // namespace QKL
