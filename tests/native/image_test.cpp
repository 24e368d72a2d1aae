// QKI and PSD decoding, the texture size rule and the two ways texels are
// filled; the real PSD samples against a checked-in table of results.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/file_bytes.h"
#include "model/image_decode.h"
#include "tools/image_write.h"
#include "tools/sha256.h"

namespace {

using namespace QKL;

const uint64 Limit = 4096ull * 4096ull;

// Pixel (x, y) of a test image: its coordinates in blue and green.
std::vector<uint8> CoordinatePixels(int32 w, int32 h) {
    std::vector<uint8> pixels;
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8>(x), static_cast<uint8>(y), 7, 200});
    return pixels;
}

TEST(Qki, StretchedToTheRaisedSizeByNearestNeighbour) {
    const std::vector<uint8> file = QKI_Write(100, 60, CoordinatePixels(100, 60));
    IMAGE_DECODE image;
    ASSERT_TRUE(QKI_Decode(file.data(), file.size(), image, Limit));
    EXPECT_EQ(image.Width, 100u);
    EXPECT_EQ(image.Height, 60u);
    const uint32 w = TextureSideRaise(image.Width), h = TextureSideRaise(image.Height);
    ASSERT_EQ(w, 128u);
    ASSERT_EQ(h, 64u);
    std::vector<uint8> texels(w * h * 4);
    TexelsStretch(image, w, h, texels.data(), w * 4);
    const uint8* last = &texels[(63 * w + 127) * 4];
    EXPECT_EQ(last[0], 99);  // source pixel (99, 59)
    EXPECT_EQ(last[1], 59);
    EXPECT_EQ(last[3], 200);
    const uint8* first = &texels[0];
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(texels[(10 * w + 64) * 4], 50);  // floor(100 / 128 x 64)
}

TEST(Qki, HeaderPromisingMorePixelsThanTheFileHoldsIsPadded) {
    std::vector<uint8> file = QKI_Write(4, 4, CoordinatePixels(4, 4));
    file.resize(16 + 4 * 4 * 2 + 3);  // two rows and a bit
    IMAGE_DECODE image;
    ASSERT_TRUE(QKI_Decode(file.data(), file.size(), image, Limit));
    EXPECT_TRUE(image.Short);
    EXPECT_EQ(image.Pixels.size(), 64u);
    EXPECT_EQ(image.Pixels[4 * 4 * 2 - 1], 200);  // last byte of the second row
    EXPECT_EQ(image.Pixels[63], 0);                // the rest stays transparent black
}

TEST(Qki, NegativeZeroAndHugeSizesAreRefused) {
    for (auto size : {std::pair<int32, int32>{-1, 4}, {0, 4}, {4, 0}, {20000, 1}, {5000, 5000}}) {
        const std::vector<uint8> file = QKI_Write(size.first, size.second, {});
        IMAGE_DECODE image;
        EXPECT_FALSE(QKI_Decode(file.data(), file.size(), image, Limit)) << size.first << "x" << size.second;
        EXPECT_FALSE(image.Refusal.empty());
        EXPECT_TRUE(image.Pixels.empty());
    }
    IMAGE_DECODE image;
    const uint8 tiny[10] = {};
    EXPECT_FALSE(QKI_Decode(tiny, sizeof tiny, image, Limit));
}

