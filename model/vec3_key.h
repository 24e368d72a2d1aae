// Exact-equality lookup of float vectors: the key is the bits of each
// component, with -0 taken as +0 (they compare equal), and vectors holding a
// NaN (equal to nothing, themselves included) have no key at all.
#pragma once
#include <cstring>
#include <functional>

#include "anim/math3d.h"

namespace QKL {

struct VEC3_KEY {
    uint32 X, Y, Z;
    bool operator==(const VEC3_KEY& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
};

struct VEC3_KEY_HASH {
    std::size_t operator()(const VEC3_KEY& k) const {
        uint64 h = k.X * 0x9e3779b97f4a7c15ull;
        h ^= (h >> 29) + k.Y * 0xbf58476d1ce4e5b9ull;
        h ^= (h >> 31) + k.Z * 0x94d049bb133111ebull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

inline uint32 FloatKeyBits(float v) {
    uint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0x80000000u ? 0u : bits;
}

// False for a vector with a NaN component.
inline bool Vec3KeyOf(const vec3& v, VEC3_KEY& key) {
    if (v.x != v.x || v.y != v.y || v.z != v.z) return false;
    key = VEC3_KEY{FloatKeyBits(v.x), FloatKeyBits(v.y), FloatKeyBits(v.z)};
    return true;
}

}  // namespace QKL
