/*
 * Runs the library inside the test process, one boot after another, and turns what it shows into
 * values a test can compare. A test calls LibReset, fills Hooks() and calls EntryBoot; the host
 * hooks then run the test's functions, count in Ticks and Frames, and post the close at
 * CloseAfterFrames. Meanwhile a hook on the thread records message boxes in a list and answers
 * them from a queue. The readers of log lines and pixels work on the global QK, so they see the
 * log window and device it holds at that moment.
 */
#include "tests/win/harness.h"

#include <direct.h>
#include <gtest/gtest.h>
#include <psapi.h>

#include <cstdio>
#include <new>

#include "display/win32/back_buffer.h"
#include "display/win32/settings_dialog_ids.h"
#include "core/win32/wide.h"

namespace Harness {
namespace {

std::vector<MESSAGE_BOX> boxes;
std::vector<int> answers;
// Empty until the first LibReset fills it; later resets return to this directory.
char startDirectory[MAX_PATH];
HHOOK cbtHook = nullptr;

// LoadIcon with a null instance returns shared system icons, so comparing handles is enough and
// nothing has to be destroyed.
std::string IconOf(HWND box) {
    HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 0x0440, STM_GETICON, 0, 0));
    if (!icon) return "";
    if (icon == LoadIcon(nullptr, IDI_HAND)) return "error";
    if (icon == LoadIcon(nullptr, IDI_EXCLAMATION)) return "warning";
    if (icon == LoadIcon(nullptr, IDI_QUESTION)) return "question";
    if (icon == LoadIcon(nullptr, IDI_ASTERISK)) return "information";
    return "other";
}

// Reads a message box as it becomes active and answers it, so no test ever
// waits on a modal box.
LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char className[32] = {};
        GetClassNameA(window, className, sizeof className);
        // The settings dialog is no message box: its tests drive it from WM_ENTERIDLE.
        const bool settingsDialog = GetDlgItem(window, QKL_IDC_ADAPTER) != nullptr;
        // A box can be activated more than once. The property marks it as seen, so it is recorded
        // once and uses up one answer.
        if (std::string(className) == "#32770" && !settingsDialog && !GetPropA(window, "QklSeen")) {
            SetPropA(window, "QklSeen", reinterpret_cast<HANDLE>(1));
            MESSAGE_BOX box;
            // Read the wide way and turned back into the library's code page,
            // so the texts compare with its own on any system code page.
            wchar_t buffer[2048] = {};
            GetDlgItemTextW(window, 0xffff, buffer, 2048);
            QKL::Cp932FromWide(buffer, box.Text);
            GetWindowTextW(window, buffer, 2048);
            QKL::Cp932FromWide(buffer, box.Caption);
            // The order of this list decides the default answer below, which is the first visible
            // button. A Yes/No/Cancel box gives IDCANCEL, IDYES, IDNO, so with no queued answer it
            // is cancelled.
            for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
                HWND button = GetDlgItem(window, id);
                if (button && (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE)) box.Buttons.push_back(id);
            }
            box.Icon = IconOf(window);
            int answer = box.Buttons.empty() ? IDOK : box.Buttons.front();
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            boxes.push_back(box);
            // Posted, not sent: the box is still being activated inside this hook, and its own
            // message loop takes the click afterwards.
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, answer)));
        }
    }
    return CallNextHookEx(cbtHook, code, wParam, lParam);
}

}  // namespace

// These stand outside the unnamed namespace because the host hooks, in another source file, update
// the counters.
HOOKS Hooked;
int Ticks = 0;
int Frames = 0;
int CloseAfterFrames = 0;

HOOKS& Hooks() { return Hooked; }
int TicksRun() { return Ticks; }
int FramesRun() { return Frames; }
std::vector<MESSAGE_BOX>& MessageBoxes() { return boxes; }
std::vector<int>& MessageAnswers() { return answers; }

// Hooks and answers set before this call are lost, so a test sets them afterwards. The windows go
// first, since DestroyWindow calls their procedures while QK is still whole.
void LibReset() {
    if (!startDirectory[0]) _getcwd(startDirectory, sizeof startDirectory);
    // Installed once and kept across resets; it covers this thread only.
    if (!cbtHook) cbtHook = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
    if (QK.MainWindow) DestroyWindow(QK.MainWindow);
    if (QK.LogWindow) DestroyWindow(QK.LogWindow);
    QK.RenderTargetsRelease();
    if (QK.Device) QK.Device->Release();
    // The new object is built in the same storage, so QK keeps its address.
    QK.~LIB();
    new (&QK) QKL::LIB();
    QKL::Enumeration = QKL::ENUMERATION();
    _chdir(startDirectory);
    // Drop whatever the destroyed windows left in the queue, the quit message included.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {}
    Hooked = HOOKS{};
    Ticks = Frames = CloseAfterFrames = 0;
    boxes.clear();
    answers.clear();
}

