// A game of one's own on the QK library, the smallest that shows the parts:
// a model moved with the arrow keys, an image in the corner, a line of text.
//   hello.exe               runs until Escape or the window is closed
//   hello.exe --shots DIR   saves two pictures into DIR (made when missing), before
//                           and after the right arrow key is held for half a second, and quits
#include <cstdio>
#include <cstring>
#include <string>

#include "core/win32/qk.h"
#include "display/win32/back_buffer.h"

const char HostTitle[] = "QK hello";

namespace {
QKL::OBJECT* Cube = nullptr;
float CubeX = 0, CubeZ = 0;
int Logo = -1;
const char* ShotDirectory = nullptr;
int Frame = 0;

void ShotStep() {
    ++Frame;
    if (!ShotDirectory) return;
    char file[512];
    if (Frame == 60 || Frame == 120) {
        QK.TextFlush();  // the text into the picture before it is taken
        std::snprintf(file, sizeof file, "%s\\hello-%d.png", ShotDirectory, Frame == 60 ? 1 : 2);
        QKL::BackBufferSave(QK.Device, file);
    }
    if (Frame == 60) PostMessageA(QK.MainWindow, WM_KEYDOWN, VK_RIGHT, 0);
    if (Frame == 90) PostMessageA(QK.MainWindow, WM_KEYUP, VK_RIGHT, 0);
    if (Frame == 125) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}
}  // namespace

void HostSetup() {
    QK.BackColorSet(40, 60, 90);
    QKL::MODEL3* model = QK.Model3_Load(0, "cube.QKP");
    QK.Model3_RenderModeSet(model, 0);
    Cube = QK.ObjectInit(0);
    Logo = QK.ImageLoad(0, "logo.bmp");
    QK.FrameTimeReset();  // loading time is no time the game has to catch up on
}

void HostUpdate() {
    // QK.Key holds what is down now; one step per tick moves at 6 units a second.
    if (QK.Key[VK_LEFT]) CubeX -= 0.1f;
    if (QK.Key[VK_RIGHT]) CubeX += 0.1f;
    if (QK.Key[VK_UP]) CubeZ += 0.1f;
    if (QK.Key[VK_DOWN]) CubeZ -= 0.1f;
    if (Cube) QK.ObjectPositionSet(Cube, CubeX, 0, CubeZ);
    QK.CameraPositionSet(0, 4, -10);
    QK.CameraTargetSet(0, 0, 0);
    QK.LightPositionSet(-10, 10, -10);
    QK.LightColorSet(1, 1, 1);
    QK.AmbientSet(0.3f, 0.3f, 0.3f);
}

void HostDraw() {
    if (Logo >= 0) {
        // On the 1280 x 720 screen of the 2D calls, the top-right corner.
        QK.ImageBind(Logo);
        const QKL::VERTEX2D_IN a{1136, 16, 255, 255, 255, 255, 0, 0}, b{1264, 16, 255, 255, 255, 255, 1, 0},
            c{1264, 144, 255, 255, 255, 255, 1, 1}, d{1136, 144, 255, 255, 255, 255, 0, 1};
        QK.Quad2D_Draw(a, b, c, d);
        QK.ImageBind(-1);
    }
    QK.TextColorSet(255, 255, 255, 255);
    QK.TextPrint(5, 5, "Arrow keys move the cube  x %.1f  z %.1f", CubeX, CubeZ);
    ShotStep();
}

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_KEYUP && wParam == VK_ESCAPE) SendMessageA(window, WM_CLOSE, 0, 0);
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    static std::string shotFolder;
    if (const char* shots = std::strstr(commandLine, "--shots ")) {
        if (!QKL::ShotFolderMake(shots + 8, shotFolder)) {
            std::fprintf(stderr, "hello: cannot make the folder %s\n", shots + 8);
            return 2;
        }
        ShotDirectory = shotFolder.c_str();
    }
    return QKL::EntryRun(instance);
}
