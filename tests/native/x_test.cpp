// DirectX .x import from a mesh's lists, as the platform's mesh loader gives
// them for a file the library's reader refuses (the loader itself runs
// under Windows; here the recorder hands out the lists a test sets).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/file_bytes.h"
#include "core/platform.h"
#include "import/x_read.h"
#include "tests/native/lib_fixture.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

class XMesh : public LIB_FIXTURE {
protected:
    XMesh() : LIB_FIXTURE(100) {}
    // The mesh as the platform's loader would give it for a file of that name.
    MODEL3& Load(const X_MESH& mesh, const std::string& name = "mesh.x") {
        path = testing::TempDir() + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               name;
        EXPECT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>{'x', 'o', 'f', ' '}));
        PlatformRecord::State().Meshes[path] = mesh;
        PlatformRecord::State().Log.clear();
        EXPECT_NE(lib->Model3_Load(0, path.c_str()), nullptr);
        return *lib->Models[0];
    }
    std::string path;
};

// A quad of two triangles, each on its own material by the attribute buffer.
X_MESH Quad(int32 materials = 2) {
    X_MESH m;
    m.Materials.resize(static_cast<std::size_t>(materials));
    const vec3 p[4] = {{1, 2, 3}, {2, 2, 3}, {2, 3, 3}, {1, 3, 3}};
    for (int32 i = 0; i < 4; ++i)
        m.Vertices.push_back(X_MESH::VERTEX{p[i], vec3{0, 0, -1}, vec2{0.25f * i, 1 - 0.25f * i}});
    m.Indices = {0, 1, 2, 0, 2, 3};
    m.Attributes = {0, static_cast<uint32>(materials - 1)};
    m.FaceCount = 2;
    return m;
}

TEST_F(XMesh, VerticesScaleByFiveAndFacesTakeTheAttributeBuffersMaterials) {
    X_MESH mesh = Quad(3);
    mesh.Materials[0].Diffuse = color4{1, 0.5f, 0, 1};
    MODEL3& m = Load(mesh);
    // The reader refused the four bytes; the line says so and who read them.
    EXPECT_TRUE(LogHas("X " + path + ": プラットフォームのローダーで読みました (この読み込み部: xof で始まる"));
    ASSERT_EQ(m.PositionCount, 4);
    EXPECT_FLOAT_EQ(m.Positions[0].x, 5);
    EXPECT_FLOAT_EQ(m.Positions[0].y, 10);
    EXPECT_FLOAT_EQ(m.Positions[0].z, 15);
    ASSERT_EQ(m.UvCount, 4);
    EXPECT_FLOAT_EQ(m.Uvs[1].x, 0.25f);
    EXPECT_FLOAT_EQ(m.Uvs[1].y, 0.75f);
    ASSERT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.Faces[0].CornerCount, 3);
    EXPECT_EQ(m.Faces[1].Corners[2].Position, 3);
    EXPECT_EQ(m.Faces[1].Corners[2].Uv, 3);
    EXPECT_EQ(m.Faces[1].Corners[2].Color, 0);
    // The attribute table may be empty (Wine's is): the buffer decides.
    EXPECT_EQ(m.Faces[0].Material, 0);
    EXPECT_EQ(m.Faces[1].Material, 2);
    EXPECT_EQ(m.MaterialCount, 3);
    EXPECT_FLOAT_EQ(m.Materials[0].Color.r, 255);
    EXPECT_FLOAT_EQ(m.Materials[0].Color.g, 127.5f);
    EXPECT_FLOAT_EQ(m.Materials[0].Color.b, 0);
    EXPECT_FLOAT_EQ(m.Materials[0].Color.a, 255);
    EXPECT_EQ(m.Materials[2].Texture, 3);
    EXPECT_EQ(m.Materials[2].Flag8, 10);
    ASSERT_EQ(m.ColorCount, 1);
    EXPECT_EQ(m.Colors[0].r, 255);
    EXPECT_EQ(m.Colors[0].a, 255);
    for (float s : m.ColorScale) EXPECT_EQ(s, 255);
    // The file's normals are the normal list, and the faces' normals are
    // computed (render mode 0 lights by them): the quad faces -z.
    ASSERT_EQ(m.NormalCount, 4);
    EXPECT_FLOAT_EQ(m.Normals[2].z, -1);
    EXPECT_EQ(m.Faces[1].Corners[1].Normal, 2);
    EXPECT_NEAR(m.Faces[0].FaceNormal.z, 1, 1e-6);  // (1,0,0) x (0,1,0) in this winding
    EXPECT_NEAR(m.DeformedNormals[0].z, 1, 1e-6);
    EXPECT_EQ(m.BuffersDirty, 1);
}

