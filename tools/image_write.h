// Writers for the two image formats the library decodes itself, for test
// fixtures and sample data.
#pragma once
#include <vector>

#include "core/qk_types.h"

namespace QKL {

// QKI: pixels are width x height x 4 bytes (blue, green, red, alpha).
std::vector<uint8> QKI_Write(int32 width, int32 height, const std::vector<uint8>& pixels);

struct PSD_DESC {
    uint32 Width = 1;
    uint32 Height = 1;
    uint16 Channels = 3;
    uint16 Depth = 8;
    uint16 Mode = 3;                     // 3 = RGB
    uint16 Compression = 0;              // 0 raw, 1 PackBits
    std::vector<std::vector<uint8>> Planes;  // one per channel, width x height bytes
};

// The header, three empty sections and the merged image. PackBits data is
// written one row at a time with literal runs, or repeats for equal bytes.
std::vector<uint8> PSD_Write(const PSD_DESC& desc);

// The toon ramp's grey at a texture row: the toon matrix puts
// 0.5 - 0.49 N.L into v, so the top rows are the lit side. Three bands:
// bright (255) above N.L 0.33, middle (170), dark (90) below N.L -0.38.
inline constexpr int32 ToonRampWidth = 8, ToonRampHeight = 256;
uint8 ToonRampLevel(int32 row);

}  // namespace QKL
