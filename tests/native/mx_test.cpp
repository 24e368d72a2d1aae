// mx import: the format's examples, the blocks where the header's sizes put
// them, textures as the model's own with the sizes their loads report.
#include <gtest/gtest.h>

#include <cmath>

#include "core/file_bytes.h"
#include "import/mx_read.h"
#include "tests/native/lib_fixture.h"
#include "tools/import_write.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

class Mx : public LIB_FIXTURE {
protected:
    Mx() : LIB_FIXTURE(5000) {}
    MODEL3& Load(const MX_DESC& d) {
        const std::string path = testing::TempDir() + Unique() + "model.mx";
        EXPECT_TRUE(FileBytesWrite(path.c_str(), MX_Write(d)));
        PlatformRecord::State().Log.clear();
        EXPECT_NE(lib->Model3_Load(0, path.c_str()), nullptr);
        return *lib->Models[0];
    }
    // Tests run in parallel processes: each writes its own files.
    void ImageSize(const std::string& name, uint32 width, uint32 height) {
        PlatformRecord::State().ImageFiles[name] = {width, height};
    }
};

TEST_F(Mx, CornersReverseTheFileVerticesAndKeepTheCoordinatesInOrder) {
    MX_DESC d = MX_SampleQuad();
    // Vertex 3 of the file should come out as corner 0, so only this normal differs from the
    // sample. Uvs[1] below is the opposite check: coordinates are not reversed and stay at index
    // 1.
    d.Faces[0].Normals[3] = vec3{0.5f, 0.25f, 0.125f};
    d.Faces[0].Uvs[1] = vec2{128, 64};
    ImageSize("tex.bmp", 256, 128);
    MODEL3& m = Load(d);
    ASSERT_EQ(m.FaceCount, 1);
    ASSERT_EQ(m.PositionCount, 4);
    const vec3 expected[4] = {{0, -1, 0}, {1, -1, 0}, {1, 0, 0}, {0, 0, 0}};
    for (int32 j = 0; j < 4; ++j) {
        const CORNER& c = m.Faces[0].Corners[j];
        EXPECT_EQ(c.Position, j);
        EXPECT_EQ(c.Normal, j);
        EXPECT_EQ(c.Uv, j);
        EXPECT_EQ(c.Color, j);
        EXPECT_FLOAT_EQ(m.Positions[j].x, expected[j].x) << j;
        EXPECT_FLOAT_EQ(m.Positions[j].y, expected[j].y + 0.0f) << j;
        EXPECT_FLOAT_EQ(m.Positions[j].z, expected[j].z) << j;
    }
    // Normal 3 of the file is corner 0's, y and z negated.
    ASSERT_EQ(m.NormalCount, 4);
    EXPECT_FLOAT_EQ(m.Normals[0].x, 0.5f);
    EXPECT_FLOAT_EQ(m.Normals[0].y, -0.25f);
    EXPECT_FLOAT_EQ(m.Normals[0].z, -0.125f);
    // Coordinate pair 1 on a 256 x 128 texture.
    EXPECT_FLOAT_EQ(m.Uvs[1].x, 0.5f);
    // 64 / 128; the x above is 128 / 256. Different width and height would expose a swapped
    // division.
    EXPECT_FLOAT_EQ(m.Uvs[1].y, 0.5f);
    // 0xff8000.
    EXPECT_EQ(m.Colors[2].r, 255);
    EXPECT_EQ(m.Colors[2].g, 128);
    EXPECT_EQ(m.Colors[2].b, 0);
    EXPECT_EQ(m.Colors[2].a, 255);
    EXPECT_EQ(m.UseVertexColors, 1);
    EXPECT_EQ(m.BuffersDirty, 1);
    EXPECT_EQ(m.Materials[0].Texture, 1);
    // Face normals are computed: the quad faces along z.
    EXPECT_NEAR(std::fabs(m.Faces[0].FaceNormal.z), 1, 1e-6);
}

