// A scene script on the QK library: first.QKV shows a picture fading in, the
// figure turning under a moving camera, a caption and a chime, then names
// second.QKV, which plays a clip and a caption of its own.
//   scene.exe [--shots DIR]
// Space stops the clip, Enter plays the chain again, Escape quits. --shots
// saves scene-1.png (the first scene) and scene-2.png (the second, after
// its clip) into DIR and quits.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/win32/qk.h"
#include "display/win32/back_buffer.h"

const char HostTitle[] = "QK scene";

namespace {
const char* ShotDirectory = nullptr;
int Frame = 0;
int ClipsSeen = 0;  // frames-without-rendering the clip held, counted by the timer below

void ShotStep() {
    ++Frame;
    if (!ShotDirectory) return;
    char file[600];
    if (Frame == 40 || Frame == 150) {
        QK.TextFlush();
        std::snprintf(file, sizeof file, "%s\\scene-%d.png", ShotDirectory, Frame == 40 ? 1 : 2);
        QKL::BackBufferSave(QK.Device, file);
    }
    if (Frame == 160) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}
}  // namespace

void HostSetup() {
    QK.BackColorSet(20, 20, 30);
    QK.LightPositionSet(-30, 30, -30);
    QK.LightColorSet(1, 1, 1);
    QK.AmbientSet(0.3f, 0.3f, 0.3f);
    // The scene loads its own files (images, models, sounds) from its folder
    // and drives the camera; the host only starts it.
    QK.QKV_Load("first.QKV");
    // While a clip plays nothing renders, so the host's clock for it is a timer.
    if (ShotDirectory) SetTimer(QK.MainWindow, 1, 100, nullptr);
}

void HostUpdate() {}

void HostDraw() {
    QK.TextColorSet(255, 255, 255, 255);
    if (QK.SceneState == 1)
        QK.TextPrint(5, 5, "scene frame %d of %d", QK.Scene.Time, QK.Scene.End);
    else
        QK.TextPrint(5, 5, "the end: Enter plays the chain again");
    if (ClipsSeen) QK.TextPrint(5, 20, "the clip played");
    ShotStep();
}

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_TIMER && QK.MoviePlaying()) {
        // In the screenshot run the clip is stopped after a second, as Space would.
        if (++ClipsSeen >= 10) QK.MovieStop();
    }
    if (message != WM_KEYUP) return 0;
    if (wParam == VK_ESCAPE) SendMessageA(window, WM_CLOSE, 0, 0);
    if (wParam == VK_SPACE) QK.MovieStop();
    if (wParam == VK_RETURN && QK.SceneState != 1) QK.QKV_Load("first.QKV");
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    static std::string shotFolder;
    if (const char* shots = std::strstr(commandLine, "--shots ")) {
        if (!QKL::ShotFolderMake(shots + 8, shotFolder)) {
            std::fprintf(stderr, "scene: cannot make the folder %s\n", shots + 8);
            return 2;
        }
        ShotDirectory = shotFolder.c_str();
    }
    return QKL::EntryRun(instance);
}
