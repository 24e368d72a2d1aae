// Wavefront OBJ import: every face form, the space conversion, polygons
// through the toolkit's split, materials from the MTL beside the model,
// vertex colours, refusals, and every real file against its regression table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "core/platform.h"
#include "import/import_kit.h"
#include "import/obj_read.h"
#include "tests/native/lib_fixture.h"
#include "tests/shared/model_table.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// Checks the Wavefront OBJ reader by writing small OBJ and MTL texts to temporary files, loading
// them through the library and inspecting the resulting model. Load goes through Write, empties
// the recorded log and reads the file into model slot 0, so a test finishes with one model before
// it loads the next. Refusals are seen through the log together with an empty model, and texture
// requests through the platform record. The last two tests read real model files instead of
// generated text.
class Obj : public LIB_FIXTURE {
protected:
    Obj() : LIB_FIXTURE(70000) {}
    // The Unique() prefix goes directly before the name, so a text that refers to another written
    // file has to spell the prefix out too, as the mtllib line of the material test does.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = testing::TempDir() + Unique() + name;
        EXPECT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>(text.begin(), text.end())));
        return path;
    }
    MODEL3* Load(const std::string& text, const std::string& name = "model.obj") {
        const std::string path = Write(name, text);
        // Emptied after the write and before the load, so that LogHas and Log() speak of this load
        // alone, even when a test loads several files in a loop.
        PlatformRecord::State().Log.clear();
        return lib->Model3_Load(0, path.c_str());
    }
};

// Cases append their own lines to this text. It defines vertices 1 to 3, so a further v line
// becomes vertex 4, and its single vn line makes 1 and -1 name the same normal.
const char* Triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0.25 0.75\nvn 0 0 1\n";

TEST_F(Obj, EveryFaceFormNamesTheSameCornersMirroredAndReversed) {
    struct CASE {
        const char* face;
        bool uvs, normals;
    } cases[] = {
        {"f 1 2 3", false, false},        {"f 1/1 2/2 3/3", true, false}, {"f 1//1 2//1 3//1", false, true},
        {"f 1/1/1 2/2/1 3/3/1", true, true}, {"f -3/-3/-1 -2/-2/-1 -1/-1/-1", true, true},
    };
    for (const CASE& c : cases) {
        MODEL3* m = Load(std::string(Triangle) + c.face + "\n");
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->FaceCount, 1) << c.face << Log();
        const FACE& f = m->Faces[0];
        // Mirroring z would turn the face round, so the corner order is reversed with the first
        // corner kept: file vertices 1 2 3 become positions 0, 2, 1.
        EXPECT_EQ(f.Corners[0].Position, 0) << c.face;
        EXPECT_EQ(f.Corners[1].Position, 2) << c.face;
        EXPECT_EQ(f.Corners[2].Position, 1) << c.face;
        // The positions themselves keep the file's order; only the corners that refer to them are
        // reordered.
        EXPECT_EQ(m->Positions[1].x, 1.0f);
        EXPECT_EQ(m->Positions[2].y, 1.0f);
        // Front faces stay front: towards -z, as the file's +z normal mirrored.
        EXPECT_NEAR(f.FaceNormal.z, -1.0f, 1e-6f) << c.face;
        if (c.uvs) {
            // v turned over: the third corner's (0.25, 0.75) is (0.25, 0.25) on the device.
            EXPECT_EQ(m->Uvs[f.Corners[1].Uv].x, 0.25f) << c.face;
            EXPECT_EQ(m->Uvs[f.Corners[1].Uv].y, 0.25f) << c.face;
        } else {
            // A face without texture coordinates still carries a Uv index, and it must be 0.
            EXPECT_EQ(f.Corners[1].Uv, 0) << c.face;
        }
        if (c.normals) {
            EXPECT_EQ(m->Normals[f.Corners[0].Normal].z, -1.0f) << c.face;
        }
    }
}

