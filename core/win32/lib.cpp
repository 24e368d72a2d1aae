// The library object, its start-up sequence and the process entry sequence.
#include <windows.h>
#include <commctrl.h>
#include <direct.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/file_names.h"
#include "core/win32/com_release.h"
#include "core/win32/qk.h"

QKL::LIB QK;

namespace QKL {

LIB::LIB() { Scene.Host = SceneHostWin32(); }

// Device-layer state as LibInit starts it: nothing created, windowed, paused.
void LIB::DeviceStateReset() {
    D3D = nullptr;
    Device = nullptr;
    MainWindow = nullptr;
    FocusWindow = nullptr;
    SavedMenu = nullptr;
    Windowed = true;
    Active = false;
    DeviceLost = false;
    IgnoreSizeChange = false;
    ObjectsInitialised = false;
    ObjectsRestored = false;
    CreateFlags = 0;
    FrameMoving = true;
    SingleStep = false;
    WindowTitle = HostTitle;
}

static void DirectoryStore(char (&directory)[256]) {
    if (!_getcwd(directory, sizeof directory)) directory[0] = '\0';
}

int32 WinVerRead() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return WinVerClass(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
}

bool LIB::LibInit(HINSTANCE instance) {
    LogPrint("QKライブラリ %s", VersionGet());

    DeviceStateReset();
    PauseSet(true);

    const int32 desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    const int32 desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    LogPrint("解像度 %d×%d", desktopWidth, desktopHeight);
    WindowSizeClamp(desktopWidth, desktopHeight);

    InitCommonControls();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    if (!ScratchBuffersAllocate()) return false;

    Enumeration.UsesDepthBuffer = true;
    if (Setting.StencilShadow == 1) {
        Enumeration.MinDepthBits = 16;
        Enumeration.MinStencilBits = 4;
    }

    if (FAILED(WindowDeviceCreate(instance))) return false;

    // A marker file names a development folder: the data then lies beside it.
    if (FileExists("QK.Lib") || FileExists("QK.LibDebug")) DirectoryChange("../");
    DirectoryStore(BaseDir);
    DirectoryChange("Data");  // a missing Data folder leaves DataDir = BaseDir
    DirectoryStore(DataDir);

    WinVer = WinVerRead();
    LogPrint("QK.WinVer %d", WinVer);
    if (Settings.WindowedAdapter) LogPrint("%s", Settings.WindowedAdapter->Identifier.Description);

    // Capabilities of adapter 0's hardware device. When the query fails (a
    // machine with only the reference rasterizer) the caps stay zero, and so
    // does every figure derived from them.
    D3DCAPS9 caps{};
    D3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    GPU_InfoDerive(GPU_Info, DEVICE_FIGURES{caps.VertexShaderVersion, caps.PixelShaderVersion,
                                            caps.MaxVertexBlendMatrices, caps.MaxVertexBlendMatrixIndex,
                                            caps.MaxPrimitiveCount, caps.MaxVertexIndex});
    LogPrint("QK.GPU_Info.VertexBlendMatrices %d", static_cast<int>(GPU_Info.VertexBlendMatrices));
    LogPrint("QK.GPU_Info.VertexBlendMatrixIndex %d", static_cast<int>(GPU_Info.VertexBlendMatrixIndex));
    LogPrint("QK.GPU_Info.PrimitiveCount %d", static_cast<int>(GPU_Info.PrimitiveCount));
    LogPrint("QK.GPU_Info.VertexIndex %d", static_cast<int>(GPU_Info.VertexIndex));
    LogPrint("QK.GPU_Info.GeForce %d", GPU_Info.GeForce);
    LogPrint("QK.GPU_Info.VertexShaderVersion %d", GPU_Info.VertexShaderVersion);
    LogPrint("QK.GPU_Info.PixelShaderVersion   %d", GPU_Info.PixelShaderVersion);
    AntialiasOn = GPU_Info.GeForce >= 3 ? 1 : 0;

    Instance = instance;
    Ambient = vec3{0.125f, 0.125f, 0.125f};
    TextSize = 1.0f;
    BackColorSet(0, 0, 0);
    PatchTablesBuild();  // a failure leaves draw mode 5 flat
    timeBeginPeriod(1);

    // Re-create the device now that GPU_Info exists, as a device change does,
    // so a reference device leaves GeForce and AntialiasOn at 0.
    WindowStyle = static_cast<DWORD>(GetWindowLongA(MainWindow, GWL_STYLE));
    GetWindowRect(MainWindow, &WindowBounds);
    GetClientRect(MainWindow, &ClientRect);
    DeviceCleanup();
    if (FAILED(DeviceInit())) {
        Release(D3D);
        return false;
    }

    if (!ScratchVerticesAllocate()) return false;
    SoundDeviceCreate();
    WindowSizeUpdate();
    D3DDISPLAYMODE desktop{};
    D3D->GetAdapterDisplayMode(0, &desktop);
    GPU_Info.AntialiasSupport = SUCCEEDED(D3D->CheckDeviceMultiSampleType(
                                    0, D3DDEVTYPE_HAL, desktop.Format, FALSE, D3DMULTISAMPLE_4_SAMPLES, nullptr))
                                    ? 1
                                    : 0;
    LogPrint(GPU_Info.AntialiasSupport ? "アンチエイリアス 対応( 4 Sample )" : "アンチエイリアス 未対応( 4 Sample )");
    AntialiasSet(AntialiasOn);

    FontCreate(1.0f);
    if (Setting.ToonUse == 1) ToonLoad();

    // Show black at once, before the host's first frame.
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    Device->Present(nullptr, nullptr, nullptr, nullptr);

    FadeSpeed = 0.03f;
    AppTimer(TimerStart);
    FrameTimeReset();

    LogPrint("QK.LibInit() 初期化 終了");
    LogPrint("-----------------------------------------------------------------------");
    return true;
}

int LIB::MessageBoxShow(HWND owner, const char* text, const char* caption, UINT buttonsAndIcon) {
    const int pressed = MessageBoxA(owner, text, caption, buttonsAndIcon);
    FrameTimeReset();
    return pressed;
}

void LIB::MessageCaptionShow(const char* text, const char* caption) {
    MessageBoxShow(MainWindow, text, caption, MB_OK);
}

int EntryRun(HINSTANCE instance) {
    QK.LogWinCreate();
    if (!QK.LibInit(instance)) {
        QK.MessageShow("初期化に失敗しました。");
        return -1;
    }
    HostSetup();
    QK.MainLoopRun();
    return 0;
}

}  // namespace QKL
