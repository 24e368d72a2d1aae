// 2D animations on the QK library: a QKB bone character and a QKA sprite
// pair, moved with the keys, each action with its sound.
//   sprites.exe [--shots DIR]
// Arrow keys walk the strip (QKB), A and D the pair (QKA); Space bends the
// strip from its first frame, Enter turns the pair, each with a sound;
// Escape quits. --shots saves sprites-1.png and sprites-2.png (after both
// have been moved) into DIR and quits.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/win32/qk.h"
#include "display/win32/back_buffer.h"

const char HostTitle[] = "QK sprites";

namespace {
QKL::QKB* Strip = nullptr;
QKL::QKA* Pair = nullptr;
float StripX = 320, StripY = 420, PairX = 900;  // on the 1280 x 720 screen of the 2D calls
int Bends = 0, Turns = 0;
const char* ShotDirectory = nullptr;
int Tick = 0;        // HostUpdate calls: the game's own clock
int ShotsTaken = 0;

// The screenshot run: keys pressed and released at given ticks (so the
// strip walks the same distance however fast the frames come), pictures in
// the first frame drawn after ticks 30 and 90.
void ShotKeys() {
    if (!ShotDirectory) return;
    ++Tick;
    if (Tick == 31) PostMessageW(QK.MainWindow, WM_KEYDOWN, VK_RIGHT, 0);
    if (Tick == 61) PostMessageW(QK.MainWindow, WM_KEYUP, VK_RIGHT, 0);
    if (Tick == 62) PostMessageW(QK.MainWindow, WM_KEYDOWN, 'A', 0);
    if (Tick == 82) PostMessageW(QK.MainWindow, WM_KEYUP, 'A', 0);
    if (Tick == 83) PostMessageW(QK.MainWindow, WM_KEYUP, VK_SPACE, 0);
    if (Tick == 95) PostMessageW(QK.MainWindow, WM_CLOSE, 0, 0);
}

void ShotStep() {
    if (!ShotDirectory) return;
    if ((ShotsTaken == 0 && Tick >= 30) || (ShotsTaken == 1 && Tick >= 90)) {
        char file[600];
        QK.TextFlush();
        std::snprintf(file, sizeof file, "%s\\sprites-%d.png", ShotDirectory, ++ShotsTaken);
        QKL::BackBufferSave(QK.Device, file);
    }
}
}  // namespace

void HostSetup() {
    QK.BackColorSet(30, 40, 60);
    // QKB_Load and QKA_Load return 1 when the slot holds the file's record.
    if (QK.QKB_Load(0, "strip.QKB")) Strip = QK.Anim2D.QKB_Slots[0].get();
    if (QK.QKA_Load(0, "pair.QKA")) Pair = QK.Anim2D.QKA_Slots[0].get();
    QK.SoundLoad(0, "bend.wav");
    QK.SoundLoad(1, "turn.wav");
    QK.FrameTimeReset();
}

void HostUpdate() {
    ShotKeys();
    // Held keys move, one step per tick (QK.Key holds what is down now).
    if (QK.Key[VK_LEFT]) StripX -= 4;
    if (QK.Key[VK_RIGHT]) StripX += 4;
    if (QK.Key[VK_UP]) StripY -= 4;
    if (QK.Key[VK_DOWN]) StripY += 4;
    if (QK.Key['A']) PairX -= 4;
    if (QK.Key['D']) PairX += 4;
    QK.QKB_PositionSet(Strip, StripX, StripY);  // null records are ignored
    QK.QKA_PositionSet(Pair, PairX, 400);
}

void HostDraw() {
    QK.TextColorSet(255, 255, 255, 255);
    QK.TextPrint(5, 5, "arrows: strip (QKB)  A/D: pair (QKA)  Space: bend  Enter: turn");
    QK.TextPrint(5, 20, "bends %d  turns %d%s", Bends, Turns, Strip && Pair ? "" : "  (a file did not load: see the log)");
    ShotStep();
}

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_KEYUP) return 0;
    if (wParam == VK_ESCAPE) SendMessageA(window, WM_CLOSE, 0, 0);
    // An action restarts its motion from the first frame, with its sound.
    if (wParam == VK_SPACE && QK.QKB_MotionSet(Strip, 0)) ++Bends, QK.SoundPlay(0);
    if (wParam == VK_RETURN && QK.QKA_MotionSet(Pair, 0)) ++Turns, QK.SoundPlay(1);
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    static std::string shotFolder;
    if (const char* shots = std::strstr(commandLine, "--shots ")) {
        if (!QKL::ShotFolderMake(shots + 8, shotFolder)) {
            std::fprintf(stderr, "sprites: cannot make the folder %s\n", shots + 8);
            return 2;
        }
        ShotDirectory = shotFolder.c_str();
    }
    return QKL::EntryRun(instance);
}
