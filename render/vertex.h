// Vertex layouts shared by the CPU drawing paths and the device buffers.
#pragma once
#include "core/qk_types.h"

namespace QKL {

// The one colour packing of the library: a D3DCOLOR from four channel
// values, the low 8 bits of each, alpha on top, then red, green, blue.
constexpr uint32 ColorBytesPack(uint32 alpha, uint32 red, uint32 green, uint32 blue) {
    return (alpha & 0xffu) << 24 | (red & 0xffu) << 16 | (green & 0xffu) << 8 | (blue & 0xffu);
}

// A channel value truncated toward zero, as the packing takes it.
inline uint32 ChannelTruncate(float value) { return static_cast<uint32>(static_cast<int32>(value)); }

// Fixed-function 3D vertex: position, normal, diffuse, specular, one UV set.
struct VERTEX3D {
    float X, Y, Z;
    float NX, NY, NZ;
    uint32 Diffuse;
    uint32 Specular;
    float U, V;
};
static_assert(sizeof(VERTEX3D) == 40, "VERTEX3D is laid out for the device");

// Pre-transformed 2D vertex: screen position, rhw, diffuse, one UV set.
struct VERTEX2D {
    float X, Y, Z, RHW;
    uint32 Diffuse;
    float U, V;
};
static_assert(sizeof(VERTEX2D) == 28, "VERTEX2D is laid out for the device");

}  // namespace QKL
