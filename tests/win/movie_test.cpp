// Movies in the MCI window over the game window: written clips, what the
// screen shows while they play, and the frame loop standing still for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/win/harness.h"
#include "tools/avi_write.h"
#include "tools/qkp_write.h"
#include "tools/qkv_write.h"
#include "tools/wav_write.h"

namespace {

using namespace QKL;

const uint32 ClipColour = 0xd02010;

// A one-second clip of solid frames.
std::vector<uint8> Clip(uint32 compression = 0, int32 bitCount = 32) {
    AVI_DESC d;
    d.BitCount = bitCount;
    d.FrameColours.assign(10, ClipColour);
    d.Compression = compression;
    return AviWrite(d);
}

// The centre pixel of the movie window, as its own device context holds it.
// (Reading the screen's context instead gives red and blue swapped under
// Wine on this X server.)
uint32 MoviePixel() {
    RECT client{};
    GetClientRect(QK.Movie.Window, &client);
    HDC dc = GetDC(QK.Movie.Window);
    const COLORREF c = GetPixel(dc, client.right / 2, client.bottom / 2);
    ReleaseDC(QK.Movie.Window, dc);
    return static_cast<uint32>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

// True when the movie window lies over the game window's whole client area.
bool CoversGameWindow() {
    RECT movie{}, game{};
    GetWindowRect(QK.Movie.Window, &movie);
    GetClientRect(QK.MainWindow, &game);
    POINT corner{0, 0};
    ClientToScreen(QK.MainWindow, &corner);
    return movie.left <= corner.x && movie.top <= corner.y && movie.right >= corner.x + game.right &&
           movie.bottom >= corner.y + game.bottom;
}

bool Near(uint32 a, uint32 b) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d > 24 || d < -24) return false;
    }
    return true;
}

class Movie : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

TEST_F(Movie, VideoIsSeenAndStopsRenderingWhileTheTicksGoOn) {
    ASSERT_TRUE(FileBytesWrite("clip.AVI", Clip()));
    int framesWhilePlaying = -1, ticksWhilePlaying = 0, endTick = 0;
    bool seen = false, stillAfterMouse = false, followsMove = false;
    Harness::Hooks().Setup = [] {
        EXPECT_EQ(QK.MoviePlay("clip.AVI", 0), 1);
        EXPECT_TRUE(QK.MoviePlaying());
        EXPECT_NE(QK.Movie.Window, nullptr);
    };
    Harness::Hooks().Update = [&](int tick) {
        if (QK.MoviePlaying()) {
            ++ticksWhilePlaying;
            framesWhilePlaying = Harness::Frames;
            if (tick == 20) {
                seen = Near(MoviePixel(), ClipColour) && IsWindowVisible(QK.Movie.Window) && CoversGameWindow();
                // A game window dragged elsewhere takes the movie with it.
                RECT outer{};
                GetWindowRect(QK.MainWindow, &outer);
                SetWindowPos(QK.MainWindow, nullptr, outer.left + 37, outer.top + 23, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                followsMove = CoversGameWindow();
                // A mouse at x = 525 is no end of the movie.
                SendMessageA(QK.MainWindow, WM_MOUSEMOVE, 0, 525);
                stillAfterMouse = QK.MoviePlaying();
            }
        } else if (!endTick) {
            endTick = tick;
        }
        if (tick > 60 * 20) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);  // never ended
    };
    ASSERT_EQ(Harness::EntryBoot(5), 0);
    EXPECT_TRUE(seen) << "the clip's colour is on the screen";
    EXPECT_TRUE(followsMove) << "the movie window follows the moved game window";
    EXPECT_TRUE(stillAfterMouse);
    EXPECT_EQ(framesWhilePlaying, 0) << "no frame is rendered while the video plays";
    EXPECT_GT(ticksWhilePlaying, 30) << "the ticks go on";
    EXPECT_GT(endTick, 0) << "the movie ended";
    EXPECT_EQ(Harness::Frames, 5) << "rendering resumed after the end";
    EXPECT_EQ(QK.Movie.Window, nullptr);
}

TEST_F(Movie, LoopingMovieRestartsUntilStopped) {
    ASSERT_TRUE(FileBytesWrite("loop.AVI", Clip()));
    std::vector<HWND> windows;
    Harness::Hooks().Setup = [] { EXPECT_EQ(QK.MoviePlay("loop.AVI", 1), 1); };
    Harness::Hooks().Update = [&](int tick) {
        if (QK.Movie.Window && (windows.empty() || windows.back() != QK.Movie.Window)) windows.push_back(QK.Movie.Window);
        // Past two and a half lengths of the clip it has restarted twice.
        if (tick == 150 || tick > 60 * 20) {
            EXPECT_TRUE(QK.MoviePlaying());
            QK.MovieStop();
        }
    };
    ASSERT_EQ(Harness::EntryBoot(3), 0);
    EXPECT_GE(windows.size(), 3u) << "restarted from its file each time it stopped";
    EXPECT_FALSE(QK.MoviePlaying());
    EXPECT_STREQ(QK.Movie.File, "loop.AVI");
}

TEST_F(Movie, LowerCaseVideoAndSoundPlayBesideTheGame) {
    ASSERT_TRUE(FileBytesWrite("small.avi", Clip()));
    ASSERT_TRUE(FileBytesWrite("beep.wav", WavTone(440, 0.3)));
    int framesWhileOpen = 0;
    Harness::Hooks().Setup = [] {
        EXPECT_EQ(QK.MoviePlay("small.avi", 0), 1);
        EXPECT_FALSE(QK.MoviePlaying());
    };
    Harness::Hooks().Draw = [&](int frame) {
        if (QK.Movie.Window) ++framesWhileOpen;
        if (frame == 10) {
            EXPECT_EQ(QK.MoviePlay("beep.wav", 0), 1);
            EXPECT_FALSE(QK.MoviePlaying());
        }
    };
    ASSERT_EQ(Harness::EntryBoot(20), 0);
    EXPECT_GE(framesWhileOpen, 10) << "rendering goes on while a lower-case .avi plays";
}

