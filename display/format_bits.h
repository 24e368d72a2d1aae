// Bit counts of the Direct3D surface formats the enumeration weighs. Formats
// are their D3DFORMAT numbers, so the tables need no Direct3D header.
#pragma once
#include "core/qk_types.h"

namespace QKL {

enum FORMAT : uint32 {
    FormatR8G8B8 = 20,
    FormatA8R8G8B8 = 21,
    FormatX8R8G8B8 = 22,
    FormatR5G6B5 = 23,
    FormatX1R5G5B5 = 24,
    FormatA1R5G5B5 = 25,
    FormatA4R4G4B4 = 26,
    FormatR3G3B2 = 27,
    FormatA8R3G3B2 = 29,
    FormatX4R4G4B4 = 30,
    FormatA2B10G10R10 = 31,
    FormatA2R10G10B10 = 35,
    FormatD32 = 71,
    FormatD15S1 = 73,
    FormatD24S8 = 75,
    FormatD24X8 = 77,
    FormatD24X4S4 = 79,
    FormatD16 = 80,
};

// Each returns 0 for a format the table does not list.
uint32 FormatColorBits(uint32 format);    // bits per colour channel
uint32 FormatAlphaBits(uint32 format);
uint32 FormatDepthBits(uint32 format);
uint32 FormatStencilBits(uint32 format);

}  // namespace QKL