TEST_F(XMesh, EveryMaterialHasATextureReferenceAndOnlyNamedOnesLoad) {
    X_MESH mesh = Quad(3);
    mesh.Materials[1].TextureFile = "wood.bmp";
    MODEL3& m = Load(mesh);
    EXPECT_EQ(m.TextureCount, 4);
    EXPECT_EQ(m.Textures[1].HasFile, 0);
    EXPECT_EQ(m.Textures[2].HasFile, 1);
    EXPECT_EQ(m.Textures[2].FileName, "wood.bmp");
    EXPECT_STREQ(m.Materials[1].Name, "wood");
    const auto& loads = PlatformRecord::State().TexturesLoaded;
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].Index, 2);
}

TEST_F(XMesh, AFileNamedBySeveralMaterialsIsLoadedOnceAndShared) {
    X_MESH mesh = Quad(4);
    mesh.Materials[0].TextureFile = "wood.bmp";
    mesh.Materials[1].TextureFile = "stone.bmp";
    mesh.Materials[2].TextureFile = "wood.bmp";
    mesh.Materials[3].TextureFile = "missing.bmp";
    mesh.Materials.push_back(mesh.Materials[3]);
    PlatformRecord::State().ImageFiles["wood.bmp"] = {64, 32};
    PlatformRecord::State().ImageFiles["stone.bmp"] = {16, 8};
    MODEL3& m = Load(mesh);
    const auto& state = PlatformRecord::State();
    std::vector<std::string> loaded;
    for (const auto& load : state.TexturesLoaded) loaded.push_back(load.Path);
    // A file that did not load is tried again for the next material that names it.
    EXPECT_EQ(loaded, (std::vector<std::string>{"wood.bmp", "stone.bmp", "missing.bmp", "missing.bmp"}));
    ASSERT_EQ(state.TexturesShared.size(), 1u);
    EXPECT_EQ(state.TexturesShared[0].From, 1);
    EXPECT_EQ(state.TexturesShared[0].To, 3);
    EXPECT_EQ(m.Textures[3].Width, 64);
    EXPECT_EQ(m.Textures[3].Height, 32);
    EXPECT_EQ(m.Textures[3].FileName, "wood.bmp");
    EXPECT_EQ(m.Textures[2].Width, 16);
}

TEST_F(XMesh, TextureNamesThatDoNotOpenAreTriedByTheirBaseNameBesideTheFile) {
    X_MESH mesh = Quad(2);
    mesh.Materials[0].TextureFile = "C:\\work\\textures\\stone.bmp";
    mesh.Materials[1].TextureFile = ".\\grass.bmp";
    const std::string dir = testing::TempDir();
    ASSERT_TRUE(FileBytesWrite((dir + "stone.bmp").c_str(), std::vector<uint8>{'B', 'M'}));
    ASSERT_TRUE(FileBytesWrite((dir + "grass.bmp").c_str(), std::vector<uint8>{'B', 'M'}));
    Load(mesh);
    const auto& loads = PlatformRecord::State().TexturesLoaded;
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].Path, dir + "stone.bmp");
    EXPECT_EQ(loads[1].Path, dir + "grass.bmp");
    // The record keeps the names the file gives; the material is named without folder and extension.
    EXPECT_EQ(lib->Models[0]->Textures[1].FileName, "C:\\work\\textures\\stone.bmp");
    EXPECT_STREQ(lib->Models[0]->Materials[0].Name, "stone");
    EXPECT_STREQ(lib->Models[0]->Materials[1].Name, "grass");
}

TEST_F(XMesh, LimitsClampVerticesFacesMaterialsAndIndices) {
    // 40 materials over 127 are cut to 127; attributes beyond the list are 0.
    X_MESH mesh = Quad(130);
    mesh.Attributes = {129, 126};
    MODEL3& m = Load(mesh);
    EXPECT_EQ(m.MaterialCount, 127);
    EXPECT_EQ(m.TextureCount, 128);
    EXPECT_EQ(m.Faces[0].Material, 0);
    EXPECT_EQ(m.Faces[1].Material, 126);

    // More faces than PolygonLimit (100 here): the first 100, and the log line.
    X_MESH many = Quad();
    many.FaceCount = 150;
    many.Indices.clear();
    for (int32 f = 0; f < 150; ++f) many.Indices.insert(many.Indices.end(), {0u, 1u, 2u});
    many.Attributes.assign(150, 1);
    MODEL3& n = Load(many);
    EXPECT_EQ(n.FaceCount, 100);
    // The line as the format words it, path first, whatever the path's length.
    EXPECT_TRUE(LogLineIs(path + " : ポリゴン数 150 ( 最大100を超えています )"));

    // More vertices than VertexMax (400): faces on the dropped ones go too.
    X_MESH wide = Quad();
    wide.Vertices.resize(70000, wide.Vertices[0]);
    wide.Indices = {0, 1, 2, 0, 2, 69999};  // a 32-bit index
    wide.Indices32 = true;
    MODEL3& w = Load(wide);
    EXPECT_EQ(w.PositionCount, lib->VertexMax);
    EXPECT_EQ(w.FaceCount, 1);

    // Fewer indices than faces: the faces that have them.
    X_MESH cut = Quad();
    cut.Indices.resize(4);
    EXPECT_EQ(Load(cut).FaceCount, 1);
}

