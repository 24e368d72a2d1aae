/*
 * Tells how many bits a Direct3D surface format gives to colour, alpha, depth and stencil, by
 * switching on the format number without asking a device.
 */
#include "display/format_bits.h"

namespace QKL {

// Where the channels differ the narrowest one counts: R5G6B5 gives 5 and R3G3B2 gives 2.
uint32 FormatColorBits(uint32 format) {
    switch (format) {
        case FormatR8G8B8: case FormatA8R8G8B8: case FormatX8R8G8B8: return 8;
        case FormatR5G6B5: case FormatX1R5G5B5: case FormatA1R5G5B5: return 5;
        case FormatA4R4G4B4: case FormatX4R4G4B4: return 4;
        case FormatR3G3B2: case FormatA8R3G3B2: return 2;
        case FormatA2B10G10R10: case FormatA2R10G10B10: return 10;
        default: return 0;
    }
}

uint32 FormatAlphaBits(uint32 format) {
    switch (format) {
        // Formats with X in place of A, such as X8R8G8B8, fall to the default because those bits
        // hold no alpha.
        case FormatA8R8G8B8: case FormatA8R3G3B2: return 8;
        case FormatA1R5G5B5: return 1;
        case FormatA4R4G4B4: return 4;
        case FormatA2B10G10R10: case FormatA2R10G10B10: return 2;
        default: return 0;
    }
}

uint32 FormatDepthBits(uint32 format) {
    switch (format) {
        case FormatD32: return 32;
        case FormatD15S1: return 15;
        case FormatD24S8: case FormatD24X8: case FormatD24X4S4: return 24;
        case FormatD16: return 16;
        default: return 0;
    }
}

uint32 FormatStencilBits(uint32 format) {
    switch (format) {
        case FormatD15S1: return 1;
        case FormatD24S8: return 8;
        case FormatD24X4S4: return 4;
        default: return 0;
    }
}

}  // namespace QKL
