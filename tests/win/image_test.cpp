// Textures and 2D images on the real device: the library's own decoders,
// the D3DX fallback with its colour key, the image table and model textures.
#include <gtest/gtest.h>

#include <cstdio>

#include <d3dx9.h>

#include <cstring>
#include <functional>

#include "render/win32/texture_load.h"
#include "tests/win/harness.h"
#include "tools/image_write.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// The texel at (x, y) of level 0, as 0xAARRGGBB.
uint32 Texel(IDirect3DTexture9* texture, uint32 x, uint32 y) {
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return 0xdeadbeef;
    uint32 value;
    std::memcpy(&value, static_cast<const uint8*>(locked.pBits) + locked.Pitch * y + 4 * x, 4);
    texture->UnlockRect(0);
    return value;
}

D3DSURFACE_DESC Level0(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    return desc;
}

void Save(const char* name, const std::vector<uint8>& bytes) { ASSERT_TRUE(FileBytesWrite(name, bytes)); }

// Runs checks with a device, inside HostSetup of a booted library.
void WithDevice(const std::function<void()>& checks) {
    Harness::Hooks().Setup = checks;
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

class Image : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

TEST_F(Image, QkiIsStretchedToTheRaisedSize) {
    std::vector<uint8> pixels;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) pixels.insert(pixels.end(), {static_cast<uint8>(x), static_cast<uint8>(y), 7, 200});
    Save("stretch.qki", QKI_Write(100, 60, pixels));
    Save("big.qki", QKI_Write(600, 600, std::vector<uint8>(600 * 600 * 4, 1)));
    WithDevice([] {
        IDirect3DTexture9* texture = nullptr;
        float size[2];
        TextureLoad(QK.Device, &texture, "stretch.qki", size);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(size[0], 100.0f);
        EXPECT_EQ(size[1], 60.0f);
        EXPECT_EQ(Level0(texture).Width, 128u);
        EXPECT_EQ(Level0(texture).Height, 64u);
        EXPECT_EQ(Level0(texture).Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(Texel(texture, 127, 63), 0xc8073b63u);  // pixel (99, 59): blue 99, green 59, red 7
        TextureLoad(QK.Device, &texture, "big.qki", size);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Level0(texture).Width, 600u);  // above 512 the size stays
        texture->Release();
        texture = nullptr;
        TextureLoad(QK.Device, &texture, "ない.qki", size);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(size[0], 0.0f);
    });
}

TEST_F(Image, PsdAlphaRules) {
    PSD_DESC rgb;
    rgb.Width = 2;
    rgb.Height = 1;
    rgb.Planes = {{0, 0}, {0, 0}, {0, 1}};
    Save("three.psd", PSD_Write(rgb));
    PSD_DESC rgba = rgb;
    rgba.Channels = 4;
    rgba.Compression = 1;
    rgba.Planes.push_back({77, 99});
    Save("four.psd", PSD_Write(rgba));
    WithDevice([] {
        IDirect3DTexture9* texture = nullptr;
        float size[2];
        TextureLoad(QK.Device, &texture, "three.psd", size);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(size[0], 2.0f);
        EXPECT_EQ(Texel(texture, 0, 0), 0x00000000u);  // pure black is transparent
        EXPECT_EQ(Texel(texture, 1, 0), 0xff000001u);  // (0, 0, 1) is opaque
        TextureLoad(QK.Device, &texture, "four.psd", size);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Texel(texture, 0, 0) >> 24, 77u);
        EXPECT_EQ(Texel(texture, 1, 0) >> 24, 99u);
        texture->Release();
        texture = nullptr;
    });
}

// A PSD the library's decoder refuses goes to the platform loader, and the
// size is the loader's. A 16-bit document is refused in-house (the log says
// why); Wine's D3DX reads no PSD at all, so it ends with no texture and size
// (0, 0), where an in-house decode would have made 2 x 1. A BMP named .psd
// shows the same road ending in the loader's texture and size.
TEST_F(Image, RefusedPsdFilesGoToThePlatformLoader) {
    PSD_DESC deep;
    deep.Width = 2;
    deep.Height = 1;
    deep.Depth = 16;
    deep.Planes = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}};
    Save("deep.psd", PSD_Write(deep));
    WithDevice([] {
        IDirect3DTexture9* texture = nullptr;
        float size[2] = {-1, -1};
        TextureLoad(QK.Device, &texture, "deep.psd", size);
        EXPECT_GE(Harness::LogFind("deep.psd: PSD が 8 ビットではありません"), 0);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(size[0], 0.0f);
        EXPECT_EQ(size[1], 0.0f);

        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(QK.Device->CreateOffscreenPlainSurface(3, 5, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr), S_OK);
        ASSERT_EQ(D3DXSaveSurfaceToFileA("bitmap.psd", D3DXIFF_BMP, surface, nullptr, nullptr), S_OK);
        surface->Release();
        TextureLoad(QK.Device, &texture, "bitmap.psd", size);
        EXPECT_GE(Harness::LogFind("bitmap.psd: PSD の署名がありません"), 0);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(size[0], 3.0f);  // the loader's size, and its full mipmap chain
        EXPECT_EQ(size[1], 5.0f);
        EXPECT_GT(texture->GetLevelCount(), 1u);
        texture->Release();
    });
}

