// Vertex layouts shared by the CPU drawing paths and the device buffers.
#pragma once
#include "core/qk_types.h"

namespace QKL {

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
