// The library booted on the Wine machine's real Direct3D 9 device.
#include <gtest/gtest.h>

#include <direct.h>


#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/window_rules.h"
#include "tests/win/harness.h"

namespace {

using Harness::LogFind;

class Boot : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};
using Log = Boot;
using Window = Boot;
using SmallDesktop = Boot;

const std::string Dashes(71, '-');

IDirect3D9* WINAPI Direct3DNone(UINT) { return nullptr; }

TEST_F(Boot, StartUpLogRunsInOrderAndEndsWithTheDashes) {
    // The host's set-up runs right after LibInit: the fade-in has just begun.
    float fadeSpeed = -1, fadeValue = -1;
    Harness::Hooks().Setup = [&] {
        fadeSpeed = QK.FadeSpeed;
        fadeValue = QK.FadeValue;
    };
    ASSERT_EQ(Harness::EntryBoot(3), 0);
    const std::vector<std::string> lines = Harness::LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "QKライブラリ 2008.0217");
    const int end = LogFind("QK.LibInit() 初期化 終了");
    ASSERT_GE(end, 0);
    EXPECT_EQ(lines[end + 1], Dashes);

    // The back buffer's size, as the window's 16:9 rule made it.
    const std::string windowSize = "WindowSize " + std::to_string(QK.WindowWidth) + "×" + std::to_string(QK.WindowHeight);
    const std::string ordered[] = {
        "QKライブラリ 2008.0217",
        "解像度 1920×1080",
        "QK.WinVer 6",
        "QK.GPU_Info.VertexBlendMatrices 4",
        "QK.GPU_Info.VertexBlendMatrixIndex 0",
        "QK.GPU_Info.PrimitiveCount 5592405",  // the wined3d device's caps
        "QK.GPU_Info.VertexIndex 16777215",
        "QK.GPU_Info.GeForce 6",
        "QK.GPU_Info.VertexShaderVersion 3",
        "QK.GPU_Info.PixelShaderVersion   3",
        windowSize,
        "アンチエイリアス 対応( 4 Sample )",
        "アンチエイリアス ON",
        "QK.LibInit() 初期化 終了",
    };
    int previous = -1;
    for (const std::string& line : ordered) {
        int at = LogFind(line);
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
    EXPECT_GT(LogFind(QK.Settings.WindowedAdapter ? QK.Settings.WindowedAdapter->Identifier.Description : "?"), 0);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
    EXPECT_EQ(fadeSpeed, 0.03f);
    EXPECT_EQ(fadeValue, 0.0f);
}

TEST_F(Boot, FrameShowsTheBackgroundColourLowEightBits) {
    unsigned centre = 0, corner = 0;
    Harness::Hooks().Setup = [] { QK.BackColorSet(0x1ff, 0x80, 0x340); };
    Harness::Hooks().Draw = [&](int frame) {
        if (frame != 2) return;
        centre = Harness::BackBufferPixel(QK.WindowWidth / 2, QK.WindowHeight / 2);
        corner = Harness::BackBufferPixel(0, QK.WindowHeight - 1);
        Harness::BackBufferSave("boot-background");
    };
    ASSERT_EQ(Harness::EntryBoot(3), 0);
    EXPECT_EQ(centre, 0xff8040u);
    EXPECT_EQ(corner, 0xff8040u);
}

TEST_F(Boot, CloseRequestEndsTheLoopAndReleasesEverything) {
    RECT client{};
    Harness::Hooks().Draw = [&](int) { GetClientRect(QK.MainWindow, &client); };
    ASSERT_EQ(Harness::EntryBoot(5), 0);
    EXPECT_EQ(Harness::FramesRun(), 5);
    EXPECT_EQ(QK.MainWindow, nullptr);
    EXPECT_EQ(QK.Device, nullptr);
    EXPECT_EQ(QK.D3D, nullptr);
    // The back buffer follows the client area, 1280 x 720 on Wine's frame too.
    EXPECT_EQ(QK.WindowWidth, 1280);
    EXPECT_EQ(QK.WindowHeight, 720);
    EXPECT_EQ(QK.WindowWidth, client.right);
    EXPECT_EQ(QK.WindowHeight, client.bottom);
}

TEST_F(Boot, CloseWhilePausedStillShutsDown) {
    Harness::Hooks().Update = [](int tick) {
        if (tick != 2) return;
        QK.PauseSet(true);
        PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
    };
    ASSERT_EQ(Harness::EntryBoot(0), 0);
    EXPECT_EQ(QK.MainWindow, nullptr);
}

