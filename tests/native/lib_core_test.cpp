// The library object's portable state: defaults, log lines, message boxes,
// the desktop clamp and the scratch buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/lib_core.h"
#include "core/text.h"
#include "core/native/platform_record.h"

namespace {

using namespace QKL;

class LibCore : public ::testing::Test {
protected:
    void SetUp() override { PlatformRecord::Reset(); }
};

TEST_F(LibCore, StaticDefaults) {
    LIB_CORE lib;
    EXPECT_EQ(lib.WindowWidth, 1280);
    EXPECT_EQ(lib.WindowHeight, 720);
    EXPECT_EQ(lib.Setting.PolygonMax, 65000);
    EXPECT_EQ(lib.VertexMax, 260000);
    EXPECT_EQ(lib.V_SyncGet(), 1);
    EXPECT_EQ(lib.CPU_PossessionGet(), 0);
    EXPECT_EQ(lib.FadeSpeed, 0.0f);
    EXPECT_EQ(lib.ScreenTint[3], 0.2f);
    EXPECT_STREQ(LIB_CORE::VersionGet(), "2008.0217");
}

TEST_F(LibCore, DesktopClampKeepsSixteenByNineWhereItFits) {
    struct CASE { int32 DesktopW, DesktopH, W, H; };
    for (CASE c : {CASE{1024, 768, 1024, 720}, CASE{1920, 1080, 1280, 720}, CASE{800, 600, 800, 600}}) {
        LIB_CORE lib;
        lib.WindowSizeClamp(c.DesktopW, c.DesktopH);
        EXPECT_EQ(lib.WindowWidth, c.W) << c.DesktopW;
        EXPECT_EQ(lib.WindowHeight, c.H) << c.DesktopH;
    }
}

TEST_F(LibCore, PolygonMaxSetsTheLimitsAndScratchBuffers) {
    LIB_CORE lib;
    lib.Setting.PolygonMax = 1000;
    ASSERT_TRUE(lib.ScratchBuffersAllocate());
    ASSERT_TRUE(lib.ScratchVerticesAllocate());
    EXPECT_EQ(lib.PolygonLimit, 1000);
    EXPECT_EQ(lib.VertexMax, 4000);
    // Zero-filled, and as large as promised: the last element is reachable.
    // Fresh heap memory is zero anyway, so every byte is dirtied first and the
    // buffers made again, where the heap hands back the same blocks.
    std::memset(lib.ScratchFaceNormals.get(), 0x5a, sizeof(vec3) * 1000);
    std::memset(lib.ScratchVertexCounts.get(), 0x5a, sizeof(int32) * 4000);
    std::memset(static_cast<void*>(lib.ScratchVertices.get()), 0x5a, sizeof(VERTEX3D) * 6000);
    lib.ScratchFaceNormals.reset();
    lib.ScratchVertexCounts.reset();
    lib.ScratchVertices.reset();
    ASSERT_TRUE(lib.ScratchBuffersAllocate());
    ASSERT_TRUE(lib.ScratchVerticesAllocate());
    for (int32 i = 0; i < 1000; ++i) ASSERT_EQ(lib.ScratchFaceNormals[i].z, 0.0f) << i;
    for (int32 i = 0; i < 4000; ++i) ASSERT_EQ(lib.ScratchVertexCounts[i], 0) << i;
    static_assert(sizeof(vec3) * 1000 == 12000 && sizeof(int32) * 4000 == 16000, "the buffer sizes callers count on");
    for (int32 i = 0; i < 6000; ++i) ASSERT_EQ(lib.ScratchVertices[i].Diffuse, 0u) << i;
    EXPECT_EQ(sizeof(VERTEX3D) * 6000, 240000u);
}

TEST_F(LibCore, PolygonMaxOutOfRangeIsRefused) {
    for (int32 bad : {0, -5, PolygonMaxLimit + 1}) {
        LIB_CORE lib;
        lib.Setting.PolygonMax = bad;
        PlatformRecord::State().Log.clear();
        EXPECT_FALSE(lib.ScratchBuffersAllocate()) << bad;
        EXPECT_EQ(PlatformRecord::State().Log.size(), 1u);
        EXPECT_EQ(lib.PolygonLimit, 65000);  // the working limit is untouched
    }
}

TEST_F(LibCore, LogLinesAreFormattedAndLongOnesCut) {
    LIB_CORE lib;
    PlatformRecord::State().Log.clear();
    lib.LogPrint("解像度 %d×%d", 1920, 1080);
    lib.LogPrint("%s", std::string(300, 'a').c_str());
    auto& log = PlatformRecord::State().Log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "解像度 1920×1080");
    EXPECT_EQ(log[1], std::string(255, 'a'));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string("<missing>");
}