// What a file must hold for the pixels it announces: at most 64 KiB or half
// of it may be missing (and is padded); a file short by more is refused
// before its pixels are allocated, whatever size it announces.
TEST(ImageSize, FilesThatCannotHoldTheirPixelsAreRefused) {
    std::vector<uint8> huge(16, 0);
    huge[9] = huge[13] = 0x40;  // 16384 x 16384 in 16 bytes
    IMAGE_DECODE image;
    const uint64 sideMax = static_cast<uint64>(ImageSideMax) * ImageSideMax;
    EXPECT_FALSE(QKI_Decode(huge.data(), huge.size(), image, sideMax));
    EXPECT_EQ(image.Refusal, "QKI の画素がファイルに足りません");
    EXPECT_TRUE(image.Pixels.empty());

    // 512 x 512 x 4 = 1 MiB of pixels: 60 % of them is padded, 40 % refused.
    const std::vector<uint8> whole = QKI_Write(512, 512, std::vector<uint8>(512 * 512 * 4, 3));
    for (auto c : {std::pair<double, bool>{0.6, true}, {0.4, false}}) {
        const std::size_t size = 16 + static_cast<std::size_t>(c.first * 512 * 512 * 4);
        EXPECT_EQ(QKI_Decode(whole.data(), size, image, sideMax), c.second) << c.first;
        EXPECT_EQ(image.Short, c.second) << c.first;
    }

    struct CASE { const char* What; uint16 Channels, Compression; uint32 Side; std::size_t Data; bool Decoded; };
    const CASE cases[] = {
        {"raw 16384^2, no pixels", 3, 0, 16384, 0, false},
        {"no channels, 16384^2", 0, 0, 16384, 0, false},
        {"no channels, runs, 16384^2", 0, 1, 16384, 0, false},
        {"runs 16384^2, 100 bytes of row table", 4, 1, 16384, 100, false},
        // 3 planes of 2048^2 in runs of 128: 24 KiB of table, 192 KiB of runs.
        {"runs 2048^2, half the least", 3, 1, 2048, (2048 * 3 * 2 + 3 * 32768 * 2) / 2 - 70000, false},
        {"runs 2048^2, 60 KiB short", 3, 1, 2048, 2048 * 3 * 2 + 3 * 32768 * 2 - 60 * 1024, true},
        {"raw 64^2, nothing", 3, 0, 64, 0, true},  // 12 KiB missing: within the slack
    };
    for (const CASE& c : cases) {
        PSD_DESC d;
        d.Width = d.Height = 1;
        d.Channels = c.Channels;
        d.Compression = 0;
        d.Planes.clear();
        std::vector<uint8> file = PSD_Write(d);  // header and sections only
        ASSERT_EQ(file.size(), 40u);
        for (int at : {14, 18}) {  // height, width
            file[at] = static_cast<uint8>(c.Side >> 24);
            file[at + 1] = static_cast<uint8>(c.Side >> 16);
            file[at + 2] = static_cast<uint8>(c.Side >> 8);
            file[at + 3] = static_cast<uint8>(c.Side);
        }
        file[39] = static_cast<uint8>(c.Compression);
        file.resize(40 + c.Data, 0);
        EXPECT_EQ(PSD_Decode(file.data(), file.size(), image, sideMax), c.Decoded) << c.What << ": " << image.Refusal;
        if (!c.Decoded) {
            EXPECT_EQ(image.Refusal, "PSD の画素がファイルに足りません") << c.What;
        }
    }
}

TEST(TextureSize, RaisedBetweenPowersUpTo512) {
    const std::pair<uint32, uint32> cases[] = {{1, 1}, {3, 4}, {100, 128}, {128, 128}, {129, 256},
                                               {511, 512}, {512, 512}, {513, 513}, {600, 600}};
    for (auto c : cases) EXPECT_EQ(TextureSideRaise(c.first), c.second) << c.first;
}

PSD_DESC RgbDesc(uint16 channels, uint16 compression) {
    PSD_DESC d;
    d.Width = 3;
    d.Height = 2;
    d.Channels = channels;
    d.Compression = compression;
    d.Planes = {{0, 0, 9, 9, 9, 9}, {0, 0, 9, 9, 9, 9}, {0, 1, 9, 9, 9, 9}};
    if (channels >= 4) d.Planes.push_back({10, 20, 30, 40, 50, 60});
    for (uint16 k = 4; k < channels; ++k) d.Planes.push_back(std::vector<uint8>(6, 77));
    return d;
}

