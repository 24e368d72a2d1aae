// Exact-equality lookup of float tuples: the key is the bits of each
// component, with -0 taken as +0 (they compare equal), and tuples holding a
// NaN (equal to nothing, themselves included) have no key at all. A search
// by key then finds the same first match as a walk comparing with ==.
#pragma once
#include <array>
#include <cstring>

#include "core/qk_types.h"

namespace QKL {

template <int N>
struct FLOAT_KEY {
    std::array<uint32, N> Bits;
    bool operator==(const FLOAT_KEY& o) const { return Bits == o.Bits; }
};

template <int N>
struct FLOAT_KEY_HASH {
    std::size_t operator()(const FLOAT_KEY<N>& k) const {
        uint64 h = 0x9e3779b97f4a7c15ull;
        for (uint32 b : k.Bits) {
            h ^= b + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
            h *= 0xbf58476d1ce4e5b9ull;
        }
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

// False when a component is NaN.
template <int N>
bool FloatKeyOf(const float (&values)[N], FLOAT_KEY<N>& key) {
    for (int i = 0; i < N; ++i) {
        if (values[i] != values[i]) return false;
        uint32 bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        key.Bits[i] = bits == 0x80000000u ? 0u : bits;
    }
    return true;
}

}  // namespace QKL
