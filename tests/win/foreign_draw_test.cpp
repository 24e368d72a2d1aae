// Imported models on the real device: a LightWave object in its surface
// colour, an mx model and a DirectX model in their textures, each with one
// face towards the light and one turned away, which must shade differently.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/win/harness.h"
#include "tools/import_write.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::PICTURE;

// Two quads in model space, both seen by the camera at (0, 0, -15): A faces
// it and the light beside it; B turns away from both, towards +x.
const vec3 FaceA[4] = {{-3, -1.5f, 0}, {-3, 1.5f, 0}, {-0.5f, 1.5f, 0}, {-0.5f, -1.5f, 0}};
const vec3 FaceB[4] = {{0.5f, -1.5f, 0}, {0.5f, 1.5f, 0}, {3, 1.5f, 6}, {3, -1.5f, 6}};
const vec3 NormalA{0, 0, -1};
const vec3 NormalB{0.923f, 0, -0.385f};

// A 4 x 4 BMP of one colour (24 bits, rows bottom up).
std::vector<uint8> Bmp(uint8 red, uint8 green, uint8 blue) {
    std::vector<uint8> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0,
                            1, 0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0, 0x13, 0x0b, 0, 0, 0x13, 0x0b, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) b.insert(b.end(), {blue, green, red});
    b[2] = static_cast<uint8>(b.size());
    return b;
}

LWO_DESC Lightwave() {
    LWO_DESC d;
    for (const vec3& p : FaceA) d.Points.push_back(vec3{p.x / 10, p.y / 10, p.z / 10});
    for (const vec3& p : FaceB) d.Points.push_back(vec3{p.x / 10, p.y / 10, p.z / 10});
    d.Surfaces = {LWO_Surface("Red", 230, 40, 20)};
    d.Polygons = {LWO_POLYGON_DESC{{0, 1, 2, 3}, 1}, LWO_POLYGON_DESC{{4, 5, 6, 7}, 1}};
    return d;
}

// The mx file keeps its vertices in reverse and y and z negated.
MX_DESC Mx() {
    MX_DESC d;
    for (const vec3* face : {FaceA, FaceB}) {
        MX_FACE_DESC f;
        const vec3 n = face == FaceA ? NormalA : NormalB;
        const vec2 uvs[4] = {{0, 4}, {0, 0}, {4, 0}, {4, 4}};
        for (int k = 0; k < 4; ++k) {
            const vec3 c = face[3 - k];
            f.Vertices[k] = vec3{c.x, -c.y, -c.z};
            f.Normals[k] = vec3{n.x, -n.y, -n.z};
            f.Uvs[k] = uvs[k];
        }
        f.Color = 0xffffff;
        d.Faces.push_back(f);
    }
    d.Names = {"green"};
    return d;
}

// Numbers are written with a decimal point, as exporters write them: Wine's
// text parser refused this file with bare integers in the float fields.
// A text .x file whose texture is named by a Windows path that is not here:
// the importer finds it by its base name beside the file.
std::string XFile() {
    std::string x = "xof 0303txt 0032\nMesh {\n8;\n";
    for (const vec3* face : {FaceA, FaceB})
        for (int k = 0; k < 4; ++k) {
            char line[96];
            std::snprintf(line, sizeof line, "%.6f;%.6f;%.6f;%s\n", face[k].x / 5, face[k].y / 5, face[k].z / 5,
                          face == FaceB && k == 3 ? ";" : ",");
            x += line;
        }
    x += "2;\n4;0,1,2,3;,\n4;4,5,6,7;;\nMeshNormals {\n8;\n";
    for (int i = 0; i < 8; ++i) {
        const vec3 n = i < 4 ? NormalA : NormalB;
        char line[96];
        std::snprintf(line, sizeof line, "%.6f;%.6f;%.6f;%s\n", n.x, n.y, n.z, i == 7 ? ";" : ",");
        x += line;
    }
    x += "2;\n4;0,1,2,3;,\n4;4,5,6,7;;\n}\nMeshTextureCoords {\n8;\n";
    const char* uvs[4] = {"0.0;1.0;", "0.0;0.0;", "1.0;0.0;", "1.0;1.0;"};
    for (int i = 0; i < 8; ++i) x += std::string(uvs[i % 4]) + (i == 7 ? ";\n" : ",\n");
    x += "}\nMeshMaterialList {\n1;\n2;\n0,\n0;;\nMaterial {\n1.0;1.0;1.0;1.0;;\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n"
         "TextureFilename {\n\"C:\\\\art\\\\blue.bmp\";\n}\n}\n}\n}\n";
    return x;
}

