// The demo host: shows the library running and switches its display and
// loop settings from the keyboard.
//   demo.exe                 runs until Escape or the quit command
//   demo.exe --shots DIR     headless: saves PNG screenshots into DIR and quits
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/win32/qk.h"
#include "display/win32/back_buffer.h"

const char HostTitle[] = " 640×480(4:3) から 1280×720(16:9) へ";

namespace {

// Headless screenshot run: the frames to save and where.
const char* ShotDirectory = nullptr;
int FrameNumber = 0;
const int ShotFrames[] = {30, 90};
const int LastFrame = 100;

void ShotTake() {
    ++FrameNumber;
    if (!ShotDirectory) return;
    for (int frame : ShotFrames) {
        if (frame != FrameNumber) continue;
        char file[512];
        std::snprintf(file, sizeof file, "%s\\demo-%03d.png", ShotDirectory, frame);
        QKL::BackBufferSave(QK.Device, file);
    }
    if (FrameNumber == LastFrame) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

void HostSetup() {
    QK.BackColorSet(128, 128, 128);
    QK.FrameTimeReset();
}

void HostUpdate() { QK.ScreenTintSet(0.0f, 0.0f, 0.0f, 0.12f); }

void HostDraw() { ShotTake(); }

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == 40012) {
        if (MessageBoxA(window, "終了しますか？", HostTitle, MB_YESNO | MB_ICONQUESTION) == IDYES)
            SendMessageA(window, WM_CLOSE, 0, 0);
        QK.FrameTimeReset();
        return 0;
    }
    if (message != WM_KEYUP) return 0;
    // Keys act when released, so holding one does not repeat its action.
    switch (wParam) {
        case VK_ESCAPE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case 'S':
            QK.Setting.ShaderMode = QK.Setting.ShaderMode != 1 ? 1 : 0;
            QK.LogPrint(QK.Setting.ShaderMode ? "Shader Mode ON" : "Shader Mode OFF");
            break;
        case VK_F1: QK.FullscreenToggle(); break;
        case VK_F2: QK.AntialiasSet(QK.AntialiasOn != 1 ? 1 : 0); break;
        case VK_F3: QK.V_SyncSet(QK.V_SyncGet() ? 0 : 1); break;
        case VK_F4: QK.CPU_PossessionSet(QK.CPU_PossessionGet() ? 0 : 1); break;
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    if (const char* shots = std::strstr(commandLine, "--shots ")) ShotDirectory = shots + 8;
    QK.Setting.ShaderMode = 1;
    return QKL::EntryRun(instance);
}
