// Imported models on the real device, in render modes 0 and 2: a textured
// Metasequoia model shows its texture where its textured face lands and
// shades its faces by their normals; a DXF model is drawn where its
// bounding box projects.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/win/harness.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::FrameTake;
using Harness::PICTURE;

// A 24-bit BMP, bottom-up rows; colour(x, y) gives 0xRRGGBB.
std::vector<uint8> BmpWrite(int32 width, int32 height, uint32 (*colour)(int32, int32)) {
    const int32 row = (width * 3 + 3) / 4 * 4;
    const uint32 size = 54 + static_cast<uint32>(row * height);
    std::vector<uint8> out(size, 0);
    auto put32 = [&](std::size_t at, uint32 v) {
        for (int b = 0; b < 4; ++b) out[at + b] = static_cast<uint8>(v >> (8 * b));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32>(width));
    put32(22, static_cast<uint32>(height));
    out[26] = 1;
    out[28] = 24;
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x) {
            const uint32 c = colour(x, height - 1 - y);
            uint8* p = &out[54 + static_cast<std::size_t>(y * row + x * 3)];
            p[0] = static_cast<uint8>(c), p[1] = static_cast<uint8>(c >> 8), p[2] = static_cast<uint8>(c >> 16);
        }
    return out;
}

bool TextWrite(const char* path, const std::string& text) {
    return FileBytesWrite(path, std::vector<uint8>(text.begin(), text.end()));
}

// Left: a textured square (red left half, blue right half of its texture),
// x -5 to -1. Right: two faces of a plain material meeting in a ridge, x 1
// to 2 turned towards a light on the left, x 2 to 3 turned away from it.
// (Metasequoia coordinates are ten times the model's, z mirrored.)
const char* const TexturedDocument =
    "Metasequoia Document\r\nFormat Text Ver 1.1\r\n"
    "Material 2 {\r\n"
    "\t\"stripes\" col(1.000 1.000 1.000 1.000) tex(\"stripes.bmp\")\r\n"
    "\t\"plain\" col(1.000 1.000 1.000 1.000)\r\n"
    "}\r\n"
    "Object \"square\" {\r\n"
    "\tvertex 4 {\r\n\t\t-50 -20 0\r\n\t\t-50 20 0\r\n\t\t-10 20 0\r\n\t\t-10 -20 0\r\n\t}\r\n"
    "\tface 1 {\r\n\t\t4 V(0 1 2 3) M(0) UV(0 1 0 0 1 0 1 1)\r\n\t}\r\n"
    "}\r\n"
    "Object \"ridge\" {\r\n"
    "\tvertex 6 {\r\n\t\t10 -20 0\r\n\t\t10 20 0\r\n\t\t20 20 10\r\n\t\t20 -20 10\r\n"
    "\t\t30 20 0\r\n\t\t30 -20 0\r\n\t}\r\n"
    "\tface 2 {\r\n\t\t4 V(0 1 2 3) M(1)\r\n\t\t4 V(3 2 4 5) M(1)\r\n\t}\r\n"
    "}\r\n"
    "Eof\r\n";

uint32 Stripes(int32 x, int32) { return x < 4 ? 0xff0000u : 0x0000ffu; }

// The screen x of a point at world x on the centre row, from the camera at
// (0, 0, -15) with the 45-degree view over the back buffer's width.
uint32 ScreenX(const PICTURE& p, float x, float depth) {
    const float halfWidth = 15.0f * 0.41421356f * static_cast<float>(p.Width) / static_cast<float>(p.Height);
    return static_cast<uint32>(static_cast<float>(p.Width) * 0.5f * (1 + x * 15.0f / depth / halfWidth));
}

int Channel(uint32 c, int shift) { return static_cast<int>((c >> shift) & 0xff); }
int Brightness(uint32 c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0); }

