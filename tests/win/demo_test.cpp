// The demo host driven by its keys and its menu command, with its own data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <vector>

#include <windows.h>
#include <mmsystem.h>

#include "tests/win/fake_d3d9.h"
#include "tests/win/harness.h"
#include "anim/motion.h"
#include "core/win32/wide.h"

extern int DemoTicks;  // ticks the demo host has been given

namespace {

using namespace QKL;
using Harness::PixelsDiffer;

// Steps run one per timer tick (every 150 ms) inside the frame loop.
std::vector<std::function<void()>> Steps;
size_t NextStep = 0;

void CALLBACK StepRun(HWND, UINT, UINT_PTR, DWORD) {
    if (NextStep < Steps.size()) Steps[NextStep++]();
}

void KeyRelease(WPARAM key) { SendMessageA(QK.MainWindow, WM_KEYUP, key, 0); }

// A step that stays due until its condition holds (or 10 s have passed), so
// a slow frame on a loaded machine does not outrun the steps that follow.
std::function<void()> StepUntil(std::function<bool()> condition, std::function<void()> then) {
    return [=, since = DWORD(0)]() mutable {
        if (!since) since = timeGetTime();
        if (!condition() && timeGetTime() - since < 10000) {
            --NextStep;
            return;
        }
        then();
    };
}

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
        // The first frame after the answer, however long the machine takes to draw it.
        StepUntil([&] { return DemoTicks > ticksBefore; },
                  [&] {
                      ticksAfter = DemoTicks;
                      measuredAt = timeGetTime();
                  }),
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


// The demo's picture with everything that moves held still: the motion
// clocks stopped, the reflection angle, the post effect's time and the frame
// rate text fixed. Drawn outside the loop's own frames, read back at once.
Harness::PICTURE FrozenPicture() {
    for (int32 slot : {0, 1})
        if (QK.Models[slot]) QK.Models[slot]->Motion = -1;  // no clock moves a model without a motion
    QK.ReflectionAngle = 0.5f;
    QK.PostEffectTime = 0.25f;
    QK.FPS_Int = 60;
    QK.DeformUpdate();
    QK.FrameRender();
    return Harness::PictureRead();
}

// A device loss in each frame kind: the loop polls every 100 ms without
// drawing or presenting, resets once the device allows it, and then draws
// the picture it drew before, with every resource back and none left over.
TEST_F(Demo, DeviceLossAndResetRestoreThePicture) {
    FAKE_D3D fake;
    fake.Adapters = {FakeAdapterTypical()};
    fake.DeviceWrap = true;
    Fake = &fake;
    QK.Direct3DCreate = FakeCreate;

    struct ROUND {
        explicit ROUND(const char* name) : Name(name) {}
        const char* Name;
        Harness::PICTURE Before, After;
        FAKE_LIVE LiveBefore, LiveAfter, LiveAtReset;
        std::vector<DWORD> Polls;
        int PresentsWhileLost = -1, Resets = 0, ResetsRefused = 0;
        bool Recovered = false;
        bool EffectsBack = false;
    };
    // Leaving shader mode lets go of its targets (the frame after it resets
    // the device), so both losses in the normal frame find the normal
    // frame's own resources alone.
    ROUND rounds[3] = {ROUND("shader mode"), ROUND("normal frame, first loss"), ROUND("normal frame, second loss")};
    std::vector<std::function<void()>> steps(6, [] {});  // the fade-in
    for (ROUND& r : rounds) {
        const bool shader = &r == &rounds[0];
        if (&r == &rounds[1]) {
            steps.push_back([] { KeyRelease('S'); });  // shader mode off: models in mode 4, through Bone.fx
            steps.push_back([] {});
        }
        steps.push_back([&r] {
            r.Before = FrozenPicture();
            r.LiveBefore = Fake->Device->Live();
            Fake->Device->Resets = 0;
            Fake->Device->LoseNow(3);
        });
        for (int wait = 0; wait < 7; ++wait) steps.push_back([] {});
        steps.push_back([&r, shader] {
            FAKE_DEVICE& device = *Fake->Device;
            r.Recovered = !device.IsLost() && !QK.DeviceLost;
            r.Polls = device.PollTimes;
            r.PresentsWhileLost = device.PresentsWhileLost;
            r.Resets = device.Resets;
            r.ResetsRefused = device.ResetsRefused;
            r.LiveAtReset = device.LiveAtReset;
            r.After = FrozenPicture();
            r.LiveAfter = device.Live();
            r.EffectsBack = shader ? QK.Effects[EffectReflection].Effect && QK.Effects[EffectPost2D].Effect
                                   : QK.Effects[EffectBone].Effect != nullptr;
        });
    }
    steps.push_back([] { KeyRelease(VK_ESCAPE); });
    EXPECT_EQ(DemoRun(steps), 0);
    EXPECT_TRUE(Harness::MessageBoxes().empty()) << Harness::MessageBoxes()[0].Text;

    for (const ROUND& r : rounds) {
        SCOPED_TRACE(r.Name);
        ASSERT_TRUE(r.Recovered);
        // Three polls that find the device lost, one that finds it ready to reset.
        ASSERT_GE(r.Polls.size(), 4u);
        for (size_t i = 1; i < r.Polls.size(); ++i) EXPECT_GE(r.Polls[i] - r.Polls[i - 1], 95u) << "poll " << i;
        EXPECT_EQ(r.PresentsWhileLost, 0);
        EXPECT_EQ(r.Resets, 1);
        EXPECT_EQ(r.ResetsRefused, 0);
        EXPECT_EQ(r.LiveAtReset.DefaultPool, 0);  // every render target was let go first
        EXPECT_TRUE(r.EffectsBack);
        ASSERT_FALSE(r.Before.Pixels.empty());
        // The same picture; the text's font is made anew after a reset, and
        // one of its edge pixels may come out a level apart.
        EXPECT_EQ(PixelsDiffer(r.Before, r.After, 2), 0u);
        std::printf("[ picture  ] %s: %u pixels differ at all\n", r.Name, unsigned(PixelsDiffer(r.Before, r.After, 0)));
        // The shader-mode targets are gone once the mode is left, until it returns.
        if (&r != &rounds[0]) EXPECT_EQ(r.LiveBefore.DefaultPool, 0);
        EXPECT_TRUE(r.LiveBefore == r.LiveAfter) << "before " << FakeLiveText(r.LiveBefore) << "\nafter  "
                                                 << FakeLiveText(r.LiveAfter);
        std::printf("[ live     ] %s before the loss: %s\n", r.Name, FakeLiveText(r.LiveBefore).c_str());
        std::printf("[ live     ] %s at the reset:    %s\n", r.Name, FakeLiveText(r.LiveAtReset).c_str());
        std::printf("[ live     ] %s after the reset: %s\n", r.Name, FakeLiveText(r.LiveAfter).c_str());
    }
    EXPECT_GT(rounds[0].LiveBefore.DefaultPool, 0);  // shader mode's targets were there to release
}

// The demo on a system whose code page is not Japanese (the group
// win_demo_english runs it in a Wine prefix with an English locale, code
// page 1252): every file of the demo opens, the Japanese file names
// included, and the log, the title and the menu read back the Japanese
// texts through the wide calls. The frozen picture is kept, so the English
// run is compared with the Japanese one pixel for pixel.
using EnglishSystem = Demo;

std::string WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    std::string bytes;
    Cp932FromWide(text, bytes);
    return bytes;
}