TEST_F(Boot, DisplaySettersLogTheirStateAndResetTheDevice) {
    D3DMULTISAMPLE_TYPE samplesOff = D3DMULTISAMPLE_4_SAMPLES, samplesOn = D3DMULTISAMPLE_NONE;
    UINT intervalOff = 99, intervalOn = 99;
    int framesAfter = 0;
    // What the device itself was reset with, not the library's copy.
    auto deviceInterval = [] {
        IDirect3DSwapChain9* chain = nullptr;
        D3DPRESENT_PARAMETERS params{};
        if (FAILED(QK.Device->GetSwapChain(0, &chain))) return 98u;
        chain->GetPresentParameters(&params);
        chain->Release();
        return static_cast<unsigned>(params.PresentationInterval);
    };
    Harness::Hooks().Update = [&](int tick) {
        if (tick == 3) {
            QK.V_SyncSet(0);
            intervalOff = deviceInterval();
            QK.V_SyncSet(1);
            intervalOn = deviceInterval();
            QK.AntialiasSet(0);
            samplesOff = QK.BackBufferDesc.MultiSampleType;
            QK.AntialiasSet(1);
            samplesOn = QK.BackBufferDesc.MultiSampleType;
        }
    };
    Harness::Hooks().Draw = [&](int frame) {
        if (frame > 3) ++framesAfter;
    };
    ASSERT_EQ(Harness::EntryBoot(8), 0);
    EXPECT_EQ(intervalOff, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
    EXPECT_EQ(intervalOn, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
    EXPECT_EQ(samplesOff, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(samplesOn, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_GT(framesAfter, 0);  // the reset device goes on drawing
    int off = LogFind("垂直同期を待たない QK.V_SyncSet()");
    EXPECT_GT(off, 0);
    EXPECT_GT(LogFind("アンチエイリアス OFF"), off);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

TEST_F(Boot, FullscreenAndBackRestoresTheWindow) {
    RECT before{}, after{}, clientAfter{};
    LONG styleBefore = 0, styleAfter = 0;
    bool wasFullscreen = false;
    HRESULT toFull = E_FAIL, toWindow = E_FAIL;
    Harness::Hooks().Update = [&](int tick) {
        if (tick != 3) return;
        GetWindowRect(QK.MainWindow, &before);
        styleBefore = GetWindowLongA(QK.MainWindow, GWL_STYLE);
        toFull = QK.FullscreenToggle();
        wasFullscreen = !QK.Windowed;
        toWindow = QK.FullscreenToggle();
        GetWindowRect(QK.MainWindow, &after);
        GetClientRect(QK.MainWindow, &clientAfter);
        styleAfter = GetWindowLongA(QK.MainWindow, GWL_STYLE);
    };
    ASSERT_EQ(Harness::EntryBoot(6), 0);
    EXPECT_EQ(toFull, S_OK);
    EXPECT_EQ(toWindow, S_OK);
    EXPECT_TRUE(wasFullscreen);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
    // The frame is back (the runtime's reset restores the pop-up style), and
    // with it the inside of the window.
    EXPECT_EQ(styleAfter & WS_OVERLAPPEDWINDOW, styleBefore & WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(clientAfter.right, 1280);
    EXPECT_EQ(clientAfter.bottom, 720);
    EXPECT_GE(LogFind("WindowSize 1920×1080"), 0);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

TEST_F(Boot, FailedStartUpShowsTheMessageAndExitsMinusOne) {
    QK.Direct3DCreate = Direct3DNone;
    EXPECT_EQ(Harness::EntryBoot(3), -1);
    const auto& boxes = Harness::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text.substr(0, 38), "Could not initialize Direct3D. You may");
    EXPECT_EQ(boxes[0].Caption, HostTitle);
    EXPECT_EQ(boxes[0].Icon, "error");
    EXPECT_EQ(boxes[1].Text, "初期化に失敗しました。");
    EXPECT_EQ(boxes[1].Caption, HostTitle);
    EXPECT_EQ(boxes[1].Buttons, std::vector<int>{IDOK});
    EXPECT_EQ(boxes[1].Icon, "");
    EXPECT_EQ(Harness::FramesRun(), 0);
}

TEST_F(Boot, MarkerFileMakesTheParentTheBaseDirectory) {
    char start[MAX_PATH];
    _getcwd(start, sizeof start);
    const std::string base = std::string(start) + "\\marker-base";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA((base + "\\Data").c_str(), nullptr);
    CreateDirectoryA((base + "\\dev").c_str(), nullptr);
    FILE* marker = std::fopen((base + "\\dev\\QK.Lib").c_str(), "wb");
    ASSERT_NE(marker, nullptr);
    std::fclose(marker);
    _chdir((base + "\\dev").c_str());
    ASSERT_EQ(Harness::EntryBoot(1), 0);
    EXPECT_STREQ(QK.BaseDir, base.c_str());
    EXPECT_STREQ(QK.DataDir, (base + "\\Data").c_str());
}

TEST_F(Boot, BlockingCallInAnUpdateCausesNoBurstOfTicks) {
    // The box blocks in the updates of one frame (its draw is boxFrame); the
    // frame after it measures the time since the box returned.
    int boxFrame = 0, ticksThroughBoxFrame = -1, ticksNextFrame = -1;
    float measuredNextFrame = -1;
    Harness::Hooks().Update = [&](int tick) {
        if (tick == 5) {
            Sleep(700);  // as long as a user reading the box
            QK.MessageShow("テスト");
            boxFrame = Harness::FramesRun() + 1;
        }
    };
    Harness::Hooks().Draw = [&](int frame) {
        if (!boxFrame) return;
        if (frame == boxFrame) ticksThroughBoxFrame = Harness::TicksRun();
        if (frame == boxFrame + 1) {
            ticksNextFrame = Harness::TicksRun() - ticksThroughBoxFrame;
            measuredNextFrame = QK.FrameTicks;
        }
    };
    ASSERT_EQ(Harness::EntryBoot(40), 0);
    ASSERT_EQ(Harness::MessageBoxes().size(), 1u);
    ASSERT_GE(ticksNextFrame, 0);
    // The 700 ms are 42 ticks; what the next frame measures is the rest of the
    // box's frame and its present, one or two ticks (more only on a loaded
    // machine, never the box's length).
    EXPECT_LT(measuredNextFrame, 0.06f * 700 / 2);
    // The host gets the ticks of that time and no more: with less than one
    // tick carried over, no burst up to the five-tick cap.
    EXPECT_LE(ticksNextFrame, 1 + static_cast<int>(measuredNextFrame));
}

TEST_F(Boot, LostDeviceIsAskedBeforeTheNextFrame) {
    int lostAtFrame = 0;
    bool lostWhileDrawing = true;
    Harness::Hooks().Update = [&](int tick) {
        if (tick == 2) {
            QK.DeviceLost = true;  // as a present reporting loss leaves it
            lostAtFrame = Harness::FramesRun();
        }
    };
    Harness::Hooks().Draw = [&](int frame) {
        if (lostAtFrame && frame == lostAtFrame + 1) lostWhileDrawing = QK.DeviceLost;
    };
    ASSERT_EQ(Harness::EntryBoot(6), 0);
    // The real device answers the cooperative-level test at once, so the
    // next frame draws again.
    EXPECT_FALSE(lostWhileDrawing);
    EXPECT_EQ(Harness::FramesRun(), 6);
}

TEST_F(Log, ThreeLinesLeaveTheThirdSelectedAndLongLinesAreCut) {
    QK.LogWinCreate();
    HWND first = QK.LogWindow;
    QK.LogWinCreate();  // a second call changes nothing
    EXPECT_EQ(QK.LogWindow, first);
    QK.LogPrint("one");
    QK.LogPrint("two %d", 2);
    QK.LogPrint("%s", std::string(400, 'x').c_str());
    const auto lines = Harness::LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "two 2");
    EXPECT_EQ(lines[2], std::string(255, 'x'));
    EXPECT_EQ(Harness::LogSelected(), 2);
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(Log, FileBesideTheProgramHoldsTheStartUpInUtf8AndTheWholeLine) {
    char exe[MAX_PATH];
    std::string path(exe, GetModuleFileNameA(nullptr, exe, sizeof exe));
    path.erase(path.find_last_of('\\') + 1);
    path += "qk.log";
    std::remove((path + ".1").c_str());
    const std::string longLine = std::string(300, 'x') + "草原";  // the literal is code page 932 here
    Harness::Hooks().Setup = [&] { QK.LogPrint("%s", longLine.c_str()); };
    ASSERT_EQ(Harness::EntryBoot(2), 0);
    QK.LogFile.Close();
    const std::string text = FileText(path);
    // Start-up from its first line ("QKライブラリ 2008.0217"), in UTF-8 (the bytes spelt out:
    // this file's literals are code page 932).
    EXPECT_EQ(text.rfind("\x51\x4b\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96\xe3\x83\xa9\xe3\x83\xaa\x20", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\n\xe8\xa7\xa3\xe5\x83\x8f\xe5\xba\xa6 "), std::string::npos);
    EXPECT_NE(text.find(std::string(300, 'x') + "\xe8\x8d\x89\xe5\x8e\x9f\n"), std::string::npos);
    // A second run keeps this one as qk.log.1.
    Harness::LibReset();
    QK.LogWinCreate();
    QK.LogPrint("next run");
    QK.LogFile.Close();
    EXPECT_EQ(FileText(path), "next run\n");
    EXPECT_EQ(FileText(path + ".1"), text);
}

TEST_F(Log, ClosedLogWindowSwallowsLines) {
    QK.LogWinCreate();
    SendMessageA(QK.LogWindow, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindow(QK.LogWindow));
    QK.LogPrint("after close");  // no effect, no crash
    EXPECT_TRUE(Harness::LogLines().empty());
}

TEST_F(Window, HeightFollowsWidthAndInputIsRecorded) {
    RECT dragged{}, draggedClient{}, startClient{}, widerClient{};
    Harness::Hooks().Update = [&](int tick) {
        if (tick != 2) return;
        GetClientRect(QK.MainWindow, &startClient);
        RECT outer;
        GetWindowRect(QK.MainWindow, &outer);
        // Drag the bottom edge: the height snaps back to the width's.
        MoveWindow(QK.MainWindow, outer.left, outer.top, outer.right - outer.left, 300, TRUE);
        GetWindowRect(QK.MainWindow, &dragged);
        GetClientRect(QK.MainWindow, &draggedClient);
        // A width that is no multiple of 16: the inside rounds to the nearest pixel.
        MoveWindow(QK.MainWindow, outer.left, outer.top, outer.right - outer.left - 101, 300, TRUE);
        GetClientRect(QK.MainWindow, &widerClient);
        MoveWindow(QK.MainWindow, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, TRUE);
        SendMessageA(QK.MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(65535, 10001));
        SendMessageA(QK.MainWindow, WM_KEYDOWN, 'A', 0);
        SendMessageA(QK.MainWindow, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 20));
        SendMessageA(QK.MainWindow, WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    };
    ASSERT_EQ(Harness::EntryBoot(4), 0);
    // The client area the window rules intend, on the frame Wine draws.
    EXPECT_EQ(startClient.right, 1280);
    EXPECT_EQ(startClient.bottom, 720);
    EXPECT_EQ(draggedClient.right, 1280);
    EXPECT_EQ(draggedClient.bottom, 720);
    EXPECT_GT(dragged.bottom - dragged.top, 720);
    EXPECT_EQ(widerClient.right, 1179);
    EXPECT_EQ(widerClient.bottom, 663);  // 1179 x 0.5625 = 663.2
    EXPECT_EQ(QK.MouseX, 0);
    EXPECT_EQ(QK.MouseY, -55534);
    EXPECT_EQ(QK.Key['A'], 1);
    EXPECT_EQ(QK.MouseLeft, 0);
    EXPECT_EQ(QK.MouseLeftDownX, 10);
    EXPECT_EQ(QK.MouseLeftDownY, 20);
    EXPECT_EQ(QK.MouseLeftUpX, 30);
    EXPECT_EQ(QK.MouseLeftUpY, 40);
}

TEST_F(SmallDesktop, ClientSizeIsClampedToTheDesktopWidth) {
    if (GetSystemMetrics(SM_CXSCREEN) != 1024) GTEST_SKIP() << "needs a 1024x768 screen";
    // The game window is created for a 1024x720 client area; the 16:9 rule
    // and the screen's edges shape it afterwards.
    SIZE created{};
    Harness::Hooks().Message = [&](HWND, UINT message, WPARAM, LPARAM lParam) {
        if (message != WM_CREATE) return;
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        created = SIZE{create->cx, create->cy};
    };
    ASSERT_EQ(Harness::EntryBoot(2), 0);
    EXPECT_GE(LogFind("解像度 1024×768"), 0);
    RECT expected{0, 0, 1024, 720};
    AdjustWindowRect(&expected, WS_OVERLAPPEDWINDOW | WS_VISIBLE, TRUE);
    EXPECT_EQ(created.cx, expected.right - expected.left);
    EXPECT_EQ(created.cy, expected.bottom - expected.top);
}


// DefWindowProcA as the test executable imports it, replaced in the import
// table by a recorder for as long as one of these lives. System commands are
// recorded and not run (a real SC_MOVE would start a modal move loop).
struct DEFAULT_CALL {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};
class DEFAULT_PROC_RECORDER {
public:
    DEFAULT_PROC_RECORDER() {
        Calls().clear();
        Slot = ImportSlot("user32.dll", "DefWindowProcA");
        if (!Slot) return;
        Real() = reinterpret_cast<PROC>(*Slot);
        // (Through void (*)(), the one function type GCC lets any other be cast to and from.)
        Write(reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(&Recording)));
    }
    ~DEFAULT_PROC_RECORDER() {
        if (Slot) Write(Real());
    }
    bool Installed() const { return Slot != nullptr; }
    static std::vector<DEFAULT_CALL>& Calls() {
        static std::vector<DEFAULT_CALL> calls;
        return calls;
    }
    // The calls for one message, in order.
    static std::vector<DEFAULT_CALL> Of(UINT message) {
        std::vector<DEFAULT_CALL> found;
        for (const DEFAULT_CALL& c : Calls())
            if (c.Message == message) found.push_back(c);
        return found;
    }

private:
    static PROC& Real() {
        static PROC real;
        return real;
    }
    static LRESULT WINAPI Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Calls().push_back(DEFAULT_CALL{message, wParam, lParam});
        if (message == WM_SYSCOMMAND) return 0;
        return reinterpret_cast<LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM)>(reinterpret_cast<void (*)()>(Real()))(
            window, message, wParam, lParam);
    }
    void Write(PROC value) {
        DWORD old;
        VirtualProtect(Slot, sizeof(PROC), PAGE_READWRITE, &old);
        *Slot = value;
        VirtualProtect(Slot, sizeof(PROC), old, &old);
    }
    // The import address table entry of dll!name in the executable.
    static PROC* ImportSlot(const char* dll, const char* name) {
        BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
            if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) == 0)
                    return reinterpret_cast<PROC*>(&slots->u1.Function);
            }
        }
        return nullptr;
    }
    PROC* Slot = nullptr;
};

// The library's menu commands: the clock switches go on to the default
// procedure with their own lParam, as an unknown command does; fullscreen and
// exit are answered here.
TEST_F(Window, MenuCommandsAndWhatReachesTheDefaultProcedure) {
    struct STATE { bool Moving; bool Step; };
    STATE afterStop{}, afterRestart{}, afterStep{};
    bool fullscreen = false, windowedAgain = false;
    std::vector<DEFAULT_CALL> commands;
    Harness::Hooks().Setup = [&] {
        Harness::CloseAfterFrames = 0;  // 40006 closes the window
        DEFAULT_PROC_RECORDER recorder;
        ASSERT_TRUE(recorder.Installed());
        HWND w = QK.MainWindow;
        EXPECT_EQ(SendMessageA(w, WM_COMMAND, 40004, 0x4004), 0);
        afterStop = {QK.FrameMoving, QK.SingleStep};
        SendMessageA(w, WM_COMMAND, 40004, 0x4104);
        afterRestart = {QK.FrameMoving, QK.SingleStep};
        SendMessageA(w, WM_COMMAND, 40005, 0x4005);
        afterStep = {QK.FrameMoving, QK.SingleStep};
        SendMessageA(w, WM_COMMAND, 40099, 0x4099);
        EXPECT_EQ(SendMessageA(w, WM_COMMAND, 40003, 0x4003), 0);
        fullscreen = !QK.Windowed;
        SendMessageA(w, WM_COMMAND, 40003, 0x4003);
        windowedAgain = QK.Windowed;
        commands = DEFAULT_PROC_RECORDER::Of(WM_COMMAND);
        EXPECT_EQ(SendMessageA(w, WM_COMMAND, 40006, 0x4006), 0);
        EXPECT_EQ(QK.MainWindow, nullptr);
        EXPECT_EQ(DEFAULT_PROC_RECORDER::Of(WM_COMMAND).size(), commands.size());  // exit goes no further
    };
    ASSERT_EQ(Harness::EntryBoot(0), 0);
    EXPECT_FALSE(afterStop.Moving);
    EXPECT_TRUE(afterRestart.Moving);
    EXPECT_FALSE(afterStep.Moving);
    EXPECT_TRUE(afterStep.Step);
    EXPECT_TRUE(fullscreen);
    EXPECT_TRUE(windowedAgain);
    ASSERT_EQ(commands.size(), 4u);  // 40004 twice, 40005, 40099; not 40003
    const LPARAM wanted[4] = {0x4004, 0x4104, 0x4005, 0x4099};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(commands[i].LParam, wanted[i]) << "command " << commands[i].WParam;
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

// What only fullscreen changes: system commands that would move or size the
// window are swallowed, the frame cannot be hit, the cursor is hidden and
// antialiasing stays off without touching the device.
TEST_F(Window, FullscreenSwallowsFrameCommandsAndHidesTheCursor) {
    struct SEEN {
        std::vector<LRESULT> SysCommands;
        LRESULT HitTest = -1, SetCursorResult = -1;
        bool CursorHidden = false;
        size_t DefaultCalls = 0;
        QKL::uint8 Antialias = 9;
        D3DMULTISAMPLE_TYPE Samples = D3DMULTISAMPLE_NONMASKABLE;
    };
    SEEN windowed, full;
    Harness::Hooks().Setup = [&] {
        DEFAULT_PROC_RECORDER recorder;
        ASSERT_TRUE(recorder.Installed());
        auto look = [](SEEN& seen) {
            HWND w = QK.MainWindow;
            const size_t before = DEFAULT_PROC_RECORDER::Calls().size();
            for (WPARAM command : {SC_SIZE, SC_MOVE, SC_MAXIMIZE, SC_KEYMENU, SC_MONITORPOWER})
                seen.SysCommands.push_back(QK.WindowProc(w, WM_SYSCOMMAND, command, 0));
            seen.HitTest = QK.WindowProc(w, WM_NCHITTEST, 0, MAKELPARAM(1, 1));
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
            seen.SetCursorResult = QK.WindowProc(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            seen.CursorHidden = GetCursor() == nullptr;
            seen.DefaultCalls = DEFAULT_PROC_RECORDER::Calls().size() - before;
        };
        look(windowed);
        ASSERT_EQ(QK.FullscreenToggle(), S_OK);
        look(full);
        const D3DMULTISAMPLE_TYPE samplesBefore = QK.BackBufferDesc.MultiSampleType;
        QK.AntialiasSet(1);
        full.Antialias = QK.AntialiasOn;
        full.Samples = QK.BackBufferDesc.MultiSampleType;
        EXPECT_EQ(full.Samples, samplesBefore);
        ASSERT_EQ(QK.FullscreenToggle(), S_OK);
    };
    ASSERT_EQ(Harness::EntryBoot(3), 0);
    EXPECT_EQ(full.SysCommands, std::vector<LRESULT>(5, 1));
    EXPECT_EQ(full.HitTest, HTCLIENT);
    EXPECT_EQ(full.SetCursorResult, TRUE);
    EXPECT_TRUE(full.CursorHidden);
    EXPECT_EQ(full.DefaultCalls, 0u);
    EXPECT_EQ(full.Antialias, 0);
    EXPECT_EQ(full.Samples, D3DMULTISAMPLE_NONE);
    // Windowed, every one of them is the default procedure's.
    EXPECT_EQ(windowed.DefaultCalls, 7u);
    EXPECT_FALSE(windowed.CursorHidden);
    const int off = LogFind("アンチエイリアス OFF");
    EXPECT_GE(off, 0);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

// While the loop is paused, a repaint draws one frame of its own; while it
// runs, the loop's frames are the only ones.
TEST_F(Window, PaintWhilePausedRendersAFrame) {
    int paintedPaused = -1, paintedActive = -1;
    Harness::Hooks().Setup = [&] {
        const int frames = Harness::Frames;
        QK.PauseSet(true);
        QK.WindowProc(QK.MainWindow, WM_PAINT, 0, 0);
        paintedPaused = Harness::Frames - frames;
        QK.PauseSet(false);
        QK.WindowProc(QK.MainWindow, WM_PAINT, 0, 0);
        paintedActive = Harness::Frames - frames - paintedPaused;
    };
    ASSERT_EQ(Harness::EntryBoot(2), 0);
    EXPECT_EQ(paintedPaused, 1);
    EXPECT_EQ(paintedActive, 0);
}

}  // namespace