class ImportDraw : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    static void Scene(const char* path, const std::function<void(MODEL3&)>& checks) {
        Harness::Hooks().Setup = [&] {
            MODEL3* m = QK.Model3_Load(0, path);
            ASSERT_NE(m, nullptr);
            ASSERT_GT(m->FaceCount, 0) << path;
            ASSERT_NE(QK.ObjectInit(0), nullptr);
            QK.CameraPositionSet(0, 0, -15);
            QK.CameraTargetSet(0, 0, 0);
            QK.LightPositionSet(-30, 0, -30);
            QK.LightColorSet(1, 1, 1);
            QK.AmbientSet(0.15f, 0.15f, 0.15f);
            QK.FadeLevelSet(1);
            checks(*m);
        };
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

TEST_F(ImportDraw, MetasequoiaTextureAndShadingInModesZeroAndTwo) {
    CreateDirectoryA("import_draw", nullptr);
    ASSERT_TRUE(TextWrite("import_draw/stripes.mqo", TexturedDocument));
    // The texture lies beside the model, not in the current folder.
    ASSERT_TRUE(FileBytesWrite("import_draw/stripes.bmp", BmpWrite(8, 8, Stripes)));
    Scene("import_draw/stripes.mqo", [](MODEL3& m) {
        ASSERT_EQ(m.FaceCount, 3);
        EXPECT_EQ(m.Textures[1].Width, 8);
        for (int32 mode : {0, 2}) {
            QK.Model3_RenderModeSet(&m, mode);
            const PICTURE p = FrameTake();
            Harness::BackBufferSave(mode ? "import-mqo-mode2" : "import-mqo-mode0");
            const uint32 y = p.Height / 2;
            const uint32 red = p.At(ScreenX(p, -4, 15), y), blue = p.At(ScreenX(p, -2, 15), y);
            EXPECT_GT(Channel(red, 16), 2 * Channel(red, 0) + 20) << std::hex << red << " mode " << mode;
            EXPECT_GT(Channel(blue, 0), 2 * Channel(blue, 16) + 20) << std::hex << blue << " mode " << mode;
            // The face turned towards the light is brighter than the one turned away.
            const uint32 towards = p.At(ScreenX(p, 1.5f, 14.5f), y), away = p.At(ScreenX(p, 2.5f, 14.5f), y);
            EXPECT_GT(Brightness(towards), Brightness(away) + 60)
                << std::hex << towards << " " << away << " mode " << mode;
            EXPECT_GT(Brightness(away), 0) << "mode " << mode;
            EXPECT_EQ(p.At(10, 10), 0u);
        }
    });
}

// A square of 3DFACEs from x 1 to 3 and y -1 to 1, written as AutoCAD
// writes them, corner codes from 13 down to 10.
const char* const SquareDxf =
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\n3DFACE\n  8\n0\n 13\n1.0\n 23\n1.0\n 33\n0.0\n 12\n3.0\n 22\n1.0\n 32\n0.0\n"
    " 11\n3.0\n 21\n-1.0\n 31\n0.0\n 10\n1.0\n 20\n-1.0\n 30\n0.0\n"
    "  0\nENDSEC\n  0\nEOF\n";

// The screen y of a point at world y, as ScreenX.
uint32 ScreenY(const PICTURE& p, float y) {
    return static_cast<uint32>(static_cast<float>(p.Height) * 0.5f * (1 - y / (15.0f * 0.41421356f)));
}

TEST_F(ImportDraw, DxfIsDrawnWhereItsBoundingBoxProjects) {
    ASSERT_TRUE(TextWrite("square.dxf", SquareDxf));
    Scene("square.dxf", [](MODEL3& m) {
        ASSERT_EQ(m.FaceCount, 1);
        for (int32 mode : {0, 2}) {
            QK.Model3_RenderModeSet(&m, mode);
            const PICTURE p = FrameTake();
            Harness::BackBufferSave(mode ? "import-dxf-mode2" : "import-dxf-mode0");
            struct AT {
                float X, Y;
                bool Inside;
            };
            for (const AT at : {AT{1.2f, 0, true}, AT{2, 0, true}, AT{2.8f, 0, true}, AT{2, 0.8f, true},
                                AT{2, -0.8f, true}, AT{0.7f, 0, false}, AT{3.3f, 0, false}, AT{2, 1.3f, false},
                                AT{2, -1.3f, false}, AT{-2, 0, false}}) {
                const uint32 c = p.At(ScreenX(p, at.X, 15), ScreenY(p, at.Y));
                if (at.Inside) EXPECT_GT(Brightness(c), 30) << at.X << "," << at.Y << " mode " << mode;
                else EXPECT_EQ(c, 0u) << at.X << "," << at.Y << " mode " << mode;
            }
        }
    });
}

}  // namespace
