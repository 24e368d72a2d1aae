// Finding the first earlier entry of an array that equals a new one, by hash.
// The table holds only indices into the caller's own array (and each one's
// hash), so it stays small and the caller's array stays the one copy of the
// values; equality is the caller's, applied to a stored index. Welding, the
// subdivision's midpoints and the normal list all search this way.
#pragma once
#include <cstring>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

class INDEX_TABLE {
public:
    // Room for expected entries before the table first grows.
    explicit INDEX_TABLE(std::size_t expected = 0) { Reserve(expected); }

    void Reserve(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected + expected / 2 + 1) capacity *= 2;  // at most two thirds full
        if (capacity > Slots.size()) Rehash(capacity);
    }
    void Clear() {
        for (SLOT& s : Slots) s.Index = -1;
        Count = 0;
    }

    // The stored index i of this hash for which equal(i) holds, or -1.
    template <class EQUAL>
    int32 Find(uint32 hash, EQUAL equal) const {
        const std::size_t mask = Slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const SLOT& s = Slots[at];
            if (s.Index < 0) return -1;
            if (s.Hash == hash && equal(s.Index)) return s.Index;
        }
    }

    // As Find; when nothing matches, index is stored under hash and returned.
    template <class EQUAL>
    int32 FindOrAdd(uint32 hash, int32 index, EQUAL equal) {
        if (3 * (Count + 1) > 2 * Slots.size()) Rehash(2 * Slots.size());
        const std::size_t mask = Slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            SLOT& s = Slots[at];
            if (s.Index < 0) {
                s = SLOT{hash, index};
                ++Count;
                return index;
            }
            if (s.Hash == hash && equal(s.Index)) return s.Index;
        }
    }

    // Stores index under hash without looking for an equal entry (a value
    // that equals nothing, such as one holding a NaN).
    void Add(uint32 hash, int32 index) {
        FindOrAdd(hash, index, [](int32) { return false; });
    }

private:
    struct SLOT {
        uint32 Hash;
        int32 Index;  // -1: empty
    };
    void Rehash(std::size_t capacity) {
        std::vector<SLOT> old(capacity, SLOT{0, -1});
        old.swap(Slots);
        const std::size_t mask = capacity - 1;
        for (const SLOT& s : old) {
            if (s.Index < 0) continue;
            std::size_t at = s.Hash & mask;
            while (Slots[at].Index >= 0) at = (at + 1) & mask;
            Slots[at] = s;
        }
    }
    std::vector<SLOT> Slots;
    std::size_t Count = 0;
};

// The hash of a tuple of floats under exact equality: -0 hashes as +0 (they
// compare equal). A tuple holding a NaN equals nothing, so it is simply
// never found; it may still be stored. Each component gets its own odd
// multiplier, so the products are independent and the mix is short.
// Always inlined: it runs once per corner in the welds' inner loops.
template <int N>
[[gnu::always_inline]] inline uint32 FloatTupleHash(const float* values) {
    static constexpr uint32 Multipliers[5] = {0x9e3779b1u, 0x85ebca77u, 0xc2b2ae3du, 0x27d4eb2fu, 0x165667b1u};
    static_assert(N <= 5, "one multiplier per component");
    uint32 h = 0;
#pragma GCC unroll 5
    for (int i = 0; i < N; ++i) {
        uint32 k;
        std::memcpy(&k, &values[i], sizeof k);
        k &= k == 0x80000000u ? 0u : ~0u;
        h ^= (k ^ k >> 15) * Multipliers[i];
    }
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

template <int N>
bool FloatTupleHasNaN(const float* values) {
    for (int i = 0; i < N; ++i)
        if (values[i] != values[i]) return true;
    return false;
}

}  // namespace QKL
