// The Direct3D object and device of the game window: the initial choice from
// the enumeration, creation, reset, loss, the frame step and error reports.
#include <d3dx9.h>

#include <cstdio>

#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "core/win32/wide.h"

namespace QKL {

// HostMessage sees the message first, but its result is not used; the answer to Windows comes from
// QK.WindowProc.
static LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HostMessage(window, message, wParam, lParam);
    return QK.WindowProc(window, message, wParam, lParam);
}

// Settings keeps a windowed and a fullscreen choice side by side, and IsWindowed picks the one in
// force for this and the next two getters. The pointers refer to entries of the Enumeration tree
// and own nothing, so the tree has to outlive them.
ADAPTER_INFO* LIB::AdapterSelected() const {
    return Settings.IsWindowed ? Settings.WindowedAdapter : Settings.FullscreenAdapter;
}
DEVICE_INFO* LIB::DeviceSelected() const {
    return Settings.IsWindowed ? Settings.WindowedDevice : Settings.FullscreenDevice;
}
DEVICE_COMBO* LIB::ComboSelected() const {
    return Settings.IsWindowed ? Settings.WindowedCombo : Settings.FullscreenCombo;
}

// A failed start-up step releases Direct3D and reports the failure as fatal.
HRESULT LIB::CreateFail(HRESULT code) {
    Release(D3D);
    // ErrorShow hands the code back, so callers can return this result directly.
    return ErrorShow(code, ErrorFatal);
}

// Keeps the previous description when the back buffer cannot be fetched. The reference taken here
// has to be released, since Reset fails while a back buffer is still held.
void LIB::BackBufferDescRead() {
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        backBuffer->GetDesc(&BackBufferDesc);
        backBuffer->Release();
    }
}

HRESULT LIB::WindowDeviceCreate(HINSTANCE instance) {
    D3D = Direct3DCreate(31);
    if (!D3D) return ErrorShow(ErrorNoDirect3D, ErrorFatal);

    Enumeration.Direct3D = D3D;
    Enumeration.Accept = DeviceAccept;
    HRESULT hr = Enumeration.Enumerate();
    if (FAILED(hr)) {
        return CreateFail(hr);
    }

    if (!MainWindow) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = GameWindowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = L"D3D Window";
        RegisterClassW(&windowClass);  // already registered when a process boots twice

        WindowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        RECT rect{0, 0, WindowWidth, WindowHeight};
        AdjustWindowRect(&rect, WindowStyle, TRUE);
        const int outerWidth = rect.right - rect.left;
        const int outerHeight = rect.bottom - rect.top;
        const int x = (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2;
        HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(141));
        MainWindow = CreateWindowW(L"D3D Window", WideFrom932(TextLocal(WindowTitle)).c_str(), WindowStyle, x, y, outerWidth, outerHeight, nullptr,
                                   menu, instance, nullptr);
        if (!MainWindow) {
            if (menu) DestroyMenu(menu);
            return CreateFail(ErrorNoWindow);
        }
        Instance = instance;
    }

    if (!FocusWindow) FocusWindow = MainWindow;
    WindowStyle = static_cast<DWORD>(GetWindowLongW(MainWindow, GWL_STYLE));
    GetWindowRect(MainWindow, &WindowBounds);
    GetClientRect(MainWindow, &ClientRect);

    hr = SettingsChoose();
    if (FAILED(hr)) {
        return CreateFail(hr);
    }

    AppTimer(TimerStart);

    hr = DeviceInit();
    if (FAILED(hr)) {
        return CreateFail(hr);
    }
    PauseSet(false);
    return S_OK;
}

// Both finders run even if the first succeeds, since each fills its own half of Settings. Windowed
// is preferred: the start is fullscreen only when no windowed combo was found.
HRESULT LIB::SettingsChoose() {
    const bool fullscreen = FullscreenModeFind(false, false);
    // Run second, so a windowed choice leaves IsWindowed true.
    const bool windowed = WindowedModeFind(false, false);
    if (fullscreen && !windowed) Settings.IsWindowed = FALSE;
    if (!fullscreen && !windowed) return static_cast<HRESULT>(ErrorNoCompatibleDevices);
    return S_OK;
}