// Frames must be 0 here, as LibReset leaves it. The close is posted when Frames equals frameCount:
// with 1 asked for and Frames already 1, the next frame makes it 2 and the match is missed.
int EntryBoot(int frameCount) {
    CloseAfterFrames = frameCount;
    return QKL::EntryRun(GetModuleHandleA(nullptr));
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    if (!QK.LogList) return lines;
    const int count = static_cast<int>(SendMessageA(QK.LogList, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXTLEN leaves out the terminating null, hence the extra character.
        std::wstring wide(static_cast<size_t>(SendMessageW(QK.LogList, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(QK.LogList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&wide[0]));
        std::string line;
        QKL::Cp932FromWide(wide.c_str(), line);
        lines.push_back(line);
    }
    return lines;
}

double CommitMiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PagefileUsage) / (1 << 20);
}

// Unlike FrameStep, this does not call AnimationUpdate.
PICTURE FrameTake() {
    QK.Model3_BuffersBuild();
    for (QKL::int32 i = 0; i < QKL::ObjectSlots; ++i) QK.ObjectWorldUpdate(i);
    QK.FrameRender();
    return PictureRead();
}

size_t PixelsDiffer(const PICTURE& a, const PICTURE& b, int tolerance) {
    // The largest size_t makes a check for few differences fail when there is nothing to compare.
    if (a.Pixels.size() != b.Pixels.size() || a.Pixels.empty()) return ~size_t{0};
    size_t n = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i)
        for (int shift : {0, 8, 16}) {
            // Signed, so that a darker channel gives a negative difference: 0x10 against 0x14 is
            // -4, which counts at tolerance 3 but not at 4. The top byte is not compared.
            const int d = static_cast<int>((a.Pixels[i] >> shift) & 0xff) - static_cast<int>((b.Pixels[i] >> shift) & 0xff);
            if (d > tolerance || -d > tolerance) {
                ++n;
                break;
            }
        }
    return n;
}

PICTURE FrameStep() {
    QK.AnimationUpdate();
    QK.FrameRender();
    return PictureRead();
}

std::vector<QKL::uint8> SolidPixels(QKL::int32 w, QKL::int32 h, QKL::uint8 r, QKL::uint8 g, QKL::uint8 b) {
    std::vector<QKL::uint8> pixels;
    for (QKL::int32 i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {b, g, r, 255});
    return pixels;
}

// The transforms come from the device, so the result fits the camera last applied there. Fractions
// are cut off: 12.9 becomes 12.
POINT WorldToScreen(float x, float y, float z) {
    D3DVIEWPORT9 viewport;
    QK.Device->GetViewport(&viewport);
    D3DXMATRIX view, projection, world;
    QK.Device->GetTransform(D3DTS_VIEW, &view);
    QK.Device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixIdentity(&world);
    D3DXVECTOR3 out;
    const D3DXVECTOR3 in(x, y, z);
    D3DXVec3Project(&out, &in, &viewport, &projection, &view, &world);
    return POINT{static_cast<LONG>(out.x), static_cast<LONG>(out.y)};
}

void TgaWrite(const char* path, int w, int h, const std::function<QKL::uint32(int x, int y)>& argb) {
    std::vector<QKL::uint8> bytes(18, 0);
    bytes[2] = 2;
    // Sizes are stored low byte first in 16 bits: a width of 300 (0x012c) becomes 0x2c, 0x01.
    bytes[12] = static_cast<QKL::uint8>(w), bytes[13] = static_cast<QKL::uint8>(w >> 8);
    bytes[14] = static_cast<QKL::uint8>(h), bytes[15] = static_cast<QKL::uint8>(h >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QKL::uint32 c = argb(x, y);
            // Lowest byte first turns 0xAARRGGBB into blue, green, red, alpha: 0xff102030 is
            // written as 30 20 10 ff.
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<QKL::uint8>(c >> (8 * i)));
        }
    FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr) << path;
    // The result is kept until after fclose, so the file is closed even after a short write;
    // fclose can itself fail when it flushes.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ASSERT_TRUE(std::fclose(file) == 0 && written) << path;
}

// Without a log window this gives -1, the same value as LB_ERR when no entry is selected.
int LogSelected() { return QK.LogList ? static_cast<int>(SendMessageA(QK.LogList, LB_GETCURSEL, 0, 0)) : -1; }

int LogFind(const std::string& line) {
    std::vector<std::string> lines = LogLines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<int>(i);
    return -1;
}

unsigned BackBufferPixel(int x, int y) {
    std::vector<QKL::uint32> pixels;
    QKL::uint32 width = 0, height = 0;
    // A real pixel is masked to 24 bits, so 0xdeadbeef cannot be mistaken for a colour.
    if (!QKL::BackBufferRead(QK.Device, pixels, width, height)) return 0xdeadbeef;
    if (x < 0 || y < 0 || static_cast<QKL::uint32>(x) >= width || static_cast<QKL::uint32>(y) >= height) return 0xdeadbeef;
    return pixels[static_cast<size_t>(y) * width + x] & 0xffffff;
}

PICTURE PictureRead() {
    PICTURE picture;
    QKL::BackBufferRead(QK.Device, picture.Pixels, picture.Width, picture.Height);
    return picture;
}

void BackBufferSave(const char* name) {
    // Fails without harm when the directory exists; it creates only the last level of the path.
    CreateDirectoryA(QKL_SHOT_DIR, nullptr);
    char file[MAX_PATH];
    std::snprintf(file, sizeof file, "%s\\%s.png", QKL_SHOT_DIR, name);
    QKL::BackBufferSave(QK.Device, file);
}

}  // namespace Harness

