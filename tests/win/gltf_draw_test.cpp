// The real rigged glTF figure on the real device: it plays its motion (the
// pixels change between frames), the picture at a key covers where the glTF
// pose computed in the test puts the figure, and render mode 3 covers what
// mode 0 covers. The mid-motion pictures in modes 0, 3 and 4 are saved as
// shots/gltf-rigged-mode0.png, -mode3.png and -mode4.png for the gallery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "model/win32/model3_render.h"
#include "tests/shared/gltf_reference.h"
#include "tests/win/harness.h"

namespace {

using namespace QKL;
using Harness::PICTURE;

const char* Rigged = QKL_SHARED_TESTDATA "/gltf/qt3d_RiggedSimple/RiggedSimple.gltf";
constexpr int32 BendingMotion = 1;  // the file's first animation holds the root joint still
constexpr int32 MidFrame = 62;      // the top bent furthest

PICTURE Take(MODEL3& m, int32 frame) {
    m.Frame = frame;
    QK.DeformUpdate();
    QK.FrameRender();
    return Harness::PictureRead();
}

bool Lit(const PICTURE& p, size_t i) { return (p.Pixels[i] & 0xffffff) != 0; }

size_t Covered(const PICTURE& p) {
    size_t n = 0;
    for (size_t i = 0; i < p.Pixels.size(); ++i) n += Lit(p, i);
    return n;
}

size_t CoverageDiffer(const PICTURE& a, const PICTURE& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.Pixels.size() && i < b.Pixels.size(); ++i) n += Lit(a, i) != Lit(b, i);
    return n;
}

struct BOX {
    long Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    void Add(long x, long y) {
        Left = std::min(Left, x), Right = std::max(Right, x), Top = std::min(Top, y), Bottom = std::max(Bottom, y);
    }
};

BOX CoveredBox(const PICTURE& p) {
    BOX box;
    for (uint32 y = 0; y < p.Height; ++y)
        for (uint32 x = 0; x < p.Width; ++x)
            if (Lit(p, static_cast<size_t>(y) * p.Width + x)) box.Add(x, y);
    return box;
}

MODEL3* FigureShow() {
    MODEL3* m = QK.Model3_Load(0, Rigged);
    if (!m || !QK.ObjectInit(0)) return nullptr;
    QK.ObjectWorldUpdate(0);
    // From the side: the figure bends across the view, not towards it.
    QK.CameraPositionSet(16, 0, 0);
    QK.CameraTargetSet(0, 0, 0);
    QK.LightPositionSet(20, 10, -10);
    QK.LightColorSet(1, 1, 1);
    QK.AmbientSet(0.15f, 0.15f, 0.15f);
    QK.FadeLevelSet(1);
    Model3_MotionSet(m, BendingMotion);
    return m;
}

class SkinDrawGltf : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

TEST_F(SkinDrawGltf, TheRiggedFigurePlaysItsMotionWhereTheGltfPosePutsIt) {
    Harness::Hooks().Setup = [] {
        MODEL3* m = FigureShow();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->MotionCount, 2);
        GltfReference::SKIN reference;
        ASSERT_TRUE(reference.Open(Rigged));
        PICTURE rest[4], bent[4];
        for (int32 mode : {0, 3}) {
            QK.Model3_RenderModeSet(m, mode);
            rest[mode] = Take(*m, 0);
            bent[mode] = Take(*m, MidFrame);
            Harness::BackBufferSave(mode == 0 ? "gltf-rigged-mode0" : "gltf-rigged-mode3");
        }
        const size_t size = Covered(rest[0]);
        ASSERT_GT(size, 1000u);
        // The motion moves the figure: a good part of its pixels change.
        EXPECT_GT(CoverageDiffer(rest[0], bent[0]), size / 10);
        // At the key, the figure covers the box of the glTF pose's vertices, projected.
        for (int32 frame : {0, MidFrame}) {
            BOX want;
            for (const GltfReference::V3& v : reference.Pose(BendingMotion, frame / 60.0)) {
                const POINT p = Harness::WorldToScreen(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
                want.Add(p.x, p.y);
            }
            const BOX got = CoveredBox(frame == 0 ? rest[0] : bent[0]);
            EXPECT_NEAR(got.Left, want.Left, 3) << "frame " << frame;
            EXPECT_NEAR(got.Right, want.Right, 3) << "frame " << frame;
            EXPECT_NEAR(got.Top, want.Top, 3) << "frame " << frame;
            EXPECT_NEAR(got.Bottom, want.Bottom, 3) << "frame " << frame;
        }
        // The device's two-bone blending draws the same pose.
        EXPECT_LE(CoverageDiffer(rest[0], rest[3]), size / 50);
        EXPECT_LE(CoverageDiffer(bent[0], bent[3]), size / 50);
        // The loop's own clock plays it too: frames advance and the picture follows.
        QK.Model3_RenderModeSet(m, 0);
        m->Frame = 0;
        QK.V_Sync = 0;  // one frame per step, whatever the clock says
        const PICTURE first = Harness::FrameStep();
        PICTURE later;
        for (int i = 0; i < 40; ++i) later = Harness::FrameStep();
        EXPECT_GT(m->Frame, 0);
        EXPECT_GT(CoverageDiffer(first, later), 0u);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// A GLB's embedded picture is made by the platform's loader from memory, and
// made again after the device's textures are released, as a file's would be.
using ModelGltfTexture = SkinDrawGltf;

TEST_F(ModelGltfTexture, AnEmbeddedImageIsLoadedAndComesBackAfterARelease) {
    Harness::Hooks().Setup = [] {
        MODEL3* m = QK.Model3_Load(0, QKL_SHARED_TESTDATA "/gltf/assimp_BoxTexturedBinary/BoxTextured.glb");
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->TextureCount, 2);
        EXPECT_EQ(m->Textures[1].Width, 211);  // the PNG inside the BIN chunk
        EXPECT_EQ(m->Textures[1].Height, 211);
        MODEL3_RENDER& render = *QK.ModelRender[0];
        ASSERT_NE(render.Textures[1], nullptr);
        EXPECT_FALSE(render.TextureBytes[1].empty());
        QK.TexturesRelease();
        EXPECT_EQ(render.Textures[1], nullptr);
        QK.TexturesReload();
        ASSERT_NE(render.Textures[1], nullptr);
        D3DSURFACE_DESC desc{};
        render.Textures[1]->GetLevelDesc(0, &desc);
        EXPECT_GE(desc.Width, 211u);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// Its own suite name: mode 4 needs the compiled effects, which the shader group's run provides.
using BoneEffectGltf = SkinDrawGltf;

TEST_F(BoneEffectGltf, TheRiggedFigureBendsInModeFour) {
    Harness::Hooks().Setup = [] {
        std::strcpy(QK.DataDir, QKL_DATA_DIR);
        MODEL3* m = FigureShow();
        ASSERT_NE(m, nullptr);
        QK.Model3_RenderModeSet(m, 4);
        const PICTURE rest = Take(*m, 0);
        const PICTURE bent = Take(*m, MidFrame);
        Harness::BackBufferSave("gltf-rigged-mode4");
        ASSERT_NE(QK.Effects[EffectBone].Effect, nullptr);
        const size_t size = Covered(rest);
        ASSERT_GT(size, 1000u);
        EXPECT_GT(CoverageDiffer(rest, bent), size / 10);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

}  // namespace
