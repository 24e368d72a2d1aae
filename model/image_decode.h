// The two image formats the library reads itself: QKI (raw 32-bit pixels)
// and the merged image of 8-bit RGB Photoshop documents. Both decode from a
// byte span; the texture is made from the result by the platform.
#pragma once
#include <string>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

// Largest image either decoder accepts (16384 x 16384 is the most any
// Direct3D 9 device takes as a texture).
inline constexpr uint32 ImageSideMax = 16384;

// How short an image file may be and still be decoded (the rest padded with
// transparent black): at most this many bytes, or half of what its pixels
// need, whichever is more. A few bytes announcing a huge image are refused
// before anything is allocated for them, so in the 32-bit game process the
// pixels the decoder allocates are never much more than the file it has.
inline constexpr uint64 ImageShortSlack = 64 * 1024;

struct IMAGE_DECODE {
    uint32 Width = 0;
    uint32 Height = 0;
    uint32 Channels = 0;     // as the file says (QKI: 4)
    uint32 Compression = 0;  // PSD: 0 raw, 1 run-length
    // Pixels in texture memory order, 4 bytes each: blue, green, red, alpha;
    // rows top to bottom. PSD alpha already follows the library's rules.
    std::vector<uint8> Pixels;
    bool Short = false;      // the file ended before its pixels did; the rest are 0
    std::string Refusal;     // why the file was not decoded (empty on success)
};

// Every decoder refuses, with a reason, a file whose bytes cannot hold the
// pixels it announces (beyond the slack above) and an allocation that fails;
// neither ever throws.

// QKI: header of 16 bytes (width at 8, height at 12), then width x height x 4 bytes.
bool QKI_Decode(const uint8* data, std::size_t size, IMAGE_DECODE& image, uint64 pixelLimit);

// PSD: 8-bit RGB documents, raw or PackBits. A file outside that subset is
// refused (the caller hands it to the platform loader instead). Images with
// exactly 3 channels make pure black transparent; 4 and more take the
// fourth channel as alpha.
bool PSD_Decode(const uint8* data, std::size_t size, IMAGE_DECODE& image, uint64 pixelLimit);

// A texture side from an image side: raised to the next power of two up to
// 512; sides that are powers of two, and sides above 512, stay.
uint32 TextureSideRaise(uint32 side);

// Texels of a textureWidth x textureHeight texture (4 bytes each, same order).
// QKI images are stretched to the texture by nearest neighbour; PSD images are
// copied at their own size and the texels beyond them are transparent black.
void TexelsStretch(const IMAGE_DECODE& image, uint32 textureWidth, uint32 textureHeight, uint8* texels,
                   std::size_t pitch);
void TexelsCopy(const IMAGE_DECODE& image, uint32 textureWidth, uint32 textureHeight, uint8* texels,
                std::size_t pitch);

}  // namespace QKL
