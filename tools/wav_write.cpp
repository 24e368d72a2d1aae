/*
 * Builds RIFF WAVE files in memory from a list of chunks, filling in the overall size last.
 * WavTone computes samples, gets its format chunk from WavFormatBody and hands both to WavWrite.
 */
#include "tools/wav_write.h"

#include <cmath>
#include <cstring>

#include "tools/byte_write.h"

namespace QKL {

std::vector<uint8> WavFormatBody(uint16 tag, uint16 channels, uint32 rate, uint16 bits) {
    std::vector<uint8> body;
    // Bytes per frame, with bits rounded up to whole bytes: 12-bit stereo gives 2 * 2 = 4.
    const uint16 block = static_cast<uint16>(channels * ((bits + 7) / 8));
    Put16(body, tag);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * block);
    Put16(body, block);
    Put16(body, bits);
    return body;
}

std::vector<uint8> WavWrite(const std::vector<WAV_CHUNK>& chunks) {
    std::vector<uint8> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const WAV_CHUNK& chunk : chunks) {
        for (int i = 0; i < 4; ++i) out.push_back(i < static_cast<int>(chunk.Id.size()) ? chunk.Id[i] : ' ');
        // A claimed size changes this field alone; the body still follows in full.
        Put32(out, chunk.ClaimedSize >= 0 ? static_cast<uint32>(chunk.ClaimedSize) : static_cast<uint32>(chunk.Body.size()));
        out.insert(out.end(), chunk.Body.begin(), chunk.Body.end());
        if (chunk.Pad && chunk.Body.size() % 2) out.push_back(0);
    }
    // RIFF's size leaves out its own first 8 bytes. The copy uses the machine's byte order, which
    // must be little-endian here.
    const uint32 riff = static_cast<uint32>(out.size() - 8);
    std::memcpy(&out[4], &riff, 4);
    return out;
}

std::vector<uint8> WavTone(double frequency, double seconds, uint32 rate, double amplitude) {
    const uint32 frames = static_cast<uint32>(seconds * rate);
    std::vector<uint8> samples;
    samples.reserve(frames * 2);
    for (uint32 i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * 3.14159265358979323846 * frequency * i / rate);
        // Amplitude 1 peaks at 32767; anything larger leaves the int16 range.
        Put16(samples, static_cast<uint16>(static_cast<int16>(std::lround(v * 32767))));
    }
    return WavWrite({{"fmt ", WavFormatBody(1, 1, rate, 16)}, {"data", samples}});
}

}  // namespace QKL
