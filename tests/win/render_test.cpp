// The frame sequence on the real device: clear colour, fade, text and the 2D
// quad, read back from the back buffer.
#include <gtest/gtest.h>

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
