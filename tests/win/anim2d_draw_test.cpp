// The 2D animation layers on the real device: a bone animation strip bent by
// its second bone and a parent-child pair of sprites, drawn through the
// frame's animation update and render, read back at the pixels the keys
// predict.
#include <gtest/gtest.h>

#include <functional>

#include "tests/win/harness.h"
#include "tools/anim2d_write.h"
#include "tools/image_write.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::PICTURE;

class Anim2DDraw : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    static void WithDevice(const std::function<void()>& checks) {
        Harness::Hooks().Setup = checks;
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

using Harness::FrameStep;

using Harness::SolidPixels;

constexpr uint32 Red = 0xff0000, Green = 0x00ff00, Black = 0;

// The pixel under a point of the 1280 x 720 screen the 2D layers draw on
// (the back buffer may be a few lines taller or shorter than 720).
uint32 At(const PICTURE& p, float x, float y) {
    return p.At(static_cast<uint32>(x * QK.ScreenScaleX), static_cast<uint32>(y * QK.ScreenScaleY));
}

// The strip lies from (400, 280) to (600, 320); its second bone's joint is
// at (500, 300). At frame 30 the bone has turned 90 degrees: the right half
// hangs down from the joint, 80 .. 120 wide in strip coordinates, to y = 400.
TEST_F(Anim2DDraw, QkbStripBentByItsSecondBone) {
    WithDevice([] {
        ASSERT_TRUE(FileBytesWrite("strip.qki", QKI_Write(8, 8, SolidPixels(8, 8, 255, 0, 0))));
        ASSERT_TRUE(FileBytesWrite("strip.QKB", QKB_Write(QKB_SampleStrip("strip.qki"))));
        QK.FadeLevelSet(1);
        QK.BackColorSet(0, 0, 0);
        ASSERT_EQ(QK.QKB_Load(0, "strip.QKB"), 1);
        ASSERT_NE(QK.Anim2D.QKB_Textures[0][1], 0);
        QK.QKB_PositionSet(QK.Anim2D.QKB_Slots[0].get(), 400, 300);

        QK.Anim2D.QKB_Slots[0]->Frame = -1;  // the clock makes it frame 0
        PICTURE p = FrameStep();
        Harness::BackBufferSave("anim2d-qkb-rest");
        EXPECT_EQ(At(p, 450, 300), Red);
        EXPECT_EQ(At(p, 550, 300), Red);    // the right half, still straight
        EXPECT_EQ(At(p, 595, 315), Red);
        EXPECT_EQ(At(p, 500, 360), Black);
        EXPECT_EQ(At(p, 610, 300), Black);

        QK.Anim2D.QKB_Slots[0]->Frame = 29;
        p = FrameStep();
        Harness::BackBufferSave("anim2d-qkb-bent");
        EXPECT_EQ(QK.Anim2D.QKB_Slots[0]->Frame, 30);
        EXPECT_EQ(At(p, 450, 300), Red);    // the left half stays
        EXPECT_EQ(At(p, 405, 285), Red);
        EXPECT_EQ(At(p, 500, 360), Red);    // the right half hangs down
        EXPECT_EQ(At(p, 500, 395), Red);
        EXPECT_EQ(At(p, 485, 390), Red);
        EXPECT_EQ(At(p, 515, 390), Red);
        EXPECT_EQ(At(p, 550, 300), Black);  // where it lay before
        EXPECT_EQ(At(p, 500, 406), Black);
        EXPECT_EQ(At(p, 475, 390), Black);
        EXPECT_EQ(At(p, 525, 390), Black);
        EXPECT_EQ(QK.PolygonCountLast, 4 * 4);  // two quads of two triangles, four corners each
    });
}

// Parent (32 x 32, red, pivot in its middle) and child (16 x 16, green) 64
// along the parent's x. At frame 0 the parent sits at (600, 300) and the
// child at (664, 300); at frame 30 the parent has moved 40 right and turned
// 90 degrees, so the child hangs 64 below it at (640, 364).
TEST_F(Anim2DDraw, QkaChildFollowsItsParent) {
    WithDevice([] {
        ASSERT_TRUE(FileBytesWrite("parent.qki", QKI_Write(32, 32, SolidPixels(32, 32, 255, 0, 0))));
        ASSERT_TRUE(FileBytesWrite("child.qki", QKI_Write(16, 16, SolidPixels(16, 16, 0, 255, 0))));
        ASSERT_TRUE(FileBytesWrite("pair.QKA", QKA_Write(QKA_SamplePair("parent.qki", "child.qki"))));
        QK.FadeLevelSet(1);
        QK.BackColorSet(0, 0, 0);
        ASSERT_EQ(QK.QKA_Load(1, "pair.QKA"), 1);
        QKA* pair = QK.Anim2D.QKA_Slots[1].get();
        QK.QKA_PositionSet(pair, 600, 300);

        pair->Frame = -1;
        PICTURE p = FrameStep();
        Harness::BackBufferSave("anim2d-qka-rest");
        EXPECT_EQ(At(p, 600, 300), Red);
        EXPECT_EQ(At(p, 590, 290), Red);
        EXPECT_EQ(At(p, 664, 300), Green);
        EXPECT_EQ(At(p, 668, 304), Green);
        EXPECT_EQ(At(p, 620, 300), Black);
        EXPECT_EQ(At(p, 640, 364), Black);

        pair->Frame = 29;
        p = FrameStep();
        Harness::BackBufferSave("anim2d-qka-turned");
        EXPECT_EQ(At(p, 640, 300), Red);
        EXPECT_EQ(At(p, 628, 312), Red);
        EXPECT_EQ(At(p, 640, 364), Green);
        EXPECT_EQ(At(p, 636, 368), Green);
        EXPECT_EQ(At(p, 664, 300), Black);
        EXPECT_EQ(At(p, 640, 380), Black);

        // Hidden with every resource: the slot stays active and draws nothing.
        QK.Resources_Free();
        p = FrameStep();
        EXPECT_EQ(At(p, 640, 300), Black);
        EXPECT_EQ(At(p, 640, 364), Black);
    });
}

}  // namespace
