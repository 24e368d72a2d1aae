// Uncompressed 24- or 32-bit AVI clips for the movie tests: one video stream of
// solid-coloured frames with an index.
#pragma once
#include <vector>

#include "core/qk_types.h"

namespace QKL {

struct AVI_DESC {
    int32 Width = 64;
    int32 Height = 36;
    int32 FramesPerSecond = 10;
    std::vector<uint32> FrameColours;  // one 0xRRGGBB per frame
    int32 BitCount = 24;               // 24 or 32 bits per pixel
    uint32 Compression = 0;            // biCompression: 0 = none; another four-character code makes an unplayable clip
};

std::vector<uint8> AviWrite(const AVI_DESC& desc);

}  // namespace QKL
