// Static materials drawn from their device buffers on the real device: a
// mode-7 model (mirrored and double-sided materials among its own) and
// curved materials of a model that does not move give the same pixels from
// their buffers as assembled every frame, before and after the material,
// the level or the device changes; animated models keep to the per-frame way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "tests/win/harness.h"
#include "tools/image_write.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::FrameTake;
using Harness::PICTURE;

// A bumpy grid of quads facing the camera, in two materials (the second
// mirrored in x and double-sided), textured with a gradient that is also
// the height map.
QKP_DESC Grid() {
    QKP_DESC d;
    const int n = 8;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float fx = static_cast<float>(x) - n / 2.0f, fy = static_cast<float>(y) - n / 2.0f;
            d.Positions.push_back(vec3{fx + 0.5f, fy, 0.3f * std::sin(fx) * std::cos(fy)});
            const float l = std::sqrt(0.3f * 0.3f + 1);
            d.Normals.push_back(vec3{0.3f * std::sin(fx + fy) / l, 0, -1 / l});
            d.Uvs.push_back(vec2{static_cast<float>(x) / n, static_cast<float>(y) / n});
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int32 a = y * (n + 1) + x;
            // The second material's cells as two triangles, which
            // subdivision keeps with their material.
            if ((x + y) % 3 == 0) {
                for (const auto& t : {std::vector<int32>{a, a + n + 1, a + n + 2}, std::vector<int32>{a, a + n + 2, a + 1}}) {
                    QKP_FACE_DESC face;
                    for (int32 c : t) face.Corners.push_back(CORNER{c, c, 0, c});
                    face.Material = 1;
                    d.Faces.push_back(face);
                }
                continue;
            }
            QKP_FACE_DESC face;
            for (int32 c : {a, a + n + 1, a + n + 2, a + 1}) face.Corners.push_back(CORNER{c, c, 0, c});
            d.Faces.push_back(face);
        }
    d.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "static.qki"}};
    d.Materials.resize(2);
    d.Materials[0].Color = color4{240, 200, 90, 255};
    d.Materials[0].Texture = 1;
    d.Materials[1].Color = color4{60, 160, 230, 255};
    d.Materials[1].MirrorX = 1;
    d.Materials[1].DoubleSided = 1;
    d.Materials[1].Specular[0] = 200;
    d.Materials[1].SpecularEnable = 1;
    d.Bones.resize(2);
    return d;
}

std::vector<uint8> Gradient() {
    std::vector<uint8> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pixels.insert(pixels.end(), {static_cast<uint8>(8 * x), static_cast<uint8>(8 * y), 128, 255});
    return pixels;
}