// Name i becomes texture i + 1, since texture 0 stands for no texture. The empty name in the
// middle still takes its number, so "b" is texture 3 and not 2.
TEST_F(Mx, TexturesAreTheModelsOwnOnePerNameAndNoImageSlotIsTouched) {
    MX_DESC d = MX_SampleQuad();
    d.Names = {"a", "", "b"};
    d.Faces.push_back(d.Faces[0]);
    d.Faces[1].Texture = 2;
    d.Faces[1].Material = 2;
    d.Faces[1].Uvs[0] = vec2{16, 16};
    ImageSize("a.bmp", 64, 64);
    ImageSize("b.bmp", 16, 8);
    MODEL3& m = Load(d);
    EXPECT_EQ(m.MaterialCount, 3);
    EXPECT_EQ(m.TextureCount, 4);  // 1 + the three names
    EXPECT_EQ(m.Textures[1].HasFile, 1);
    EXPECT_EQ(m.Textures[1].FileName, "a.bmp");
    EXPECT_EQ(m.Textures[2].HasFile, 0);
    EXPECT_EQ(m.Textures[3].FileName, "b.bmp");
    EXPECT_EQ(m.Textures[3].Width, 16);
    EXPECT_EQ(m.Materials[2].Texture, 3);
    // Each quad adds four coordinates, so index 4 is the first one of the second face. The 16 x 8
    // size of b.bmp gives x and y different results from the same 16.
    EXPECT_FLOAT_EQ(m.Uvs[4].x, 1.0f);  // 16 / 16
    EXPECT_FLOAT_EQ(m.Uvs[4].y, 2.0f);  // 16 / 8
    // Both loads went to the model's textures; none to the image handles.
    const auto& loads = PlatformRecord::State().TexturesLoaded;
    // Asserted, because the next lines index both entries. The empty name must not have caused a
    // third load.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].Index, 1);
    EXPECT_EQ(loads[1].Index, 3);
    EXPECT_TRUE(PlatformRecord::State().ImageFilesAsked.empty());
}

// Without a reported size the divisor is 32 in both directions: 64 / 32 = 2 and 16 / 32 = 0.5. A
// divisor of zero would show up in the isfinite check.
TEST_F(Mx, ATextureThatDidNotLoadDividesByThirtyTwo) {
    MX_DESC d = MX_SampleQuad();
    d.Faces[0].Uvs[2] = vec2{64, 16};
    MODEL3& m = Load(d);  // tex.bmp is nowhere
    EXPECT_FLOAT_EQ(m.Uvs[2].x, 2.0f);
    EXPECT_FLOAT_EQ(m.Uvs[2].y, 0.5f);
    for (int32 i = 0; i < m.UvCount; ++i) EXPECT_TRUE(std::isfinite(m.Uvs[i].x) && std::isfinite(m.Uvs[i].y));
    // A texture number without a name: no texture, and still 32.
    d.Faces[0].Texture = 7;
    // The description has a single name, so texture number 7 points past the list and the material
    // falls back to texture 0.
    MODEL3& n = Load(d);
    EXPECT_EQ(n.Materials[0].Texture, 0);
    EXPECT_FLOAT_EQ(n.Uvs[2].x, 2.0f);
}

TEST_F(Mx, BlocksStartWhereTheHeaderPutsThemPastTheRecordCaps) {
    struct CASE {
        int32 BlockA, Faces, Names, ExtraA;
    };
    // The cases vary one block at a time: the record count of block A, with and without extra
    // bytes, then one face more than the 2000 a model keeps, then two names more than its 128
    // materials.
    for (const CASE c : {CASE{31, 1, 1, 0}, CASE{30, 1, 1, 59}, CASE{0, 2001, 1, 0}, CASE{1, 1, 130, 0}}) {
        MX_DESC d = MX_SampleQuad();
        d.BlockARecords = c.BlockA;
        d.ExtraA = c.ExtraA;
        for (int32 f = 1; f < c.Faces; ++f) d.Faces.push_back(d.Faces[0]);
        // Marks the last face, so finding 7 at its place proves that the face block was read from
        // the right offset. With 2001 faces the marked one is dropped, hence the condition on the
        // check below.
        d.Faces.back().Vertices[0] = vec3{7, 8, 9};
        d.Names.clear();
        for (int32 n = 0; n < c.Names; ++n) d.Names.push_back("n" + std::to_string(n));
        MODEL3& m = Load(d);
        const int32 faces = c.Faces < 2000 ? c.Faces : 2000;
        ASSERT_EQ(m.FaceCount, faces) << c.BlockA << " " << c.Faces;
        if (c.Faces <= 2000) {
            EXPECT_FLOAT_EQ(m.Positions[4 * faces - 1].x, 7) << c.BlockA;  // file vertex 0 is corner 3
        }
        // The names follow all the faces in the file, including those beyond 2000. A reader that
        // skipped only the faces it kept would take bytes of face 2001 for the first name.
        EXPECT_EQ(m.Textures[1].FileName, "n0.bmp") << c.BlockA << " " << c.Faces;
        EXPECT_EQ(m.MaterialCount, c.Names < 128 ? c.Names : 128);
        EXPECT_LE(m.TextureCount, TextureMax);
        // Texture 0 is taken, so 127 names fit: n0 is texture 1 and n126 is texture 127, the last
        // of the record.
        if (c.Names > 128) {
            EXPECT_EQ(m.Textures[127].FileName, "n126.bmp");
        }
    }
}

