#include "sound/wave.h"

#include <cstring>

#include "core/byte_cursor.h"

namespace QKL {

namespace {

bool Refuse(WAVE_REPORT* report, const char* why) {
    if (report) report->Refusal = why;
    return false;
}

// True when four printable ASCII bytes lie at offset from the cursor: what
// a chunk identifier looks like.
bool ChunkIdAt(const BYTE_CURSOR& cursor, uint64 offset) {
    if (offset > cursor.Left() || cursor.Left() - offset < 4) return false;
    const uint8* id = cursor.Peek(static_cast<std::size_t>(offset) + 4) + offset;
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e) return false;
    return true;
}

}  // namespace

bool WaveParse(const uint8* data, std::size_t size, WAVE& wave, WAVE_REPORT* report) {
    WAVE_REPORT ignored;
    if (!report) report = &ignored;
    *report = WAVE_REPORT{};
    wave.Data.reset();
    wave.DataSize = 0;
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Refuse(report, "not RIFF WAVE");

    // The RIFF length is not trusted: real files end early or carry more.
    BYTE_CURSOR cursor(data, size);
    cursor.Skip(12);
    bool haveFormat = false;
    WAVE format;
    while (cursor.Left() >= 8) {
        char id[4];
        uint32 length = 0;
        cursor.Bytes(id, 4);
        cursor.Read(length);
        ++report->Chunks;
        const std::size_t left = cursor.Left();
        if (std::memcmp(id, "fmt", 3) == 0) {
            // The fields a PCM buffer needs are all in the first 16 bytes.
            if (length < 16 || left < 16) return Refuse(report, "format chunk shorter than 16 bytes");
            const uint8* body = cursor.Peek(16);
            std::memcpy(&report->FileFormatTag, body, 2);
            std::memcpy(&format.Channels, body + 2, 2);
            std::memcpy(&format.SamplesPerSec, body + 4, 4);
            std::memcpy(&format.AvgBytesPerSec, body + 8, 4);
            std::memcpy(&format.BlockAlign, body + 12, 2);
            std::memcpy(&format.BitsPerSample, body + 14, 2);
            report->FormatSize = length;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) return Refuse(report, "data before the format chunk");
            // A data chunk that claims more than the file holds keeps the bytes there are.
            const uint32 found = length < left ? length : static_cast<uint32>(left);
            report->DataClaimed = length;
            report->DataFound = found;
            if (found == 0) return Refuse(report, "empty data chunk");
            wave.FormatTag = 1;
            wave.Channels = format.Channels;
            wave.SamplesPerSec = format.SamplesPerSec;
            wave.AvgBytesPerSec = format.AvgBytesPerSec;
            wave.BlockAlign = format.BlockAlign;
            wave.BitsPerSample = format.BitsPerSample;
            wave.ExtraSize = 0;
            wave.DataSize = found;
            wave.Data.reset(new uint8[found]);
            std::memcpy(wave.Data.get(), cursor.Peek(found), found);
            return true;
        }
        // Chunks are padded to even lengths, and real writers add the pad
        // byte; some leave it out. After an odd chunk the padded place is
        // taken unless no identifier starts there and one starts a byte
        // earlier, so both kinds of file keep their data chunk.
        uint64 step = static_cast<uint64>(length) + (length & 1);
        if ((length & 1) && !ChunkIdAt(cursor, step) && ChunkIdAt(cursor, length)) step = length;
        if (step > left) break;
        cursor.Skip(static_cast<std::size_t>(step));
    }
    return Refuse(report, haveFormat ? "no data chunk" : "no format chunk");
}

}  // namespace QKL