TEST_F(Obj, ZOfEveryPositionIsNegated) {
    // The three vertices lie on one line, so the face has no area; that is why only positions are
    // checked here, not the face.
    MODEL3* m = Load("v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Positions[0].z, -3.0f);
    EXPECT_EQ(m->Positions[2].z, -9.0f);
}

TEST_F(Obj, LongPolygonsGoThroughTheToolkitsSplit) {
    // A concave hexagon: what the toolkit makes of its corners (reversed, corner 0 first) is what the importer keeps.
    const std::string text = "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 1 0\nv 0 2 0\nv -1 1 0\nf 1 2 3 4 5 6\n";
    MODEL3* m = Load(text);
    ASSERT_NE(m, nullptr);
    MODEL_BUILD build(100, 100);
    ASSERT_EQ(m->PositionCount, 6);
    // These positions come from the loaded model and are already mirrored, so both builds split
    // the same outline.
    for (int i = 0; i < 6; ++i) build.PositionAdd(m->Positions[i]);
    const CORNER corners[6] = {{0, 0, 0, 0}, {5, 0, 0, 0}, {4, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}};
    build.FaceAdd(corners, 6, 0);
    MODEL3 expected;
    MODEL_READ_REPORT report;
    build.Finish(expected, 1, report);
    // Asserted before the loop because its count indexes the faces of both models.
    ASSERT_EQ(m->FaceCount, expected.FaceCount);
    for (int32 f = 0; f < m->FaceCount; ++f) {
        ASSERT_EQ(m->Faces[f].CornerCount, expected.Faces[f].CornerCount) << f;
        for (int32 k = 0; k < m->Faces[f].CornerCount; ++k)
            EXPECT_EQ(m->Faces[f].Corners[k].Position, expected.Faces[f].Corners[k].Position) << f << " " << k;
    }
    // Ear clipping: four triangles inside the outline, every one facing the way the polygon does.
    ASSERT_EQ(m->FaceCount, 4);
    // A polygon of n corners clips into n - 2 triangles, here 6 - 2 = 4.
    for (int32 f = 0; f < m->FaceCount; ++f) {
        EXPECT_EQ(m->Faces[f].CornerCount, 3);
        EXPECT_NEAR(m->Faces[f].FaceNormal.z, -1.0f, 1e-6f) << f;
    }
}

TEST_F(Obj, MaterialsComeFromTheMtlBesideTheModel) {
    Write("look.mtl",
          "newmtl orange\nKd 1 0.5 0\nd 0.5\nmap_Kd tex.png\nnewmtl glass\nKd 0 0 1\nTr 0.25\nnewmtl again\nmap_Kd tex.png\n");
    // The extra v line is vertex 4. Glass is used before orange although the MTL defines orange
    // first, and the last face follows a usemtl with no name.
    MODEL3* m = Load("mtllib " + Unique() + "look.mtl\n" + Triangle +
                     "v 0 0 1\nusemtl glass\nf 1 2 3\nusemtl orange\nf 1 2 4\nusemtl again\nf 2 3 4\ng loose\nusemtl\nf 1 3 4\n");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->FaceCount, 4) << Log();
    // Materials are reached through the faces that use them, so the test does not depend on the
    // order in which the importer stores them.
    const MATERIAL& glass = m->Materials[m->Faces[0].Material];
    const MATERIAL& orange = m->Materials[m->Faces[1].Material];
    EXPECT_STREQ(orange.Name, "orange");
    EXPECT_EQ(orange.Color.r, 255.0f);
    // Colours are scaled by 255 and not rounded: 0.5 * 255 = 127.5. Glass's alpha is (1 - 0.25) *
    // 255 = 191.25.
    EXPECT_EQ(orange.Color.g, 127.5f);
    EXPECT_EQ(orange.Color.a, 127.5f);
    EXPECT_EQ(glass.Color.b, 255.0f);
    EXPECT_EQ(glass.Color.a, 191.25f);  // Tr is 1 - d
    ASSERT_GT(orange.Texture, 0);
    EXPECT_EQ(m->Textures[orange.Texture].FileName, "tex.png");
    // One texture reference for the two materials that name the same picture.
    EXPECT_EQ(m->Materials[m->Faces[2].Material].Texture, orange.Texture);
    // The picture's index is above 0, so the count of 2 is entry 0 plus the one shared picture.
    EXPECT_EQ(m->TextureCount, 2);
    bool asked = false;
    // The test writes no tex.png, so what is looked for is the request for that path.
    for (const auto& t : PlatformRecord::State().TexturesLoaded) asked |= t.Path.find("tex.png") != std::string::npos;
    EXPECT_TRUE(asked);
}