TEST_F(Image, D3DXFilesKeyOutOpaqueBlack) {
    WithDevice([] {
        // A 2x1 BMP written by D3DX itself: black, then white.
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(QK.Device->CreateOffscreenPlainSurface(2, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr), S_OK);
        D3DLOCKED_RECT locked{};
        surface->LockRect(&locked, nullptr, 0);
        static_cast<uint32*>(locked.pBits)[0] = 0xff000000;
        static_cast<uint32*>(locked.pBits)[1] = 0xffffffff;
        surface->UnlockRect();
        ASSERT_EQ(D3DXSaveSurfaceToFileA("keyed.bmp", D3DXIFF_BMP, surface, nullptr, nullptr), S_OK);
        surface->Release();
        IDirect3DTexture9* texture = nullptr;
        float size[2];
        TextureLoad(QK.Device, &texture, "keyed.bmp", size);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(size[0], 2.0f);
        EXPECT_EQ(size[1], 1.0f);
        EXPECT_EQ(Texel(texture, 0, 0) >> 24, 0u);
        EXPECT_EQ(Texel(texture, 1, 0), 0xffffffffu);
        texture->Release();
    });
}

TEST_F(Image, TableHandlesSizesAndFailures) {
    Save("a.qki", QKI_Write(16, 8, std::vector<uint8>(16 * 8 * 4, 255)));
    WithDevice([] {
        EXPECT_EQ(QK.ImageSize(3).Width, 0.0f);  // never loaded
        EXPECT_EQ(QK.ImageLoad(0, "a.qki"), 0);
        EXPECT_EQ(QK.ImageSize(0).Width, 16.0f);
        EXPECT_EQ(QK.ImageSize(0).Height, 8.0f);
        EXPECT_EQ(QK.ImageLoad(1, "ない.png"), -1);
        EXPECT_EQ(QK.ImageTable[1].Used, 1);  // the failed load keeps its entry
        EXPECT_EQ(QK.ImageTable[1].Width, 32.0f);
        EXPECT_EQ(QK.Images[1].Index, -1);
        EXPECT_EQ(QK.ImageLoad(0, "a.qki"), 2);  // loading again takes a new entry
        EXPECT_EQ(QK.ImageLoad(1024, "a.qki"), -1);
        QK.ImageBind(2);
        IDirect3DBaseTexture9* bound = nullptr;
        QK.Device->GetTexture(0, &bound);
        EXPECT_EQ(bound, QK.ImageTable[2].Texture);
        if (bound) bound->Release();
        QK.ImageBind(-1);
    });
}

// A PSD header of an 8-bit RGB document: sections empty, then the compression.
std::vector<uint8> PsdHeader(uint16 channels, uint32 width, uint32 height, uint16 compression) {
    std::vector<uint8> bytes = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    auto big = [&bytes](uint32 value, int size) {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8>(value >> shift));
    };
    big(channels, 2);
    big(height, 4);
    big(width, 4);
    big(8, 2);
    big(3, 2);
    for (int section = 0; section < 3; ++section) big(0, 4);
    big(compression, 2);
    return bytes;
}

bool Logged(const std::string& line) { return Harness::LogFind(line) >= 0; }

// Files of a few bytes that announce images of up to 16384 x 16384: refused
// before their pixels are allocated, through the image table and through a
// model's texture, and the process goes on.
TEST_F(Image, TinyFilesAnnouncingHugeImagesAreRefused) {
    std::vector<uint8> qki(16, 0);
    qki[9] = qki[13] = 0x40;  // 16384 x 16384
    Save("huge.qki", qki);
    Save("huge.psd", PsdHeader(3, 16384, 16384, 0));
    std::vector<uint8> runs = PsdHeader(4, 16384, 16384, 1);
    runs.insert(runs.end(), 100, 0);  // a row table of 131072 bytes, barely begun
    Save("huge_runs.psd", runs);
    QKP_DESC cube = QKP_SampleCube();
    cube.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "huge.qki"}, QKP_TEXTURE_DESC{1, "huge.psd"}};
    Save("hostile.QKP", QKP_Write(cube));
    WithDevice([] {
        EXPECT_EQ(QK.ImageLoad(0, "huge.qki"), -1);
        EXPECT_EQ(QK.ImageLoad(1, "huge.psd"), -1);
        EXPECT_EQ(QK.ImageLoad(2, "huge_runs.psd"), -1);
        EXPECT_TRUE(Logged("huge.qki: QKI の画素がファイルに足りません"));
        EXPECT_TRUE(Logged("huge.psd: PSD の画素がファイルに足りません"));
        EXPECT_TRUE(Logged("huge_runs.psd: PSD の画素がファイルに足りません"));
        MODEL3* m = QK.Model3_Load(6, "hostile.QKP");
        ASSERT_NE(m, nullptr);
        ASSERT_NE(QK.ModelRender[6], nullptr);
        EXPECT_EQ(QK.ModelRender[6]->Textures[1], nullptr);
        EXPECT_EQ(QK.ModelRender[6]->Textures[2], nullptr);
        EXPECT_EQ(m->Textures[1].Width, 0);
    });
}

