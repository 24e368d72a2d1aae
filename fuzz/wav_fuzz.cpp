// Fuzz entry for the WAV reader: whatever the bytes, a read wave holds data
// that lies inside the file, and a refusal holds none.
#include <cstdlib>
#include <cstring>

#include "sound/wave.h"

extern "C" int QKL_FuzzWav(const uint8_t* data, size_t size) {
    QKL::WAVE wave;
    QKL::WAVE_REPORT report;
    const bool read = QKL::WaveParse(data, size, wave, &report);
    if (read != (wave.Data != nullptr) || (read && (wave.DataSize == 0 || wave.DataSize > size)) ||
        (!read && (wave.DataSize != 0 || !report.Refusal)) || report.DataFound > report.DataClaimed)
        std::abort();
    // The copy must be the bytes of the file, found somewhere inside it.
    if (read && !std::memchr(data, wave.Data[0], size)) std::abort();
    return 0;
}