TEST_F(Obj, AMissingMtlIsLoggedAndTheFacesStillRead) {
    MODEL3* m = Load(std::string("mtllib nowhere.mtl\n") + Triangle + "usemtl red\nf 1 2 3\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FaceCount, 1);
    EXPECT_TRUE(LogHas("材質ファイル nowhere.mtl がありません")) << Log();
}

TEST_F(Obj, VertexColoursAreUsedOnlyWhenEveryVertexHasOne) {
    // Three numbers after the position are the vertex's red, green and blue, from 0 to 1.
    MODEL3* all = Load("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->UseVertexColors, 1);
    ASSERT_EQ(all->ColorCount, 3);
    EXPECT_EQ(all->Colors[all->Faces[0].Corners[1].Color].b, 255.0f);  // corner 1 is vertex 3 (reversed)
    // Only the second vertex lacks a colour, which is enough to drop the other two: the flag is 0
    // and a single colour entry is left.
    MODEL3* some = Load("v 0 0 0 1 0 0\nv 1 0 0\nv 0 1 0 0 0 1\nf 1 2 3\n");
    ASSERT_NE(some, nullptr);
    EXPECT_EQ(some->UseVertexColors, 0);
    EXPECT_EQ(some->ColorCount, 1);
}

TEST_F(Obj, FilesThatCannotBeReadAreRefusedWithTheirReason) {
    std::string huge = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    // The indices cycle through 1, 2, 3 and all exist, so the 300 corners are the only ground for
    // refusal.
    for (int i = 0; i < 300; ++i) huge += " " + std::to_string(1 + i % 3);
    struct CASE {
        std::string text, reason;
    } cases[] = {
        {"f -4 -3 -2\n", "面が存在しない頂点を指しています"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "面が存在しない頂点を指しています"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/7 2/7 3/7\n", "面が存在しない頂点を指しています"},
        {huge + "\n", "角が 255 を超える面があります"},
        // Skin weights past int, which the parser would convert regardless.
        {"v 0 0 0\nvw 0 1e999 0.5\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "vw 行に範囲外の数があります (行 2)"},
        {"v 0 0 0\n  vw 0 2 0.5 4e10 0.5\n", "vw 行に範囲外の数があります (行 2)"},
        {"v 0 0 0\nv 1 0 0\nl 0 1\n", "OBJ として読めません: Failed parse `l' line(e.g. zero value for vertex index. line 3.)"},
        // A line names corners but leaves neither a position nor a face.
        {"l 1 2\n", "頂点も面もありません"},
    };
    for (const CASE& c : cases) {
        MODEL3* m = Load(c.text, "bad.obj");
        // A refused file still gives a model pointer; the refusal shows in the face count of 0 and
        // the logged reason, so a caller cannot go by null alone.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->FaceCount, 0);
        EXPECT_TRUE(LogHas("bad.obj: 読み込みを中止しました (" + c.reason + ")")) << c.text.substr(0, 40) << "\n" << Log();
    }
}

// Every real OBJ file against its row. QKL_TABLE_PRINT=1 prints the rows.
TEST_F(Obj, RealFilesMatchTheRegressionTable) {
    ModelTableCheck(*lib, QKL_TEST_DATA "/obj_files.tsv", QKL_SHARED_TESTDATA "/obj/",
                    {"assimp_concave_polygon/concave_polygon.obj", "assimp_spider/spider.obj",
                     "tinyobjloader_cornell_box/cornell_box.obj", "tinyobjloader_cube/cube.obj",
                     "tinyobjloader_cube-vertexcol/cube-vertexcol.obj",
                     "tinyobjloader_invalid-relative-vertex-index/invalid-relative-vertex-index.obj",
                     "tinyobjloader_issue-161-inconsistent-f/issue-161-inconsistent-f.obj"},
                    OBJ_Load);
}

TEST_F(Obj, TheSpidersWindowsTexturePathsAreFoundBesideIt) {
    lib->Model3_Load(0, QKL_SHARED_TESTDATA "/obj/assimp_spider/spider.obj");
    int found = 0;
    for (const auto& t : PlatformRecord::State().TexturesLoaded)
        if (t.Path.find("/obj/assimp_spider/") != std::string::npos && t.Path.find(".\\") == std::string::npos) ++found;
    // Counts recorded requests whose path lies in the model's folder and no longer holds a dot and
    // backslash; a picture requested twice would count twice.
    EXPECT_EQ(found, 5);
}

}  // namespace
