// The demo host driven by its keys and its menu command, with its own data.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/win/fake_d3d9.h"
#include "tests/win/harness.h"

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

TEST_F(Demo, LoadsItsSceneAndTheShaderKeyTogglesModes) {
    int32 modesAfterFirst = -1, modesAfterSecond = -1;
    const int code = DemoRun({
        [] { KeyRelease('S'); },
        [&] { modesAfterFirst = QK.Models[0] ? QK.Models[0]->RenderMode : -1; },
        [] { KeyRelease('S'); },
        [&] { modesAfterSecond = QK.Models[1] ? QK.Models[1]->RenderMode : -1; },
        [] { KeyRelease(VK_ESCAPE); },
    });
    EXPECT_EQ(code, 0);
    const int off = Harness::LogFind("Shader Mode OFF");
    EXPECT_GT(off, 0);
    EXPECT_GT(Harness::LogFind("Shader Mode ON"), off);
    EXPECT_EQ(modesAfterFirst, 4);
    EXPECT_EQ(modesAfterSecond, 2);
    EXPECT_TRUE(Harness::MessageBoxes().empty()) << Harness::MessageBoxes()[0].Text;
    EXPECT_EQ(QK.ImageSize(1).Width, 96.0f);  // cs1.PSD
    EXPECT_EQ(QK.ImageSize(0).Width, 256.0f);  // the JPEG
}

TEST_F(Demo, RenderModeKeysAndTheQuitQuestion) {
    int32 afterF9 = -1, afterF11 = -1;
    int ticksBefore = 0, ticksAfter = 0;
    Harness::MessageAnswers() = {IDNO, IDYES};
    const int code = DemoRun({
        [] { KeyRelease(VK_F9); },
        [&] { afterF9 = QK.Models[0]->RenderMode; },
        [] { KeyRelease(VK_F11); },
        [&] { afterF11 = QK.Models[1]->RenderMode; },
        [&] {
            ticksBefore = static_cast<int>(QK.TickCarry);
            Sleep(600);  // as long as a user takes to answer
            SendMessageA(QK.MainWindow, WM_COMMAND, 40012, 0);  // answered No
        },
        [&] { ticksAfter = static_cast<int>(QK.TickCarry); },
        [] { SendMessageA(QK.MainWindow, WM_COMMAND, 40012, 0); },  // answered Yes: closes
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(afterF9, 3);
    EXPECT_EQ(afterF11, 0);  // mode 7 without a height map falls back to mode 0 at its buffer build
    ASSERT_EQ(Harness::MessageBoxes().size(), 2u);
    EXPECT_EQ(Harness::MessageBoxes()[0].Text, "終了しますか？");
    EXPECT_EQ(Harness::MessageBoxes()[0].Buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(Harness::MessageBoxes()[0].Icon, "question");
    EXPECT_LE(ticksAfter - ticksBefore, 1);  // no burst of catch-up ticks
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