TEST(Psd, ThreeChannelsMakeOnlyPureBlackTransparent) {
    for (uint16 compression : {0, 1}) {
        const std::vector<uint8> file = PSD_Write(RgbDesc(3, compression));
        IMAGE_DECODE image;
        ASSERT_TRUE(PSD_Decode(file.data(), file.size(), image, Limit)) << compression;
        EXPECT_EQ(image.Pixels[3], 0);    // (0, 0, 0)
        EXPECT_EQ(image.Pixels[7], 255);  // (0, 0, 1)
        EXPECT_EQ(image.Pixels[4], 1);    // blue first in texture order
        EXPECT_EQ(image.Pixels[11], 255);
        EXPECT_FALSE(image.Short);
    }
}

TEST(Psd, FourOrMoreChannelsTakeAlphaFromTheFourth) {
    for (uint16 channels : {4, 5}) {
        const std::vector<uint8> file = PSD_Write(RgbDesc(channels, 1));
        IMAGE_DECODE image;
        ASSERT_TRUE(PSD_Decode(file.data(), file.size(), image, Limit));
        EXPECT_EQ(image.Pixels[3], 10);
        EXPECT_EQ(image.Pixels[23], 60);
        EXPECT_EQ(image.Channels, channels);
    }
}

TEST(Psd, OutsideTheSubsetIsRefusedForThePlatformLoader) {
    struct CASE { const char* What; void (*Change)(PSD_DESC&); };
    const CASE cases[] = {
        {"16 bits", [](PSD_DESC& d) { d.Depth = 16; }},
        {"CMYK", [](PSD_DESC& d) { d.Mode = 4; }},
        {"17 channels", [](PSD_DESC& d) { d.Channels = 17; }},
        {"compression 2", [](PSD_DESC& d) { d.Compression = 2; }},
    };
    for (const CASE& c : cases) {
        PSD_DESC d = RgbDesc(3, 0);
        c.Change(d);
        const std::vector<uint8> file = PSD_Write(d);
        IMAGE_DECODE image;
        EXPECT_FALSE(PSD_Decode(file.data(), file.size(), image, Limit)) << c.What;
        EXPECT_FALSE(image.Refusal.empty()) << c.What;
    }
    std::vector<uint8> file = PSD_Write(RgbDesc(3, 0));
    file[4] = 0;
    file[5] = 2;  // version 2: a large document
    IMAGE_DECODE image;
    EXPECT_FALSE(PSD_Decode(file.data(), file.size(), image, Limit));
}

// A file cut anywhere past its header is decoded (the slack covers every
// byte of so small an image): the planes keep what the file still holds and
// the rest is 0. Raw planes follow one another, so the bytes present are
// exactly a prefix of them.
TEST(Psd, ShortFilesPastTheHeaderAreDecodedWithWhatTheyHold) {
    const std::size_t header = 40;  // header, three empty sections, compression
    const int byteOfPlane[4] = {2, 1, 0, 3};  // R, G, B, A into texture order
    for (uint16 compression : {0, 1}) {
        const std::vector<uint8> whole = PSD_Write(RgbDesc(4, compression));
        IMAGE_DECODE full;
        ASSERT_TRUE(PSD_Decode(whole.data(), whole.size(), full, Limit));
        for (std::size_t cut = header; cut < whole.size(); ++cut) {
            IMAGE_DECODE image;
            ASSERT_TRUE(PSD_Decode(whole.data(), cut, image, Limit)) << compression << " cut " << cut << ": " << image.Refusal;
            EXPECT_TRUE(image.Short) << cut;
            ASSERT_EQ(image.Pixels.size(), 24u);
            if (compression != 0) continue;
            for (std::size_t k = 0; k < 4; ++k)
                for (std::size_t i = 0; i < 6; ++i) {
                    const bool held = header + 6 * k + i < cut;
                    const uint8 want = held ? full.Pixels[i * 4 + byteOfPlane[k]] : 0;
                    EXPECT_EQ(image.Pixels[i * 4 + byteOfPlane[k]], want) << "cut " << cut << " plane " << k << " pixel " << i;
                }
        }
    }
}

