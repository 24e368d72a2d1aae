// A skinned bar on the real device: render modes 0, 1, 2 and 3 cover the
// same pixels in the bind pose and in a bent pose, and so does render mode 4
// through Bone.fx.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// A sphere of radius 2 about the origin, every vertex wholly on bone 1,
// which turns a quarter about y by frame 30 (bone 0 stays put). Grey, so
// neither the lit nor the dark side reaches white or black.
QKP_DESC SkinnedSphere(int32 segments, int32 rings) {
    QKP_DESC d = QKP_SampleSphere(2, segments, rings, 0, 0, color4{200, 200, 200, 255});
    d.Skin.assign(d.Positions.size(), VERTEX_SKIN{1, 0, 1, 0});
    const float s = std::sin(0.7854f), c = std::cos(0.7854f);  // 90 degrees about y at frame 30
    d.Bones[1].Tracks = {{BONE_KEY{0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, BONE_KEY{30, {0, 0, 0}, {0, s, 0, c}, {1, 1, 1}},
                          BONE_KEY{59, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}}};
    d.Bones[0].Tracks = {{BONE_KEY{0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}}};
    return d;
}

// The blue channel at a point of the world.
int Blue(const PICTURE& p, float x, float y, float z) {
    const POINT at = Harness::WorldToScreen(x, y, z);
    return static_cast<int>(p.At(static_cast<uint32>(at.x), static_cast<uint32>(at.y)) & 0xff);
}

// Render mode 4 lights the sphere as render mode 2 does (the fixed pipeline,
// from the same welded normals) in the bind pose; turned a quarter about its
// centre by its bone it must light the same again, which only holds when the
// normals turn with the bone (left alone, the lit point would show the
// normal of a point a quarter round, dark). Both modes light per vertex by
// the same formula and differ only by rounding (the fixed pipeline's colour
// is interpolated in 8 bits, the effect's in floats): 3 of 255 allows that
// and stays far below the lit-to-dark difference of over 100.
TEST_F(BoneEffect, ModeFourIsLitAsModeTwo) {
    Harness::Hooks().Setup = [] {
        ASSERT_TRUE(FileBytesWrite("sphere4.QKP", QKP_Write(SkinnedSphere(32, 16))));
        std::strcpy(QK.DataDir, QKL_DATA_DIR);
        MODEL3* m = QK.Model3_Load(0, "sphere4.QKP");
        ASSERT_NE(m, nullptr);
        ASSERT_NE(QK.ObjectInit(0), nullptr);
        QK.ObjectWorldUpdate(0);
        QK.CameraPositionSet(0, 0, -10);
        QK.CameraTargetSet(0, 0, 0);
        QK.FadeLevelSet(1);
        QK.LightPositionSet(-40, 0, 0);  // from the left
        QK.LightColorSet(1, 1, 1);
        QK.AmbientSet(0.2f, 0.2f, 0.2f);
        m->Animated = 1;
        const float r = 1.95f * 0.7071f;  // on the surface, half-way between the camera and each side
        int lit[5] = {}, dark[5] = {};
        for (int32 mode : {2, 4}) {
            QK.Model3_RenderModeSet(m, mode);
            const PICTURE p = Take(*m, 0);
            lit[mode] = Blue(p, -r, 0, -r);
            dark[mode] = Blue(p, r, 0, -r);
        }
        ASSERT_NE(QK.Effects[EffectBone].Effect, nullptr);
        EXPECT_GT(lit[4], dark[4] + 100);
        EXPECT_NEAR(lit[4], lit[2], 3);
        EXPECT_NEAR(dark[4], dark[2], 3);
        const PICTURE turned = Take(*m, 30);
        Harness::BackBufferSave("sphere-lit-mode4");
        const int litTurned = Blue(turned, -r, 0, -r), darkTurned = Blue(turned, r, 0, -r);
        EXPECT_NEAR(litTurned, lit[4], 3);
        EXPECT_NEAR(darkTurned, dark[4], 3);
        std::printf("lit: mode 2 %d, mode 4 %d, mode 4 turned %d; dark: mode 2 %d, mode 4 %d, mode 4 turned %d\n", lit[2],
                    lit[4], litTurned, dark[2], dark[4], darkTurned);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

}  // namespace
