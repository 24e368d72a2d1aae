// Pure rules of the device and window layer: capability classes, the Windows
// version class, the 16:9 window height, mouse words and the error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/gpu_info.h"
#include "display/error_text.h"
#include "display/format_bits.h"
#include "display/window_rules.h"

namespace {

using namespace QKL;

// Checks the device and window rules as plain functions from numbers to numbers or texts, with no
// device or window created. Most tests walk a table whose rows hold the inputs and the expected
// result, and report the inputs when a row fails. The version helpers here build the packed shader
// versions for the GPU table; the other tests take constants from the headers or spell their
// numbers out. Apart from the text buffer that is composed twice and more, the tests share no
// state.
constexpr uint32 VS(uint32 major, uint32 minor) { return 0xfffe0000u + (major << 8) + minor; }
// The major number sits in the second byte and the minor in the lowest: PS(1, 4) is 0xffff0104. A
// minor above 255 would spill into the major.
constexpr uint32 PS(uint32 major, uint32 minor) { return 0xffff0000u + (major << 8) + minor; }

// The first three fields go into the derivation; the other three are the results expected from it.
struct GPU_CASE {
    uint32 Vs, Ps, Blend;
    int16 GeForce, VsMajor, PsMajor;
};

TEST(GpuInfo, GenerationAndShaderMajors) {
    const GPU_CASE cases[] = {
        {VS(3, 0), PS(3, 0), 0, 0, 3, 3},  // no blending: 0 whatever the shaders
        {0, 0, 4, 1, 0, 0},                // blending without vertex shaders
        {VS(1, 1), PS(1, 4), 4, 3, 1, 1},
        {VS(2, 0), PS(2, 0), 4, 5, 2, 2},
        {VS(2, 255), PS(2, 255), 4, 5, 2, 2},
        {VS(3, 0), PS(3, 0), 4, 6, 3, 3},
        {VS(4, 0), PS(4, 1), 4, 8, 4, 4},
        {VS(5, 0), PS(5, 0), 4, 8, 4, 4},  // majors stop at 4
    };
    for (const GPU_CASE& c : cases) {
        GPU_INFO info{};
        // Set before the call to show that the derivation fills the other fields without clearing
        // this one.
        info.AntialiasSupport = 1;
        // The blend figure comes first in the rule: 0 gives generation 0 even with 3.0 shaders.
        // With blending, the shader versions raise it from 1 to 8.
        GPU_InfoDerive(info, DEVICE_FIGURES{c.Vs, c.Ps, c.Blend, 7, 1000, 2000});
        SCOPED_TRACE(testing::Message() << std::hex << "vs " << c.Vs << " blend " << c.Blend);
        EXPECT_EQ(info.GeForce, c.GeForce);
        EXPECT_EQ(info.VertexShaderVersion, c.VsMajor);
        EXPECT_EQ(info.PixelShaderVersion, c.PsMajor);
        EXPECT_EQ(info.VertexBlendMatrices, c.Blend);
        EXPECT_EQ(info.VertexBlendMatrixIndex, 7u);
        EXPECT_EQ(info.PrimitiveCount, 1000u);
        EXPECT_EQ(info.VertexIndex, 2000u);
        EXPECT_EQ(info.AntialiasSupport, 1);  // measured elsewhere, left alone
    }
}

TEST(WinVer, ClassesByPlatformAndVersion) {
    struct CASE { uint32 Platform, Major, Minor; int32 Class; };
    const CASE cases[] = {
        {PlatformWin32s, 3, 1, 1}, {PlatformWindows9x, 4, 10, 2}, {PlatformWindowsNT, 4, 0, 3},
        {PlatformWindowsNT, 5, 0, 4}, {PlatformWindowsNT, 5, 1, 5}, {PlatformWindowsNT, 5, 2, 5},
        {PlatformWindowsNT, 6, 0, 6}, {PlatformWindowsNT, 10, 0, 6}, {3, 6, 1, 0},
    };
    // The platform decides before the version: 6.1 on the unknown platform 3 is class 0, while NT
    // 6.0 and 10.0 share class 6.
    for (const CASE& c : cases)
        EXPECT_EQ(WinVerClass(c.Platform, c.Major, c.Minor), c.Class) << c.Platform << " " << c.Major << "." << c.Minor;
}

TEST(Window16x9, HeightFollowsWidthByVersionClass) {
    EXPECT_EQ(WindowHeight16x9(1288, 5), 774);  // 1294 x 0.5625 + 46 = 773.875 -> 773, + 1
    // The same 773.875 cut down to 773, without the extra pixel that class 5 gets.
    EXPECT_EQ(WindowHeight16x9(1288, 6), 773);
    EXPECT_EQ(WindowHeight16x9(1288, 4), 765);
    EXPECT_EQ(WindowHeight16x9(1288, 0), 765);
    // The height is 729 + 46 = 775, with no fraction to cut.
    EXPECT_EQ(WindowHeight16x9(1290, 6), 775);  // 1296 x 0.5625 = 729 exactly
}

// The measured frame: whatever its sizes, the inside is 16:9, rounded to
// the nearest pixel where the width is not a multiple of 16.
TEST(Window16x9, HeightFollowsWidthByTheMeasuredFrame) {
    // The frame width is taken off the outer width, the rest is scaled by 0.5625 and rounded, and
    // the frame height is added. For 1300 and 8 that is 1292, 726.75, 727 and, with 46, 773.
    struct CASE { int32 Outer, FrameWidth, FrameHeight, Height; };
    const CASE cases[] = {
        {1288, 8, 46, 766},   // Wine's frame: 1280 x 720 inside (the assumed frame gave 773, 727 inside)
        {1288, 6, 52, 773},   // 1282 x 0.5625 = 721.1
        {1296, 16, 58, 778},  // a wide themed frame
        {1290, 8, 46, 767},   // 1282 x 0.5625 = 721.125 -> 721
        {1299, 8, 46, 772},   // 1291 x 0.5625 = 726.19 -> 726
        {1300, 8, 46, 773},   // 1292 x 0.5625 = 726.75 -> 727
        {8, 8, 46, 46},       // no client width: the frame alone
        {4, 8, 46, 46},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(WindowHeight16x9(c.Outer, c.FrameWidth, c.FrameHeight), c.Height) << c.Outer << " " << c.FrameWidth;
}

TEST(MouseWord, LargeWordsBecomeNegative) {
    EXPECT_EQ(MouseCoordinate(65535), 0);
    EXPECT_EQ(MouseCoordinate(10000), 10000);
    // Words above 10000 have 65535 taken off: 10001 - 65535 = -55534. 10000 itself is still
    // returned as it is.
    EXPECT_EQ(MouseCoordinate(10001), -55534);
    EXPECT_EQ(MouseCoordinate(0), 0);
    EXPECT_EQ(MouseCoordinate(0x12345678), 0x5678 - 65535);  // only the word counts
}

TEST(ErrorText, CodesMapToTheirTextsAndUnknownIsGeneric) {
    EXPECT_STREQ(ErrorText(0x80070002), "Could not load required media.");
    EXPECT_STREQ(ErrorText(ErrorMediaNotFound), "Could not load required media.");
    EXPECT_STREQ(ErrorText(ErrorOutOfVideoMemory), "Not enough video memory.");
    EXPECT_STREQ(ErrorText(ErrorResetFailed), "Could not reset the Direct3D device.");
    EXPECT_STREQ(ErrorText(ErrorNullRefDevice),
                 "ビデオカードが、DirectX 9 に対応していない可能性があります。\nD3DAPPERR_NULLREFDEVICE");
    const char* generic = "Generic application error. Enable\ndebug output for detailed information.";
    // A code with a name of its own can still have no text; it then gets the same one as an
    // unknown code.
    EXPECT_STREQ(ErrorText(ErrorNoWindow), generic);
    EXPECT_STREQ(ErrorText(0x12345678), generic);
}

TEST(ErrorText, ReferenceSwitchAppendsTheSentenceAndEverythingFits) {
    char text[ErrorTextSize];
    ErrorTextCompose(ErrorOutOfVideoMemory, ErrorSwitchedToRef, text);
    EXPECT_EQ(std::string(text), std::string("Not enough video memory.") + ErrorRefSentence);
    ErrorTextCompose(ErrorOutOfVideoMemory, ErrorWarning, text);
    EXPECT_STREQ(text, "Not enough video memory.");
    // The driver error is fatal whatever the kind, so it never gets the sentence.
    ErrorTextCompose(ErrorDriverInternal, ErrorSwitchedToRef, text);
    EXPECT_STREQ(text, "A serious problem occured inside the display driver.");
    EXPECT_TRUE(ErrorIsFatal(ErrorDriverInternal, ErrorWarning));
    // The sum is checked even for codes that never get the sentence. Strictly less leaves a byte
    // for the terminator.
    for (uint32 code = 0x82000001; code <= 0x8200000d; ++code)
        EXPECT_LT(std::strlen(ErrorText(code)) + std::strlen(ErrorRefSentence), sizeof text) << std::hex << code;
}

TEST(FormatBits, TablesAndUnlistedFormats) {
    EXPECT_EQ(FormatColorBits(FormatX8R8G8B8), 8u);
    // The result is the bits of one channel, not of the pixel: 5 here, although green has 6.
    EXPECT_EQ(FormatColorBits(FormatR5G6B5), 5u);
    EXPECT_EQ(FormatColorBits(FormatA2R10G10B10), 10u);
    EXPECT_EQ(FormatAlphaBits(FormatA8R8G8B8), 8u);
    EXPECT_EQ(FormatAlphaBits(FormatX8R8G8B8), 0u);
    EXPECT_EQ(FormatDepthBits(FormatD24X4S4), 24u);
    EXPECT_EQ(FormatDepthBits(FormatD15S1), 15u);
    EXPECT_EQ(FormatStencilBits(FormatD24S8), 8u);
    EXPECT_EQ(FormatStencilBits(FormatD24X8), 0u);
    // A depth format asked for its colour bits is simply not in that table, and the answer is 0.
    EXPECT_EQ(FormatColorBits(FormatD16), 0u);
}

}  // namespace
