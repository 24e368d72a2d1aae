// The log window: one list box beside the game window, fed by LogPrint.
#include "core/win32/qk.h"

namespace QKL {

static LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: {
            RECT outer;
            GetWindowRect(window, &outer);
            MoveWindow(QK.LogList, 0, 0, (outer.right - outer.left) - 8, (outer.bottom - outer.top) - 32, TRUE);
            break;
        }
        case WM_KEYUP:
            // Closing the log does not end the program; later lines just go nowhere.
            if (wParam == VK_ESCAPE) SendMessageA(window, WM_CLOSE, 0, 0);
            break;
        case WM_DESTROY:
            if (window == QK.LogWindow) QK.LogList = nullptr;
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void LIB::LogWinCreate() {
    LogStart();  // the file and the debugger get the lines even when the window cannot be made
    if (LogWindow) return;
    WNDCLASSA windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = LogWindowProc;
    windowClass.hInstance = Instance;  // still null this early in start-up
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "LogWin";
    RegisterClassA(&windowClass);  // already registered when a process boots twice

    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT rect{0, 0, 292, screenHeight - 90};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW | WS_VISIBLE, TRUE);
    LogWindow = CreateWindowA("LogWin", "Log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, Instance, nullptr);
    if (!LogWindow) return;  // the library then simply does not log
    LogList = CreateWindowA("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 292,
                            screenHeight - 58, LogWindow, nullptr, Instance, nullptr);
}

}  // namespace QKL