TEST(Psd, PackBitsRunsNeverPassThePlane) {
    // A repeat of 128 bytes into a plane of 6 fills the plane and no more.
    PSD_DESC d = RgbDesc(3, 0);
    d.Planes.clear();
    std::vector<uint8> packed = PSD_Write(d);  // header and sections only
    ASSERT_EQ(packed.size(), 40u);
    packed[39] = 1;                             // run-length compression
    packed.insert(packed.end(), 2 * 3 * 2, 0);  // row byte counts, not used
    for (int plane = 0; plane < 3; ++plane) packed.insert(packed.end(), {129, static_cast<uint8>(40 + plane)});
    IMAGE_DECODE image;
    ASSERT_TRUE(PSD_Decode(packed.data(), packed.size(), image, Limit));
    EXPECT_FALSE(image.Short);
    EXPECT_EQ(image.Pixels[0], 42);   // blue plane
    EXPECT_EQ(image.Pixels[22], 40);  // red of the last pixel
}

TEST(Psd, TexelsBeyondTheImageAreTransparent) {
    const std::vector<uint8> file = PSD_Write(RgbDesc(4, 0));
    IMAGE_DECODE image;
    ASSERT_TRUE(PSD_Decode(file.data(), file.size(), image, Limit));
    std::vector<uint8> texels(4 * 2 * 4, 0xee);
    TexelsCopy(image, 4, 2, texels.data(), 16);
    EXPECT_EQ(texels[3], 10);            // texel (0, 0) is pixel (0, 0)
    EXPECT_EQ(texels[12 + 3], 0);        // texel (3, 0) lies beyond the 3-wide image
    EXPECT_EQ(texels[16 + 8 + 3], 60);   // texel (2, 1) is pixel (2, 1)
}

// Every real sample against the table kept beside the tests: a change in what
// the decoder makes of them shows up as a diff of that table.
TEST(Psd, RealSamplesMatchTheRegressionTable) {
    std::ifstream table(QKL_TEST_DATA "/psd_samples.tsv");
    ASSERT_TRUE(table.good());
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, ok, width, height, channels, compression, rgb, alpha;
        fields >> name >> ok >> width >> height >> channels >> compression >> rgb >> alpha;
        FILE_BYTES bytes;
        ASSERT_TRUE(FileBytesRead((std::string(QKL_SHARED_TESTDATA "/psd/") + name).c_str(), bytes)) << name;
        IMAGE_DECODE image;
        const bool decoded = PSD_Decode(bytes.Data, bytes.Size, image, Limit);
        ASSERT_EQ(decoded, ok == "1") << name << ": " << image.Refusal;
        ++checked;
        if (!decoded) continue;
        EXPECT_EQ(std::to_string(image.Width), width) << name;
        EXPECT_EQ(std::to_string(image.Height), height) << name;
        EXPECT_EQ(std::to_string(image.Channels), channels) << name;
        EXPECT_EQ(std::to_string(image.Compression), compression) << name;
        SHA256 rgbDigest, alphaDigest;
        for (std::size_t i = 0; i < image.Pixels.size(); i += 4) {
            const uint8 colour[3] = {image.Pixels[i + 2], image.Pixels[i + 1], image.Pixels[i]};
            rgbDigest.Add(colour, 3);
            alphaDigest.Add(&image.Pixels[i + 3], 1);
        }
        EXPECT_EQ(rgbDigest.HexFinish(), rgb) << name;
        EXPECT_EQ(alphaDigest.HexFinish(), alpha) << name;
    }
    EXPECT_EQ(checked, 14);
}

TEST(Sha256, KnownDigests) {
    SHA256 empty;
    EXPECT_EQ(empty.HexFinish(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    SHA256 abc;
    abc.Add("abc", 3);
    EXPECT_EQ(abc.HexFinish(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
