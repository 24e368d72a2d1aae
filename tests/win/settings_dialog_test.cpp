// The Direct3D settings dialog on a fake Direct3D with two adapters, driven
// one step at a time: the game window receives WM_ENTERIDLE whenever the
// dialog's queue is empty, and each step reads the lists and makes one choice.
#include <gtest/gtest.h>

#include <d3dx9.h>
#include <mmsystem.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "display/settings_rules.h"
#include "display/win32/settings_dialog_ids.h"
#include "tests/win/fake_d3d9.h"
#include "tests/win/harness.h"

namespace {

using namespace QKL;
using LIST = std::vector<std::string>;
using STEP = std::function<void(HWND dialog)>;

FAKE_D3D* FakeCurrent;
IDirect3D9* WINAPI Direct3DFake(UINT) { return FakeCurrent; }

// Adapter A: the desktop in X8R8G8B8, a hardware and a reference device (the
// reference one fullscreen only), modes in X8R8G8B8 and one in R5G6B5.
// Adapter B: a desktop in R5G6B5 but modes only in X8R8G8B8, so no windowed
// combo matches its desktop.
FAKE_ADAPTER AdapterA() {
    FAKE_ADAPTER adapter = FakeAdapterTypical(0);
    adapter.Description = "Fake adapter A";
    // A desktop smaller than the real screen: the fullscreen mode chosen in a
    // test is the screen's own size, which the device under Wine can take.
    adapter.Desktop = {1280, 720, 60, D3DFMT_X8R8G8B8};
    adapter.Modes = {{320, 240, 60, D3DFMT_X8R8G8B8},  {640, 480, 60, D3DFMT_X8R8G8B8},
                     {1280, 720, 75, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_X8R8G8B8},
                     {1920, 1080, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}};
    adapter.DeviceTypes[D3DDEVTYPE_REF] = FakeCapsCapable(D3DDEVTYPE_REF, 0);
    return adapter;
}
FAKE_ADAPTER AdapterB() {
    FAKE_ADAPTER adapter = FakeAdapterTypical(1);
    adapter.Description = "Fake adapter B";
    adapter.Desktop = {1920, 1080, 60, D3DFMT_R5G6B5};
    adapter.Modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8}};
    return adapter;
}

struct CREATION {
    DWORD Flags;
    D3DPRESENT_PARAMETERS Params;
};

// --- reading and working the dialog ----------------------------------------------------

