/*
 * Builds complete image files in memory and returns them as byte vectors. QKI_Write puts a 16-byte
 * header before the pixels as given, while PSD_Write stores its planes raw or sends each row
 * through PackBitsRow. Neither compares the data with the stated width and height, so the caller
 * must keep them in step. ToonRampLevel stands apart and maps a texture row to a grey level.
 */
#include "tools/image_write.h"

#include "tools/byte_write.h"

namespace QKL {

namespace {

// One row as PackBits: runs of 3 or more equal bytes repeat, the rest are literal.
std::vector<uint8> PackBitsRow(const uint8* row, std::size_t length) {
    std::vector<uint8> out;
    std::size_t i = 0;
    while (i < length) {
        std::size_t run = 1;
        while (i + run < length && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            // A repeat header is 257 minus the run: 3 equal bytes give 254, the longest run of 128
            // gives 129.
            out.push_back(static_cast<uint8>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        std::size_t literal = 0;
        while (i + literal < length && literal < 128 &&
               !(i + literal + 2 < length && row[i + literal] == row[i + literal + 1] &&
                 row[i + literal] == row[i + literal + 2]))
            ++literal;
        // A literal holds at least one byte, since a run of 3 at i was taken above, so this header
        // stays within 0 to 127.
        out.push_back(static_cast<uint8>(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
    return out;
}

}  // namespace

std::vector<uint8> QKI_Write(int32 width, int32 height, const std::vector<uint8>& pixels) {
    std::vector<uint8> out(16, 0);
    out[0] = 'Q';
    out[1] = 'K';
    out[2] = 'I';
    for (int i = 0; i < 4; ++i) {
        out[8 + i] = static_cast<uint8>(static_cast<uint32>(width) >> (8 * i));
        out[12 + i] = static_cast<uint8>(static_cast<uint32>(height) >> (8 * i));
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<uint8> PSD_Write(const PSD_DESC& d) {
    std::vector<uint8> out = {'8', 'B', 'P', 'S'};
    Big16(out, 1);
    out.insert(out.end(), 6, 0);
    Big16(out, d.Channels);
    Big32(out, d.Height);
    Big32(out, d.Width);
    Big16(out, d.Depth);
    Big16(out, d.Mode);
    for (int section = 0; section < 3; ++section) Big32(out, 0);
    Big16(out, d.Compression);
    if (d.Compression == 0) {
        for (const auto& plane : d.Planes) out.insert(out.end(), plane.begin(), plane.end());
        return out;
    }
    std::vector<std::vector<uint8>> rows;
    for (const auto& plane : d.Planes)
        for (uint32 y = 0; y < d.Height; ++y) rows.push_back(PackBitsRow(&plane[static_cast<std::size_t>(y) * d.Width], d.Width));
    // The sizes of all rows, plane after plane, go before the first packed byte, which is why the
    // rows are packed and kept first.
    for (const auto& row : rows) Big16(out, static_cast<uint16>(row.size()));
    for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

uint8 ToonRampLevel(int32 row) {
    return row < 87 ? 255 : row < 176 ? 170 : 90;
}

}  // namespace QKL