// Keeps the best combo seen so far. The first that fits is taken, a hardware one replaces one that
// is not, and a hardware one whose back buffer has the desktop format ends the search. Settings
// are written after the search, so a false result leaves them as they were.
bool LIB::WindowedModeFind(bool requireHardware, bool requireReference) {
    D3DDISPLAYMODE desktop{};
    D3D->GetAdapterDisplayMode(0, &desktop);
    ADAPTER_INFO* bestAdapter = nullptr;
    DEVICE_INFO* bestDevice = nullptr;
    DEVICE_COMBO* best = nullptr;

    for (auto& adapter : Enumeration.Adapters) {
        for (auto& device : adapter->Devices) {
            if (requireHardware && device->DevType != D3DDEVTYPE_HAL) continue;
            if (requireReference && device->DevType != D3DDEVTYPE_REF) continue;
            for (auto& combo : device->Combos) {
                // A window shares the desktop's display mode, so combos on another adapter format
                // are passed over.
                if (!combo->IsWindowed || combo->AdapterFormat != desktop.Format) continue;
                const bool hardware = combo->DevType == D3DDEVTYPE_HAL;
                const bool sameFormat = combo->BackBufferFormat == combo->AdapterFormat;
                if (!best || (best->DevType != D3DDEVTYPE_HAL && hardware) || (hardware && sameFormat)) {
                    bestAdapter = adapter.get();
                    bestDevice = device.get();
                    best = combo.get();
                    // Nothing later can rank higher, and the jump leaves all three loops at once.
                    if (hardware && sameFormat) goto found;
                }
            }
        }
    }
found:
    if (!best) return false;
    Settings.WindowedAdapter = bestAdapter;
    Settings.WindowedDevice = bestDevice;
    Settings.WindowedCombo = best;
    Settings.IsWindowed = TRUE;
    Settings.WindowedMode = desktop;
    Settings.WindowedWidth = ClientRect.right - ClientRect.left;
    Settings.WindowedHeight = ClientRect.bottom - ClientRect.top;
    // front() requires a filled list, so the enumeration has to give a combo at least one entry in
    // each list read here.
    if (Enumeration.UsesDepthBuffer) Settings.WindowedDepthStencil = best->DepthStencilFormats.front();
    Settings.WindowedMultisample = best->MultisampleTypes.front();
    Settings.WindowedMultisampleQuality = 0;
    Settings.WindowedVertexProcessing = best->VertexProcessingTypes.front();
    Settings.WindowedPresentInterval = D3DPRESENT_INTERVAL_ONE;
    return true;
}