TEST_F(EnglishSystem, EveryFileLoadsAndTheTextsReadBackAsWritten) {
    const char* expected = std::getenv("QKL_EXPECT_ACP");
    if (expected) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected))) << "the prefix is not the one this run is for";
    }
    std::string title, menu;
    int32 groundFaces = -1;
    Harness::PICTURE picture;
    std::vector<std::function<void()>> steps(7, [] {});  // the fade-in
    steps.push_back([&] {
            title = WindowText(QK.MainWindow);
            wchar_t item[64] = {};
            GetMenuStringW(GetMenu(QK.MainWindow), 40012, item, 64, MF_BYCOMMAND);
            Cp932FromWide(item, menu);
            groundFaces = QK.Models[1] ? QK.Models[1]->FaceCount : -1;
            // Both runs at the same pose: frame 0 of each model's motion.
            for (int32 slot : {0, 1}) {
                if (!QK.Models[slot]) continue;
                QK.Models[slot]->Frame = 0;
                Model3_MotionKeyFind(*QK.Models[slot]);
            }
            QK.DeformUpdate();
            picture = FrozenPicture();
    });
    steps.push_back([] { KeyRelease(VK_ESCAPE); });
    const int code = DemoRun(steps);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(title, HostTitle);
    EXPECT_EQ(menu, "終了");
    EXPECT_GT(groundFaces, 0) << "草原.QKP did not load";
    const std::vector<std::string> lines = Harness::LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "QKライブラリ 2008.0217");
    EXPECT_GE(Harness::LogFind("QK.LibInit() 初期化 終了"), 0);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("を開くことができませんでした"), std::string::npos) << line;
        EXPECT_EQ(line.find("読み直せません"), std::string::npos) << line;
        EXPECT_EQ(line.find("開けません"), std::string::npos) << line;
    }
    EXPECT_TRUE(Harness::MessageBoxes().empty());

    // The Japanese run leaves its picture; the English run finds it and
    // must draw the same.
    ASSERT_FALSE(picture.Pixels.empty());
    const std::string kept = std::string(QKL_SHOT_DIR) + "/english-system-" + std::to_string(GetACP()) + ".raw";
    if (FILE* out = std::fopen(kept.c_str(), "wb")) {
        std::fwrite(picture.Pixels.data(), sizeof picture.Pixels[0], picture.Pixels.size(), out);
        std::fclose(out);
    }
    if (GetACP() != 932) {
        Harness::PICTURE japanese = picture;
        FILE* in = std::fopen((std::string(QKL_SHOT_DIR) + "/english-system-932.raw").c_str(), "rb");
        ASSERT_NE(in, nullptr) << "the Japanese run's picture is missing";
        const size_t read = std::fread(japanese.Pixels.data(), sizeof japanese.Pixels[0], japanese.Pixels.size(), in);
        std::fclose(in);
        ASSERT_EQ(read, picture.Pixels.size());
        EXPECT_LE(Harness::PixelsDiffer(picture, japanese, 8), picture.Pixels.size() / 100);
    }
}

