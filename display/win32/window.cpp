// The game window's procedure and the display toggles that reset the device.
#include <utility>

#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "display/window_rules.h"

namespace QKL {

void LIB::MouseStore(LPARAM lParam, int32* x, int32* y) {
    *x = MouseCoordinate(LOWORD(lParam));
    *y = MouseCoordinate(HIWORD(lParam));
}

// A button's held flag and its press or release position; the window keeps
// the mouse while a button is held.
void LIB::MouseButtonRecord(HWND window, LPARAM lParam, bool down, int32& held, int32& x, int32& y) {
    held = down ? 1 : 0;
    if (down) SetCapture(window);
    else ReleaseCapture();
    MouseStore(lParam, &x, &y);
}

LRESULT LIB::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: {
            // The height always follows the width: the client area stays 16:9.
            // The frame is measured, not assumed: its sizes differ between
            // Windows versions, themes and Wine.
            RECT outer, client;
            GetWindowRect(window, &outer);
            GetClientRect(window, &client);
            WinVer = WinVerRead();
            const int32 width = outer.right - outer.left, height = outer.bottom - outer.top;
            const int32 clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
            const int32 wanted = clientWidth > 0 && clientHeight > 0
                                     ? WindowHeight16x9(width, width - clientWidth, height - clientHeight)
                                     : WindowHeight16x9(width, WinVer);
            // (A menu bar that wraps at the new size changes the frame: the
            // nested WM_SIZE measures again.) A fullscreen window has the
            // mode's size.
            if (Windowed && wanted != height) MoveWindow(window, outer.left, outer.top, width, wanted, TRUE);
            if (wParam != SIZE_MINIMIZED) {
                DeviceReset();
                WindowSizeUpdate();
            }
            break;
        }
        case WM_MOVE:
            // The movie is an owned pop-up, not a child: it has to be taken along.
            MovieWindowPlace();
            break;
        case WM_ACTIVATE:
            FrameTimeReset();
            break;
        case WM_PAINT:
            if (Device && !Active && Windowed && ObjectsInitialised && ObjectsRestored && !MoviePlaying()) {
                FrameRender();
                Device->Present(nullptr, nullptr, nullptr, nullptr);
            }
            break;
        case WM_CLOSE: {
            if (FrameRendering) {
                // A box shown from inside the frame: the frame goes on drawing
                // with the device once the box returns.
                FrameDeferred.Close = true;
                return 0;
            }
            DeviceCleanup();
            Release(D3D);
            HMENU menu = GetMenu(window);
            if (menu) DestroyMenu(menu);
            if (SavedMenu) {
                DestroyMenu(SavedMenu);
                SavedMenu = nullptr;
            }
            DestroyWindow(window);
            PostQuitMessage(0);
            MainWindow = nullptr;
            return 0;
        }
        case WM_SETCURSOR:
            if (Active && !Windowed) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{100, 100};
            break;
        case WM_NCHITTEST:
            if (!Windowed) return HTCLIENT;  // the frame cannot be grabbed
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
            Key[wParam & 0xff] = message == WM_KEYDOWN ? 1 : 0;
            break;
        case WM_COMMAND:
            return WindowCommand(window, wParam, lParam);
        case WM_SYSCOMMAND:
            if (!Windowed) {
                switch (wParam & 0xfff0) {
                    case SC_SIZE: case SC_MOVE: case SC_MAXIMIZE: case SC_KEYMENU: case SC_MONITORPOWER:
                        return 1;
                }
            }
            break;
        case WM_MOUSEMOVE:
            MouseStore(lParam, &MouseX, &MouseY);
            if (Active && Device) {
                POINT cursor;
                GetCursorPos(&cursor);
                if (!Windowed) ScreenToClient(window, &cursor);
                Device->SetCursorPosition(cursor.x, cursor.y, 0);
            }
            break;
        case WM_LBUTTONDOWN: MouseButtonRecord(window, lParam, true, MouseLeft, MouseLeftDownX, MouseLeftDownY); break;
        case WM_MBUTTONDOWN: MouseButtonRecord(window, lParam, true, MouseMiddle, MouseMiddleDownX, MouseMiddleDownY); break;
        case WM_RBUTTONDOWN: MouseButtonRecord(window, lParam, true, MouseRight, MouseRightDownX, MouseRightDownY); break;
        case WM_LBUTTONUP: MouseButtonRecord(window, lParam, false, MouseLeft, MouseLeftUpX, MouseLeftUpY); break;
        case WM_MBUTTONUP: MouseButtonRecord(window, lParam, false, MouseMiddle, MouseMiddleUpX, MouseMiddleUpY); break;
        case WM_RBUTTONUP: MouseButtonRecord(window, lParam, false, MouseRight, MouseRightUpX, MouseRightUpY); break;
        case WM_ENTERMENULOOP:
            PauseSet(true);
            break;
        case WM_EXITMENULOOP:
            PauseSet(false);
            break;
        case WM_POWERBROADCAST:
            if (wParam == 0 || wParam == 7) return TRUE;  // query suspend, resume from suspend
            break;
    }
    MovieEndHandle(reinterpret_cast<HWND>(wParam), message, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT LIB::WindowCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    const WORD command = LOWORD(wParam);
    if (FrameRendering && (command == 40002 || command == 40003)) {
        FrameDeferred.Commands.push_back(wParam);  // the device must outlive the frame that is being drawn
        return 0;
    }
    switch (command) {
        case 40002:  // change device
            PauseSet(true);
            DeviceSelect();
            PauseSet(false);
            return 0;
        case 40003:  // toggle fullscreen
            PauseSet(true);
            if (FAILED(FullscreenToggle())) ErrorShow(ErrorResetFailed, ErrorFatal);
            PauseSet(false);
            return 0;
        case 40004:  // start / stop the application clock
            FrameMoving = !FrameMoving;
            AppTimer(FrameMoving ? TimerStart : TimerStop);
            break;
        case 40005:  // single step
            AppTimer(FrameMoving ? TimerStop : TimerAdvance);
            FrameMoving = false;
            SingleStep = true;
            break;
        case 40006:  // exit
            SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
    }
    return DefWindowProcA(window, WM_COMMAND, wParam, lParam);  // the command as it came
}