// Works like WindowedModeFind, but measures each combo against the desktop mode of its own adapter
// and then also picks a display mode. Success sets IsWindowed to FALSE, which a later successful
// WindowedModeFind turns back.
bool LIB::FullscreenModeFind(bool requireHardware, bool requireReference) {
    D3DDISPLAYMODE bestDesktop{};
    ADAPTER_INFO* bestAdapter = nullptr;
    DEVICE_INFO* bestDevice = nullptr;
    DEVICE_COMBO* best = nullptr;

    for (auto& adapter : Enumeration.Adapters) {
        D3DDISPLAYMODE desktop{};
        D3D->GetAdapterDisplayMode(adapter->AdapterOrdinal, &desktop);
        for (auto& device : adapter->Devices) {
            if (requireHardware && device->DevType != D3DDEVTYPE_HAL) continue;
            if (requireReference && device->DevType != D3DDEVTYPE_REF) continue;
            for (auto& combo : device->Combos) {
                if (combo->IsWindowed) continue;
                const bool hardware = device->DevType == D3DDEVTYPE_HAL;
                const bool matchesDesktop = combo->AdapterFormat == desktop.Format;
                const bool matchesBackBuffer = combo->BackBufferFormat == combo->AdapterFormat;
                // In rising order: anything beats nothing, hardware beats other device types,
                // hardware on the desktop format beats a best combo that is not on it, and
                // hardware that also has a matching back buffer ends the search.
                if (!best || (best->DevType != D3DDEVTYPE_HAL && hardware) ||
                    (hardware && best->AdapterFormat != bestDesktop.Format && matchesDesktop) ||
                    (hardware && matchesDesktop && matchesBackBuffer)) {
                    // The desktop mode is stored together with its combo, because the test above
                    // compares the best combo with the desktop of that combo's adapter, not of the
                    // one being visited.
                    bestDesktop = desktop;
                    bestAdapter = adapter.get();
                    bestDevice = device.get();
                    best = combo.get();
                    if (hardware && matchesDesktop && matchesBackBuffer) goto found;
                }
            }
        }
    }
found:
    if (!best) return false;

    // An exact match of the desktop's size and rate ends the search. Take a desktop of 1920x1080
    // at 60 Hz and modes 1280x720 at 60, 1920x1080 at 50 and 1920x1080 at 75: the first is taken
    // for want of a better one, the second replaces it by its width, and the third replaces that.
    D3DDISPLAYMODE chosen{};
    bool haveMode = false;
    for (const D3DDISPLAYMODE& mode : bestAdapter->DisplayModes) {
        if (mode.Format != best->AdapterFormat) continue;
        if (mode.Width == bestDesktop.Width && mode.Height == bestDesktop.Height &&
            mode.RefreshRate == bestDesktop.RefreshRate) {
            chosen = mode;
            haveMode = true;
            break;
        }
        // The desktop's width wins over any other; among those the last one does.
        if (mode.Width == bestDesktop.Width || !haveMode) {
            chosen = mode;
            haveMode = true;
        }
    }

    Settings.FullscreenAdapter = bestAdapter;
    Settings.FullscreenDevice = bestDevice;
    Settings.FullscreenCombo = best;
    Settings.IsWindowed = FALSE;
    Settings.FullscreenMode = chosen;
    if (Enumeration.UsesDepthBuffer) Settings.FullscreenDepthStencil = best->DepthStencilFormats.front();
    Settings.FullscreenMultisample = best->MultisampleTypes.front();
    Settings.FullscreenMultisampleQuality = 0;
    Settings.FullscreenVertexProcessing = best->VertexProcessingTypes.front();
    Settings.FullscreenPresentInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return true;
}

// Starts again from a zeroed structure, so nothing of an earlier mode stays behind. DeviceReset
// does not call this; it reuses the stored parameters.
void LIB::PresentParamsBuild() {
    const bool windowed = Settings.IsWindowed != FALSE;
    DEVICE_COMBO* combo = ComboSelected();
    PresentParams = D3DPRESENT_PARAMETERS{};
    PresentParams.Windowed = windowed;
    PresentParams.BackBufferCount = 1;
    PresentParams.MultiSampleType = windowed ? Settings.WindowedMultisample : Settings.FullscreenMultisample;
    PresentParams.MultiSampleQuality =
        windowed ? Settings.WindowedMultisampleQuality : Settings.FullscreenMultisampleQuality;
    // Direct3D 9 allows multisampling with this swap effect only. The back buffer's contents are
    // undefined after Present, so every frame has to be drawn in full.
    PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    PresentParams.EnableAutoDepthStencil = Enumeration.UsesDepthBuffer;
    PresentParams.hDeviceWindow = MainWindow;
    if (Enumeration.UsesDepthBuffer) {
        PresentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
        PresentParams.AutoDepthStencilFormat =
            windowed ? Settings.WindowedDepthStencil : Settings.FullscreenDepthStencil;
    }
    // DeviceInit sets Windowed from Settings.IsWindowed just before calling here, so the two
    // agree. A windowed back buffer follows the client area, a fullscreen one the chosen display
    // mode.
    if (Windowed) {
        PresentParams.BackBufferWidth = ClientRect.right - ClientRect.left;
        PresentParams.BackBufferHeight = ClientRect.bottom - ClientRect.top;
        PresentParams.BackBufferFormat = combo->BackBufferFormat;
        // Direct3D requires a rate of 0 for a windowed device.
        PresentParams.FullScreen_RefreshRateInHz = 0;
    } else {
        const D3DDISPLAYMODE& mode = windowed ? Settings.WindowedMode : Settings.FullscreenMode;
        PresentParams.BackBufferWidth = mode.Width;
        PresentParams.BackBufferHeight = mode.Height;
        PresentParams.BackBufferFormat = combo->BackBufferFormat;
        PresentParams.FullScreen_RefreshRateInHz = Settings.FullscreenMode.RefreshRate;
    }
    PresentParams.PresentationInterval =
        windowed ? Settings.WindowedPresentInterval : Settings.FullscreenPresentInterval;
}

