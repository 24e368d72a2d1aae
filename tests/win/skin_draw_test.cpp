// A skinned bar on the real device: render modes 0, 1, 2 and 3 cover the
// same pixels in the bind pose and in a bent pose, and so does render mode 4
// through Bone.fx.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "display/win32/back_buffer.h"
#include "tests/win/harness.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// Two quads up the y axis; every vertex between bones 1 and 2, so the whole
// bar is one bone group: the foot follows bone 1, the top bone 2, the middle half each.
QKP_DESC Bar() {
    QKP_DESC d = QKP_SampleBar();
    const float weights[6] = {1, 1, 0.5f, 0.5f, 0, 0};
    d.Skin.clear();
    for (float w : weights) d.Skin.push_back(VERTEX_SKIN{1, 2, w, 0});
    for (QKP_FACE_DESC& face : d.Faces) std::swap(face.Corners[1], face.Corners[3]);  // facing the camera
    d.Materials[0].Color = color4{250, 200, 40, 255};
    d.Lighting = 0;
    const float s = std::sin(0.3927f), c = std::cos(0.3927f);  // 45 degrees about z at frame 30
    d.Bones[2].Tracks = {{BONE_KEY{0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, BONE_KEY{30, {0, 0, 0}, {0, 0, s, c}, {1, 1, 1}},
                          BONE_KEY{59, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}}};
    d.Bones[1].Tracks = {{BONE_KEY{0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}}};
    return d;
}

using Harness::PICTURE;

PICTURE Take(MODEL3& m, int32 frame) {
    m.Frame = frame;
    QK.DeformUpdate();
    QK.FrameRender();
    return Harness::PictureRead();
}

// Pixels covered in one picture and not the other.
size_t CoverageDiffer(const PICTURE& a, const PICTURE& b) {
    size_t differ = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i) differ += ((a.Pixels[i] & 0xffffff) != 0) != ((b.Pixels[i] & 0xffffff) != 0);
    return differ;
}

size_t Covered(const PICTURE& a) {
    size_t n = 0;
    for (uint32 v : a.Pixels) n += (v & 0xffffff) != 0;
    return n;
}

// Inside HostSetup: the bar of file as model and object 0, animated, in front of the camera.
MODEL3* BarShow(const char* file) {
    MODEL3* m = QK.Model3_Load(0, file);
    if (!m || !QK.ObjectInit(0)) return nullptr;
    QK.ObjectWorldUpdate(0);
    QK.CameraPositionSet(0, 2, -12);
    QK.CameraTargetSet(0, 2, 0);
    QK.FadeLevelSet(1);
    m->Animated = 1;
    return m;
}

class SkinDraw : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

TEST_F(SkinDraw, ModesZeroToThreeCoverTheSamePixels) {
    ASSERT_TRUE(FileBytesWrite("bar.QKP", QKP_Write(Bar())));
    Harness::Hooks().Setup = [] {
        MODEL3* m = BarShow("bar.QKP");
        ASSERT_NE(m, nullptr);
        PICTURE bind[4], bent[4];
        for (int32 mode : {0, 1, 2, 3}) {
            QK.Model3_RenderModeSet(m, mode);
            bind[mode] = Take(*m, 0);
            bent[mode] = Take(*m, 30);
            if (mode == 3) Harness::BackBufferSave("skin-bent-mode3");
        }
        ASSERT_NE(QK.BoneGroups[0], nullptr);
        EXPECT_EQ(QK.BoneGroups[0]->FaceCpu[0], 0);  // the device blends it
        const size_t size = Covered(bind[0]);
        ASSERT_GT(size, 1000u);
        EXPECT_GT(CoverageDiffer(bind[0], bent[0]), size / 10);  // the pose really bends it
        for (int mode = 1; mode < 4; ++mode) {
            // A small tolerance for edge pixels rasterised from other vertex data.
            EXPECT_LE(CoverageDiffer(bind[0], bind[mode]), size / 100) << "bind pose, mode " << mode;
            EXPECT_LE(CoverageDiffer(bent[0], bent[mode]), size / 50) << "bent pose, mode " << mode;
        }
        EXPECT_EQ(bind[3].At(bind[3].Width / 2, bind[3].Height / 2), bind[0].At(bind[0].Width / 2, bind[0].Height / 2));
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// Render mode 4 carries one bone index per vertex and gives the rest of the
// weight to bone 0: a bar whose vertices share their weight with bone 0
// only bends the same way in both modes.
QKP_DESC BarSharingWithRoot() {
    QKP_DESC d = Bar();
    const VERTEX_SKIN skin[6] = {{1, 0, 1, 0}, {1, 0, 1, 0}, {2, 0, 0.5f, 0}, {2, 0, 0.5f, 0}, {2, 0, 1, 0}, {2, 0, 1, 0}};
    d.Skin.assign(skin, skin + 6);
    return d;
}

// Its own suite name: the test needs the compiled effects, which the shader group's run provides.
using BoneEffect = SkinDraw;

TEST_F(BoneEffect, ModeFourCoversThePixelsOfModeZero) {
    Harness::Hooks().Setup = [] {
        ASSERT_TRUE(FileBytesWrite("bar4.QKP", QKP_Write(BarSharingWithRoot())));
        std::strcpy(QK.DataDir, QKL_DATA_DIR);
        MODEL3* m = BarShow("bar4.QKP");
        ASSERT_NE(m, nullptr);
        PICTURE bind[5], bent[5];
        for (int32 mode : {0, 4}) {
            QK.Model3_RenderModeSet(m, mode);
            bind[mode] = Take(*m, 0);
            bent[mode] = Take(*m, 30);
        }
        Harness::BackBufferSave("skin-bent-mode4");
        ASSERT_NE(QK.Effects[EffectBone].Effect, nullptr);
        EXPECT_FLOAT_EQ(QK.fTime, 0.02f);  // two draws of the model
        const size_t size = Covered(bind[0]);
        ASSERT_GT(size, 1000u);
        EXPECT_GT(CoverageDiffer(bind[0], bent[0]), size / 10);
        EXPECT_LE(CoverageDiffer(bind[0], bind[4]), size / 100);
        EXPECT_LE(CoverageDiffer(bent[0], bent[4]), size / 50);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

}  // namespace