void LIB::WindowSizeUpdate() {
    if (!Device) return;
    BackBufferDescRead();
    WindowWidth = static_cast<int32>(BackBufferDesc.Width);
    WindowHeight = static_cast<int32>(BackBufferDesc.Height);
    LogPrint("WindowSize %d×%d", WindowWidth, WindowHeight);
    MovieWindowPlace();
    TintQuadUpdate();
}

HRESULT LIB::FullscreenToggle() {
    const DEVICE_INFO* before = DeviceSelected();
    const UINT adapterBefore = before->AdapterOrdinal;
    const D3DDEVTYPE typeBefore = before->DevType;
    PauseSet(true);
    IgnoreSizeChange = true;

    Windowed = !Windowed;
    Settings.IsWindowed = Windowed;
    WindowAdjust();

    HRESULT hr;
    const DEVICE_INFO* after = DeviceSelected();
    if (after && after->AdapterOrdinal == adapterBefore && after->DevType == typeBefore) {
        PresentParamsBuild();
        hr = DeviceReset();
    } else {
        DeviceCleanup();
        hr = after ? DeviceInit() : static_cast<HRESULT>(ErrorResetFailed);
    }

    if (FAILED(hr)) {
        if (hr != static_cast<HRESULT>(ErrorOutOfVideoMemory)) hr = static_cast<HRESULT>(ErrorResetFailed);
        IgnoreSizeChange = false;
        if (!Windowed) {
            Windowed = true;
            Settings.IsWindowed = TRUE;
            WindowAdjust();
            WindowToBounds();
        }
        return ErrorShow(hr, ErrorFatal);  // the pause stays: the fatal report ends the program
    }

    IgnoreSizeChange = false;
    if (Windowed) {
        // The runtime's reset out of fullscreen puts back the style it found
        // when going in (the pop-up one set above): the frame comes back here.
        WindowAdjust();
        SetWindowPos(MainWindow, HWND_NOTOPMOST, SavedWindowRect.left, SavedWindowRect.top,
                     SavedWindowRect.right - SavedWindowRect.left, SavedWindowRect.bottom - SavedWindowRect.top,
                     SWP_SHOWWINDOW);
    } else {
        // The bounds were last measured in windowed mode: size changes were ignored since.
        SavedWindowRect = WindowBounds;
    }
    WindowSizeUpdate();
    PauseSet(false);
    return S_OK;
}

void LIB::AntialiasSet(uint8 on) {
    if (!GPU_Info.AntialiasSupport) on = 0;
    if (Windowed) {
        AntialiasOn = on;
        const D3DMULTISAMPLE_TYPE type = on ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
        PresentParams.MultiSampleType = type;
        Settings.WindowedMultisample = type;
        if (!on) {
            PresentParams.MultiSampleQuality = 0;
            Settings.WindowedMultisampleQuality = 0;
        }
        DeviceReset();
    } else {
        AntialiasOn = 0;
    }
    LogPrint(AntialiasOn == 1 ? "アンチエイリアス ON" : "アンチエイリアス OFF");
}

// After the frame: the reset runs at once (the scene has ended), while the
// close and the device commands go back into the queue, so the frame's
// Present still finds the device they release.
void LIB::FrameDeferredRun() {
    FRAME_DEFERRED deferred;
    std::swap(deferred, FrameDeferred);
    if (deferred.Reset) DeviceReset();
    if (!MainWindow) return;
    if (deferred.Close) {
        PostMessageA(MainWindow, WM_CLOSE, 0, 0);  // a device chosen for a closing window would be in vain
        return;
    }
    for (WPARAM command : deferred.Commands) PostMessageA(MainWindow, WM_COMMAND, command, 0);
}

}  // namespace QKL
