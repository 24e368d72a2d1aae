// The portable core's platform contract, filled with Win32.
#include <windows.h>
#include <mmsystem.h>

#include "core/file_bytes.h"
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

std::string LogFilePath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};
    std::string file(path, length);
    const std::size_t slash = file.find_last_of("\\/");
    file.erase(slash == std::string::npos ? 0 : slash + 1);
    return file + "qk.log";
}

std::string LogTextUtf8(const char* line) {
    // The library's literals are code page 932 (the build's execution set);
    // file names in the lines come from the ANSI APIs, the same page on a
    // Japanese Windows.
#if defined(QKL_EXEC_CP932)
    const UINT page = 932;
#else
    const UINT page = CP_ACP;
#endif
    const int wide = MultiByteToWideChar(page, 0, line, -1, nullptr, 0);
    if (wide <= 1) return {};
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(page, 0, line, -1, &text[0], wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(bytes) - 1);
    return utf8;
}

void DebuggerLineWrite(const char* line) {
    std::string text(line);
    text += '\n';
    OutputDebugStringA(text.c_str());
}

bool FileMap(const char* path, FILE_BYTES& bytes) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.HighPart == 0;
    if (ok && size.QuadPart > 0) {
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        // The view keeps the file mapped after both handles are closed.
        void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (mapping) CloseHandle(mapping);
        ok = view != nullptr;
        if (ok) {
            bytes.Data = static_cast<const uint8*>(view);
            bytes.Size = static_cast<std::size_t>(size.QuadPart);
            bytes.Mapping = view;
        }
    }
    CloseHandle(file);
    return ok;
}

void FileRelease(FILE_BYTES& bytes) {
    if (bytes.Mapping) UnmapViewOfFile(bytes.Mapping);
    bytes.Data = nullptr;
    bytes.Size = 0;
    bytes.Mapping = nullptr;
}

bool DirectoryChange(const char* path) { return SetCurrentDirectoryA(path) != 0; }

void MessageOk(const char* text) { QK.MessageBoxShow(QK.MainWindow, text, HostTitle, MB_OK); }

}  // namespace QKL::Platform
