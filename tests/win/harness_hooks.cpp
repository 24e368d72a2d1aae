// The host hooks of the test executables that drive the library through
// Harness::Hooks(); the demo's own tests link the demo host instead.
#include "tests/win/harness.h"

const char HostTitle[] = "QKテスト";

void HostSetup() {
    if (Harness::Hooks().Setup) Harness::Hooks().Setup();
}

void HostUpdate() {
    ++Harness::Ticks;
    if (Harness::Hooks().Update) Harness::Hooks().Update(Harness::Ticks);
}

void HostDraw() {
    ++Harness::Frames;
    if (Harness::Hooks().Draw) Harness::Hooks().Draw(Harness::Frames);
    if (Harness::CloseAfterFrames > 0 && Harness::Frames == Harness::CloseAfterFrames)
        PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Harness::Hooks().Message) Harness::Hooks().Message(window, message, wParam, lParam);
    return 0;
}