TEST_F(Movie, FileTheCodecsCannotPlayReturnsCleanly) {
    std::vector<uint8> clip = Clip('M' | 'J' << 8 | 'P' << 16 | 'G' << 24);
    ASSERT_TRUE(FileBytesWrite("bad.AVI", clip));
    ASSERT_TRUE(FileBytesWrite("junk.AVI", std::vector<uint8>(100, 7)));
    Harness::Hooks().Setup = [] {
        for (const char* name : {"bad.AVI", "junk.AVI", "missing.AVI"}) {
            EXPECT_EQ(QK.MoviePlay(name, 1), 0) << name;
            EXPECT_FALSE(QK.MoviePlaying()) << name;
            EXPECT_EQ(QK.Movie.Window, nullptr) << name;
        }
    };
    ASSERT_EQ(Harness::EntryBoot(3), 0);
    EXPECT_TRUE(Harness::MessageBoxes().empty()) << "the MCI window shows no error box";
    EXPECT_EQ(Harness::Frames, 3);
}

// A scene's video starts with it and plays once: while it plays the scene
// clock stands, then the scene runs to its end and loads its next file.
// (Looping it, as the scene once did, held the scene at frame 0 for good.)
TEST_F(Movie, SceneVideoPlaysOnceThenTheSceneGoesOn) {
    AVI_DESC clip;
    clip.FrameColours.assign(5, ClipColour);  // half a second
    ASSERT_TRUE(FileBytesWrite("scene.AVI", AviWrite(clip)));
    QKV_DESC d;
    d.Length = 10;
    d.MovieFlag = 1;
    d.MovieTitle = "t";
    d.MovieFile = "scene.AVI";
    d.NextFile = "after.QKV";
    ASSERT_TRUE(FileBytesWrite("movie.QKV", QKV_Write(d)));
    QKV_DESC after;
    after.Length = 1000;
    ASSERT_TRUE(FileBytesWrite("after.QKV", QKV_Write(after)));
    int ticksWhilePlaying = 0, timeWhilePlaying = 0, nextAt = 0;
    std::vector<HWND> windows;
    Harness::Hooks().Setup = [] {
        QK.QKV_Load("movie.QKV");
        EXPECT_TRUE(QK.MoviePlaying());
        EXPECT_EQ(QK.Movie.Loop, 0);
    };
    Harness::Hooks().Update = [&](int tick) {
        if (QK.Movie.Window && (windows.empty() || windows.back() != QK.Movie.Window)) windows.push_back(QK.Movie.Window);
        if (QK.MoviePlaying()) {
            ++ticksWhilePlaying;
            timeWhilePlaying = std::max(timeWhilePlaying, QK.Scene.Time);
        }
        if (!nextAt && std::string(QK.Scene.File) == "after.QKV") nextAt = tick;
        if (nextAt || tick > 60 * 20) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
    };
    ASSERT_EQ(Harness::EntryBoot(600), 0);
    EXPECT_GT(ticksWhilePlaying, 10) << "the video played";
    EXPECT_EQ(timeWhilePlaying, 0) << "the scene clock stood while it played";
    EXPECT_EQ(windows.size(), 1u) << "played once, not restarted";
    EXPECT_GT(nextAt, 0) << "the scene reached its end and loaded its next file";
    EXPECT_STREQ(QK.Scene.File, "after.QKV");
    EXPECT_EQ(QK.SceneState, 1);
    EXPECT_FALSE(QK.MoviePlaying());
}

// An audio-only scene movie leaves the scene running and loops beside it
// until the scene finishes.
TEST_F(Movie, SceneSoundMovieLoopsUntilTheSceneEnds) {
    ASSERT_TRUE(FileBytesWrite("theme.wav", WavTone(440, 0.2)));
    QKV_DESC d;
    d.Length = 40;
    d.MovieFlag = 1;
    d.MovieFile = "theme.wav";
    ASSERT_TRUE(FileBytesWrite("theme.QKV", QKV_Write(d)));
    std::vector<HWND> windows;
    int endTick = 0;
    bool playingAtEnd = true;
    Harness::Hooks().Setup = [] {
        QK.QKV_Load("theme.QKV");
        EXPECT_FALSE(QK.MoviePlaying());
        EXPECT_NE(QK.Movie.Window, nullptr);
        EXPECT_EQ(QK.Movie.Loop, 1);
    };
    Harness::Hooks().Update = [&](int tick) {
        if (QK.Movie.Window && (windows.empty() || windows.back() != QK.Movie.Window)) windows.push_back(QK.Movie.Window);
        if (!endTick && QK.SceneState == 2) {
            endTick = tick;
            playingAtEnd = QK.Movie.Window != nullptr;
        }
        if (tick > 60 * 20) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
    };
    Harness::Hooks().Draw = [&](int frame) {
        // Past the scene's end the sound has had time to restart if it still looped.
        if (endTick && frame > 40 + 30) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
    };
    ASSERT_EQ(Harness::EntryBoot(600), 0);
    EXPECT_GT(endTick, 0) << "the scene ran to its end beside the sound";
    EXPECT_FALSE(playingAtEnd) << "the sound stopped with the scene";
    EXPECT_EQ(QK.Movie.Window, nullptr);
    EXPECT_GE(windows.size(), 1u);
}

}  // namespace
