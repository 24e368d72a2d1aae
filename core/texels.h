// The top level of a texture as 32-bit BGRA texels (A8R8G8B8 in memory
// order), rows Pitch bytes apart: what a texture lock hands the portable core.
#pragma once
#include <cstddef>

#include "core/qk_types.h"

namespace QKL {

struct TEXELS {
    const uint8* Data = nullptr;
    std::size_t Pitch = 0;
    uint32 Width = 0, Height = 0;  // of the texture
};

}  // namespace QKL
