// The portable core's platform contract, filled with Win32.
#include <windows.h>
#include <mmsystem.h>

#include "core/platform.h"
#include "core/win32/qk.h"

namespace QKL::Platform {

uint32 TimeGet() { return timeGetTime(); }

bool PerformanceFrequencyGet(int64* countsPerSecond) {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) return false;
    *countsPerSecond = frequency.QuadPart;
    return true;
}

int64 PerformanceCounterGet() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

void LogLineAppend(const char* line) {
    // Before LogWinCreate, or after the log window was closed, lines go nowhere.
    if (!QK.LogList) return;
    SendMessageA(QK.LogList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    SendMessageA(QK.LogList, LB_SETCURSEL, static_cast<WPARAM>(QK.LogLineCount), 0);
    ++QK.LogLineCount;
}

void MessageOk(const char* text) { MessageBoxA(QK.MainWindow, text, HostTitle, MB_OK); }

}  // namespace QKL::Platform
