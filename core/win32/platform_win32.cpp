// The portable core's platform contract, filled with Win32.
#include <windows.h>
#include <mmsystem.h>

#include "core/file_bytes.h"
#include "core/platform.h"
#include "core/win32/qk.h"
#include "core/win32/wide.h"

namespace QKL::Platform {

// Milliseconds in 32 bits, so the value wraps to 0 after about 49.7 days; compare times by
// unsigned subtraction, not by size.
uint32 TimeGet() { return timeGetTime(); }

// Divides differences of PerformanceCounterGet into seconds: at 10,000,000 counts per second,
// 25,000 counts are 2.5 ms. On failure the output is left unwritten.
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
    wchar_t wide[LogLineSize];
    WideFrom932(line, wide, LogLineSize);
    SendMessageW(QK.LogList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    // The count before the increment is the new line's index: the first line is selected as 0.
    // Selecting it scrolls the list to the newest line.
    SendMessageW(QK.LogList, LB_SETCURSEL, static_cast<WPARAM>(QK.LogLineCount), 0);
    ++QK.LogLineCount;
}

std::string LogFilePath() {
    wchar_t path[MAX_PATH];
    // A path too long for the buffer is cut and reported as MAX_PATH, so the test below rejects
    // both failure and a cut path.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string file;
    // A folder code page 932 cannot name gets no log file: there is no name to open it by.
    if (length == 0 || length >= MAX_PATH || !Cp932FromWide(path, file)) return {};
    const std::size_t slash = file.find_last_of("\\/");
    file.erase(slash == std::string::npos ? 0 : slash + 1);
    return file + "qk.log";
}

// The library's literals are code page 932 (the build's execution set), and
// so are the file names in the lines, whatever the system's page.
std::string LogTextUtf8(const char* line) { return Utf8From932(line); }

void DebuggerLineWrite(const char* line) {
    std::string text(line);
    text += '\n';
    OutputDebugStringW(WideFrom932(text.c_str()).c_str());
}

std::FILE* FileCreate(const char* path) { return path ? _wfopen(WideFrom932(path).c_str(), L"wb") : nullptr; }

// An existing target is replaced; without the flag the move would fail. A move to another volume
// fails, as copying is not allowed.
bool FileRename(const char* from, const char* to) {
    return MoveFileExW(WideFrom932(from).c_str(), WideFrom932(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Maps a whole file for reading; FileRelease must undo it. An empty file succeeds but leaves bytes
// untouched, so pass it in cleared.
bool FileMap(const char* path, FILE_BYTES& bytes) {
    if (!path) return false;
    HANDLE file = CreateFileW(WideFrom932(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // HighPart is nonzero from 4,294,967,296 bytes up, so files of 4 GB or more are refused.
    bool ok = GetFileSizeEx(file, &size) && size.HighPart == 0;
    // Windows cannot map a file of length 0, so an empty one skips the mapping and keeps ok true.
    if (ok && size.QuadPart > 0) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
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

// Data points into the view and is invalid afterwards. Clearing Mapping makes a second call
// harmless.
void FileRelease(FILE_BYTES& bytes) {
    if (bytes.Mapping) UnmapViewOfFile(bytes.Mapping);
    bytes.Data = nullptr;
    bytes.Size = 0;
    bytes.Mapping = nullptr;
}

bool DirectoryChange(const char* path) { return path && SetCurrentDirectoryW(WideFrom932(path).c_str()) != 0; }

bool FileOpenable(const char* path) {
    if (!path || !path[0]) return false;
    // Sharing writes as well lets this succeed on a file still open for writing elsewhere, where
    // FileMap would fail. A folder's name gives false.
    HANDLE file = CreateFileW(WideFrom932(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool DirectoryCurrentGet(std::string& directory) {
    wchar_t wide[MAX_PATH * 2];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH * 2, wide);
    // When the buffer is too small the call returns the size it needs, which is at least 520 here.
    if (length == 0 || length >= MAX_PATH * 2) return false;
    if (Cp932FromWide(wide, directory)) return true;
    QK.LogPrint(TextLocal("作業フォルダーの名前はコードページ 932 で表せません"));
    return false;
}

// Going through MessageBoxShow runs FrameTimeReset once the box closes.
void MessageOk(const char* text) { QK.MessageBoxShow(QK.MainWindow, text, HostTitle, MB_OK); }

}  // namespace QKL::Platform
