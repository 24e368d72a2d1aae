// Float values of the 2D layers made into the integers the 2D primitives
// take. They come from files and splines, so anything a 32-bit integer
// cannot hold is pinned to its edge (a plain conversion is undefined and
// gives the most negative number on x86), and NaN becomes 0.
#pragma once
#include "core/qk_types.h"

namespace QKL {

// Truncated toward zero, within the int32 range.
inline int32 ScreenTruncate(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return 2147483520;
    if (value <= -2147483520.0f) return -2147483520;
    return static_cast<int32>(value);
}

// A colour channel: truncated, then clamped to 0..255.
inline int32 ChannelTruncateClamp(float value) {
    const int32 v = ScreenTruncate(value);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace QKL
