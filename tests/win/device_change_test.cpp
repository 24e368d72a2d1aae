// A device change with a game's resources loaded: the settings dialog's OK
// and a fullscreen toggle across device types each make a new device. The
// new one must show the picture the old one showed (model texture, image,
// bone animation, textures by handle) and the old one must be left with
// nothing of the library's on it. And a close asked for while a message box
// stands inside a frame waits for that frame to end.
#include <gtest/gtest.h>

#include <direct.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/platform.h"
#include "display/win32/settings_dialog_ids.h"
#include "tests/win/fake_d3d9.h"
#include "tests/win/harness.h"
#include "tools/anim2d_write.h"
#include "tools/image_write.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::PixelsDiffer;
using Harness::PICTURE;

FAKE_D3D* FakeCurrent;
IDirect3D9* WINAPI FakeCreate(UINT) { return FakeCurrent; }

// 32-bit BGRA texels of a w x h image in four coloured quadrants.
std::vector<uint8> Quadrants(int32 w, int32 h, const uint32 (&argb)[4]) {
    std::vector<uint8> pixels;
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x) {
            const uint32 c = argb[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
            pixels.insert(pixels.end(), {uint8(c), uint8(c >> 8), uint8(c >> 16), uint8(c >> 24)});
        }
    return pixels;
}

// A 4 x 4 square facing the default camera, unlit, white, textured with
// texture reference 1 over its whole face.
QKP_DESC TexturedSquare() {
    QKP_DESC d;
    d.Positions = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}};
    d.Uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    d.Faces = {QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}, {3, 0, 0, 3}}, 0}};
    d.Textures = {QKP_TEXTURE_DESC{}, QKP_TEXTURE_DESC{1, "square.qki"}};
    d.Materials[0].Texture = 1;
    d.Materials[0].Color = color4{255, 255, 255, 255};
    d.Lighting = 0;
    d.Bones.resize(2);
    return d;
}

// What the scene holds, to be compared across the change.
struct SCENE {
    int32 Image = -1;
    int32 PixelsHandle = 0;
    int32 StripHandle = 0;
    IMAGE_SIZE ImageSize{};
    int32 ModelTextureWidth = 0;
};

std::vector<uint8> PixelsPattern() { return Quadrants(4, 4, {0xff102030, 0xff405060, 0xff708090, 0xffa0b0c0}); }

// The files lie in a folder of their own, left again once they are loaded:
// a new device must find them wherever the current directory is by then.
void SceneFilesWrite() {
    _mkdir("devchange");
    ASSERT_TRUE(FileBytesWrite("devchange/square.qki",
                               QKI_Write(8, 8, Quadrants(8, 8, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00}))));
    ASSERT_TRUE(FileBytesWrite("devchange/picture.qki",
                               QKI_Write(16, 16, Quadrants(16, 16, {0xffff00ff, 0xff00ffff, 0xff00ffff, 0xffff00ff}))));
    ASSERT_TRUE(FileBytesWrite("devchange/strip.qki", QKI_Write(8, 8, Quadrants(8, 8, {0xffff8000, 0xffff8000, 0xff8000ff, 0xff8000ff}))));
    ASSERT_TRUE(FileBytesWrite("devchange/strip.QKB", QKB_Write(QKB_SampleStrip("strip.qki"))));
    ASSERT_TRUE(FileBytesWrite("devchange/square.QKP", QKP_Write(TexturedSquare())));
}

