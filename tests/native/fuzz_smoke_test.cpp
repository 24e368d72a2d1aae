// A few seconds of the fuzz entries inside the test run: every seed, every
// truncation of it, and seeded random byte flips. Long runs are make fuzz.
#include <gtest/gtest.h>

#include <random>

#include "tools/qkp_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace QKL;

TEST(FuzzSmoke, QkpSeedsTruncationsAndFlips) {
    std::mt19937 random(20061201);
    for (int32 version : {2004002, 2005000, 2006000})
        for (QKP_DESC d : {QKP_SampleCube(), QKP_SampleBar()}) {
            d.Version = version;
            const std::vector<uint8> seed = QKP_Write(d);
            for (std::size_t length = 0; length <= seed.size(); ++length) LLVMFuzzerTestOneInput(seed.data(), length);
            for (int round = 0; round < 300; ++round) {
                std::vector<uint8> bytes = seed;
                const int flips = 1 + static_cast<int>(random() % 8);
                for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] ^= static_cast<uint8>(1u << (random() % 8));
                LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            }
        }
    SUCCEED();
}

}  // namespace
