// Vertex layouts shared by the CPU drawing paths and the device buffers.
#pragma once
#include "core/qk_types.h"
#include "anim/math3d.h"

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

// The device buffers' vertices. Modes 1 and 2: position, normal, colour,
// texture coordinate.
struct VERTEX_NORMAL {
    vec3 Position;
    vec3 Normal;
    uint32 Color;
    vec2 Uv;
};
// Mode 3: position, blend weight, normal, colour, texture coordinate.
struct VERTEX_WEIGHT_NORMAL {
    vec3 Position;
    float Weight;
    vec3 Normal;
    uint32 Color;
    vec2 Uv;
};
// Mode 4: position, blend weight, bone indices (one byte each), normal,
// colour, texture coordinate; the normal lets Bone.fx light the skinned
// vertex as the fixed pipeline lights mode 2's.
struct VERTEX_WEIGHT_BONES {
    vec3 Position;
    float Weight;
    uint32 Bone;
    vec3 Normal;
    uint32 Color;
    vec2 Uv;
};
static_assert(sizeof(VERTEX_NORMAL) == 36 && sizeof(VERTEX_WEIGHT_NORMAL) == 40 && sizeof(VERTEX_WEIGHT_BONES) == 44,
              "device layouts");

}  // namespace QKL
