#include "model/image_decode.h"

#include <cstring>
#include <new>

#include "core/byte_cursor.h"
#include "core/texts.h"

namespace QKL {

namespace {

// PSD fields are big-endian; the header works in 32-bit sizes throughout.
bool ReadBig16(BYTE_CURSOR& c, uint32& out) {
    uint16 value = 0;
    if (!c.ReadBig(value)) return false;
    out = value;
    return true;
}

bool ReadBig32(BYTE_CURSOR& c, uint32& out) { return c.ReadBig(out); }

bool Refuse(IMAGE_DECODE& image, const char* reason) {
    image.Refusal = reason;
    image.Pixels.clear();
    return false;
}

bool SizeAccept(IMAGE_DECODE& image, uint64 width, uint64 height, uint64 pixelLimit) {
    if (width == 0 || height == 0) return Refuse(image, TextLocal("画像の大きさが 0 です"));
    if (width > ImageSideMax || height > ImageSideMax || width * height > pixelLimit)
        return Refuse(image, TextLocal("画像が大きすぎます"));
    image.Width = static_cast<uint32>(width);
    image.Height = static_cast<uint32>(height);
    return true;
}

// True when a file holding `held` bytes of what needs `needed` is at most
// slightly short.
bool HoldsEnough(uint64 held, uint64 needed) {
    if (held >= needed) return true;
    const uint64 missing = needed - held;
    return missing <= ImageShortSlack || missing <= needed / 2;
}

// One plane of PackBits data, continuing across rows until the plane is full.
// Every run is checked against what the plane still has room for and against
// what the file still holds; a stream that ends early stops the decoding.
bool PackBitsDecode(BYTE_CURSOR& c, uint8* plane, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        uint8 control = 0;
        if (!c.Read(control)) return false;
        if (control == 128) continue;
        if (control < 128) {
            const std::size_t run = static_cast<std::size_t>(control) + 1;
            const std::size_t kept = run < count - done ? run : count - done;
            if (!c.Bytes(plane + done, kept)) return false;
            c.Skip(run - kept);
            done += kept;
        } else {
            const std::size_t run = 257 - static_cast<std::size_t>(control);
            uint8 value = 0;
            if (!c.Read(value)) return false;
            const std::size_t kept = run < count - done ? run : count - done;
            std::memset(plane + done, value, kept);
            done += kept;
        }
    }
    return true;
}

}  // namespace

bool QKI_Decode(const uint8* data, std::size_t size, IMAGE_DECODE& image, uint64 pixelLimit) {
    image = IMAGE_DECODE{};
    BYTE_CURSOR c(data, size);
    int32 width = 0, height = 0;
    c.Skip(8);
    if (!c.Read(width) || !c.Read(height)) return Refuse(image, TextLocal("QKI のヘッダーが足りません"));
    if (width < 0 || height < 0) return Refuse(image, TextLocal("画像の大きさが負です"));
    if (!SizeAccept(image, static_cast<uint64>(width), static_cast<uint64>(height), pixelLimit)) return false;
    image.Channels = 4;
    const uint64 needed = static_cast<uint64>(image.Width) * image.Height * 4;
    if (!HoldsEnough(c.Left(), needed)) return Refuse(image, TextLocal("QKI の画素がファイルに足りません"));
    // Pixels the file does not hold stay 0 (transparent black).
    try {
        image.Pixels.assign(static_cast<std::size_t>(needed), 0);
    } catch (const std::bad_alloc&) {
        return Refuse(image, TextLocal("画像のメモリーを確保できません"));
    }
    image.Short = !c.BytesPartial(image.Pixels.data(), image.Pixels.size());
    return true;
}