TEST_F(XMesh, ALoaderRefusalIsLoggedAndLeavesTheEmptyModel) {
    const std::string file = testing::TempDir() + "refused.x";
    ASSERT_TRUE(FileBytesWrite(file.c_str(), std::vector<uint8>{'x', 'o', 'f'}));
    MODEL3* m = lib->Model3_Load(0, file.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FaceCount, 0);
    // The line names both results: this reader's and the platform loader's.
    EXPECT_TRUE(LogLineIs("X " + file + ": 読み込みを中止しました (xof で始まる .x ファイルではありません)"));
    EXPECT_TRUE(LogLineIs("X " + file + ": プラットフォームのローダーも読めません (この環境には .x のメッシュローダーがありません)"));
}

// The operation on its own gives the loader's three results: read, no mesh
// from the file, a mesh whose lists could not be read.
TEST_F(XMesh, XLoadReturnsOneOrTheLoadersFailureOrMinusOne) {
    const std::string dir = testing::TempDir() + "XLoadResults_";
    struct CASE {
        const char* Name;
        int32 Result;
        int32 Faces;
        const char* Logged;
    };
    const CASE cases[] = {
        {"read.x", 1, 2, nullptr},
        {"refused.x", static_cast<int32>(0x80004005u), 0, "この環境には .x のメッシュローダーがありません"},
        {"unreadable.x", -1, 0, "LockAttributeBuffer が失敗しました"},
        {"missing.x", static_cast<int32>(0x80004005u), 0, "を開くことができませんでした。"},
    };
    auto& state = PlatformRecord::State();
    state.Meshes[dir + "read.x"] = Quad();
    state.MeshesUnreadable[dir + "unreadable.x"] = "LockAttributeBuffer が失敗しました (0x8876086c)";
    for (const CASE& c : cases) {
        const std::string file = dir + c.Name;
        if (std::string(c.Name) != "missing.x") {
            ASSERT_TRUE(FileBytesWrite(file.c_str(), std::vector<uint8>{'x', 'o', 'f', ' '}));
        }
        state.Log.clear();
        EXPECT_EQ(lib->Model3_XLoad(0, file.c_str()), c.Result) << c.Name;
        ASSERT_NE(lib->Models[0], nullptr) << c.Name;
        EXPECT_EQ(lib->Models[0]->FaceCount, c.Faces) << c.Name;
        if (c.Logged) {
            EXPECT_TRUE(LogHas(c.Logged)) << c.Name;
        }
    }
    // Through the loader the unreadable mesh is a refusal, logged the same way.
    state.Log.clear();
    EXPECT_NE(lib->Model3_Load(0, (dir + "unreadable.x").c_str()), nullptr);
    EXPECT_TRUE(LogHas("X " + dir + "unreadable.x: 読み込みを中止しました (xof で始まる .x ファイルではありません)"));
    EXPECT_TRUE(LogHas("X " + dir + "unreadable.x: プラットフォームのローダーも読めません (LockAttributeBuffer が失敗しました"));
}

// Wine's loader crashes on a compressed file cut inside a block (found by
// the truncation test under Wine): every such prefix is refused before it.
TEST(XCompressed, CutFilesAreRefusedWholeOnesPass) {
    FILE_BYTES packed;
    ASSERT_TRUE(FileBytesRead(QKL_SHARED_TESTDATA "/x/assimp_test_cube_compressed.x", packed));
    std::string reason;
    EXPECT_TRUE(X_CompressedCheck(packed.Data, packed.Size, reason)) << reason;
    for (std::size_t length = 16; length < packed.Size; ++length) {
        reason.clear();
        EXPECT_FALSE(X_CompressedCheck(packed.Data, length, reason)) << length;
        EXPECT_FALSE(reason.empty());
    }
    std::vector<uint8> grown(packed.Data, packed.Data + packed.Size);
    grown.push_back(0);
    EXPECT_FALSE(X_CompressedCheck(grown.data(), grown.size(), reason));
    Platform::FileRelease(packed);
    // Text and binary files are the loader's to judge.
    FILE_BYTES plain;
    ASSERT_TRUE(FileBytesRead(QKL_SHARED_TESTDATA "/x/assimp_test_cube_binary.x", plain));
    EXPECT_TRUE(X_CompressedCheck(plain.Data, plain.Size / 2, reason));
    Platform::FileRelease(plain);
}

}  // namespace