// A run-length PSD that does hold the least its 16384 x 16384 pixels need
// (a 12 MB file) asks for 2 GiB to decode: in the 32-bit process that
// allocation fails, and the failure is a logged refusal, not an exception.
TEST_F(Image, AnImageTooLargeToAllocateIsALoggedRefusal) {
    std::vector<uint8> bytes = PsdHeader(3, 16384, 16384, 1);
    bytes.resize(bytes.size() + 16384 * 3 * 2, 0);
    const std::size_t runs = 3u * (16384u * 16384u / 128u);
    bytes.reserve(bytes.size() + runs * 2);
    for (std::size_t r = 0; r < runs; ++r) bytes.insert(bytes.end(), {129, 0x55});  // 128 pixels of 0x55
    Save("allocate.psd", bytes);
    std::vector<uint8>().swap(bytes);
    Save("small.qki", QKI_Write(2, 2, std::vector<uint8>(16, 1)));
    WithDevice([] {
        EXPECT_EQ(QK.ImageLoad(0, "allocate.psd"), -1);
        EXPECT_TRUE(Logged("allocate.psd: 画像のメモリーを確保できません"));
        EXPECT_GE(QK.ImageLoad(1, "small.qki"), 0);  // and the library goes on loading
    });
}

// A null path asks for nothing: the texture that is there stays.
TEST_F(Image, NullPathLeavesTheTextureAlone) {
    Save("kept.qki", QKI_Write(4, 4, std::vector<uint8>(4 * 4 * 4, 0x80)));
    WithDevice([] {
        IDirect3DTexture9* texture = nullptr;
        float size[2] = {0, 0};
        TextureLoad(QK.Device, &texture, "kept.qki", size);
        ASSERT_NE(texture, nullptr);
        IDirect3DTexture9* before = texture;
        size[0] = 99;
        TextureLoad(QK.Device, &texture, nullptr, size);
        ASSERT_EQ(texture, before);
        EXPECT_EQ(size[0], 99.0f);
        EXPECT_EQ(Texel(texture, 3, 3), 0x80808080u);  // still alive: its texels read back
        EXPECT_EQ(texture->Release(), 0u);
    });
}

TEST_F(Image, ModelTexturesLoadWithTheModel) {
    Save("skin.qki", QKI_Write(20, 10, std::vector<uint8>(20 * 10 * 4, 128)));
    QKP_DESC cube = QKP_SampleCube();
    cube.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "skin.qki"}};
    Save("skinned.QKP", QKP_Write(cube));
    WithDevice([] {
        MODEL3* m = QK.Model3_Load(6, "skinned.QKP");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Textures[1].Width, 20);
        EXPECT_EQ(m->Textures[1].Height, 10);
        ASSERT_NE(QK.ModelRender[6], nullptr);
        EXPECT_NE(QK.ModelRender[6]->Textures[1], nullptr);
    });
}

// A model texture asked for without a path: the texture and the size the
// record holds for it stay as they were.
TEST_F(Image, ModelTextureWithoutAPathKeepsTextureAndSize) {
    Save("skin.qki", QKI_Write(20, 10, std::vector<uint8>(20 * 10 * 4, 128)));
    QKP_DESC cube = QKP_SampleCube();
    cube.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "skin.qki"}};
    Save("skinned.QKP", QKP_Write(cube));
    WithDevice([] {
        MODEL3* m = QK.Model3_Load(6, "skinned.QKP");
        ASSERT_NE(m, nullptr);
        ASSERT_NE(QK.ModelRender[6], nullptr);
        IDirect3DTexture9* before = QK.ModelRender[6]->Textures[1];
        ASSERT_NE(before, nullptr);
        QK.Model3_TextureLoad(6, 1, nullptr);
        EXPECT_EQ(QK.ModelRender[6]->Textures[1], before);
        EXPECT_EQ(m->Textures[1].Width, 20);
        EXPECT_EQ(m->Textures[1].Height, 10);
    });
}

}  // namespace