void SceneLoad(SCENE& s) {
    ASSERT_TRUE(DirectoryChange("devchange"));
    MODEL3* m = QK.Model3_Load(0, "square.QKP");
    ASSERT_NE(m, nullptr);
    QK.Model3_RenderModeSet(m, 2);  // device buffers
    ASSERT_NE(QK.ObjectInit(0), nullptr);
    s.Image = QK.ImageLoad(0, "picture.qki");
    ASSERT_EQ(QK.QKB_Load(0, "strip.QKB"), 1);
    QK.QKB_PositionSet(QK.Anim2D.QKB_Slots[0].get(), 400, 640);
    ASSERT_TRUE(DirectoryChange(".."));
    const std::vector<uint8> texels = PixelsPattern();
    s.PixelsHandle = Platform::TexturePixelsCreate(TEXELS{texels.data(), 16, 4, 4});
    s.StripHandle = QK.Anim2D.QKB_Textures[0][1];
    s.ImageSize = QK.ImageSize(0);
    s.ModelTextureWidth = m->Textures[1].Width;
    ASSERT_GE(s.Image, 0);
    ASSERT_NE(s.StripHandle, 0);
    ASSERT_NE(s.PixelsHandle, 0);
    ASSERT_NE(QK.ModelRender[0]->Textures[1], nullptr);
    QK.CameraPositionSet(0, 0, -15);
    QK.CameraTargetSet(0, 0, 0);
    QK.FadeLevelSet(1);
    QK.FadeValue = 1;
    QK.FadeSpeed = 0;
    QK.BackColorSet(0, 0, 0);
}

// The image in the top-left corner of the 1280 x 720 screen, each frame.
void ImageDraw(const SCENE& s) {
    QK.ImageBind(s.Image);
    const VERTEX2D_IN a{100, 100, 255, 255, 255, 255, 0, 0}, b{228, 100, 255, 255, 255, 255, 1, 0},
        c{228, 228, 255, 255, 255, 255, 1, 1}, d{100, 228, 255, 255, 255, 255, 0, 1};
    QK.Quad2D_Draw(a, b, c, d);
    QK.ImageBind(-1);
}

// The picture with the strip held at its first frame, drawn outside the loop's frames.
PICTURE FrozenPicture() {
    QK.Anim2D.QKB_Slots[0]->Frame = -1;  // the clock makes it frame 0
    QK.ReflectionAngle = 0.5f;            // and shader mode's clocks stand still
    QK.PostEffectTime = 0.25f;
    QK.AnimationUpdate();
    QK.FrameRender();
    return Harness::PictureRead();
}


bool PixelsHandleHoldsPattern(int32 handle) {
    TEXELS texels;
    if (!Platform::TextureLock(handle, texels)) return false;
    const std::vector<uint8> expected = PixelsPattern();
    bool same = texels.Width == 4 && texels.Height == 4;
    for (uint32 y = 0; same && y < 4; ++y) same = std::memcmp(texels.Data + y * texels.Pitch, &expected[y * 16], 16) == 0;
    Platform::TextureUnlock(handle);
    return same;
}

// Waits until the device has carried out everything asked of it: only then
// has the runtime destroyed the resources whose last reference went.
void DeviceFinish(IDirect3DDevice9* device) {
    IDirect3DQuery9* query = nullptr;
    if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) return;
    query->Issue(D3DISSUE_END);
    for (int i = 0; i < 1000 && query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE; ++i) Sleep(1);
    query->Release();
}

// One device change as the test saw it.
struct CHANGE {
    PICTURE Before, After;
    std::vector<FAKE_LIVE> OldDevices;  // what each replaced device still held once the change was over
    FAKE_LIVE LiveBefore, LiveAfter;
    SCENE Scene, SceneAfter;
    bool HandleTextures = false, PixelsKept = false, ImageTexture = false, ModelTexture = false;
    bool DeviceReplaced = false;
    bool EffectsBack = false;  // shader mode's effects, after the first frame on the new device
    bool Done = false;
};

