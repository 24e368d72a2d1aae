// The fuzz entries inside the test run: every seed, every truncation of it,
// and seeded random byte flips. A broken invariant is a test failure naming
// the entry, the invariant and the input, and the run goes on to the next
// input (by default a fuzz entry aborts, as libFuzzer needs).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/qk_types.h"
#include "fuzz/fuzz_check.h"

namespace QKL {

using FUZZ_ENTRY = int (*)(const uint8_t*, size_t);

// While it lives, broken invariants are recorded instead of aborting.
class FUZZ_FAILURES {
public:
    FUZZ_FAILURES() : previous(FuzzBrokenHandler()) {
        Count() = 0;
        FuzzBrokenHandler() = &Record;
    }
    ~FUZZ_FAILURES() {
        FuzzBrokenHandler() = previous;
        if (Count() > Shown) ADD_FAILURE() << "and " << Count() - Shown << " more broken invariants";
    }
    static constexpr int Shown = 10;  // the first ones in full; a broken rule repeats on many inputs
    FUZZ_FAILURES(const FUZZ_FAILURES&) = delete;
    FUZZ_FAILURES& operator=(const FUZZ_FAILURES&) = delete;
    static int& Count() {
        static int count = 0;
        return count;
    }

private:
    static void Record(const char* entry, const char* invariant) {
        if (++Count() <= Shown) ADD_FAILURE() << entry << ": broken invariant " << invariant;
    }
    FUZZ_BROKEN previous;
};

// One input through the entry; a broken invariant also names the input.
inline void FuzzOne(FUZZ_ENTRY entry, const uint8* data, std::size_t size, const std::string& input) {
    const int before = FUZZ_FAILURES::Count();
    entry(data, size);
    if (FUZZ_FAILURES::Count() != before && before < FUZZ_FAILURES::Shown) ADD_FAILURE() << "on " << input;
}

// Every truncation of a seed, then 300 seeded rounds of random bit flips.
// Each cut lies in a buffer of exactly its own size, so AddressSanitizer
// sees any read past its end (a cut into the whole seed's buffer would hide it).
inline void SeedShake(FUZZ_ENTRY entry, const std::vector<uint8>& seed, std::mt19937& random) {
    FUZZ_FAILURES failures;
    for (std::size_t length = 0; length <= seed.size(); ++length) {
        const std::unique_ptr<uint8[]> cut(new uint8[length ? length : 1]);
        std::memcpy(cut.get(), seed.data(), length);
        FuzzOne(entry, cut.get(), length, "the first " + std::to_string(length) + " bytes of the seed");
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8> bytes = seed;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] ^= static_cast<uint8>(1u << (random() % 8));
        FuzzOne(entry, bytes.data(), bytes.size(), "flip round " + std::to_string(round));
    }
}

}  // namespace QKL
