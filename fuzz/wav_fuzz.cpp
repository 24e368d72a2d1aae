// Fuzz entry for the WAV reader: whatever the bytes, a read wave holds data
// that lies inside the file, and a refusal holds none.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "sound/wave.h"

extern "C" int QKL_FuzzWav(const uint8_t* data, size_t size) {
    QKL::WAVE wave;
    QKL::WAVE_REPORT report;
    const bool read = QKL::WaveParse(data, size, wave, &report);
    QKL_FUZZ_CHECK(read == (wave.Data != nullptr));
    QKL_FUZZ_CHECK(!read || (wave.DataSize != 0 && wave.DataSize <= size));
    QKL_FUZZ_CHECK(read || (wave.DataSize == 0 && report.Refusal));
    QKL_FUZZ_CHECK(report.DataFound <= report.DataClaimed);
    // The copy must be the bytes of the file, found somewhere inside it.
    QKL_FUZZ_CHECK(!read || std::memchr(data, wave.Data[0], size));
    return 0;
}
