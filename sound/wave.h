// One loaded sound and the RIFF WAVE reader that fills it. The first seven
// fields are the buffer format handed to the sound device as they stand.
#pragma once
#include <cstddef>
#include <memory>

#include "core/qk_types.h"

namespace QKL {

inline constexpr int32 SoundSlots = 100;
inline constexpr int32 SoundChannels = 8;  // only 1 .. 7 are played on

struct WAVE {
    uint16 FormatTag = 1;   // always PCM, whatever the file says
    uint16 Channels = 0;
    uint32 SamplesPerSec = 0;
    uint32 AvgBytesPerSec = 0;
    uint16 BlockAlign = 0;
    uint16 BitsPerSample = 0;
    uint16 ExtraSize = 0;
    uint32 DataSize = 0;
    std::unique_ptr<uint8[]> Data;
};

// What the chunk walk found, for the inspector and the tests.
struct WAVE_REPORT {
    const char* Refusal = nullptr;  // null when the file gave sample data
    uint16 FileFormatTag = 0;       // the tag the file names (the record says PCM)
    uint32 FormatSize = 0;          // length of the format chunk, 0 without one
    uint32 DataClaimed = 0;         // the data chunk's own length
    uint32 DataFound = 0;           // the bytes of it the file holds
    int32 Chunks = 0;               // chunks walked, the data chunk included
};

// Reads a whole RIFF WAVE image into wave. False (the record left without
// data) when it is not RIFF/WAVE, has no usable format chunk or no data.
bool WaveParse(const uint8* data, std::size_t size, WAVE& wave, WAVE_REPORT* report = nullptr);

// The sound slots and the channel counter of the rotating channels.
struct SOUND_SLOTS {
    std::unique_ptr<WAVE> Waves[SoundSlots];
    int32 Loaded[SoundSlots] = {};
    int32 Channel = 1;  // the first play lands on channel 2
    // The channel of the next play: 2, 3, .. 7, then 1 again.
    int32 ChannelNext() {
        if (++Channel >= SoundChannels) Channel = 1;
        return Channel;
    }
};

}  // namespace QKL