class ForeignDraw : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }

    // Loads the file into slot 0 in the booted library, draws one frame and
    // hands the picture, the two faces' centre pixels, and the model to checks.
    static void Drawn(const std::string& file, const char* shot,
                      const std::function<void(MODEL3&, uint32 a, uint32 b)>& checks) {
        Harness::Hooks().Setup = [&] {
            char full[MAX_PATH];
            GetFullPathNameA(file.c_str(), MAX_PATH, full, nullptr);
            MODEL3* m = QK.Model3_Load(0, full);
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(m->FaceCount > 0, true) << file;
            ASSERT_NE(QK.ObjectInit(0), nullptr);
            QK.CameraPositionSet(0, 0, -15);
            QK.CameraTargetSet(0, 0, 0);
            QK.LightPositionSet(-2, 0, -20);
            QK.LightColorSet(1, 1, 1);
            QK.AmbientSet(0.1f, 0.1f, 0.1f);
            QK.FadeLevelSet(1);
            QK.Model3_BuffersBuild();
            QK.ObjectWorldUpdate(0);
            QK.FrameRender();
            const PICTURE p = Harness::PictureRead();
            Harness::BackBufferSave(shot);
            // A's centre (-1.75, 0, 0) and B's (1.75, 0, 3) on the screen.
            const uint32 a = p.At(static_cast<uint32>(p.Width * 0.42), p.Height / 2);
            const uint32 b = p.At(static_cast<uint32>(p.Width * 0.565), p.Height / 2);
            std::printf("%s: face A %06x, face B %06x\n", shot, a, b);
            checks(*m, a, b);
        };
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

int Red(uint32 c) { return static_cast<int>(c >> 16 & 0xff); }
int Green(uint32 c) { return static_cast<int>(c >> 8 & 0xff); }
int Blue(uint32 c) { return static_cast<int>(c & 0xff); }

// The strongest channel is the colour's own, and B is darker than A.
void ColourAndShading(uint32 a, uint32 b, int (*own)(uint32), int (*other1)(uint32), int (*other2)(uint32)) {
    EXPECT_GT(own(a), 2 * other1(a) + 20);
    EXPECT_GT(own(a), 2 * other2(a) + 20);
    EXPECT_GT(own(b), other1(b));
    EXPECT_GT(own(b), other2(b));
    EXPECT_GT(own(a), own(b) + 30) << "the face towards the light is not brighter";
}

TEST_F(ForeignDraw, LightWaveSurfaceColourAndShading) {
    ASSERT_TRUE(FileBytesWrite("two.lwo", LWO_Write(Lightwave())));
    Drawn("two.lwo", "import-lightwave", [](MODEL3& m, uint32 a, uint32 b) {
        EXPECT_EQ(m.Materials[0].Color.r, 230);
        ColourAndShading(a, b, Red, Green, Blue);
    });
}

TEST_F(ForeignDraw, MxTextureAndShading) {
    CreateDirectoryA("mx", nullptr);
    ASSERT_TRUE(FileBytesWrite("mx\\two.mx", MX_Write(Mx())));
    ASSERT_TRUE(FileBytesWrite("mx\\green.bmp", Bmp(20, 220, 30)));
    Drawn("mx\\two.mx", "import-mx", [](MODEL3& m, uint32 a, uint32 b) {
        EXPECT_EQ(m.Textures[1].Width, 4);  // found beside the model, loaded as its own texture
        ColourAndShading(a, b, Green, Red, Blue);
    });
}

TEST_F(ForeignDraw, DirectXTextureAndShading) {
    CreateDirectoryA("x", nullptr);
    const std::string x = XFile();
    ASSERT_TRUE(FileBytesWrite("x\\two.x", std::vector<uint8>(x.begin(), x.end())));
    ASSERT_TRUE(FileBytesWrite("x\\blue.bmp", Bmp(30, 40, 230)));
    Drawn("x\\two.x", "import-directx", [](MODEL3& m, uint32 a, uint32 b) {
        EXPECT_EQ(m.FaceCount, 4);  // the quads in triangles
        EXPECT_EQ(m.Textures[1].Width, 4);
        ColourAndShading(a, b, Blue, Red, Green);
    });
}

}  // namespace
