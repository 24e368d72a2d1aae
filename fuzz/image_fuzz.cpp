// Fuzz entries for the two image decoders: whatever the bytes, a decoded
// image holds exactly width x height pixels, and a refusal holds none.
#include <cstdlib>

#include "fuzz/fuzz_check.h"
#include "model/image_decode.h"

namespace {

// Small enough that every run stays fast, large enough for real headers.
const QKL::uint64 PixelLimit = 1u << 20;

int ImageCheck(bool decoded, const QKL::IMAGE_DECODE& image) {
    const std::size_t expected = decoded ? static_cast<std::size_t>(image.Width) * image.Height * 4 : 0;
    QKL_FUZZ_CHECK(image.Pixels.size() == expected);
    QKL_FUZZ_CHECK(!decoded || image.Width * static_cast<QKL::uint64>(image.Height) <= PixelLimit);
    return 0;
}

}  // namespace

extern "C" int QKL_FuzzQki(const uint8_t* data, size_t size) {
    QKL::IMAGE_DECODE image;
    return ImageCheck(QKL::QKI_Decode(data, size, image, PixelLimit), image);
}

extern "C" int QKL_FuzzPsd(const uint8_t* data, size_t size) {
    QKL::IMAGE_DECODE image;
    return ImageCheck(QKL::PSD_Decode(data, size, image, PixelLimit), image);
}