class RenderStatic : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    void TearDown() override { QK.StaticDrawOff = 0; }
    static void WithGrid(const std::function<void(MODEL3&)>& checks) {
        ASSERT_TRUE(FileBytesWrite("static.qki", QKI_Write(32, 32, Gradient())));
        ASSERT_TRUE(FileBytesWrite("static.QKP", QKP_Write(Grid())));
        Harness::Hooks().Setup = [&] {
            MODEL3* m = QK.Model3_Load(0, "static.QKP");
            ASSERT_NE(m, nullptr);
            ASSERT_NE(QK.ObjectInit(0), nullptr);
            QK.CameraPositionSet(0, 0, -12);
            QK.CameraTargetSet(0, 0, 0);
            QK.FadeLevelSet(1);
            checks(*m);
        };
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

// The frame from the buffers, then assembled every frame: the same pixels
// and the same polygon count.
void SameBothWays(const char* what) {
    SCOPED_TRACE(what);
    QK.StaticDrawOff = 0;
    const PICTURE fromBuffers = FrameTake();
    const int32 counted = QK.PolygonCountLast;
    QK.StaticDrawOff = 1;
    const PICTURE perFrame = FrameTake();
    QK.StaticDrawOff = 0;
    size_t lit = 0;
    for (uint32 v : perFrame.Pixels) lit += (v & 0xffffff) != 0;
    EXPECT_GT(lit, 2000u);
    EXPECT_EQ(Harness::PixelsDiffer(fromBuffers, perFrame), 0u);
    EXPECT_EQ(counted, QK.PolygonCountLast);
}

TEST_F(RenderStatic, DisplacedModelFromBuffersMatchesThePerFrameAssembly) {
    WithGrid([](MODEL3& m) {
        m.DisplacementTexture = 1;
        m.DisplacementScale = 6;
        m.SubdivisionLevel = 2;
        QK.Model3_RenderModeSet(&m, RenderDisplacement);
        SameBothWays("mode 7");
        ASSERT_EQ(m.RenderMode, RenderDisplacement);
        STATIC_DRAWS& drawn = QK.ModelRender[0]->Static;
        ASSERT_NE(drawn.Buffers[0], nullptr);
        ASSERT_NE(drawn.Buffers[1], nullptr);
        // Built once: another frame draws from the same buffer.
        IDirect3DVertexBuffer9* first = drawn.Buffers[1];
        FrameTake();
        EXPECT_EQ(drawn.Buffers[1], first);
        // The copy's material changes: that material is built again.
        MODEL3& copy = *QK.DisplacedModel[0];
        copy.Materials[1].Color = color4{250, 40, 40, 255};
        copy.ColorScale[1] = 128;
        SameBothWays("new colour");
        // A reset lets go of the buffers; the next frame builds them again.
        ASSERT_EQ(QK.DeviceReset(), S_OK);
        EXPECT_EQ(drawn.Buffers[0], nullptr);
        SameBothWays("after a reset");
        EXPECT_NE(drawn.Buffers[0], nullptr);
        // A new mode rebuilds the model's buffers and lets go of these.
        QK.Model3_RenderModeSet(&m, RenderCPU);
        SameBothWays("mode 0");
        EXPECT_EQ(drawn.Buffers[0], nullptr);
    });
}

TEST_F(RenderStatic, CurvedMaterialsOfAStillModelFromBuffersMatchThePerFrameAssembly) {
    WithGrid([](MODEL3& m) {
        m.Materials[0].DrawMode = DrawCurved;
        m.Materials[1].DrawMode = DrawCurved;
        m.Animated = 0;
        for (int16 level : {4, 1, 8}) {
            m.SubdivisionLevel = level;
            SameBothWays(level == 4 ? "level 4" : level == 1 ? "level 1" : "level 8");
            ASSERT_NE(QK.ModelRender[0]->Static.Buffers[0], nullptr);
        }
        // A flat material of the same model stays per frame.
        m.Materials[1].DrawMode = DrawSmooth;
        SameBothWays("one flat");
        EXPECT_EQ(QK.ModelRender[0]->Static.Buffers[1], nullptr);
        // An animated model's positions move: nothing is kept.
        QK.ModelRender[0]->Static.Release();
        m.Animated = 1;
        SameBothWays("animated");
        EXPECT_EQ(QK.ModelRender[0]->Static.Buffers[0], nullptr);
    });
}

// Filling a still model's buffers takes no memory the driver keeps: under
// Wine, a lock of a kind of buffer the device has not locked before opens a
// 64 MiB staging pool that lives as long as the device. The model is first
// drawn in mode 1 (skinned buffers, locked every frame), as a game's scene
// is; its mode-7 and curved buffers then add no pool of their own.
TEST_F(RenderStatic, StillModelBuffersLeaveNoDriverPoolBehind) {
    WithGrid([](MODEL3& m) {
        QK.Model3_RenderModeSet(&m, RenderBuffers);
        for (int i = 0; i < 3; ++i) FrameTake();
        const double before = Harness::CommitMiB();
        m.DisplacementTexture = 1;
        m.DisplacementScale = 6;
        m.SubdivisionLevel = 2;
        QK.Model3_RenderModeSet(&m, RenderDisplacement);
        FrameTake();
        ASSERT_NE(QK.ModelRender[0]->Static.Buffers[0], nullptr);
        QK.Model3_RenderModeSet(&m, RenderCPU);
        m.Materials[0].DrawMode = DrawCurved;
        m.Animated = 0;
        FrameTake();
        ASSERT_NE(QK.ModelRender[0]->Static.Buffers[0], nullptr);
        m.Materials[0].DrawMode = DrawSmooth;
        FrameTake();
        const double after = Harness::CommitMiB();
        EXPECT_LT(after - before, 24.0) << before << " MiB before, " << after << " MiB after";
        std::printf("[ commit ] %.1f MiB before the still model's buffers, %.1f MiB after\n", before, after);
    });
}

// A game that loses its device again and again (a fullscreen game switched
// away from, a window resized) keeps its lit models lit: the frame after the
// twelfth reset is the frame before the first, in the CPU-lit mode 0 and in
// the device-lit mode 2.
class DeviceResets : public RenderStatic {};

TEST_F(DeviceResets, LitModelsLookTheSameAfterManyResets) {
    WithGrid([](MODEL3& m) {
        for (const int32 mode : {RenderCPU, RenderWelded}) {
            SCOPED_TRACE(mode);
            QK.Model3_RenderModeSet(&m, mode);
            const PICTURE before = FrameTake();
            size_t lit = 0;
            for (uint32 v : before.Pixels) lit += (v & 0xffffff) != 0;
            ASSERT_GT(lit, 2000u);
            for (int i = 0; i < 12; ++i) {
                ASSERT_EQ(QK.DeviceReset(), S_OK);
                FrameTake();
            }
            EXPECT_EQ(Harness::PixelsDiffer(before, FrameTake()), 0u);
        }
    });
}

}  // namespace
