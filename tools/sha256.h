// SHA-256, for the checksums the inspector prints.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace QKL {

class SHA256 {
public:
    SHA256();
    void Add(const void* data, std::size_t size);
    std::string HexFinish();  // the digest in lower-case hex

private:
    void Block(const std::uint8_t* block);
    std::uint32_t State[8];
    std::uint8_t Buffer[64];
    std::size_t Buffered = 0;
    std::uint64_t Length = 0;
};

}  // namespace QKL
