// The frame sequence on the real device: clear colour, fade, text and the 2D
// quad, read back from the back buffer.
#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <functional>

#include "display/win32/back_buffer.h"
#include "tests/win/harness.h"

namespace {

using namespace QKL;

class Render : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    // Runs checks inside HostSetup, where a whole frame can be rendered and
    // read back before anything presents it.
    static void WithDevice(const std::function<void()>& checks) {
        Harness::Hooks().Setup = checks;
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

using Harness::PICTURE;

PICTURE FrameTake() {
    QK.FrameRender();
    return Harness::PictureRead();
}

TEST_F(Render, ClearUsesTheLowByteOfEachChannel) {
    WithDevice([] {
        QK.FadeLevelSet(1);
        QK.BackColorSet(300, 0, 0);
        const PICTURE p = FrameTake();
        EXPECT_EQ(p.At(p.Width / 2, p.Height / 2), 0x2c0000u);
    });
}

TEST_F(Render, FadeDarkensByItsAlpha) {
    WithDevice([] {
        QK.BackColorSet(255, 255, 255);
        QK.FadeLevelSet(1);
        EXPECT_EQ(FrameTake().At(100, 100), 0xffffffu);
        QK.FadeLevelSet(0.5f);  // alpha 255 - 127 = 128
        const uint32 half = FrameTake().At(100, 100) & 0xff;
        EXPECT_NEAR(static_cast<int>(half), 127, 1);
        QK.FadeLevelSet(0);
        EXPECT_EQ(FrameTake().At(100, 100), 0u);
        Harness::BackBufferSave("render-fade-black");
    });
}

TEST_F(Render, TextAtFiveFiveStartsAtTenSeven) {
    WithDevice([] {
        QK.FadeLevelSet(1);
        QK.BackColorSet(0, 0, 0);
        QK.TextColorSet(255, 255, 255, 255);
        QK.TextPrint(5, 5, "%s", "■■");
        const PICTURE p = FrameTake();
        Harness::BackBufferSave("render-text");
        uint32 left = p.Width, top = p.Height, right = 0;
        for (uint32 y = 0; y < 60; ++y)
            for (uint32 x = 0; x < 200; ++x)
                if (p.At(x, y) != 0) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                }
        // The glyph's cell starts at (10, 7); its ink lies at or just inside it.
        EXPECT_GE(left, 10u);
        EXPECT_LE(left, 16u);
        EXPECT_GE(top, 7u);
        EXPECT_LE(top, 16u);
        EXPECT_GT(right, left + 20);  // two 32-pixel glyphs
        EXPECT_EQ(QK.TextQueue.Count(), 0);  // the flush empties the queue
    });
}

// The same Japanese line given in code page 932 and in UTF-8 draws the same
// pixels, and a UTF-8 text code page 932 cannot hold (an accent) draws ink;
// a UTF-8 line cut at 255 bytes keeps no half character.
TEST_F(Render, TextInUtf8DrawsAsTheSameTextInTheLibrarysCodePage) {
    WithDevice([] {
        QK.FadeLevelSet(1);
        QK.BackColorSet(0, 0, 0);
        QK.TextColorSet(255, 255, 255, 255);
        QK.TextPrint(5, 5, "%s", "日本語のテキスト");
        const PICTURE cp932 = FrameTake();
        QK.TextPrintUTF8(5, 5, "%s", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86"
                                     "\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88");
        const PICTURE utf8 = FrameTake();
        size_t ink = 0;
        for (QKL::uint32 px : cp932.Pixels) ink += (px & 0xffffff) != 0;
        EXPECT_GT(ink, 200u);
        EXPECT_EQ(Harness::PixelsDiffer(cp932, utf8), 0u);

        QK.TextPrintUTF8(5, 5, "caf\xC3\xA9");
        QK.TextPrintUTF8(5, 5, "%s", std::string(254, 'x').append("\xC3\xA9").c_str());
        EXPECT_STREQ(QK.TextQueue.Entry(0).Text, "caf\xC3\xA9");
        EXPECT_EQ(std::string(QK.TextQueue.Entry(1).Text), std::string(254, 'x'));
        EXPECT_TRUE(QK.TextQueue.Entry(0).Utf8);
        const PICTURE accent = FrameTake();
        size_t accentInk = 0;
        for (QKL::uint32 px : accent.Pixels) accentInk += (px & 0xffffff) != 0;
        EXPECT_GT(accentInk, 50u);
    });
}

TEST_F(Render, QuadToTheVirtualCornerReachesTheBackBuffersCorner) {
    WithDevice([] {
        QK.FadeLevelSet(1);
        QK.BackColorSet(0, 0, 0);
        QK.FrameRender();  // leaves the 2D states of a finished frame
        QK.Device->BeginScene();
        QK.Device->SetTexture(0, nullptr);
        QK.Quad2D_Draw(VERTEX2D_IN{0, 0, 255, 255, 255, 255, 0, 0}, VERTEX2D_IN{1280, 0, 255, 255, 255, 255, 1, 0},
                       VERTEX2D_IN{1280, 720, 255, 255, 255, 255, 1, 1}, VERTEX2D_IN{0, 720, 255, 255, 255, 255, 0, 1});
        QK.Device->EndScene();
        const PICTURE p = Harness::PictureRead();
        EXPECT_EQ(p.At(p.Width - 1, p.Height - 1), 0xffffffu);
        EXPECT_EQ(p.At(1, 1), 0xffffffu);  // (D3D9 pixel centres sit on the edge at 0: multisampling half-covers it)
    });
}

}  // namespace