TEST_F(LibCore, LogFileHoldsWholeLinesFlushedAsTheyComeAndKeepsThePreviousRun) {
    const std::string path = ::testing::TempDir() + "qk.log";
    PlatformRecord::State().LogFilePath = path;
    const std::string longLine = std::string(300, 'a') + "草";
    {
        LIB_CORE lib;  // its constructor logs before the host could choose: not in the file
        lib.LogStart();
        lib.LogPrint("解像度 %d×%d", 1920, 1080);
        lib.LogPrint("%s", longLine.c_str());
        // Read while the run goes on: every line is on disk as soon as it is logged.
        EXPECT_EQ(FileText(path), "解像度 1920×1080\n" + longLine + "\n");
        EXPECT_EQ(PlatformRecord::State().Log.back(), std::string(255, 'a'));  // the window's copy is cut
        EXPECT_EQ(PlatformRecord::State().DebuggerLines.back(), longLine);
    }
    {
        LIB_CORE lib;
        lib.LogStart();
        lib.LogPrint("second run");
        EXPECT_EQ(FileText(path), "second run\n");
        EXPECT_EQ(FileText(path + ".1"), "解像度 1920×1080\n" + longLine + "\n");
    }
    {
        LIB_CORE lib;
        lib.LogStart();
        lib.LogPrint("third run");
        EXPECT_EQ(FileText(path + ".1"), "second run\n");  // one earlier run is kept, not two
    }
}

TEST_F(LibCore, HostTurnsTheLogFileAndTheDebuggerOff) {
    const std::string path = ::testing::TempDir() + "off/qk.log";
    struct CASE { uint8 File, Debugger; bool FileWritten; size_t DebuggerLines; };
    for (CASE c : {CASE{1, 0, true, 0}, CASE{0, 1, false, 2}, CASE{0, 0, false, 0}}) {
        PlatformRecord::Reset();
        std::remove(path.c_str());
        std::filesystem::create_directories(::testing::TempDir() + "off");
        PlatformRecord::State().LogFilePath = path;
        LIB_CORE lib;
        lib.Setting.LogToFile = c.File;
        lib.Setting.LogToDebugger = c.Debugger;
        lib.LogStart();
        PlatformRecord::State().Log.clear();
        lib.LogPrint("one");
        lib.LogPrint("two");
        EXPECT_EQ(FileText(path) != "<missing>", c.FileWritten) << int(c.File) << int(c.Debugger);
        EXPECT_EQ(PlatformRecord::State().DebuggerLines.size(), c.DebuggerLines);
        EXPECT_EQ(PlatformRecord::State().Log.size(), 2u);  // the window gets them either way
    }
    // Turned off in the middle of a run: what came before stays, nothing after.
    PlatformRecord::Reset();
    PlatformRecord::State().LogFilePath = path;
    LIB_CORE lib;
    lib.LogStart();
    lib.LogPrint("kept");
    lib.Setting.LogToFile = 0;
    lib.LogPrint("not kept");
    lib.Setting.LogToFile = 1;
    lib.LogPrint("still not kept");
    EXPECT_EQ(FileText(path), "kept\n");
}

TEST_F(LibCore, LongLineIsNeverCutInsideACharacter) {
    // 254 single bytes, then a character that would straddle byte 255.
    std::string utf8 = std::string(254, 'a') + "草";
    EXPECT_EQ(TextCutUTF8(utf8.data(), 255), 254u);
    EXPECT_EQ(TextCutUTF8(utf8.data(), utf8.size()), utf8.size());
    // Code page 932: "草" is 0x91 0x90; the trail byte 0x90 is also a lead value.
    std::string cp932 = std::string(253, 'a') + "\x91\x90\x91\x90";
    EXPECT_EQ(TextCutCP932(cp932.data(), 255), 255u);
    EXPECT_EQ(TextCutCP932(cp932.data(), 256), 255u);
    std::string kana = "\xb1\xb2";  // half-width katakana are single bytes
    EXPECT_EQ(TextCutCP932(kana.data(), 2), 2u);
}

TEST_F(LibCore, MessageShowRecordsTheTextAndResetsFrameTime) {
    LIB_CORE lib;
    PlatformRecord::State().Milliseconds = 7000;
    lib.MessageShow("初期化に失敗しました。");
    ASSERT_EQ(PlatformRecord::State().Messages.size(), 1u);
    EXPECT_EQ(PlatformRecord::State().Messages[0], "初期化に失敗しました。");
    EXPECT_EQ(lib.LastFrameTime, 7000.0);
}

TEST_F(LibCore, CpuPossessionLogsItsState) {
    LIB_CORE lib;
    PlatformRecord::State().Log.clear();
    lib.CPU_PossessionSet(1);
    lib.CPU_PossessionSet(0);
    EXPECT_EQ(PlatformRecord::State().Log,
              (std::vector<std::string>{"CPU占有する QK.CPU_PossessionSet()", "CPU占有しない QK.CPU_PossessionSet()"}));
}

TEST_F(LibCore, ScreenTintColourTruncatesEachChannel) {
    LIB_CORE lib;
    lib.ScreenTintSet(1.0f, 0.5f, 0.0f, 0.12f);
    EXPECT_EQ(lib.ScreenTintColor(), 0x1eff7f00u);  // 30, 255, 127, 0
}

}  // namespace
