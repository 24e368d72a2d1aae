/*
 * Gives back what the object holds before mapping another file, so it can be reused.
 */
#include "core/file_bytes.h"

#include "core/platform.h"

namespace QKL {

FILE_BYTES::~FILE_BYTES() { Platform::FileRelease(*this); }

bool FileBytesRead(const char* path, FILE_BYTES& bytes) {
    Platform::FileRelease(bytes);
    return Platform::FileMap(path, bytes);
}

}  // namespace QKL