bool PSD_Decode(const uint8* data, std::size_t size, IMAGE_DECODE& image, uint64 pixelLimit) {
    image = IMAGE_DECODE{};
    BYTE_CURSOR c(data, size);
    uint8 signature[4] = {};
    uint32 version = 0, channels = 0, height = 0, width = 0, depth = 0, mode = 0;
    if (!c.Bytes(signature, 4) || std::memcmp(signature, "8BPS", 4) != 0) return Refuse(image, TextLocal("PSD の署名がありません"));
    if (!ReadBig16(c, version) || version != 1) return Refuse(image, TextLocal("PSD の版が 1 ではありません"));
    c.Skip(6);
    if (!ReadBig16(c, channels) || !ReadBig32(c, height) || !ReadBig32(c, width) || !ReadBig16(c, depth) ||
        !ReadBig16(c, mode))
        return Refuse(image, TextLocal("PSD のヘッダーが足りません"));
    if (channels > 16) return Refuse(image, TextLocal("PSD のチャンネルが 16 を超えています"));
    if (depth != 8) return Refuse(image, TextLocal("PSD が 8 ビットではありません"));
    if (mode != 3) return Refuse(image, TextLocal("PSD が RGB ではありません"));
    for (int section = 0; section < 3; ++section) {  // colour mode data, image resources, layers and masks
        uint32 length = 0;
        if (!ReadBig32(c, length) || !c.Skip(length)) return Refuse(image, TextLocal("PSD の区画が足りません"));
    }
    uint32 compression = 0;
    if (!ReadBig16(c, compression)) return Refuse(image, TextLocal("PSD の圧縮方式がありません"));
    if (compression > 1) return Refuse(image, TextLocal("PSD の圧縮方式に対応していません"));
    if (!SizeAccept(image, width, height, pixelLimit)) return false;
    image.Channels = channels;
    image.Compression = compression;

    // The least the file must hold for what it announces: every byte of the
    // planes read when raw; the row table and, since a run of at most 128
    // pixels costs at least 2 bytes, 2 bytes per 128 pixels of each plane
    // when run-length coded.
    const uint64 pixels = static_cast<uint64>(image.Width) * image.Height;
    // A document of no channels still announces its pixels: it is counted as one plane.
    const uint64 planesRead = channels == 0 ? 1 : channels < 4 ? channels : 4;
    const uint64 needed = compression == 1
                              ? static_cast<uint64>(image.Height) * channels * 2 + planesRead * ((pixels + 127) / 128) * 2
                              : planesRead * pixels;
    if (!HoldsEnough(c.Left(), needed)) return Refuse(image, TextLocal("PSD の画素がファイルに足りません"));

    const std::size_t count = static_cast<std::size_t>(pixels);
    std::vector<uint8> planes;
    try {
        planes.assign(count * 4, 0);
        image.Pixels.resize(count * 4);
    } catch (const std::bad_alloc&) {
        return Refuse(image, TextLocal("画像のメモリーを確保できません"));
    }
    bool whole = true;
    if (compression == 1) whole = c.Skip(static_cast<std::size_t>(image.Height) * channels * 2);
    for (uint32 k = 0; k < 4 && k < channels && whole; ++k) {
        uint8* plane = &planes[count * k];
        whole = compression == 1 ? PackBitsDecode(c, plane, count) : c.BytesPartial(plane, count);
    }
    image.Short = !whole;

    // Planes R, G, B, A into texture order B, G, R, A. With exactly three
    // channels, pure black is transparent and every other colour opaque.
    const uint8* r = &planes[0];
    const uint8* g = &planes[count];
    const uint8* b = &planes[count * 2];
    const uint8* a = &planes[count * 3];
    for (std::size_t i = 0; i < count; ++i) {
        uint8* out = &image.Pixels[i * 4];
        out[0] = b[i];
        out[1] = g[i];
        out[2] = r[i];
        out[3] = channels == 3 ? ((r[i] | g[i] | b[i]) ? 255 : 0) : a[i];
    }
    return true;
}

uint32 TextureSideRaise(uint32 side) {
    for (uint32 step = 1; step <= 512; step *= 2)
        if (side <= step) return side == 0 ? 0 : step;
    return side;
}

void TexelsStretch(const IMAGE_DECODE& image, uint32 textureWidth, uint32 textureHeight, uint8* texels,
                   std::size_t pitch) {
    // The source texel is found in floating point and truncated, as the
    // library always has: x by w / W x, y by y x (h / H).
    const float xScale = static_cast<float>(image.Width) / static_cast<float>(textureWidth);
    const float yScale = static_cast<float>(image.Height) / static_cast<float>(textureHeight);
    for (uint32 y = 0; y < textureHeight; ++y) {
        uint32 sy = static_cast<uint32>(static_cast<float>(y) * yScale);
        if (sy >= image.Height) sy = image.Height - 1;
        uint8* row = texels + pitch * y;
        for (uint32 x = 0; x < textureWidth; ++x) {
            uint32 sx = static_cast<uint32>(xScale * static_cast<float>(x));
            if (sx >= image.Width) sx = image.Width - 1;
            std::memcpy(row + 4 * x, &image.Pixels[(static_cast<std::size_t>(sy) * image.Width + sx) * 4], 4);
        }
    }
}

void TexelsCopy(const IMAGE_DECODE& image, uint32 textureWidth, uint32 textureHeight, uint8* texels,
                std::size_t pitch) {
    for (uint32 y = 0; y < textureHeight; ++y) {
        uint8* row = texels + pitch * y;
        std::memset(row, 0, static_cast<std::size_t>(textureWidth) * 4);
        if (y < image.Height)
            std::memcpy(row, &image.Pixels[static_cast<std::size_t>(y) * image.Width * 4],
                        static_cast<std::size_t>(image.Width < textureWidth ? image.Width : textureWidth) * 4);
    }
}

}  // namespace QKL