class DeviceChange : public ::testing::Test {
protected:
    static std::string Name() {
        return std::string("devchange-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void SetUp() override {
        Harness::LibReset();
        FakeCurrent = &fake;
        fake.Adapters = {FakeAdapterTypical()};
        // A reference device beside the hardware one, for fullscreen only.
        fake.Adapters[0].DeviceTypes[D3DDEVTYPE_REF] = FakeCapsCapable(D3DDEVTYPE_REF, 0);
        fake.DeviceTypeCheck = [](UINT, D3DDEVTYPE type, D3DFORMAT adapter, D3DFORMAT backBuffer, BOOL windowed) {
            return !(type == D3DDEVTYPE_REF && windowed) && backBuffer == adapter;
        };
        fake.DeviceWrap = true;
        QK.Direct3DCreate = FakeCreate;
        SceneFilesWrite();
    }

    // Boots the scene, then at tick 5 records the picture and the live
    // resources and runs start, which asks for the change; once `devices`
    // new devices were made and the last is in use, records again. Every
    // device from tick 5 on is held, to count what is left on each.
    void Run(CHANGE& change, size_t devices, const std::function<void()>& start, const char* dataDir = nullptr) {
        std::vector<FAKE_DEVICE*> held;
        Harness::Hooks().Setup = [&] {
            SceneLoad(change.Scene);
            if (dataDir) std::snprintf(QK.DataDir, sizeof QK.DataDir, "%s", dataDir);
        };
        Harness::Hooks().Draw = [&](int) { ImageDraw(change.Scene); };
        Harness::Hooks().Update = [&](int tick) {
            if (tick > 4000) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);  // never left waiting
            if (tick == 5) {
                change.Before = FrozenPicture();
                Harness::BackBufferSave((std::string(Name()) + "-before").c_str());
                change.LiveBefore = fake.Device->Live();
                fake.Device->AddRef();
                held.push_back(fake.Device);
                fake.Wrapped = [&](FAKE_DEVICE* device) {
                    device->AddRef();
                    held.push_back(device);
                };
                start();
            } else if (tick > 5 && !change.Done && held.size() == devices + 1 && fake.Device == held.back() &&
                       QK.Device == fake.Device && QK.Windowed && !QK.DeviceLost) {
                change.DeviceReplaced = true;
                change.After = FrozenPicture();
                Harness::BackBufferSave((std::string(Name()) + "-after").c_str());
                change.LiveAfter = fake.Device->Live();
                SCENE& a = change.SceneAfter;
                a.StripHandle = QK.Anim2D.QKB_Textures[0][1];
                a.ImageSize = QK.ImageSize(0);
                a.ModelTextureWidth = QK.Models[0]->Textures[1].Width;
                change.HandleTextures = QK.TextureGet(a.StripHandle) != nullptr;
                change.PixelsKept = PixelsHandleHoldsPattern(change.Scene.PixelsHandle);
                change.ImageTexture = QK.ImageTable[change.Scene.Image].Texture != nullptr;
                change.ModelTexture = QK.ModelRender[0]->Textures[1] != nullptr;
                change.EffectsBack = QK.Effects[EffectReflection].Effect && QK.Effects[EffectPost2D].Effect;
                change.Done = true;
                PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
            }
        };
        ASSERT_EQ(Harness::EntryBoot(0), 0);
        fake.Wrapped = nullptr;
        // Counted last: the runtime destroys a released resource a little
        // after its last reference goes.
        for (size_t i = 0; i + 1 < held.size(); ++i) {
            DeviceFinish(held[i]);
            change.OldDevices.push_back(held[i]->Live());
        }
        for (FAKE_DEVICE* device : held) device->Release();
    }

