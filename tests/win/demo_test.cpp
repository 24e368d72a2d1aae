// The demo host driven by its keys and its menu command, with its own data.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <windows.h>
#include <mmsystem.h>

#include "tests/win/fake_d3d9.h"
#include "tests/win/harness.h"

extern int DemoTicks;  // ticks the demo host has been given

namespace {

using namespace QKL;

// Steps run one per timer tick (every 150 ms) inside the frame loop.
std::vector<std::function<void()>> Steps;
size_t NextStep = 0;

void CALLBACK StepRun(HWND, UINT, UINT_PTR, DWORD) {
    if (NextStep < Steps.size()) Steps[NextStep++]();
}

void KeyRelease(WPARAM key) { SendMessageA(QK.MainWindow, WM_KEYUP, key, 0); }

// Boots the demo as its entry does, runs the steps, and returns the exit code.
int DemoRun(std::vector<std::function<void()>> steps) {
    Steps = std::move(steps);
    NextStep = 0;
    QK.Setting.ShaderMode = 1;
    const UINT_PTR timer = SetTimer(nullptr, 0, 150, StepRun);
    const int code = QKL::EntryRun(GetModuleHandleA(nullptr));
    KillTimer(nullptr, timer);
    return code;
}

class Demo : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

// Render modes of models 0 and 1 (-1 for an empty slot).
std::vector<int32> ModesOfBoth() {
    std::vector<int32> modes;
    for (int32 slot : {0, 1}) modes.push_back(QK.Models[slot] ? QK.Models[slot]->RenderMode : -1);
    return modes;
}

TEST_F(Demo, LoadsItsSceneAndTheShaderKeyTogglesModes) {
    std::vector<int32> atStart, afterFirst, afterSecond;
    const int code = DemoRun({
        [&] { atStart = ModesOfBoth(); },
        [] { KeyRelease('S'); },
        [&] { afterFirst = ModesOfBoth(); },
        [] { KeyRelease('S'); },
        [&] { afterSecond = ModesOfBoth(); },
        [] { KeyRelease(VK_ESCAPE); },
    });
    EXPECT_EQ(code, 0);
    const int off = Harness::LogFind("Shader Mode OFF");
    EXPECT_GT(off, 0);
    EXPECT_GT(Harness::LogFind("Shader Mode ON"), off);
    EXPECT_EQ(atStart, (std::vector<int32>{2, 2}));
    EXPECT_EQ(afterFirst, (std::vector<int32>{4, 4}));   // shader mode off: both models in mode 4
    EXPECT_EQ(afterSecond, (std::vector<int32>{2, 2}));  // and back to 2 with it on
    EXPECT_TRUE(Harness::MessageBoxes().empty()) << Harness::MessageBoxes()[0].Text;
    EXPECT_EQ(QK.ImageSize(1).Width, 96.0f);  // cs1.PSD
    EXPECT_EQ(QK.ImageSize(0).Width, 256.0f);  // the JPEG
}

TEST_F(Demo, RenderModeKeysAndTheQuitQuestion) {
    int32 afterF9 = -1, afterF11 = -1;
    int ticksBefore = 0, ticksAfter = 0;
    DWORD answeredAt = 0, measuredAt = 0;
    Harness::MessageAnswers() = {IDNO, IDYES};
    const int code = DemoRun({
        [] { KeyRelease(VK_F9); },
        [&] { afterF9 = QK.Models[0]->RenderMode; },
        [] { KeyRelease(VK_F11); },
        [&] { afterF11 = QK.Models[1]->RenderMode; },
        [&] {
            ticksBefore = DemoTicks;
            Sleep(600);  // as long as a user takes to answer
            SendMessageA(QK.MainWindow, WM_COMMAND, 40012, 0);  // answered No
            answeredAt = timeGetTime();
        },
        [] {},  // due while the box is still open: its own loop runs the step timer
        [&] {
            ticksAfter = DemoTicks;
            measuredAt = timeGetTime();
        },
        [] { SendMessageA(QK.MainWindow, WM_COMMAND, 40012, 0); },  // answered Yes: closes
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(afterF9, 3);
    EXPECT_EQ(afterF11, 0);  // mode 7 without a height map falls back to mode 0 at its buffer build
    ASSERT_EQ(Harness::MessageBoxes().size(), 2u);
    EXPECT_EQ(Harness::MessageBoxes()[0].Text, "終了しますか？");
    EXPECT_EQ(Harness::MessageBoxes()[0].Buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(Harness::MessageBoxes()[0].Icon, "question");
    // The host gets the ticks of the time since the answer, not those of the
    // time the question was open (a burst of up to 5 at once).
    const double due = (measuredAt - answeredAt) * 0.06;
    EXPECT_GT(ticksAfter - ticksBefore, 0);
    EXPECT_LE(ticksAfter - ticksBefore, due + 2) << "over " << (measuredAt - answeredAt) << " ms";
}

FAKE_D3D* Fake;
IDirect3D9* WINAPI FakeCreate(UINT) { return Fake; }

TEST_F(Demo, AntialiasKeyWithoutFourSamplesOnlyLogsOff) {
    FAKE_D3D fake;
    fake.Adapters = {FakeAdapterTypical()};
    Fake = &fake;
    QK.Direct3DCreate = FakeCreate;  // no multisampling offered
    const int code = DemoRun({
        [] { KeyRelease(VK_F2); },
        [] { KeyRelease(VK_ESCAPE); },
    });
    EXPECT_EQ(code, 0);
    EXPECT_GE(Harness::LogFind("アンチエイリアス 未対応( 4 Sample )"), 0);
    const auto lines = Harness::LogLines();
    int offs = 0;
    for (const auto& line : lines) offs += line == "アンチエイリアス OFF";
    EXPECT_EQ(offs, 2);  // once at start-up, once for the key
    EXPECT_EQ(Harness::LogFind("アンチエイリアス ON"), -1);
}

}  // namespace
