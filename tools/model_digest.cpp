/*
 * Hashes a model's positions; each float's bits are split by shifts, low byte first, so the host's
 * byte order does not matter, and 0 and -0 give different digests.
 */
#include "tools/model_digest.h"

#include <cstring>

#include "tools/sha256.h"

namespace QKL {

std::string PositionsDigest(const MODEL3& m) {
    SHA256 digest;
    for (int32 i = 0; i < m.PositionCount; ++i) {
        const float xyz[3] = {m.Positions[i].x, m.Positions[i].y, m.Positions[i].z};
        uint8 bytes[12];
        for (int32 k = 0; k < 3; ++k) {
            uint32 bits;
            std::memcpy(&bits, &xyz[k], 4);
            for (int32 b = 0; b < 4; ++b) bytes[k * 4 + b] = static_cast<uint8>(bits >> (8 * b));
        }
        digest.Add(bytes, 12);
    }
    return digest.HexFinish();
}

}  // namespace QKL
