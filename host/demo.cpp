// The demo host: two models and three images, a camera, a light and a faint
// screen tint, the frame rate in the corner, and keys that switch the
// library's display and loop settings and the models' render modes.
//   demo.exe                 runs until Escape or the quit command
//   demo.exe --shots DIR     saves PNG screenshots into DIR in each render mode and quits
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_names.h"
#include "core/win32/qk.h"
#include "display/win32/back_buffer.h"

const char HostTitle[] = " 640×480(4:3) から 1280×720(16:9) へ";

namespace {

QKL::OBJECT* LastObject = nullptr;
int ModelDrawMode = 2;  // render mode of newly loaded models
QKL::MODEL3* LastModel = nullptr;

void RenderModeSetAll(int mode) {
    for (int slot = 0; slot < QKL::ModelSlots; ++slot) QK.Model3_RenderModeSet(QK.Models[slot].get(), mode);
}

// Headless screenshot run: after the fade, one picture per render mode. The
// picture is taken inside HostDraw, once the text is drawn: a presented back
// buffer is gone.
struct SHOT {
    int Frame;
    int Mode;  // render mode set for all models just before, -1: none
    const char* Name;
};
// The start-up picture in shader mode, then the normal frame in each render
// mode; two pictures of mode 2 fifteen frames apart show the figure in two poses.
constexpr int ShaderModeEnd = 50;
const SHOT Shots[] = {{45, -1, "demo-shader"},       {60, 0, "demo-mode0"},  {75, 1, "demo-mode1"},
                      {90, 2, "demo-mode2"},         {105, 2, "demo-mode2-later"}, {120, 3, "demo-mode3"},
                      {135, 4, "demo-mode4"},        {150, 7, "demo-mode7"}};
const char* ShotDirectory = nullptr;
int FrameNumber = 0;

void ShotStep() {
    ++FrameNumber;
    if (!ShotDirectory) return;
    if (FrameNumber == ShaderModeEnd) QK.Setting.ShaderMode = 0;
    for (const SHOT& shot : Shots) {
        if (FrameNumber == shot.Frame - 5 && shot.Mode >= 0) RenderModeSetAll(shot.Mode);
        if (FrameNumber != shot.Frame) continue;
        QK.TextFlush();  // the frame's text into the picture now, not after it
        char file[512];
        std::snprintf(file, sizeof file, "%s\\%s.png", ShotDirectory, shot.Name);
        QKL::BackBufferSave(QK.Device, file);
    }
    if (FrameNumber == 155) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

void HostSetup() {
    QK.BackColorSet(128, 128, 128);
    LastModel = QK.Model3_Load(0, "0.QKP");
    QK.Model3_RenderModeSet(LastModel, ModelDrawMode);
    if (LastModel) LastModel->Animated = 1;
    LastObject = QK.ObjectInit(0);
    if (LastObject) QK.ObjectPositionSet(LastObject, 0, 0, 0);
    QKL::DirectoryChange("Sojourn/map4_1_草原");
    LastModel = QK.Model3_Load(1, "草原.QKP");
    QK.Model3_RenderModeSet(LastModel, ModelDrawMode);
    LastObject = QK.ObjectInit(1);
    if (LastObject) QK.ObjectPositionSet(LastObject, 0, -1, 0);
    // Back to the data folder itself: "../" alone would stop in Sojourn, and
    // the images lie beside 0.QKP.
    QKL::DirectoryChange(QK.DataDir);
    QK.ImageLoad(0, "QKV_Vorlund\\1\\1_1.jpg");
    QK.ImageLoad(1, "cs1.PSD");
    QK.ImageLoad(2, "cs2.PSD");
    QK.FrameTimeReset();
}

// Ticks this host has been given, for its tests.
int DemoTicks = 0;

void HostUpdate() {
    ++DemoTicks;
    // (A playing scene script takes over here once scene scripts exist.)
    QK.CameraPositionSet(0, 15, -24);
    QK.CameraTargetSet(0, 10, 0);
    QK.LightPositionSet(-30, 10, -30);
    QK.LightColorSet(1, 1, 1);
    QK.AmbientSet(0.15f, 0.15f, 0.15f);
    QK.ScreenTintSet(0, 0, 0, 0.12f);
}

void HostDraw() {
    QK.TextColorSet(255, 255, 255, 255);
    QK.TextPrint(5, 5, "%dFPS", QK.FPS_Get());
    ShotStep();
}

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == 40012) {
        if (QK.MessageBoxShow(window, "終了しますか？", HostTitle, MB_YESNO | MB_ICONQUESTION) == IDYES)
            SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (message != WM_KEYUP) return 0;
    // Keys act when released, so holding one does not repeat its action.
    switch (wParam) {
        case VK_ESCAPE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case 'S':
            QK.Setting.ShaderMode = QK.Setting.ShaderMode != 1 ? 1 : 0;
            QK.LogPrint(QK.Setting.ShaderMode ? "Shader Mode ON" : "Shader Mode OFF");
            RenderModeSetAll(QK.Setting.ShaderMode == 1 ? 2 : 4);
            break;
        case VK_F1: QK.FullscreenToggle(); break;
        case VK_F2: QK.AntialiasSet(QK.AntialiasOn != 1 ? 1 : 0); break;
        case VK_F3: QK.V_SyncSet(QK.V_SyncGet() ? 0 : 1); break;
        case VK_F4: QK.CPU_PossessionSet(QK.CPU_PossessionGet() ? 0 : 1); break;
        case VK_F6: RenderModeSetAll(0); break;
        case VK_F7: RenderModeSetAll(1); break;
        case VK_F8: RenderModeSetAll(2); break;
        case VK_F9: RenderModeSetAll(3); break;
        case VK_F11: RenderModeSetAll(7); break;
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    if (const char* shots = std::strstr(commandLine, "--shots ")) ShotDirectory = shots + 8;
    QK.Setting.ShaderMode = 1;
    ModelDrawMode = 2;
    return QKL::EntryRun(instance);
}
