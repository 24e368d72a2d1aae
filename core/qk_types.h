// Fixed-width names used throughout the library's records.
#pragma once
#include <cstddef>
#include <cstdint>

namespace QKL {
using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

// The one range check of slot numbers (models, objects, images): 0 to count - 1.
constexpr bool SlotValid(int32 n, int32 count) { return n >= 0 && n < count; }
}  // namespace QKL
