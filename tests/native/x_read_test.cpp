// The library's own .x reader: the five forms of one file read alike,
// frames, references and joined meshes, refusals with their reasons, the
// limits at their boundaries, every real file against its table and every
// truncation of it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/file_bytes.h"
#include "core/platform.h"
#include "fuzz/model_check.h"
#include "import/x_read.h"
#include "tests/native/lib_fixture.h"
#include "tests/shared/model_table.h"
#include "tools/qkp_write.h"
#include "tools/x_write.h"

namespace {

using namespace QKL;

class XRead : public LIB_FIXTURE {
protected:
    XRead() : LIB_FIXTURE(100) {}
    // The bytes as a file of the test's own, through the loader.
    MODEL3& Load(const std::vector<uint8>& bytes, const std::string& name = "model.x") {
        path = testing::TempDir() + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               name;
        EXPECT_TRUE(FileBytesWrite(path.c_str(), bytes));
        PlatformRecord::State().Log.clear();
        EXPECT_NE(lib->Model3_Load(0, path.c_str()), nullptr);
        return *lib->Models[0];
    }
    MODEL3& LoadText(const std::string& text) { return Load(std::vector<uint8>(text.begin(), text.end())); }
    std::string path;
};

// The same quad in every form the format has: the same record from each.
TEST_F(XRead, EveryFormGivesTheSameRecord) {
    const struct {
        X_FORM Form;
        const char* Name;
    } forms[] = {{X_FORM::Text, "text"},
                 {X_FORM::Binary, "binary"},
                 {X_FORM::Binary64, "binary64"},
                 {X_FORM::TextZip, "tzip"},
                 {X_FORM::BinaryZip, "bzip"}};
    for (const auto& f : forms) {
        const std::vector<uint8> bytes = X_Write(X_SampleQuad(), f.Form);
        const MODEL3& m = Load(bytes, std::string(f.Name) + ".x");
        EXPECT_FALSE(LogHas("読み込みを中止しました")) << f.Name;
        ASSERT_EQ(m.PositionCount, 4) << f.Name;
        EXPECT_FLOAT_EQ(m.Positions[0].x, 5) << f.Name;
        EXPECT_FLOAT_EQ(m.Positions[0].y, 10) << f.Name;
        EXPECT_FLOAT_EQ(m.Positions[0].z, 15) << f.Name;
        ASSERT_EQ(m.UvCount, 4) << f.Name;
        EXPECT_FLOAT_EQ(m.Uvs[1].x, 0.25f) << f.Name;
        EXPECT_FLOAT_EQ(m.Uvs[1].y, 0.75f) << f.Name;
        ASSERT_EQ(m.FaceCount, 2) << f.Name;
        EXPECT_EQ(m.Faces[1].Corners[2].Position, 3) << f.Name;
        EXPECT_EQ(m.Faces[0].Material, 0) << f.Name;
        EXPECT_EQ(m.Faces[1].Material, 1) << f.Name;
        ASSERT_EQ(m.MaterialCount, 2) << f.Name;
        EXPECT_FLOAT_EQ(m.Materials[0].Color.g, 127.5f) << f.Name;
        EXPECT_STREQ(m.Materials[1].Name, "wood") << f.Name;
        EXPECT_EQ(m.TextureCount, 3) << f.Name;
        EXPECT_EQ(m.Textures[2].FileName, "wood.bmp") << f.Name;
        // Each corner takes the normal the file gives its face, not the first
        // one its position met: the two triangles face opposite ways here.
        ASSERT_EQ(m.NormalCount, 2) << f.Name;
        EXPECT_FLOAT_EQ(m.Normals[1].z, 1) << f.Name;
        EXPECT_EQ(m.Faces[0].Corners[0].Normal, 0) << f.Name;
        EXPECT_EQ(m.Faces[1].Corners[0].Normal, 1) << f.Name;
        EXPECT_EQ(m.Faces[1].Corners[2].Normal, 1) << f.Name;
    }
}

// Spelt by hand: templates, comments and unknown objects passed over, two
// nested frames, a top-level material and one inside the mesh named by
// references, one face index for all faces, a second mesh without materials.
TEST_F(XRead, FramesReferencesAndJoinedMeshes) {
    const MODEL3& m = LoadText(
        "xof 0302txt 0032\n"
        "template Header {\n <3D82AB43-62DA-11cf-AB39-0020AF71E433>\n WORD major;\n WORD minor;\n DWORD flags;\n}\n"
        "Header { 1; 0; 1; }\n"
        "// a comment { with a brace\n"
        "# and another }\n"
        "Material Stone { 0.5;0.5;0.5;1.0;; 10.0; 0;0;0;; 0;0;0;; TextureFileName { \"stone.BMP\"; } }\n"
        "Frame Outer {\n"
        "  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }\n"
        "  Frame Inner {\n"
        "    FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,1,0,1;; }\n"
        "    Mesh Box {\n"
        "      4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;\n"
        "      2; 3;0,1,2;, 3;0,2,3;;\n"
        "      Material Inside { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
        "      MeshMaterialList { 2; 1; 1;; { Stone } { Inside } }\n"
        "      MeshFaceWraps { 2; 0;; 0;;, 0;; 0;;; }\n"
        "    }\n"
        "  }\n"
        "  Mesh Plain { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"
        "}\n"
        "AnimationSet Walk { Animation { { Box } AnimationKey { 0; 1; 0; 4; 1,0,0,0;;; } } }\n");
    EXPECT_FALSE(LogHas("読み込みを中止しました"));
    ASSERT_EQ(m.PositionCount, 7);
    // Box (1,1,0): Inner makes it (2,3,0), Outer (12,3,0); then the import's scale of 5.
    EXPECT_FLOAT_EQ(m.Positions[2].x, 60);
    EXPECT_FLOAT_EQ(m.Positions[2].y, 15);
    // Plain (1,0,0) is inside Outer only.
    EXPECT_FLOAT_EQ(m.Positions[5].x, 55);
    EXPECT_FLOAT_EQ(m.Positions[5].y, 0);
    ASSERT_EQ(m.FaceCount, 3);
    EXPECT_EQ(m.Faces[2].Corners[0].Position, 4);
    EXPECT_EQ(m.Faces[2].Corners[2].Position, 6);
    // Stone and Inside in the list's order, then a plain one for the mesh without a list.
    ASSERT_EQ(m.MaterialCount, 3);
    EXPECT_EQ(m.Faces[0].Material, 1);
    EXPECT_EQ(m.Faces[1].Material, 1);
    EXPECT_EQ(m.Faces[2].Material, 2);
    EXPECT_STREQ(m.Materials[0].Name, "stone");
    EXPECT_EQ(m.Textures[1].FileName, "stone.BMP");
    EXPECT_FLOAT_EQ(m.Materials[1].Color.r, 255);
    EXPECT_FLOAT_EQ(m.Materials[1].Color.g, 0);
    EXPECT_FLOAT_EQ(m.Materials[2].Color.g, 255);
    EXPECT_EQ(m.Textures[3].HasFile, 0);
}

// Japanese names in code page 932 whose second bytes are braces ("ボ" is
// 0x83 0x7b) name their materials whole.
TEST_F(XRead, DoubleByteNamesKeepTheirSecondBytes) {
    const std::string bone = "\x83\x7b\x81\x5b\x83\x93";  // ボーン
    const MODEL3& m = LoadText("xof 0303txt 0032\n"
                               "Material " + bone + " { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                               "Mesh \x83\x7d { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                               "  MeshMaterialList { 1; 1; 0;; { " + bone + " } }\n"
                               "}\n");
    EXPECT_FALSE(LogHas("読み込みを中止しました"));
    ASSERT_EQ(m.FaceCount, 1);
    ASSERT_EQ(m.MaterialCount, 1);
    EXPECT_FLOAT_EQ(m.Materials[0].Color.b, 255);
    EXPECT_FLOAT_EQ(m.Materials[0].Color.r, 0);
}

// A file with no normals gets its list from the faces (a list of zeros
// would light every mode but the flat one as black).
TEST_F(XRead, AFileWithoutNormalsHasTheFacesNormals) {
    X_DESC d = X_SampleQuad();
    d.Meshes[0].Normals.clear();
    d.Meshes[0].NormalFaces.clear();
    const MODEL3& m = Load(X_Write(d, X_FORM::Text));
    ASSERT_GT(m.NormalCount, 0);
    for (int32 f = 0; f < m.FaceCount; ++f)
        for (int32 k = 0; k < 3; ++k) {
            const vec3 n = m.Normals[m.Faces[f].Corners[k].Normal];
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1, 1e-5) << f << " " << k;
        }
}

// Indices outside their own Mesh's lists never reach another mesh's: the
// face with a bad vertex goes, a bad normal or material becomes 0 (counted).
TEST_F(XRead, IndicesOutsideTheirMeshAreMadeValid) {
    X_DESC d = X_SampleQuad();
    X_MESH_DESC second = d.Meshes[0];
    second.Faces = {{0, 1, 4}, {0, 2, 3}};  // vertex 4 of 4
    second.NormalFaces = {{0, 0, 0}, {0, 2, 1}};  // normal 2 of 2
    d.Meshes.push_back(second);
    const MODEL3& m = Load(X_Write(d, X_FORM::Text));
    ASSERT_EQ(m.PositionCount, 8);
    ASSERT_EQ(m.FaceCount, 3);
    EXPECT_EQ(m.Faces[2].Corners[0].Position, 4);
    EXPECT_EQ(m.Faces[2].Corners[1].Normal, 0);
    EXPECT_EQ(m.Faces[2].Corners[2].Normal, 3);
    EXPECT_TRUE(LogHas("範囲外の番号 1 個を 0 にしました"));
}

// A count at its limit is read without a word; one past it is cut and logged.
TEST_F(XRead, FacesAtThePolygonLimitLogNothingOnePastIsCut) {
    ASSERT_EQ(lib->PolygonLimit, 100);
    const struct {
        int32 Faces, Kept;
        bool Logged;
    } cases[] = {{99, 99, false}, {100, 100, false}, {101, 100, true}};
    for (const auto& c : cases) {
        const MODEL3& m = Load(X_Write(X_SampleGrid(c.Faces), X_FORM::Text));
        EXPECT_EQ(m.FaceCount, c.Kept) << c.Faces;
        EXPECT_EQ(LogHas("ポリゴン数"), c.Logged) << c.Faces;
        if (c.Logged) {
            EXPECT_TRUE(LogLineIs(path + " : ポリゴン数 101 ( 最大100を超えています )"));
        }
    }
}

// The last material is kept; an index equal to the count is outside the
// list: material 0, counted as clamped.
TEST_F(XRead, AMaterialIndexEqualToTheCountBecomesZero) {
    const struct {
        uint32 Attribute;
        int32 Material;
        bool Clamped;
    } cases[] = {{1, 1, false}, {2, 0, true}, {7, 0, true}};
    for (const auto& c : cases) {
        X_DESC d = X_SampleQuad();
        d.Meshes[0].Attributes = {0, c.Attribute};
        const MODEL3& m = Load(X_Write(d, X_FORM::Binary));
        ASSERT_EQ(m.FaceCount, 2) << c.Attribute;
        EXPECT_EQ(m.Faces[1].Material, c.Material) << c.Attribute;
        EXPECT_EQ(m.MaterialCount, 2) << c.Attribute;
        EXPECT_EQ(LogHas("範囲外の番号 1 個を 0 にしました"), c.Clamped) << c.Attribute;
    }
}

// What is refused, and the reason logged with the file's name, then the
// platform loader's answer (there is none natively; a compressed file that
// does not add up never reaches it).
TEST_F(XRead, RefusalsNameTheReasonAndTheFile) {
    const std::string deep = "xof 0303txt 0032\n" + [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "Frame {\n";
        return s;
    }();
    const struct {
        std::string Text, Reason;
        std::string Platform = "";  // the platform loader's answer when not the rule below
    } cases[] = {
        {"", "xof で始まる .x ファイルではありません"},
        {"xof 0303abc 0032Mesh", "形式 (txt, bin, tzip, bzip) が読めません"},
        {"xof 0303txt 0016Mesh", "浮動小数点数の大きさ (0032 か 0064) が読めません"},
        {"xof 0303txt 0032\nHeader { 1; 0; 1; }\n", "メッシュがありません"},
        {"xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;", "Mesh が読めません (41 バイト目)"},
        {"xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n", "Mesh が読めません (64 バイト目)"},
        {"xof 0303txt 0032\nMesh { 1; 0;0;0;; 1; 3.5;0,0,0;; }", "Mesh が読めません (38 バイト目)"},
        {"xof 0303txt 0032\nMesh { 1; 0;0;0;; 0;; MeshNormals { 1; x; } }", "MeshNormals が読めません (56 バイト目)"},
        {deep, "Frame が読めません (544 バイト目)"},
        {std::string("xof 0303bzip0032\x40\0\0\0", 20), "圧縮された .x ファイルの展開後の長さが合いません"},
        {"xof 0303txt 0032\ntemplate Foo {\n <3D82AB43-62DA-11cf-AB39-0020AF71E433>\n", "template が読めません (72 バイト目)"},
        {"xof 0303txt 0032\n{ Quad", "{ } が読めません (23 バイト目)"},
        {"xof 0303txt 0032\n}\n", "ファイル が読めません (18 バイト目)"},
        {std::string("xof 0303tzip0032", 16), "圧縮された .x ファイルの長さがありません"},
        // A block of 8 packed bytes with only its "CK" in the file.
        {std::string("xof 0303tzip0032\x20\0\0\0\x10\0\x08\0CK", 26), "圧縮された .x ファイルのブロックが途中で終わっています"},
        // Lengths that add up around a block that is no deflate stream: the platform loader is asked.
        {std::string("xof 0303bzip0032\x14\0\0\0\x04\0\x04\0CK\xff\xff", 28), "圧縮された .x ファイルのブロックを展開できません",
         "この環境には .x のメッシュローダーがありません"},
    };
    for (const auto& c : cases) {
        const MODEL3& m = LoadText(c.Text);
        EXPECT_EQ(m.FaceCount, 0) << c.Text;
        EXPECT_TRUE(LogLineIs("X " + path + ": 読み込みを中止しました (" + c.Reason + ")")) << c.Reason << "\n" << Log();
        EXPECT_TRUE(LogLineIs("X " + path + ": プラットフォームのローダーも読めません (" +
                              (!c.Platform.empty()                ? c.Platform
                               : c.Reason.rfind("圧縮", 0) == 0 ? c.Reason
                                                                : "この環境には .x のメッシュローダーがありません") +
                              ")"))
            << c.Reason;
    }
    // The inflater on its own is also handed what is not a .x file at all.
    std::vector<uint8> out;
    std::string reason;
    EXPECT_FALSE(X_Inflate(reinterpret_cast<const uint8*>("xof"), 3, out, reason));
    EXPECT_EQ(reason, "xof で始まっていません");
}

// A refused file leaves the slot empty, not the model it held before; the
// operation's own result is E_FAIL.
TEST_F(XRead, ARefusalEmptiesTheSlot) {
    Load(X_Write(X_SampleQuad(), X_FORM::Text));
    ASSERT_EQ(lib->Models[0]->FaceCount, 2);
    std::vector<uint8> cut = X_Write(X_SampleQuad(), X_FORM::Text);
    cut.resize(cut.size() - 3);
    const std::string file = testing::TempDir() + "refused_after_read.x";
    ASSERT_TRUE(FileBytesWrite(file.c_str(), cut));
    EXPECT_EQ(lib->Model3_XLoad(0, file.c_str()), X_LoadFailed);
    ASSERT_NE(lib->Models[0], nullptr);
    EXPECT_EQ(lib->Models[0]->FaceCount, 0);
    EXPECT_EQ(lib->Models[0]->PositionCount, 0);
    EXPECT_NE(lib->Models[0]->FileName, file);
}

// Zero-length strings, a string running to the end, a list count past the
// file's end: the binary stream's records are checked before they are used.
TEST(XParse, BinaryRecordsAreCheckedAgainstTheBytesLeft) {
    std::vector<uint8> good = X_Write(X_SampleQuad(), X_FORM::Binary);
    X_MESH mesh;
    std::string reason;
    ASSERT_TRUE(X_Parse(good.data(), good.size(), mesh, reason)) << reason;
    // The first float list's count (after "Mesh", its name, "{" and the vertex count) made huge.
    std::vector<uint8> huge = good;
    for (std::size_t i = 16; i + 6 <= huge.size(); i += 1)
        if (huge[i] == 7 && huge[i + 1] == 0 && huge[i + 2] == 12) {
            huge[i + 2] = 0xff;
            huge[i + 5] = 0x7f;
            break;
        }
    EXPECT_FALSE(X_Parse(huge.data(), huge.size(), mesh, reason));
    EXPECT_EQ(reason, "Mesh が読めません (49 バイト目)");
    EXPECT_TRUE(mesh.Vertices.empty());
}

// A concave polygon of six corners (an L) is split into triangles that
// cover its own area, every one facing the polygon's way; a fan from corner
// 0 would cover area outside it. In every form the reader reads.
TEST(XParse, ConcavePolygonsAreSplitByTheirShape) {
    X_DESC desc;
    X_MESH_DESC mesh;
    mesh.Positions = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    mesh.Faces = {{2, 1, 0, 5, 4, 3}};  // from the corner beside the notch
    desc.Meshes.push_back(mesh);
    for (X_FORM form : {X_FORM::Text, X_FORM::Binary, X_FORM::BinaryZip}) {
        const std::vector<uint8> bytes = X_Write(desc, form);
        X_MESH read;
        std::string reason;
        ASSERT_TRUE(X_Parse(bytes.data(), bytes.size(), read, reason)) << reason;
        ASSERT_EQ(read.Indices.size(), 12u);  // four triangles
        double area = 0;
        for (std::size_t t = 0; t < read.Indices.size(); t += 3) {
            const vec3 a = read.Vertices[read.Indices[t]].Position, b = read.Vertices[read.Indices[t + 1]].Position,
                       c = read.Vertices[read.Indices[t + 2]].Position;
            const double z = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            EXPECT_LT(z, 0) << "triangle " << t / 3 << " turned";
            area += -z / 2;
        }
        EXPECT_NEAR(area, 3.0, 1e-6);
    }
}

const std::vector<const char*>& RealFiles = ModelTableXFiles();

std::string RealPath(const char* name) { return std::string(QKL_SHARED_TESTDATA "/x/") + name; }

class XRealFiles : public LIB_FIXTURE {
protected:
    XRealFiles() : LIB_FIXTURE(65000) {}
};

// The table the Windows build checks too. QKL_TABLE_PRINT=1 prints the rows
// as this build reads them, to make the table anew.
TEST_F(XRealFiles, MatchTheRegressionTable) {
    // The reader's own: nothing reached the platform's loader (no note).
    ModelTableCheck(*lib, QKL_TEST_DATA "/x_files.tsv", QKL_SHARED_TESTDATA "/x/", RealFiles, X_Load, nullptr, true);
}

// The counts the files' own Mesh blocks declare (polygons fanned into
// triangles), and the texture names.
TEST_F(XRealFiles, CountsAreTheFilesOwn) {
    const struct {
        const char* Name;
        int32 Positions, Faces, Materials;
        const char* Texture;
    } cases[] = {
        {"blitz3d_totem/totem.x", 290, 184, 13, "totem_0.bmp"},
        {"dxsdk_tiger/tiger.x", 303, 602, 1, "tiger.bmp"},          // 599 polygons, 3 of them quads
        {"blitz3d_ladders/ladders.X", 14, 6, 2, "stone_yellow1.BMP"},  // 1 + 2 quads
        {"assimp_test/test.x", 24, 12, 1, ".\\\\test.png"},
    };
    for (const auto& c : cases) {
        const MODEL3* m = lib->Model3_Load(0, RealPath(c.Name).c_str());
        ASSERT_NE(m, nullptr) << c.Name;
        EXPECT_EQ(m->PositionCount, c.Positions) << c.Name;
        EXPECT_EQ(m->FaceCount, c.Faces) << c.Name;
        EXPECT_EQ(m->MaterialCount, c.Materials) << c.Name;
        EXPECT_EQ(m->Textures[1].FileName, c.Texture) << c.Name;
    }
}

// Every prefix of every real file (each in a buffer of exactly its length):
// refused with a reason, or read into a record whose indices fit.
TEST(XTruncation, EveryPrefixOfTheRealFilesIsRefusedOrFits) {
    for (const char* name : RealFiles) {
        std::ifstream in(RealPath(name), std::ios::binary);
        const std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << name;
        int32 read = 0;
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const std::unique_ptr<uint8[]> cut(new uint8[length ? length : 1]);
            std::memcpy(cut.get(), bytes.data(), length);
            X_MESH mesh;
            std::string reason;
            if (!X_Parse(cut.get(), length, mesh, reason)) {
                ASSERT_FALSE(reason.empty()) << name << " " << length;
                ASSERT_TRUE(mesh.Vertices.empty() && mesh.Indices.empty()) << name << " " << length;
                continue;
            }
            ++read;
            std::unique_ptr<MODEL3> model = Model3_Create(false, 1000, 4000);
            MODEL_READ_REPORT report;
            X_Build(*model, mesh, 4000, 1000, name, report);
            ASSERT_TRUE(ModelRecordFits(*model)) << name << " " << length;
        }
        // A cut text file may end where a Mesh is whole; the rest cannot.
        EXPECT_LT(read, 50) << name;
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// In a death-test child: the address space capped a little above what the
// process uses, then Model3_XLoad of a file that unpacks to far more. Exits
// 0 when the load failed with E_FAIL, the guard's line was logged and the
// slot holds an empty record.
[[noreturn]] void XLoadWithMemoryCapped(const std::string& path) {
    PlatformRecord::Reset();
    LIB_CORE lib;
    lib.Setting.PolygonMax = 65000;
    if (!lib.ScratchBuffersAllocate()) std::_Exit(2);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (12u << 20);
    const rlimit limit{cap, cap};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    const int32 result = lib.Model3_XLoad(0, path.c_str());
    bool logged = false;
    for (const std::string& line : PlatformRecord::State().Log)
        logged |= line == path + ": メモリを確保できませんでした。";
    const bool empty = lib.Models[0] && lib.Models[0]->FaceCount == 0 && lib.Models[0]->PositionCount == 0;
    std::_Exit(result == X_LoadFailed && logged && empty ? 0 : 1);
}
#endif

// Out of memory half-way through a file is a refusal like any other: no
// exception leaves the library, the slot is left empty.
TEST(XLoadMemory, AnAllocationThatFailsRefusesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#else
    // 800 KiB of MSZIP blocks that unpack to 6.5 MB of binary: 130,000 vertices.
    const std::string path = testing::TempDir() + "x_load_huge.x";
    ASSERT_TRUE(FileBytesWrite(path.c_str(), X_Write(X_SampleGrid(65000), X_FORM::BinaryZip)));
    EXPECT_EXIT(XLoadWithMemoryCapped(path), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