    static void Expect(const CHANGE& c, bool shader = false) {
        ASSERT_TRUE(c.Done);
        ASSERT_FALSE(c.OldDevices.empty());
        EXPECT_TRUE(c.DeviceReplaced);
        const PICTURE& p = c.Before;
        ASSERT_FALSE(p.Pixels.empty());
        if (shader) {
            // The effects are compiled anew: a level apart at most.
            EXPECT_EQ(PixelsDiffer(c.Before, c.After, 2), 0u);
            std::printf("[ picture  ] %u pixels differ at all\n", unsigned(PixelsDiffer(c.Before, c.After)));
            EXPECT_GT(c.LiveBefore.DefaultPool, 0);  // shader mode's targets were there
            EXPECT_EQ(c.LiveAfter.DefaultPool, c.LiveBefore.DefaultPool);
        } else {
            EXPECT_EQ(PixelsDiffer(c.Before, c.After), 0u);
            // The scene is on the picture at all: the model's red quadrant, the image's magenta one.
            EXPECT_EQ(p.At(p.Width / 2 - 20, p.Height / 2 - 20), 0xff0000u);
            EXPECT_EQ(p.At(static_cast<uint32>(120 * QK.ScreenScaleX), static_cast<uint32>(120 * QK.ScreenScaleY)), 0xff00ffu);
        }
        EXPECT_TRUE(c.ImageTexture);
        EXPECT_TRUE(c.ModelTexture);
        EXPECT_TRUE(c.HandleTextures);
        EXPECT_TRUE(c.PixelsKept);
        EXPECT_EQ(c.SceneAfter.StripHandle, c.Scene.StripHandle);  // a handle keeps its number
        EXPECT_EQ(c.SceneAfter.ImageSize.Width, c.Scene.ImageSize.Width);
        EXPECT_EQ(c.SceneAfter.ImageSize.Height, c.Scene.ImageSize.Height);
        EXPECT_EQ(c.SceneAfter.ModelTextureWidth, c.Scene.ModelTextureWidth);
        // Nothing holds the old device any more. (Wine may destroy a released
        // resource somewhat later, so the counts by kind can still show one.)
        for (const FAKE_LIVE& old : c.OldDevices) EXPECT_EQ(old.DeviceChildren, 0) << FakeLiveText(old);
        // The new device holds what the old one held: the same kinds, the same numbers.
        EXPECT_EQ(c.LiveAfter.Textures, c.LiveBefore.Textures) << FakeLiveText(c.LiveAfter);
        EXPECT_EQ(c.LiveAfter.VertexBuffers, c.LiveBefore.VertexBuffers) << FakeLiveText(c.LiveAfter);
        EXPECT_EQ(c.LiveAfter.IndexBuffers, c.LiveBefore.IndexBuffers) << FakeLiveText(c.LiveAfter);
        std::printf("[ live     ] before: %s\n", FakeLiveText(c.LiveBefore).c_str());
        std::printf("[ live     ] after:  %s\n", FakeLiveText(c.LiveAfter).c_str());
        for (const FAKE_LIVE& old : c.OldDevices) std::printf("[ live     ] old:    %s\n", FakeLiveText(old).c_str());
    }

    FAKE_D3D fake;
};

