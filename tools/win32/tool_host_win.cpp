// The tools under Windows: the library boots once (the mesh and image
// loaders need its device), the tool's work runs from HostSetup, and the
// window closes. Message boxes are read and answered as they open.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/win32/qk.h"
#include "core/win32/wide.h"
#include "tools/tool_host.h"

const char HostTitle[] = "QK tools";

namespace {

int ArgumentCount = 0;
char** Arguments = nullptr;
int (*Body)(int, char**) = nullptr;
int Status = 1;
wchar_t StartDirectory[MAX_PATH];
HHOOK BoxHook = nullptr;
std::vector<std::string> Boxes;

LRESULT CALLBACK BoxWatch(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (std::wstring(name) == L"#32770" && !GetPropW(window, L"QkToolSeen")) {
            SetPropW(window, L"QkToolSeen", reinterpret_cast<HANDLE>(1));
            wchar_t text[2048] = {};
            GetDlgItemTextW(window, 0xffff, text, 2048);
            std::string bytes;
            QKL::Cp932FromWide(text, bytes);
            Boxes.push_back(bytes);
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
        }
    }
    return CallNextHookEx(BoxHook, code, wParam, lParam);
}

}  // namespace

void HostSetup() {
    // The library made its Data folder current; the paths given are the caller's.
    SetCurrentDirectoryW(StartDirectory);
    Status = Body(ArgumentCount, Arguments);
    std::fflush(stdout);
    PostMessageW(QK.MainWindow, WM_CLOSE, 0, 0);
}

void HostUpdate() {}
void HostDraw() {}
LRESULT HostMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

namespace ToolHost {

QKL::LIB_CORE* LibraryFresh() {
    QK.Model3_Free(0);
    if (QK.LogList) SendMessageW(QK.LogList, LB_RESETCONTENT, 0, 0);
    Boxes.clear();
    return &QK;
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    if (!QK.LogList) return lines;
    const int count = static_cast<int>(SendMessageW(QK.LogList, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring wide(static_cast<size_t>(SendMessageW(QK.LogList, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(QK.LogList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&wide[0]));
        std::string line;
        QKL::Cp932FromWide(wide.c_str(), line);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Messages() { return Boxes; }

// The arguments as the library takes names, from the wide command line: the
// C runtime's narrow ones are in the system's code page, which on a system
// of another language is not the library's.
std::vector<std::string> ArgumentsLibrary(int argc, char** argv) {
    std::vector<std::string> out(argv, argv + argc);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return out;
    if (count == argc)
        for (int i = 0; i < count; ++i) QKL::Cp932FromWide(wide[i], out[static_cast<std::size_t>(i)]);
    LocalFree(wide);
    return out;
}

int Run(int argc, char** argv, int (*body)(int, char**)) {
    static std::vector<std::string> held = ArgumentsLibrary(argc, argv);
    static std::vector<char*> pointers;
    for (std::string& a : held) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    ArgumentCount = argc;
    Arguments = pointers.data();
    Body = body;
    GetCurrentDirectoryW(MAX_PATH, StartDirectory);
    // Lines end in "\n" alone, as the native inspector's do.
    _setmode(_fileno(stdout), _O_BINARY);
    BoxHook = SetWindowsHookExW(WH_CBT, BoxWatch, nullptr, GetCurrentThreadId());
    if (QKL::EntryRun(GetModuleHandleW(nullptr)) != 0) {
        std::fprintf(stderr, "the library did not start\n");
        return 2;
    }
    return Status;
}

}  // namespace ToolHost
