// RIFF WAVE files for fixtures: a format chunk, any chunks the caller adds,
// and tones to listen for in what the sound device plays.
#pragma once
#include <string>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

struct WAV_CHUNK {
    std::string Id;            // four characters
    std::vector<uint8> Body;
    int64 ClaimedSize = -1;    // the length written; -1 = the body's
    bool Pad = true;           // the pad byte after an odd body
};

// The 16-byte format chunk body.
std::vector<uint8> WavFormatBody(uint16 tag, uint16 channels, uint32 rate, uint16 bits);
// "RIFF" size "WAVE" and the chunks in order.
std::vector<uint8> WavWrite(const std::vector<WAV_CHUNK>& chunks);
// A 16-bit mono PCM file of a sine tone.
std::vector<uint8> WavTone(double frequency, double seconds, uint32 rate = 22050, double amplitude = 0.5);

}  // namespace QKL