TEST_F(DeviceChange, SettingsDialogOkBringsTheSceneBackOnTheNewDevice) {
    CHANGE change;
    Harness::Hooks().Message = [](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_ENTERIDLE || wParam != MSGF_DIALOGBOX) return;
        HWND dialog = reinterpret_cast<HWND>(lParam);
        if (GetDlgItem(dialog, QKL_IDC_ADAPTER) && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    };
    Run(change, 1, [] { PostMessageA(QK.MainWindow, WM_COMMAND, 40002, 0); });
    Expect(change);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

// In shader mode the effects and the off-screen targets go with the old
// device too, and the next shader frame makes them on the new one.
TEST_F(DeviceChange, ShaderModeComesBackAfterTheSettingsDialog) {
    CHANGE change;
    QK.Setting.ShaderMode = 1;
    Harness::Hooks().Message = [](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_ENTERIDLE || wParam != MSGF_DIALOGBOX) return;
        HWND dialog = reinterpret_cast<HWND>(lParam);
        if (GetDlgItem(dialog, QKL_IDC_ADAPTER) && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    };
    Run(change, 1, [] { PostMessageA(QK.MainWindow, WM_COMMAND, 40002, 0); }, QKL_DATA_DIR);
    Expect(change, true);
    EXPECT_TRUE(change.EffectsBack);
    EXPECT_TRUE(Harness::MessageBoxes().empty()) << Harness::MessageBoxes()[0].Text;
}

// Fullscreen on the reference device and back to the windowed hardware one:
// two new devices, each toggle across device types.
TEST_F(DeviceChange, FullscreenToggleAcrossDeviceTypesBringsTheSceneBack) {
    CHANGE change;
    Run(change, 2, [] {
        for (auto& device : Enumeration.Adapters[0]->Devices) {
            if (device->DevType != D3DDEVTYPE_REF) continue;
            for (auto& combo : device->Combos)
                if (!combo->IsWindowed && combo->BackBufferFormat == D3DFMT_X8R8G8B8) {
                    QK.Settings.FullscreenAdapter = Enumeration.Adapters[0].get();
                    QK.Settings.FullscreenDevice = device.get();
                    QK.Settings.FullscreenCombo = combo.get();
                    QK.Settings.FullscreenMode = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
                    QK.Settings.FullscreenDepthStencil = combo->DepthStencilFormats.front();
                    QK.Settings.FullscreenMultisample = combo->MultisampleTypes.front();
                    QK.Settings.FullscreenVertexProcessing = combo->VertexProcessingTypes.front();
                    break;
                }
        }
        ASSERT_NE(QK.Settings.FullscreenDevice->DevType, QK.Settings.WindowedDevice->DevType);
        PostMessageA(QK.MainWindow, WM_COMMAND, 40003, 0);  // to fullscreen, a new device
        PostMessageA(QK.MainWindow, WM_COMMAND, 40003, 0);  // and back, another
    });
    Expect(change);
    ASSERT_GE(fake.CreatedTypes.size(), 2u);
    EXPECT_EQ(fake.CreatedTypes[fake.CreatedTypes.size() - 2], D3DDEVTYPE_REF);
    EXPECT_EQ(fake.CreatedTypes.back(), D3DDEVTYPE_HAL);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

// A close asked for while a message box stands inside a frame (the game
// window's messages go on through the box's own loop): the frame ends with
// its device, then the window closes. Model 0 asks for the bump ground
// (render mode 6) without its files; model 1 is drawn after it.
class FrameClose : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

TEST_F(FrameClose, CloseDuringAnInFrameMessageBoxWaitsForTheFrame) {
    const struct {
        const char* Name;
        const char* DataDir;
        bool Effect;  // BumpGround.fxo present
        std::vector<std::string> Captions;
    } cases[] = {
        {"effect and ground missing", "frameclose-nofx", false, {"ERROR", "Load Error"}},
        {"ground missing", "frameclose-fx", true, {"Load Error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Harness::LibReset();
        SceneFilesWrite();
        _mkdir(c.DataDir);
        if (c.Effect) {
            const std::string system = std::string(c.DataDir) + "/System";
            _mkdir(system.c_str());
            _mkdir((system + "/HLSL").c_str());
            const std::string from = std::string(QKL_DATA_DIR) + "/System/HLSL/BumpGround.fxo";
            ASSERT_TRUE(CopyFileA(from.c_str(), (system + "/HLSL/BumpGround.fxo").c_str(), FALSE)) << from;
        }
        int framesAtClose = -1;
        Harness::Hooks().Setup = [&] {
            ASSERT_TRUE(DirectoryChange("devchange"));
            for (int32 slot : {0, 1}) {
                ASSERT_NE(QK.Model3_Load(slot, "square.QKP"), nullptr);
                ASSERT_NE(QK.ObjectInit(slot), nullptr);
            }
            ASSERT_TRUE(DirectoryChange(".."));
            QK.ObjectPositionSet(QK.Objects[1].get(), 3, 0, 0);
            std::snprintf(QK.DataDir, sizeof QK.DataDir, "%s", c.DataDir);
            QK.CameraPositionSet(0, 0, -15);
            QK.CameraTargetSet(0, 0, 0);
        };
        Harness::Hooks().Update = [&](int tick) {
            if (tick > 4000) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);  // never left waiting
            if (tick != 5) return;
            // Taken from the queue by the box's loop, ahead of the box's own answer.
            PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
            QK.Model3_RenderModeSet(QK.Models[0].get(), 6);
            framesAtClose = Harness::Frames;
        };
        ASSERT_EQ(Harness::EntryBoot(0), 0);
        std::vector<std::string> captions;
        for (const auto& box : Harness::MessageBoxes()) captions.push_back(box.Caption);
        EXPECT_EQ(captions, c.Captions);
        // The frame with the box went on to its host drawing; none came after it.
        EXPECT_EQ(Harness::Frames, framesAtClose + 1);
        EXPECT_EQ(QK.MainWindow, nullptr);
        EXPECT_EQ(QK.Device, nullptr);
    }
}

}  // namespace
