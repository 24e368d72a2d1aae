/*
 * Builds a whole AVI clip in memory as nested RIFF chunks. Open writes an id with a zero size and
 * returns where that size sits. Close fills it in once the body is written, so a chunk is closed
 * after everything inside it. AviWrite lays down the headers, then one picture chunk per colour,
 * keeping each chunk's offset for the index that ends the file.
 */
#include "tools/avi_write.h"

#include <cstring>

#include "tools/byte_write.h"

namespace QKL {

namespace {

void PutId(std::vector<uint8>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// Opens a chunk (or a list with its type); returns where its size goes.
std::size_t Open(std::vector<uint8>& out, const char* id, const char* type = nullptr) {
    PutId(out, id);
    const std::size_t at = out.size();
    Put32(out, 0);
    if (type) PutId(out, type);
    return at;
}
void Close(std::vector<uint8>& out, std::size_t at) {
    // The size counts from just after its own four bytes, so it takes in a list's type but not the
    // chunk's id.
    const uint32 size = static_cast<uint32>(out.size() - at - 4);
    std::memcpy(&out[at], &size, 4);
    // Chunks start on even offsets. The pad byte comes after the size is stored, so this chunk
    // does not count it, while the enclosing list does.
    if (size & 1) out.push_back(0);
}

}  // namespace

std::vector<uint8> AviWrite(const AVI_DESC& d) {
    const uint32 bytes = d.BitCount == 32 ? 4 : 3;
    // Rows are padded to a multiple of four bytes: a width of 5 at 24 bits is 15 bytes, stored as
    // 16.
    const uint32 stride = (static_cast<uint32>(d.Width) * bytes + 3) & ~3u;
    const uint32 frameSize = stride * static_cast<uint32>(d.Height);
    const uint32 frames = static_cast<uint32>(d.FrameColours.size());
    std::vector<uint8> out;
    const std::size_t riff = Open(out, "RIFF", "AVI ");
    const std::size_t hdrl = Open(out, "LIST", "hdrl");
    const std::size_t avih = Open(out, "avih");
    // Microseconds per frame: 10 frames a second give 100000. The rate must not be zero.
    Put32(out, 1000000u / static_cast<uint32>(d.FramesPerSecond));
    Put32(out, frameSize * static_cast<uint32>(d.FramesPerSecond));
    Put32(out, 0);
    Put32(out, 0x10);  // has an index
    Put32(out, frames);
    Put32(out, 0);
    Put32(out, 1);
    Put32(out, frameSize);
    Put32(out, static_cast<uint32>(d.Width));
    Put32(out, static_cast<uint32>(d.Height));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    Close(out, avih);
    const std::size_t strl = Open(out, "LIST", "strl");
    const std::size_t strh = Open(out, "strh");
    PutId(out, "vids");
    if (d.Compression) Put32(out, d.Compression);
    else PutId(out, "DIB ");
    Put32(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 1);
    Put32(out, static_cast<uint32>(d.FramesPerSecond));
    Put32(out, 0);
    Put32(out, frames);
    Put32(out, frameSize);
    Put32(out, 0xffffffffu);
    Put32(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16>(d.Width));
    Put16(out, static_cast<uint16>(d.Height));
    Close(out, strh);
    const std::size_t strf = Open(out, "strf");
    Put32(out, 40);
    Put32(out, static_cast<uint32>(d.Width));
    Put32(out, static_cast<uint32>(d.Height));  // bottom-up rows
    Put16(out, 1);
    Put16(out, static_cast<uint16>(bytes * 8));
    Put32(out, d.Compression);
    Put32(out, frameSize);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    Close(out, strf);
    Close(out, strl);
    Close(out, hdrl);
    const std::size_t movi = Open(out, "LIST", "movi");
    std::vector<uint32> offsets;
    for (uint32 colour : d.FrameColours) {
        // Index offsets count from the list's type, not from the file's start, so the first frame
        // is at 4.
        offsets.push_back(static_cast<uint32>(out.size() - (movi + 4)));
        const std::size_t chunk = Open(out, "00db");
        std::vector<uint8> row(stride, 0);
        for (int32 x = 0; x < d.Width; ++x) {
            // Blue is the low byte and goes first. At 32 bits the fourth byte stays zero.
            row[bytes * x] = static_cast<uint8>(colour);
            row[bytes * x + 1] = static_cast<uint8>(colour >> 8);
            row[bytes * x + 2] = static_cast<uint8>(colour >> 16);
        }
        for (int32 y = 0; y < d.Height; ++y) out.insert(out.end(), row.begin(), row.end());
        Close(out, chunk);
    }
    Close(out, movi);
    const std::size_t idx1 = Open(out, "idx1");
    for (uint32 offset : offsets) {
        PutId(out, "00db");
        Put32(out, 0x10);  // key frame
        Put32(out, offset);
        Put32(out, frameSize);
    }
    Close(out, idx1);
    Close(out, riff);
    return out;
}

}  // namespace QKL
