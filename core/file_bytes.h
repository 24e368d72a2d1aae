// A whole file in memory, for the readers, which all work on byte spans. The
// platform maps the file where it can (no copy through a buffer) and reads
// it otherwise.
#pragma once
#include <cstddef>

#include "core/qk_types.h"

namespace QKL {

class FILE_BYTES {
public:
    FILE_BYTES() = default;
    FILE_BYTES(const FILE_BYTES&) = delete;
    FILE_BYTES& operator=(const FILE_BYTES&) = delete;
    ~FILE_BYTES();

    const uint8* Data = nullptr;
    std::size_t Size = 0;
    void* Mapping = nullptr;  // the platform's, for giving the bytes back
};

// False when the file cannot be opened or read whole.
bool FileBytesRead(const char* path, FILE_BYTES& bytes);

}  // namespace QKL
