// Curved surfaces on the real device: a patch whose corner normals are the
// face normal covers exactly the flat triangle's pixels; bent normals make
// it bulge out to where the patch's own points project; one draw call per
// patch gives the pixels of one call per small triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/win/harness.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::FrameTake;
using Harness::PICTURE;

// One triangle facing the camera, white, unlit, in draw mode 5.
QKP_DESC Triangle() {
    QKP_DESC d;
    d.Positions = {{-3, -2, 0}, {0, 3, 0}, {3, -2, 0}};
    d.Normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    d.Uvs = {{0, 0}};
    d.Faces = {QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}}, 0}};
    d.Materials[0].Color = color4{255, 255, 255, 255};
    d.Materials[0].DrawMode = DrawCurved;
    d.Lighting = 0;
    d.Bones.resize(2);
    return d;
}

size_t Lit(const PICTURE& p) {
    size_t n = 0;
    for (uint32 v : p.Pixels) n += (v & 0xffffff) != 0;
    return n;
}

class Patch : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    static void WithTriangle(const std::function<void(MODEL3&)>& checks) {
        ASSERT_TRUE(FileBytesWrite("patch.QKP", QKP_Write(Triangle())));
        Harness::Hooks().Setup = [&] {
            MODEL3* m = QK.Model3_Load(0, "patch.QKP");
            ASSERT_NE(m, nullptr);
            ASSERT_NE(QK.ObjectInit(0), nullptr);
            QK.CameraPositionSet(0, 0, -15);
            QK.CameraTargetSet(0, 0, 0);
            QK.FadeLevelSet(1);
            checks(*m);
        };
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

TEST_F(Patch, FlatNormalsCoverExactlyTheFlatTriangle) {
    WithTriangle([](MODEL3& m) {
        ASSERT_EQ(QK.Patches.PatchTablesBuilt, 1);
        m.Materials[0].DrawMode = DrawSmooth;
        const PICTURE flat = FrameTake();
        for (int16 level : {1, 4, 8}) {
            m.Materials[0].DrawMode = DrawCurved;
            m.SubdivisionLevel = level;
            const PICTURE curved = FrameTake();
            size_t differ = 0;
            for (size_t i = 0; i < flat.Pixels.size(); ++i) differ += ((flat.Pixels[i] ^ curved.Pixels[i]) & 0xffffff) != 0;
            EXPECT_EQ(differ, 0u) << "level " << level;
            EXPECT_EQ(QK.PolygonCountLast, 3);  // counted as the one triangle it replaces
        }
        EXPECT_GT(Lit(flat), 1000u);
    });
}

TEST_F(Patch, BentNormalsBulgeToWhereThePatchPointsProject) {
    WithTriangle([](MODEL3& m) {
        m.Materials[0].DrawMode = DrawSmooth;
        const PICTURE flat = FrameTake();
        // Each corner's normal leans away from the centre, as on a sphere
        // seen from outside: the edges bow outwards.
        ASSERT_EQ(m.NormalCount, 3);
        m.Normals[0] = vec3{-0.6f, -0.4f, -0.7f};
        m.Normals[1] = vec3{0, 0.7f, -0.7f};
        m.Normals[2] = vec3{0.6f, -0.4f, -0.7f};
        m.Materials[0].DrawMode = DrawCurved;
        m.SubdivisionLevel = 8;
        const PICTURE curved = FrameTake();
        Harness::BackBufferSave("patch-bent");
        size_t outside = 0;
        for (size_t i = 0; i < flat.Pixels.size(); ++i) outside += (curved.Pixels[i] & 0xffffff) && !(flat.Pixels[i] & 0xffffff);
        EXPECT_GT(outside, 200u);

        // The patch's boundary points, from the portable construction: just
        // inside each lies on the patch, just outside on the background.
        PATCH_CORNER corners[3];
        for (int k = 0; k < 3; ++k) {
            const vec3 p = m.Positions[k], n = m.Normals[k];
            corners[k] = PATCH_CORNER{p.x, p.y, p.z, n.x, n.y, n.z, 255, 255, 255, 255, 0, 0, 0, 0, 0};
        }
        VERTEX3D vertices[PatchVerticesMax];
        const int32 count = PatchBuild(QK.Patches, corners, 8, vertices);
        ASSERT_EQ(count, 243);
        const POINT centre = Harness::WorldToScreen(0, 0, 0);
        int checked = 0;
        for (int32 i = 0; i < count; ++i) {
            const VERTEX3D& v = vertices[i];
            const POINT s = Harness::WorldToScreen(v.X, v.Y, v.Z);
            const float dx = static_cast<float>(s.x - centre.x), dy = static_cast<float>(s.y - centre.y);
            const float length = std::sqrt(dx * dx + dy * dy);
            // Only the points of the grid's boundary rows and columns.
            const int32 g = QK.Patches.PatchIndices[8][i];
            int32 k = 0;
            while ((k + 1) * (k + 2) / 2 <= g) ++k;
            const int32 j = g - k * (k + 1) / 2;
            if ((j != 0 && j != k && k != 9) || length < 20) continue;
            const int ix = static_cast<int>(s.x - 4 * dx / length), iy = static_cast<int>(s.y - 4 * dy / length);
            const int ox = static_cast<int>(s.x + 4 * dx / length), oy = static_cast<int>(s.y + 4 * dy / length);
            EXPECT_NE(curved.At(ix, iy), 0u) << "inside point " << i;
            EXPECT_EQ(curved.At(ox, oy), 0u) << "outside point " << i;
            ++checked;
        }
        EXPECT_GT(checked, 20);

        // One call per small triangle draws the same pixels as the one call per patch.
        QK.Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        QK.Device->BeginScene();
        QK.RenderStateReset();
        QK.Device->SetRenderState(D3DRS_LIGHTING, FALSE);
        QK.Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&QK.ObjectWorlds[0]->World));
        QK.Device->SetTexture(0, nullptr);
        QK.Device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
        for (int32 i = 0; i < count; i += 3) QK.Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices + i, sizeof(VERTEX3D));
        QK.Device->EndScene();
        const PICTURE single = Harness::PictureRead();
        size_t differ = 0;
        for (size_t i = 0; i < single.Pixels.size(); ++i) differ += ((single.Pixels[i] ^ curved.Pixels[i]) & 0xffffff) != 0;
        EXPECT_EQ(differ, 0u);
    });
}

TEST_F(Patch, WithoutTablesTheTriangleIsDrawnFlat) {
    WithTriangle([](MODEL3& m) {
        m.Materials[0].DrawMode = DrawSmooth;
        const PICTURE flat = FrameTake();
        QK.Patches = PATCH_TABLES{};  // as after a failed build
        m.Materials[0].DrawMode = DrawCurved;
        m.Normals[0] = vec3{0.5f, 0.5f, -0.7f};  // would bend a patch
        EXPECT_EQ(FrameTake().Pixels, flat.Pixels);
    });
}

}  // namespace