// Material numbers past the names are kept (the count covers them); those
// that cannot be (negative, 128 and more) share a material of their own, so
// material 0's faces keep material 0's texture.
TEST_F(Mx, MaterialNumbersPastTheNamesAreKeptAndUnkeptOnesGetTheirOwn) {
    MX_DESC d = MX_SampleQuad();
    d.Names = {"abcdefghijklmnop", "other"};  // the first all 16 bytes, no terminator
    d.Faces.resize(5, d.Faces[0]);
    const struct {
        int16 Material, Texture;
        int32 Kept;  // the face's material in the record
    } faces[] = {{0, 0, 0}, {5, 1, 5}, {-1, 1, 6}, {128, 1, 6}, {0, 0, 0}};
    for (int32 f = 0; f < 5; ++f) {
        d.Faces[f].Material = faces[f].Material;
        d.Faces[f].Texture = faces[f].Texture;
    }
    MODEL3& m = Load(d);
    ASSERT_EQ(m.FaceCount, 5);
    for (int32 f = 0; f < 5; ++f) EXPECT_EQ(m.Faces[f].Material, faces[f].Kept) << f;
    EXPECT_EQ(m.MaterialCount, 7);
    EXPECT_EQ(m.Materials[0].Texture, 1);  // its own faces' texture, not the unkept faces'
    EXPECT_EQ(m.Materials[5].Texture, 2);
    EXPECT_EQ(m.Materials[6].Texture, 2);
    EXPECT_EQ(m.Textures[1].FileName, "abcdefghijklmnop.bmp");
    EXPECT_TRUE(LogHas("範囲外の番号 2 個"));
    EXPECT_TRUE(LogHas("材質 6 を当てました"));
    // With all 128 materials taken there is no room for one more: those faces go.
    d.Faces[1].Material = 127;
    MODEL3& full = Load(d);
    EXPECT_EQ(full.MaterialCount, 128);
    EXPECT_EQ(full.FaceCount, 3);
    EXPECT_EQ(full.Materials[0].Texture, 1);
    EXPECT_TRUE(LogHas("空いた材質もない面 2 個"));
}

TEST_F(Mx, ShortFilesKeepTheirWholeRecords) {
    MX_DESC d = MX_SampleQuad();
    d.Faces.push_back(d.Faces[0]);
    std::vector<uint8> bytes = MX_Write(d);
    // The first face ends at byte 260 and the second would need 428, but the file stops at 360. A
    // partly present face is dropped, not filled up.
    bytes.resize(32 + 60 + 168 + 100);  // the second face cut, the names gone
    const std::string path = testing::TempDir() + Unique() + "short.mx";
    ASSERT_TRUE(FileBytesWrite(path.c_str(), bytes));
    MODEL3& m = *lib->Model3_Load(0, path.c_str());
    EXPECT_EQ(m.FaceCount, 1);
    // Only texture 0 is left when no name could be read, yet one material remains for the faces to
    // refer to.
    EXPECT_EQ(m.TextureCount, 1);
    EXPECT_EQ(m.MaterialCount, 1);
    EXPECT_TRUE(LogHas("ファイルが途中で終わっています"));

    // Less than the 32-byte header: the load still returns a model, but an empty one.
    bytes.resize(20);
    ASSERT_TRUE(FileBytesWrite(path.c_str(), bytes));
    PlatformRecord::State().Log.clear();
    EXPECT_EQ(lib->Model3_Load(0, path.c_str())->FaceCount, 0);
    EXPECT_TRUE(LogHas("32 バイトのヘッダーより短い"));
}

// The importer on its own, as hosts call it: the file read into the slot, and
// a file that does not open leaves the slot's new, empty model.
TEST_F(Mx, MxLoadOnItsOwnReadsTheFileOrLeavesAnEmptyModel) {
    const std::string path = testing::TempDir() + Unique() + "own.mx";
    ASSERT_TRUE(FileBytesWrite(path.c_str(), MX_Write(MX_SampleQuad())));
    lib->Model3_MxLoad(3, path.c_str());
    ASSERT_NE(lib->Models[3], nullptr);
    EXPECT_EQ(lib->Models[3]->FaceCount, 1);
    EXPECT_EQ(lib->Models[3]->FileName, path);

    PlatformRecord::State().Log.clear();
    // Slot 3 still holds the quad from the load above, so a face count of 0 shows that the failed
    // load replaced the old model.
    lib->Model3_MxLoad(3, (path + ".missing").c_str());
    ASSERT_NE(lib->Models[3], nullptr);
    EXPECT_EQ(lib->Models[3]->FaceCount, 0);
    EXPECT_TRUE(LogHas("を開くことができませんでした"));
}

}  // namespace