LIST Entries(HWND dialog, int id) {
    LIST entries;
    const int count = static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

std::string Selected(HWND dialog, int id) {
    const LRESULT index = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return "";
    char text[256] = {};
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// What the user's pick from a list sends the dialog.
void Choose(HWND dialog, int id, const char* text) {
    const LRESULT index = SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(text));
    ASSERT_NE(index, CB_ERR) << text << " is not in list " << id;
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// What a click on a radio button (or a push button) sends.
void Click(HWND dialog, int id) {
    if (id == QKL_IDC_WINDOWED || id == QKL_IDC_FULLSCREEN) CheckRadioButton(dialog, QKL_IDC_WINDOWED, QKL_IDC_FULLSCREEN, id);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The dialog window as it is on the screen, read from the screen by GDI, saved as a PNG through
// a system-memory surface of the device. Returns the number of distinct colours.
size_t WindowCapture(HWND window, const char* name) {
    RECT rect;
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32> pixels(static_cast<size_t>(width) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    IDirect3DSurface9* surface = nullptr;
    if (QK.Device && SUCCEEDED(QK.Device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                                      &surface, nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<char*>(locked.pBits) + y * locked.Pitch, &pixels[static_cast<size_t>(y) * width],
                            static_cast<size_t>(width) * 4);
            surface->UnlockRect();
        }
        CreateDirectoryA(QKL_SHOT_DIR, nullptr);
        char file[MAX_PATH];
        std::snprintf(file, sizeof file, "%s\\%s.png", QKL_SHOT_DIR, name);
        D3DXSaveSurfaceToFileA(file, D3DXIFF_PNG, surface, nullptr, nullptr);
        surface->Release();
    }
    std::set<uint32> colours;
    for (uint32 pixel : pixels) colours.insert(pixel & 0xffffff);
    return colours.size();
}

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        Harness::LibReset();
        FakeCurrent = &fake;
        fake.Adapters = {AdapterA(), AdapterB()};
        fake.DeviceTypeCheck = [](UINT, D3DDEVTYPE type, D3DFORMAT adapter, D3DFORMAT backBuffer, BOOL windowed) {
            if (type == D3DDEVTYPE_REF && windowed) return false;
            return backBuffer == adapter || (adapter == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8);
        };
        // Two and four samples besides none; four not with a 32-bit depth buffer.
        fake.MultisampleCheck = [](UINT, D3DDEVTYPE, D3DFORMAT format, BOOL, D3DMULTISAMPLE_TYPE type) {
            return type == D3DMULTISAMPLE_NONE || type == D3DMULTISAMPLE_2_SAMPLES ||
                   (type == D3DMULTISAMPLE_4_SAMPLES && format != D3DFMT_D32);
        };
        fake.CreateCheck = [this](UINT, D3DDEVTYPE, DWORD flags, const D3DPRESENT_PARAMETERS& params) {
            created.push_back({flags, params});
            return S_OK;
        };
        QK.Direct3DCreate = Direct3DFake;
    }

    // Boots, sends the change-device command after the second frame and runs
    // one step per idle dialog; the last step should close it. Afterwards the
    // program runs on to its last frame, telling later of each from the third.
    void Run(std::vector<STEP> steps, int frames = 6, std::function<void(int frame)> later = nullptr) {
        Harness::Hooks().Draw = [this, later](int frame) {
            if (frame == 1 && openFullscreen) PostMessageA(QK.MainWindow, WM_COMMAND, 40003, 0);
            if (frame == 1 && keyHeldAtOpen) PostMessageA(QK.MainWindow, WM_KEYDOWN, keyHeldAtOpen, 0);
            if (frame == 2) {
                windowedAtCommand = QK.Windowed;
                keyAtCommand = keyHeldAtOpen ? QK.Key[keyHeldAtOpen] : 0;
                PostMessageA(QK.MainWindow, WM_COMMAND, 40002, 0);
            }
            if (frame == 4) deviceAfter = QK.Device;  // the dialog has closed by now
            if (frame >= 3 && later) later(frame);
        };
        size_t next = 0;
        Harness::Hooks().Message = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != WM_ENTERIDLE || wParam != MSGF_DIALOGBOX) return;
            HWND dialog = reinterpret_cast<HWND>(lParam);
            if (!GetDlgItem(dialog, QKL_IDC_ADAPTER)) return;
            if (next == 0) {
                settingsBefore = QK.Settings;
                deviceBefore = QK.Device;
                createdBefore = fake.CreatedTypes.size();
            }
            if (next < steps.size()) steps[next++](dialog);
            else {
                ADD_FAILURE() << "the dialog is still open after its last step";
                Click(dialog, IDCANCEL);  // never leave a test waiting on the dialog
            }
            PostMessageA(dialog, WM_NULL, 0, 0);  // the next idle comes after this step's messages
        };
        ASSERT_EQ(Harness::EntryBoot(frames), 0);
        EXPECT_EQ(next, steps.size()) << "the dialog closed before its last step";
        if (!closesEarly) {
            EXPECT_EQ(Harness::FramesRun(), frames);
        }
    }

    bool SettingsUnchanged() const { return std::memcmp(&settingsBefore, &QK.Settings, sizeof(DEVICE_SETTINGS)) == 0; }

    bool openFullscreen = false;  // toggled to fullscreen after the first frame
    bool windowedAtCommand = true;
    WPARAM keyHeldAtOpen = 0;  // a key pressed before the command, released over the dialog
    int32 keyAtCommand = 0;
    bool closesEarly = false;  // a fatal report ends the program before its last frame
    FAKE_D3D fake;
    std::vector<CREATION> created;
    DEVICE_SETTINGS settingsBefore{};
    IDirect3DDevice9* deviceBefore = nullptr;
    IDirect3DDevice9* deviceAfter = nullptr;
    size_t createdBefore = 0;
};