// QK_LANG=en: the demo logs and shows its texts in English, the same files
// loading as before.
TEST_F(Demo, EnglishWhenAskedInTheEnvironment) {
    _putenv("QK_LANG=en");
    Harness::LibReset();  // the library object reads the environment as it is made
    std::string title, menu;
    int32 groundFaces = -1;
    const int code = DemoRun({
        [&] {
            title = WindowText(QK.MainWindow);
            wchar_t item[64] = {};
            GetMenuStringW(GetMenu(QK.MainWindow), 40012, item, 64, MF_BYCOMMAND);
            Cp932FromWide(item, menu);
            groundFaces = QK.Models[1] ? QK.Models[1]->FaceCount : -1;
        },
        [] { KeyRelease(VK_ESCAPE); },
    });
    _putenv("QK_LANG=");
    const std::vector<std::string> lines = Harness::LogLines();
    QK.Language = LANGUAGE::Japanese;
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "QK library 2008.0217");
    EXPECT_GE(Harness::LogFind("QK.LibInit() start-up finished"), 0);
    EXPECT_EQ(Harness::LogFind("QK.LibInit() 初期化 終了"), -1);
    EXPECT_EQ(title, " From 640x480 (4:3) to 1280x720 (16:9)");
    EXPECT_EQ(menu, "Quit");
    EXPECT_GT(groundFaces, 0);
}

}  // namespace