void LIB::WindowAdjust() {
    if (Windowed) {
        SetWindowLongW(MainWindow, GWL_STYLE, static_cast<LONG>(WindowStyle));
        if (SavedMenu) {
            SetMenu(MainWindow, SavedMenu);
            SavedMenu = nullptr;
        }
        // The frame is measured again now, not at some later move: the 16:9
        // rule of the next WM_SIZE reads it.
        SetWindowPos(MainWindow, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowLongW(MainWindow, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_SYSMENU);
        if (!SavedMenu) {
            SavedMenu = GetMenu(MainWindow);
            SetMenu(MainWindow, nullptr);
        }
    }
}

void LIB::WindowToBounds() {
    // HWND_NOTOPMOST also takes the window out of the topmost group, in which a fullscreen device
    // can leave it.
    SetWindowPos(MainWindow, HWND_NOTOPMOST, WindowBounds.left, WindowBounds.top,
                 WindowBounds.right - WindowBounds.left, WindowBounds.bottom - WindowBounds.top, SWP_SHOWWINDOW);
}

// Run after each creation and reset, since either may change the window's rectangle or its mode.
void LIB::CursorConfine() {
    if (Windowed) {
        ClipCursor(nullptr);
    } else {
        RECT window;
        GetWindowRect(MainWindow, &window);
        ClipCursor(&window);
    }
}

// The common last step of DeviceInit and DeviceReset; it sets state on the device, so it needs one
// that has just been created or reset.
void LIB::DeviceObjectsRestore() {
    ProjectionSet();
    CameraUpdate();  // a reset and a new device both start from an identity view
    // A new device lost the ramp with the old one; a reset keeps it (managed pool).
    if (ToonShading && !FixedEffects.ToonRamp) ToonLoad();
}

// Creates the device for the current Settings. If a hardware device fails, it switches the
// settings to a windowed reference device and calls itself once more. That second call cannot
// repeat the switch, because the device type is then no longer D3DDEVTYPE_HAL.
HRESULT LIB::DeviceInit() {
    DEVICE_INFO* device = DeviceSelected();
    DEVICE_COMBO* combo = ComboSelected();
    // WindowAdjust and PresentParamsBuild both read Windowed, so it has to be set before they run.
    Windowed = Settings.IsWindowed != FALSE;
    WindowAdjust();
    PresentParamsBuild();

    // Only a warning: creation goes on after the message.
    if (device->Caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE) ErrorShow(ErrorNullRefDevice, ErrorWarning);

    const int32 vertexProcessing =
        Settings.IsWindowed ? Settings.WindowedVertexProcessing : Settings.FullscreenVertexProcessing;
    // Makes Direct3D guard its calls with a lock, so more than one thread may use the device.
    DWORD flags = D3DCREATE_MULTITHREADED;
    switch (vertexProcessing) {
        case SOFTWARE_VP: flags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING; break;
        case MIXED_VP: flags |= D3DCREATE_MIXED_VERTEXPROCESSING; break;
        case HARDWARE_VP: flags |= D3DCREATE_HARDWARE_VERTEXPROCESSING; break;
        case PURE_HARDWARE_VP: flags |= D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE; break;
    }

    if (!D3D) return -1;
    HRESULT hr = D3D->CreateDevice(combo->AdapterOrdinal, device->DevType, FocusWindow, flags, &PresentParams, &Device);
    if (SUCCEEDED(hr)) {
        if (Windowed) WindowToBounds();
        Device->GetDeviceCaps(&Caps);
        CreateFlags = flags;
        if (device->DevType == D3DDEVTYPE_REF) {
            GPU_Info.GeForce = 0;
            AntialiasOn = 0;
        }
        BackBufferDescRead();
        CursorConfine();
        ObjectsInitialised = true;
        // Resources come back before the state is set, and ObjectsRestored is raised last, so it
        // is true only once both steps have run.
        DeviceResourcesRecreate();
        DeviceObjectsRestore();
        ObjectsRestored = true;
        return S_OK;
    }

    Device = nullptr;
    // A missing file would be missing on the reference device too, so those codes skip the switch.
    // WindowedModeFind(false, true) overwrites the windowed half of Settings and sets IsWindowed,
    // so a failed fullscreen start also falls back to a window.
    if (hr != static_cast<HRESULT>(ErrorMediaNotFound) && hr != static_cast<HRESULT>(ErrorFileNotFound) &&
        device->DevType == D3DDEVTYPE_HAL && WindowedModeFind(false, true)) {
        Windowed = true;
        WindowAdjust();
        WindowToBounds();
        ErrorShow(hr, ErrorSwitchedToRef);
        return DeviceInit();
    }
    return hr;
}

HRESULT LIB::DeviceReset() {
    if (!Device) return S_OK;
    if (FrameRendering) {
        FrameDeferred.Reset = true;
        return S_OK;
    }
    // A reset always starts from the current client size; a changed size
    // makes that call run a complete reset of its own first.
    SizeChangeHandle();
    ObjectsRestored = false;
    // The text font, the effects and the shader-mode render targets are
    // re-created on their next use by the renderer.
    FontRelease();
    RenderTargetsRelease();
    Model3_SkinBuffersRelease();
    StaticDrawsRelease();  // built again at their next draw
    // Wine's device keeps a slot of its eight active lights for each light
    // still enabled when it is reset, and never frees it: the ninth reset
    // would leave the frame's light without one, and every lit model black.
    // The next frame enables it again.
    Device->LightEnable(FrameLight, FALSE);
    HRESULT hr = Device->Reset(&PresentParams);
    if (FAILED(hr)) return hr;
    BackBufferDescRead();
    CursorConfine();
    DeviceObjectsRestore();
    Model3_SkinBuffersRestore();
    ObjectsRestored = true;
    if (!FrameMoving) {
        SingleStep = true;
        AppTimer(TimerStart);
        AppTimer(TimerStop);
    }
    return S_OK;
}

// What lives on the device, and how each comes back on the next one:
//   image, handle and model textures  released; loaded again at once from their files into the same
//                                     entries, handles and references (handles made from texels: from
//                                     a copy of them)
//   model vertex and index buffers    released; the models ask for new ones (BuffersDirty), built at
//                                     once with the frame's deformation pass
//   toon ramp                         released; loaded again at once while toon shading is on
//   text font, effects, shader-mode   released; made again at their next use
//   targets, white texel, blob image,
//   tint quad
//   bump map and bump ground          released; loaded again at their next draw (which draws nothing)
// So the first frame on the new device shows what the last one on the old showed.
void LIB::DeviceResourcesRelease() {
    // Whatever is still bound would live on with the old device (the runtime
    // keeps bound resources for as long as the device holds them).
    if (Device) {
        for (DWORD stage = 0; stage < 8; ++stage) Device->SetTexture(stage, nullptr);
        Device->SetStreamSource(0, nullptr, 0, 0);
        Device->SetIndices(nullptr);
        Device->SetVertexDeclaration(nullptr);
        Device->SetVertexShader(nullptr);
        Device->SetPixelShader(nullptr);
    }
    TexturesRelease();
    // Render data can exist in a slot without a model, hence the second test. BuffersDirty makes
    // the deformation pass build the buffers again on the next device.
    for (int32 slot = 0; slot < ModelSlots; ++slot) {
        if (!ModelRender[slot]) continue;
        ModelRender[slot]->BuffersRelease();
        if (Models[slot]) Models[slot]->BuffersDirty = 1;
    }
    FontRelease();
    RenderTargetsRelease();
    FixedEffectsRelease();
    BumpResourcesRelease();
}

// Belongs to a newly created device; DeviceReset does not call it.
void LIB::DeviceResourcesRecreate() {
    TexturesReload();  // first: a displaced model's buffers read its height map
    DeformUpdate();
}

// The resources go first, while the device is still there to unbind them. The Direct3D object
// stays, so DeviceInit can create another device on it.
void LIB::DeviceCleanup() {
    if (!Device) return;
    DeviceResourcesRelease();
    ObjectsRestored = false;
    ObjectsInitialised = false;
    Release(Device);  // what remains of its reference count is not inspected
}

// Records the window's new rectangles and resets the device if the client size changed. Moving a
// 1024x768 window updates WindowBounds, finds the same size and stops there. ClientRect is stored
// before DeviceReset is called, so the call back into this function from there sees equal sizes
// and the recursion ends.
HRESULT LIB::SizeChangeHandle() {
    if (IgnoreSizeChange) return S_OK;
    const RECT oldClient = ClientRect;
    GetWindowRect(MainWindow, &WindowBounds);
    GetClientRect(MainWindow, &ClientRect);
    if (oldClient.right - oldClient.left == ClientRect.right - ClientRect.left &&
        oldClient.bottom - oldClient.top == ClientRect.bottom - ClientRect.top)
        return S_OK;

    PauseSet(true);
    // DeviceReset passes PresentParams on as they stand, so the new size has to be written into
    // them here.
    PresentParams.BackBufferWidth = ClientRect.right - ClientRect.left;
    PresentParams.BackBufferHeight = ClientRect.bottom - ClientRect.top;
    HRESULT hr = S_OK;
    // Before a device exists the new size is just recorded.
    if (Device) {
        hr = DeviceReset();
        if (FAILED(hr)) {
            // Running out of video memory keeps its own text; any other failure is shown and
            // returned as ErrorResetFailed.
            if (hr != static_cast<HRESULT>(ErrorOutOfVideoMemory)) hr = static_cast<HRESULT>(ErrorResetFailed);
            ErrorShow(hr, ErrorFatal);
        }
    }
    PauseSet(false);
    return hr;
}

// One frame step: recover a lost device, advance the timer, draw, present. DeviceLost is raised by
// a failed Present and carries over to the next call, where the recovery begins.
void LIB::DeviceRender() {
    if (MoviePlaying()) return;
    if (DeviceLost) {
        // Recovery spreads over several calls. While the device cannot be reset yet, the call just
        // returns; once D3DERR_DEVICENOTRESET is reported, it resets and returns; a later call
        // that finds the device working clears DeviceLost and draws.
        HRESULT hr = Device->TestCooperativeLevel();
        if (FAILED(hr)) {
            if (hr == D3DERR_DEVICENOTRESET) {
                if (Windowed) {
                    // The desktop format may have changed while the device was lost, so a windowed
                    // back buffer takes the current one before the reset.
                    D3D->GetAdapterDisplayMode(AdapterSelected()->AdapterOrdinal, &Settings.WindowedMode);
                    PresentParams.BackBufferFormat = Settings.WindowedMode.Format;
                }
                DeviceReset();
            }
            return;
        }
        DeviceLost = false;
    }

    AppTimer(TimerAppTime);
    const float elapsed = AppTimer(TimerElapsed);
    // No time has passed since the last frame, so there is nothing new to draw. With movement
    // paused the frame is still drawn, which keeps the window up to date.
    if (elapsed == 0.0f && FrameMoving) return;
    if (FrameMoving || SingleStep) SingleStep = false;

    // A negative result means that there is no finished frame to present.
    if (FrameRender() < 0) return;
    if (Device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) DeviceLost = true;
}

HRESULT LIB::ErrorShow(HRESULT code, int32 kind) {
    if (FatalReported) return code;
    char text[ErrorTextSize];
    ErrorTextCompose(static_cast<uint32>(code), kind, text);
    if (ErrorIsFatal(static_cast<uint32>(code), kind)) {
        FatalReported = true;
        MessageBoxShow(nullptr, text, WindowTitle, MB_ICONERROR | MB_OK);
        if (MainWindow) SendMessageW(MainWindow, WM_CLOSE, 0, 0);
    } else {
        MessageBoxShow(nullptr, text, WindowTitle, MB_ICONWARNING | MB_OK);
    }
    return code;
}

// The enumeration's filter for a combination of device, vertex processing and formats; true keeps
// it.
bool LIB::DeviceAccept(const D3DCAPS9& caps, int32 vertexProcessing, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat) {
    // A pure device is never used: the library reads state back from the device.
    if (vertexProcessing == PURE_HARDWARE_VP) return false;
    // The back buffer format has to work as a render target and allow blending after the pixel
    // shader.
    if (FAILED(QK.D3D->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, adapterFormat,
                                         D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
                                         D3DRTYPE_SURFACE, backBufferFormat)))
        return false;
    // One of the two alpha abilities is enough: alpha in texture pixels or alpha in palettes.
    return (caps.TextureCaps & (D3DPTEXTURECAPS_ALPHAPALETTE | D3DPTEXTURECAPS_ALPHA)) != 0;
}

}  // namespace QKL