TEST_F(SettingsDialog, ListsHoldWhatTheFakeAdaptersOfferAndNothingElse) {
    Run({
        [](HWND dialog) {
            EXPECT_EQ(Entries(dialog, QKL_IDC_ADAPTER), (LIST{"Fake adapter A", "Fake adapter B"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_ADAPTER), "Fake adapter A");
            EXPECT_EQ(Entries(dialog, QKL_IDC_DEVICE), (LIST{"D3DDEVTYPE_HAL", "D3DDEVTYPE_REF"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_DEVICE), "D3DDEVTYPE_HAL");
            EXPECT_TRUE(Checked(dialog, QKL_IDC_WINDOWED));
            EXPECT_TRUE(Enabled(dialog, QKL_IDC_WINDOWED));
            EXPECT_TRUE(Enabled(dialog, QKL_IDC_FULLSCREEN));
            // Windowed: the desktop's mode alone, not to be changed.
            EXPECT_EQ(Entries(dialog, QKL_IDC_ADAPTER_FORMAT), (LIST{"D3DFMT_X8R8G8B8"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_RESOLUTION), (LIST{"1280 by 720"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_REFRESH_RATE), (LIST{"60 Hz"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_REFRESH_RATE), "60 Hz");
            EXPECT_FALSE(Enabled(dialog, QKL_IDC_ADAPTER_FORMAT));
            EXPECT_FALSE(Enabled(dialog, QKL_IDC_RESOLUTION));
            EXPECT_EQ(Entries(dialog, QKL_IDC_BACK_BUFFER_FORMAT), (LIST{"D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_BACK_BUFFER_FORMAT), "D3DFMT_X8R8G8B8");
            EXPECT_EQ(Entries(dialog, QKL_IDC_DEPTH_STENCIL),
                      (LIST{"D3DFMT_D24X8", "D3DFMT_D24S8", "D3DFMT_D24X4S4", "D3DFMT_D32"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_DEPTH_STENCIL), "D3DFMT_D24X8");
            EXPECT_EQ(Entries(dialog, QKL_IDC_MULTISAMPLE_TYPE),
                      (LIST{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES", "D3DMULTISAMPLE_4_SAMPLES"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_MULTISAMPLE_TYPE), "D3DMULTISAMPLE_4_SAMPLES");  // antialiasing is on
            EXPECT_EQ(Entries(dialog, QKL_IDC_MULTISAMPLE_QUALITY), (LIST{"0"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_VERTEX_PROCESSING), (LIST{"HARDWARE_VP", "SOFTWARE_VP"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_PRESENT_INTERVAL),
                      (LIST{"D3DPRESENT_INTERVAL_IMMEDIATE", "D3DPRESENT_INTERVAL_DEFAULT", "D3DPRESENT_INTERVAL_ONE"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_PRESENT_INTERVAL), "D3DPRESENT_INTERVAL_ONE");
            EXPECT_TRUE(Enabled(dialog, IDOK));
            Choose(dialog, QKL_IDC_DEPTH_STENCIL, "D3DFMT_D32");
        },
        [](HWND dialog) {
            // Four samples conflict with D32: gone, and the choice falls back to the first.
            EXPECT_EQ(Entries(dialog, QKL_IDC_MULTISAMPLE_TYPE), (LIST{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_MULTISAMPLE_TYPE), "D3DMULTISAMPLE_NONE");
            EXPECT_TRUE(Enabled(dialog, IDOK));
            Click(dialog, QKL_IDC_FULLSCREEN);
        },
        [](HWND dialog) {
            // Fullscreen: the adapter formats of fullscreen combos, the sizes of that format.
            EXPECT_EQ(Entries(dialog, QKL_IDC_ADAPTER_FORMAT), (LIST{"D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_ADAPTER_FORMAT), "D3DFMT_X8R8G8B8");
            EXPECT_EQ(Entries(dialog, QKL_IDC_RESOLUTION), (LIST{"640 by 480", "1280 by 720", "1920 by 1080"}));
            EXPECT_EQ(Selected(dialog, QKL_IDC_RESOLUTION), "1280 by 720");
            EXPECT_TRUE(Enabled(dialog, QKL_IDC_ADAPTER_FORMAT));
            EXPECT_TRUE(Enabled(dialog, QKL_IDC_REFRESH_RATE));
            EXPECT_EQ(Entries(dialog, QKL_IDC_REFRESH_RATE), (LIST{"60 Hz", "75 Hz"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_PRESENT_INTERVAL).size(), 6u);
            Choose(dialog, QKL_IDC_RESOLUTION, "1920 by 1080");
        },
        [](HWND dialog) {
            EXPECT_EQ(Entries(dialog, QKL_IDC_REFRESH_RATE), (LIST{"60 Hz"}));
            Choose(dialog, QKL_IDC_ADAPTER_FORMAT, "D3DFMT_R5G6B5");
        },
        [](HWND dialog) {
            EXPECT_EQ(Entries(dialog, QKL_IDC_RESOLUTION), (LIST{"800 by 600"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_REFRESH_RATE), (LIST{"60 Hz"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_BACK_BUFFER_FORMAT), (LIST{"D3DFMT_R5G6B5"}));
            EXPECT_TRUE(Enabled(dialog, IDOK));
            Click(dialog, IDCANCEL);
        },
    });
}

TEST_F(SettingsDialog, AdapterDeviceAndWindowedChangesRebuildTheListsAndCancelChangesNothing) {
    Run({
        [](HWND dialog) { Choose(dialog, QKL_IDC_ADAPTER, "Fake adapter B"); },
        [](HWND dialog) {
            EXPECT_EQ(Entries(dialog, QKL_IDC_DEVICE), (LIST{"D3DDEVTYPE_HAL"}));
            // Windowed on B shows B's desktop, not A's.
            EXPECT_EQ(Entries(dialog, QKL_IDC_ADAPTER_FORMAT), (LIST{"D3DFMT_R5G6B5"}));
            Click(dialog, QKL_IDC_FULLSCREEN);
        },
        [](HWND dialog) {
            EXPECT_EQ(Entries(dialog, QKL_IDC_ADAPTER_FORMAT), (LIST{"D3DFMT_X8R8G8B8"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_RESOLUTION), (LIST{"1024 by 768", "1920 by 1080"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_BACK_BUFFER_FORMAT), (LIST{"D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"}));
            Choose(dialog, QKL_IDC_ADAPTER, "Fake adapter A");
        },
        [](HWND dialog) {
            EXPECT_EQ(Entries(dialog, QKL_IDC_DEVICE), (LIST{"D3DDEVTYPE_HAL", "D3DDEVTYPE_REF"}));
            EXPECT_TRUE(Checked(dialog, QKL_IDC_FULLSCREEN));
            EXPECT_EQ(Entries(dialog, QKL_IDC_RESOLUTION), (LIST{"640 by 480", "1280 by 720", "1920 by 1080"}));
            Choose(dialog, QKL_IDC_DEVICE, "D3DDEVTYPE_REF");
        },
        [](HWND dialog) {
            // The reference device has no windowed combos.
            EXPECT_FALSE(Enabled(dialog, QKL_IDC_WINDOWED));
            EXPECT_TRUE(Checked(dialog, QKL_IDC_FULLSCREEN));
            EXPECT_EQ(Entries(dialog, QKL_IDC_ADAPTER_FORMAT), (LIST{"D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_VERTEX_PROCESSING), (LIST{"HARDWARE_VP", "SOFTWARE_VP"}));
            Choose(dialog, QKL_IDC_DEVICE, "D3DDEVTYPE_HAL");
        },
        [](HWND dialog) {
            EXPECT_TRUE(Enabled(dialog, QKL_IDC_WINDOWED));
            Click(dialog, QKL_IDC_WINDOWED);
        },
        [](HWND dialog) {
            EXPECT_EQ(Entries(dialog, QKL_IDC_ADAPTER_FORMAT), (LIST{"D3DFMT_X8R8G8B8"}));
            EXPECT_FALSE(Enabled(dialog, QKL_IDC_RESOLUTION));
            EXPECT_EQ(Entries(dialog, QKL_IDC_BACK_BUFFER_FORMAT), (LIST{"D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"}));
            Choose(dialog, QKL_IDC_BACK_BUFFER_FORMAT, "D3DFMT_A8R8G8B8");
        },
        [](HWND dialog) {
            Choose(dialog, QKL_IDC_MULTISAMPLE_TYPE, "D3DMULTISAMPLE_2_SAMPLES");
            Click(dialog, IDCANCEL);
        },
    });
    EXPECT_TRUE(SettingsUnchanged());
    EXPECT_EQ(deviceAfter, deviceBefore);
    EXPECT_EQ(fake.CreatedTypes.size(), createdBefore);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

TEST_F(SettingsDialog, ChoiceThatMatchesNoCombinationLeavesOkDisabled) {
    Run({
        [](HWND dialog) { Choose(dialog, QKL_IDC_ADAPTER, "Fake adapter B"); },
        [](HWND dialog) {
            // B's desktop format has no windowed combo: nothing to choose below it.
            EXPECT_EQ(Entries(dialog, QKL_IDC_ADAPTER_FORMAT), (LIST{"D3DFMT_R5G6B5"}));
            EXPECT_EQ(Entries(dialog, QKL_IDC_BACK_BUFFER_FORMAT), LIST{});
            EXPECT_EQ(Entries(dialog, QKL_IDC_DEPTH_STENCIL), LIST{});
            EXPECT_EQ(Entries(dialog, QKL_IDC_MULTISAMPLE_TYPE), LIST{});
            EXPECT_FALSE(Enabled(dialog, IDOK));
            Click(dialog, IDOK);  // sent past the disabled button
        },
        [](HWND dialog) {
            EXPECT_FALSE(Enabled(dialog, IDOK));  // still open, still disabled
            Click(dialog, QKL_IDC_FULLSCREEN);
        },
        [](HWND dialog) {
            EXPECT_TRUE(Enabled(dialog, IDOK));
            Click(dialog, IDCANCEL);
        },
    });
    EXPECT_TRUE(SettingsUnchanged());
    EXPECT_EQ(fake.CreatedTypes.size(), createdBefore);
}

TEST_F(SettingsDialog, OkRecreatesTheDeviceWithTheChosenFormatsAndMultisampling) {
    Run({
        [](HWND dialog) { Choose(dialog, QKL_IDC_BACK_BUFFER_FORMAT, "D3DFMT_A8R8G8B8"); },
        [](HWND dialog) { Choose(dialog, QKL_IDC_DEPTH_STENCIL, "D3DFMT_D24S8"); },
        [](HWND dialog) { Choose(dialog, QKL_IDC_MULTISAMPLE_TYPE, "D3DMULTISAMPLE_4_SAMPLES"); },
        [](HWND dialog) {
            Choose(dialog, QKL_IDC_VERTEX_PROCESSING, "SOFTWARE_VP");
            Choose(dialog, QKL_IDC_PRESENT_INTERVAL, "D3DPRESENT_INTERVAL_IMMEDIATE");
        },
        [](HWND dialog) { Click(dialog, IDOK); },
    });
    ASSERT_EQ(created.size(), createdBefore + 1);
    const D3DPRESENT_PARAMETERS& params = created.back().Params;
    EXPECT_TRUE(params.Windowed);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(params.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(params.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(params.MultiSampleQuality, 0u);
    EXPECT_EQ(params.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
    EXPECT_TRUE(created.back().Flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(QK.Settings.WindowedCombo->BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

// AntialiasOn follows the multisample type the dialog puts in force, from
// either state it started in.
TEST_F(SettingsDialog, AntialiasOnFollowsTheChosenMultisampleType) {
    struct CASE {
        uint8 Before;
        const char* Type;
        uint8 After;
    } cases[] = {{1, "D3DMULTISAMPLE_NONE", 0}, {0, "D3DMULTISAMPLE_4_SAMPLES", 1}};  // the real device under the fake takes 4, not 2
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Type);
        SetUp();
        uint8 atOpen = 2;
        Harness::Hooks().Setup = [&] { QK.AntialiasSet(c.Before); };
        Run({
            [&](HWND dialog) {
                atOpen = QK.AntialiasOn;
                Choose(dialog, QKL_IDC_MULTISAMPLE_TYPE, c.Type);
            },
            [](HWND dialog) { Click(dialog, IDOK); },
        });
        EXPECT_EQ(atOpen, c.Before);
        ASSERT_FALSE(created.empty());
        EXPECT_EQ(QK.AntialiasOn, c.After);
        EXPECT_EQ(created.back().Params.MultiSampleType != D3DMULTISAMPLE_NONE, c.After == 1);
        EXPECT_TRUE(Harness::MessageBoxes().empty());
    }
}

TEST_F(SettingsDialog, OkInFullscreenStartsTheChosenMode) {
    Run({
        [](HWND dialog) { Click(dialog, QKL_IDC_FULLSCREEN); },
        [](HWND dialog) {
            EXPECT_EQ(Selected(dialog, QKL_IDC_RESOLUTION), "1280 by 720");  // the desktop's
            Choose(dialog, QKL_IDC_RESOLUTION, "1920 by 1080");
        },
        [](HWND dialog) {
            EXPECT_EQ(Selected(dialog, QKL_IDC_REFRESH_RATE), "60 Hz");
            Click(dialog, IDOK);
        },
    });
    ASSERT_EQ(created.size(), createdBefore + 1);
    const D3DPRESENT_PARAMETERS& params = created.back().Params;
    EXPECT_FALSE(params.Windowed);
    EXPECT_EQ(params.BackBufferWidth, 1920u);
    EXPECT_EQ(params.BackBufferHeight, 1080u);
    EXPECT_EQ(params.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_GE(Harness::LogFind("WindowSize 1920×1080"), 0);
    EXPECT_FALSE(QK.Windowed);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
    for (auto& box : Harness::MessageBoxes()) ADD_FAILURE() << box.Text;
}

TEST_F(SettingsDialog, OkWithoutChangesStartsTheSameSettingsAgain) {
    D3DPRESENT_PARAMETERS paramsBefore{};
    Run({
        [&](HWND dialog) {
            paramsBefore = QK.PresentParams;
            Click(dialog, IDOK);
        },
    });
    EXPECT_TRUE(SettingsUnchanged());
    ASSERT_EQ(created.size(), createdBefore + 1);
    EXPECT_NE(deviceAfter, nullptr);
    EXPECT_EQ(std::memcmp(&created.back().Params, &paramsBefore, sizeof paramsBefore), 0);
    for (auto& box : Harness::MessageBoxes()) ADD_FAILURE() << box.Text;
}

TEST_F(SettingsDialog, OpenedInFullscreenItShowsOverTheWindowAndCancelKeepsTheWindow) {
    fake.Adapters[0].Desktop = {1920, 1080, 60, D3DFMT_X8R8G8B8};  // a fullscreen mode Wine's screen can take
    openFullscreen = true;
    bool windowedAtOpen = false;
    Run({
        [&](HWND dialog) {
            windowedAtOpen = QK.Windowed;
            EXPECT_TRUE(Checked(dialog, QKL_IDC_WINDOWED));
            EXPECT_FALSE(Enabled(dialog, QKL_IDC_RESOLUTION));
            Click(dialog, IDCANCEL);
        },
    });
    EXPECT_FALSE(windowedAtCommand);
    EXPECT_TRUE(windowedAtOpen);
    EXPECT_TRUE(QK.Windowed);
    EXPECT_TRUE(QK.Settings.IsWindowed);
    EXPECT_EQ(deviceAfter, deviceBefore);
    for (auto& box : Harness::MessageBoxes()) ADD_FAILURE() << box.Text;
}

// V-sync switched off by the host lives in the present parameters: the
// dialog shows the interval in force, and OK without changes keeps it.
TEST_F(SettingsDialog, TheIntervalV_SyncSetPutInForceIsTheOneShownAndKept) {
    Harness::Hooks().Setup = [] { QK.V_SyncSet(0); };
    Run({
        [](HWND dialog) {
            EXPECT_EQ(Selected(dialog, QKL_IDC_PRESENT_INTERVAL), "D3DPRESENT_INTERVAL_IMMEDIATE");
            Click(dialog, IDOK);
        },
    });
    ASSERT_EQ(created.size(), createdBefore + 1);
    EXPECT_EQ(created.back().Params.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
    EXPECT_EQ(QK.PresentParams.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
}

// The time the new device takes to start (its textures loaded again) is
// part of the dialog's block of the loop: no burst of game ticks follows.
TEST_F(SettingsDialog, TheDeviceStartAfterOkTurnsIntoNoTicks) {
    bool slow = false;
    DWORD startedAt = 0, measuredAt = 0;
    fake.CreateCheck = [this, &slow, &startedAt](UINT, D3DDEVTYPE, DWORD flags, const D3DPRESENT_PARAMETERS& params) {
        created.push_back({flags, params});
        if (slow) Sleep(400);  // 24 ticks' worth
        startedAt = timeGetTime();
        return S_OK;
    };
    int ticksAtOk = 0, ticksAfter = 0;
    Run({
        [&](HWND dialog) {
            slow = true;
            ticksAtOk = Harness::TicksRun();
            Click(dialog, IDOK);
        },
    }, 6, [&](int frame) {
        if (frame != 3) return;  // the first frame on the new device
        ticksAfter = Harness::TicksRun();
        measuredAt = timeGetTime();
    });
    ASSERT_EQ(created.size(), createdBefore + 1);
    // Only the time since the device started is owed: on a loaded machine
    // that can be a few ticks, never the burst the 400 ms would give.
    const double due = (measuredAt - startedAt) * 0.06;
    EXPECT_LE(ticksAfter - ticksAtOk, due + 1) << "over " << (measuredAt - startedAt) << " ms";
}

// A second change-device command that reaches the game window while the
// dialog is open (a host posting it from every tick of a held key) is
// dispatched by the dialog's own message loop: it opens no second dialog,
// which would leave the first one deaf to OK and Cancel.
TEST_F(SettingsDialog, AChangeDeviceCommandWhileTheDialogIsOpenOpensNoSecondOne) {
    HWND first = nullptr;
    Run({
        [&](HWND dialog) {
            first = dialog;
            PostMessageA(QK.MainWindow, WM_COMMAND, 40002, 0);
        },
        [&](HWND dialog) {
            if (dialog != first) {
                ADD_FAILURE() << "a second dialog opened";
                EndDialog(dialog, IDCANCEL);
                EndDialog(first, IDCANCEL);
                return;
            }
            Click(dialog, IDCANCEL);
        },
    });
    EXPECT_TRUE(SettingsUnchanged());
    EXPECT_EQ(deviceAfter, deviceBefore);
}

// A host that opens the dialog from a key sees that key go down; it is
// released over the dialog, whose window receives the key-up. The key must
// not stay down for the game (a host reading it would open the dialog again
// at once, or miss the next press). Escape closes the dialog as Cancel.
TEST_F(SettingsDialog, AKeyReleasedOverTheDialogIsUpAfterItAndEscapeCancels) {
    keyHeldAtOpen = VK_F2;
    int32 keyAfter = -1;
    Run({
        [](HWND) {
            PostMessageA(GetFocus(), WM_KEYUP, VK_F2, 0xc03c0001);
            PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        },
    }, 6, [&](int frame) {
        if (frame == 5) keyAfter = QK.Key[VK_F2];
    });
    EXPECT_EQ(keyAtCommand, 1);
    EXPECT_EQ(keyAfter, 0);
    EXPECT_TRUE(SettingsUnchanged());
    EXPECT_EQ(deviceAfter, deviceBefore);
}

// On the way to a fullscreen choice the dialog passes through windowed
// selections that match nothing (an adapter whose desktop no windowed combo
// uses, a device that cannot render into a window). OK starts the half in
// force; the windowed half is the one the program goes back to when it
// leaves fullscreen, so it must still name a device that can take a window.
struct OTHER_HALF_CASE {
    const char* Name;
    std::vector<STEP> Steps;
};

const OTHER_HALF_CASE OtherHalfCases[] = {
    {"AdapterWithoutWindowedCombo",
     {
         [](HWND dialog) { Choose(dialog, QKL_IDC_ADAPTER, "Fake adapter B"); },
         [](HWND dialog) { Click(dialog, QKL_IDC_FULLSCREEN); },
         [](HWND dialog) { Choose(dialog, QKL_IDC_RESOLUTION, "1920 by 1080"); },
         [](HWND dialog) { Click(dialog, IDOK); },
     }},
    {"FullscreenOnlyDevice",
     {
         [](HWND dialog) { Choose(dialog, QKL_IDC_DEVICE, "D3DDEVTYPE_REF"); },
         [](HWND dialog) {
             EXPECT_TRUE(Checked(dialog, QKL_IDC_FULLSCREEN));
             Choose(dialog, QKL_IDC_RESOLUTION, "1920 by 1080");
         },
         [](HWND dialog) { Click(dialog, IDOK); },
     }},
};

void PrintTo(const OTHER_HALF_CASE& c, std::ostream* os) { *os << c.Name; }

class SettingsDialogOtherHalf : public SettingsDialog, public ::testing::WithParamInterface<OTHER_HALF_CASE> {};

TEST_P(SettingsDialogOtherHalf, LeavingFullscreenAfterOkStartsTheWindowedDeviceTheProgramHad) {
    bool fullscreenAfterOk = false, windowedAfterToggle = false;
    size_t createdAtToggle = 0;
    Run(GetParam().Steps, 8, [&](int frame) {
        if (frame == 5) {
            fullscreenAfterOk = !QK.Windowed;
            createdAtToggle = created.size();
            PostMessageA(QK.MainWindow, WM_COMMAND, 40003, 0);  // toggle fullscreen
        }
        if (frame == 7) windowedAfterToggle = QK.Windowed;
    });
    EXPECT_TRUE(fullscreenAfterOk);
    EXPECT_TRUE(windowedAfterToggle);
    EXPECT_EQ(QK.Settings.WindowedAdapter, settingsBefore.WindowedAdapter);
    EXPECT_EQ(QK.Settings.WindowedDevice, settingsBefore.WindowedDevice);
    EXPECT_EQ(QK.Settings.WindowedCombo, settingsBefore.WindowedCombo);
    // The fullscreen device was another (adapter or type): a new windowed hardware device.
    ASSERT_EQ(created.size(), createdAtToggle + 1);
    EXPECT_TRUE(created.back().Params.Windowed);
    EXPECT_EQ(fake.CreatedTypes.back(), D3DDEVTYPE_HAL);
    for (auto& box : Harness::MessageBoxes()) ADD_FAILURE() << box.Text;
}

INSTANTIATE_TEST_SUITE_P(SettingsDialogHalves, SettingsDialogOtherHalf, ::testing::ValuesIn(OtherHalfCases),
                         [](const ::testing::TestParamInfo<OTHER_HALF_CASE>& info) { return info.param.Name; });

// A device the chosen settings cannot start is a fatal report; the program
// leaves fullscreen first so the report is seen over a window.
struct START_FAILURE_CASE {
    HRESULT Code;
    const char* Text;
};
void PrintTo(const START_FAILURE_CASE& c, std::ostream* os) { *os << c.Text; }

const START_FAILURE_CASE StartFailureCases[] = {
    {D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
    {D3DERR_NOTAVAILABLE, "Could not reset the Direct3D device."},
};

class SettingsDialogStartFailure : public SettingsDialog, public ::testing::WithParamInterface<START_FAILURE_CASE> {};

TEST_P(SettingsDialogStartFailure, OkOnADeviceThatCannotStartReportsItFatallyFromAWindow) {
    const HRESULT code = GetParam().Code;
    fake.CreateCheck = [this, code](UINT, D3DDEVTYPE, DWORD flags, const D3DPRESENT_PARAMETERS& params) {
        created.push_back({flags, params});
        return params.Windowed ? S_OK : code;
    };
    closesEarly = true;
    Run({
        [](HWND dialog) { Click(dialog, QKL_IDC_FULLSCREEN); },
        [](HWND dialog) { Choose(dialog, QKL_IDC_RESOLUTION, "1920 by 1080"); },
        [](HWND dialog) { Click(dialog, IDOK); },
    });
    ASSERT_EQ(created.size(), createdBefore + 1);
    EXPECT_FALSE(created.back().Params.Windowed);
    EXPECT_TRUE(QK.Windowed);
    EXPECT_TRUE(QK.Settings.IsWindowed);
    EXPECT_LT(Harness::FramesRun(), 6);  // the fatal report closed the window
    ASSERT_EQ(Harness::MessageBoxes().size(), 1u);
    EXPECT_EQ(Harness::MessageBoxes()[0].Text, GetParam().Text);
    EXPECT_EQ(Harness::MessageBoxes()[0].Icon, "error");
}

INSTANTIATE_TEST_SUITE_P(SettingsDialogStart, SettingsDialogStartFailure, ::testing::ValuesIn(StartFailureCases));

// The portable name table holds the formats by number: each number must be
// the one the Direct3D header gives the name.
TEST(SettingsDialogNames, EveryFormatNameMatchesItsDirect3DNumber) {
#define QKL_FORMAT(name) {name, #name}
    const struct {
        D3DFORMAT Format;
        const char* Name;
    } formats[] = {
        QKL_FORMAT(D3DFMT_UNKNOWN), QKL_FORMAT(D3DFMT_R8G8B8), QKL_FORMAT(D3DFMT_A8R8G8B8),
        QKL_FORMAT(D3DFMT_X8R8G8B8), QKL_FORMAT(D3DFMT_R5G6B5), QKL_FORMAT(D3DFMT_X1R5G5B5),
        QKL_FORMAT(D3DFMT_A1R5G5B5), QKL_FORMAT(D3DFMT_A4R4G4B4), QKL_FORMAT(D3DFMT_R3G3B2),
        QKL_FORMAT(D3DFMT_A8), QKL_FORMAT(D3DFMT_A8R3G3B2), QKL_FORMAT(D3DFMT_X4R4G4B4),
        QKL_FORMAT(D3DFMT_A2B10G10R10), QKL_FORMAT(D3DFMT_A8B8G8R8), QKL_FORMAT(D3DFMT_X8B8G8R8),
        QKL_FORMAT(D3DFMT_G16R16), QKL_FORMAT(D3DFMT_A2R10G10B10), QKL_FORMAT(D3DFMT_A16B16G16R16),
        QKL_FORMAT(D3DFMT_A8P8), QKL_FORMAT(D3DFMT_P8), QKL_FORMAT(D3DFMT_L8),
        QKL_FORMAT(D3DFMT_A8L8), QKL_FORMAT(D3DFMT_A4L4), QKL_FORMAT(D3DFMT_V8U8),
        QKL_FORMAT(D3DFMT_L6V5U5), QKL_FORMAT(D3DFMT_X8L8V8U8), QKL_FORMAT(D3DFMT_Q8W8V8U8),
        QKL_FORMAT(D3DFMT_V16U16), QKL_FORMAT(D3DFMT_A2W10V10U10), QKL_FORMAT(D3DFMT_D16_LOCKABLE),
        QKL_FORMAT(D3DFMT_D32), QKL_FORMAT(D3DFMT_D15S1), QKL_FORMAT(D3DFMT_D24S8),
        QKL_FORMAT(D3DFMT_D24X8), QKL_FORMAT(D3DFMT_D24X4S4), QKL_FORMAT(D3DFMT_D16),
        QKL_FORMAT(D3DFMT_L16), QKL_FORMAT(D3DFMT_VERTEXDATA), QKL_FORMAT(D3DFMT_INDEX16),
        QKL_FORMAT(D3DFMT_INDEX32), QKL_FORMAT(D3DFMT_Q16W16V16U16), QKL_FORMAT(D3DFMT_R16F),
        QKL_FORMAT(D3DFMT_G16R16F), QKL_FORMAT(D3DFMT_A16B16G16R16F), QKL_FORMAT(D3DFMT_R32F),
        QKL_FORMAT(D3DFMT_G32R32F), QKL_FORMAT(D3DFMT_A32B32G32R32F), QKL_FORMAT(D3DFMT_CxV8U8),
        QKL_FORMAT(D3DFMT_MULTI2_ARGB8), QKL_FORMAT(D3DFMT_YUY2), QKL_FORMAT(D3DFMT_DXT2),
        QKL_FORMAT(D3DFMT_DXT1), QKL_FORMAT(D3DFMT_DXT3), QKL_FORMAT(D3DFMT_UYVY),
        QKL_FORMAT(D3DFMT_DXT5), QKL_FORMAT(D3DFMT_DXT4),
    };
#undef QKL_FORMAT
    static_assert(sizeof formats / sizeof formats[0] == 56, "every named format");
    for (const auto& format : formats) EXPECT_STREQ(FormatName(format.Format), format.Name);
    EXPECT_STREQ(DevTypeName(D3DDEVTYPE_SW), "D3DDEVTYPE_SW");
    EXPECT_STREQ(MultisampleTypeName(D3DMULTISAMPLE_16_SAMPLES), "D3DMULTISAMPLE_16_SAMPLES");
    EXPECT_STREQ(PresentIntervalName(D3DPRESENT_INTERVAL_FOUR), "D3DPRESENT_INTERVAL_FOUR");
    EXPECT_STREQ(PresentIntervalName(D3DPRESENT_INTERVAL_IMMEDIATE), "D3DPRESENT_INTERVAL_IMMEDIATE");
}

// The picture of the open dialog (docs/settings-dialog.png comes from it),
// and what the picture shows, read back from the controls: the caption, every
// label in its place in the order of the layout, each list showing a choice.
TEST_F(SettingsDialog, PictureOfTheOpenDialog) {
    struct CONTROL {
        std::string Class, Text;
        bool Visible, Inside;
    };
    std::vector<CONTROL> controls;
    std::string caption;
    std::vector<std::string> choices;
    Run({
        [](HWND) {},  // shown at the first idle; painted by the next
        [](HWND) {},
        [&](HWND dialog) {
            WindowCapture(dialog, "settings-dialog");
            char text[256] = {};
            GetWindowTextA(dialog, text, sizeof text);
            caption = text;
            RECT outer{};
            GetWindowRect(dialog, &outer);
            for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                char kind[64] = {}, label[256] = {};
                GetClassNameA(child, kind, sizeof kind);
                GetWindowTextA(child, label, sizeof label);
                RECT r{};
                GetWindowRect(child, &r);
                const bool inside = r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
                controls.push_back({kind, label, IsWindowVisible(child) != FALSE, inside});
            }
            for (int id : {QKL_IDC_ADAPTER, QKL_IDC_DEVICE, QKL_IDC_BACK_BUFFER_FORMAT, QKL_IDC_DEPTH_STENCIL,
                           QKL_IDC_MULTISAMPLE_TYPE, QKL_IDC_MULTISAMPLE_QUALITY, QKL_IDC_VERTEX_PROCESSING,
                           QKL_IDC_PRESENT_INTERVAL})
                choices.push_back(Selected(dialog, id));
            Click(dialog, IDCANCEL);
        },
    });
    EXPECT_EQ(caption, "Direct3D Settings");
    std::vector<std::string> labels;
    int lists = 0;
    for (const CONTROL& c : controls) {
        EXPECT_TRUE(c.Visible) << c.Class << " " << c.Text;
        EXPECT_TRUE(c.Inside) << c.Class << " " << c.Text;
        if (c.Class == "ComboBox") ++lists;
        else labels.push_back(c.Text);
    }
    EXPECT_EQ(labels, (LIST{"Adapter and device", "Display &Adapter:", "Render &Device:", "Display mode settings", "&Windowed",
                            "&Fullscreen", "Adapter F&ormat:", "&Resolution:", "R&efresh Rate:", "Device settings",
                            "&Back Buffer Format:", "De&pth/Stencil Buffer Format:", "&Multisample Type:",
                            "Multisample &Quality:", "&Vertex Processing:", "Present &Interval:", "OK", "Cancel"}));
    EXPECT_EQ(lists, 11);
    EXPECT_EQ(choices[2], "D3DFMT_X8R8G8B8");
    EXPECT_EQ(choices[4], "D3DMULTISAMPLE_4_SAMPLES");
    EXPECT_EQ(choices[5], "0");
    for (const std::string& choice : choices) EXPECT_FALSE(choice.empty());
}

}  // namespace
