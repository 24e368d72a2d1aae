#include "core/file_bytes.h"
#include "core/lib_core.h"
#include "sound/wave.h"

namespace QKL {

// A file that cannot be read, or is no usable WAVE, leaves the record
// without data: the slot it goes into then stays silent.
bool LIB_CORE::WaveRead(WAVE& wave, const char* path) {
    wave.Data.reset();
    wave.DataSize = 0;
    FILE_BYTES bytes;
    if (!path || !FileBytesRead(path, bytes)) return false;
    return WaveParse(bytes.Data, bytes.Size, wave);
}

}  // namespace QKL
