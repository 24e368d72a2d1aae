// LightWave LWOB import: the examples of the format's rules, and the files
// that the literal reading breaks on (long polygons, unsigned point numbers,
// chunk sizes, detail polygons, surface numbers, other form types).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/file_bytes.h"
#include "import/lwo_read.h"
#include "tests/native/lib_fixture.h"
#include "tools/import_write.h"
#include "tools/qkp_write.h"
#include "tests/shared/model_table.h"
#include "core/platform.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace QKL;

class Lwo : public LIB_FIXTURE {
protected:
    Lwo() : LIB_FIXTURE(70000) {}
    // The file through the loader, as a game loads it.
    MODEL3& Load(const LWO_DESC& d, const std::string& name = "model.lwo") {
        return LoadBytes(LWO_Write(d), name);
    }
    MODEL3& LoadBytes(const std::vector<uint8>& bytes, const std::string& name = "model.lwo") {
        const std::string path = testing::TempDir() + Unique() + name;
        EXPECT_TRUE(FileBytesWrite(path.c_str(), bytes));
        PlatformRecord::State().Log.clear();
        MODEL3* m = lib->Model3_Load(0, path.c_str());
        EXPECT_NE(m, nullptr);
        return *lib->Models[0];
    }
    // Tests run in parallel processes: each writes its own files.
};

// Four points of a unit square, a quad on surface 1, a triangle on surface 2.
LWO_DESC Square() {
    LWO_DESC d;
    d.Points = {{0.1f, 0.2f, -0.3f}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    d.Surfaces = {LWO_Surface("Red", 255, 0, 0), LWO_Surface("Plain")};
    d.Polygons = {LWO_POLYGON_DESC{{0, 1, 2, 3}, 1}, LWO_POLYGON_DESC{{0, 1, 2}, 2}};
    return d;
}

TEST_F(Lwo, PointsScaleByTenQuadsStayWholeAndSurfacesGiveMaterials) {
    MODEL3& m = Load(Square());
    ASSERT_EQ(m.PositionCount, 4);
    EXPECT_FLOAT_EQ(m.Positions[0].x, 1);
    EXPECT_FLOAT_EQ(m.Positions[0].y, 2);
    EXPECT_FLOAT_EQ(m.Positions[0].z, -3);
    ASSERT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.Faces[0].CornerCount, 4);
    for (int32 k = 0; k < 4; ++k) EXPECT_EQ(m.Faces[0].Corners[k].Position, k);
    EXPECT_EQ(m.Faces[1].CornerCount, 3);
    ASSERT_EQ(m.MaterialCount, 2);
    EXPECT_EQ(m.Materials[0].Color.r, 255);
    EXPECT_EQ(m.Materials[0].Color.g, 0);
    EXPECT_EQ(m.Materials[0].Color.a, 255);
    // Without COLR: 128 / 255 on the 0 to 255 scale, as the format's first loader had it.
    EXPECT_FLOAT_EQ(m.Materials[1].Color.r, 0.5019608f);
    EXPECT_FLOAT_EQ(m.Materials[1].Color.b, 0.5019608f);
    EXPECT_EQ(m.Faces[0].Material, 0);
    EXPECT_EQ(m.Faces[1].Material, 1);
    // One colour per polygon, its surface's.
    ASSERT_EQ(m.ColorCount, 2);
    EXPECT_EQ(m.Faces[1].Corners[2].Color, 1);
    EXPECT_FLOAT_EQ(m.Colors[1].r, 0.5019608f);
    for (float s : m.ColorScale) EXPECT_EQ(s, 255);
    EXPECT_EQ(m.BuffersDirty, 1);
    // Normals are computed.
    const vec3 n = m.Faces[0].FaceNormal;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1, 1e-5);
    EXPECT_GT(m.NormalCount, 0);
}

TEST_F(Lwo, LwoLoadOnItsOwnSaysWhetherTheFileWasRead) {
    const std::string path = testing::TempDir() + Unique() + "model.lwo";
    ASSERT_TRUE(FileBytesWrite(path.c_str(), LWO_Write(Square())));
    EXPECT_TRUE(lib->Model3_LwoLoad(0, path.c_str()));
    EXPECT_EQ(lib->Models[0]->FaceCount, 2);
    EXPECT_EQ(lib->Models[0]->FileName, path);
    LWO_DESC d = Square();
    d.WritePolygons = false;
    ASSERT_TRUE(FileBytesWrite(path.c_str(), LWO_Write(d)));
    PlatformRecord::State().Log.clear();
    EXPECT_FALSE(lib->Model3_LwoLoad(0, path.c_str()));
    EXPECT_EQ(lib->Models[0]->FaceCount, 0);
    EXPECT_TRUE(LogHas("必要なチャンクがありません: POLS"));
    EXPECT_FALSE(lib->Model3_LwoLoad(0, (path + ".missing").c_str()));
    EXPECT_TRUE(LogHas(".missing を開くことができませんでした。"));
}

TEST_F(Lwo, SurfacesOfOneColourShareTheLastMaterialOfThatColour) {
    LWO_DESC d = Square();
    d.Surfaces = {LWO_Surface("A", 10, 20, 30), LWO_Surface("B", 10, 20, 30)};
    MODEL3& m = Load(d);
    EXPECT_EQ(m.Faces[0].Material, 1);
    EXPECT_EQ(m.Faces[1].Material, 1);
    EXPECT_EQ(m.MaterialCount, 2);
}

TEST_F(Lwo, LongPolygonsBecomeTrianglesOfTheirOwnPoints) {
    // A 24-gon and a 66-gon around a circle, as real files hold them.
    LWO_DESC d;
    d.Surfaces = {LWO_Surface("S", 1, 2, 3)};
    for (int32 n : {24, 66}) {
        LWO_POLYGON_DESC p;
        const uint16 first = static_cast<uint16>(d.Points.size());
        for (int32 k = 0; k < n; ++k) {
            const float a = 6.2831853f * k / n;
            d.Points.push_back(vec3{std::cos(a), std::sin(a), 0});
            p.Points.push_back(static_cast<uint16>(first + k));
        }
        d.Polygons.push_back(p);
    }
    MODEL3& m = Load(d);
    // (n - 2) triangles each, every one of its own polygon's points, facing
    // the polygon's way, together the polygon's area (the points scaled by 10).
    ASSERT_EQ(m.FaceCount, 22 + 64);
    double area[2] = {0, 0};
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        ASSERT_EQ(face.CornerCount, 3);
        const int32 polygon = f < 22 ? 0 : 1;
        for (int32 k = 0; k < 3; ++k) {
            EXPECT_GE(face.Corners[k].Position, polygon ? 24 : 0) << f;
            EXPECT_LT(face.Corners[k].Position, polygon ? 90 : 24) << f;
        }
        const vec3 a = m.Positions[face.Corners[0].Position], b = m.Positions[face.Corners[1].Position],
                   c = m.Positions[face.Corners[2].Position];
        const double z = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
        EXPECT_GT(z, 0) << f;
        area[polygon] += z / 2;
    }
    EXPECT_NEAR(area[0], 100 * 12 * std::sin(6.283185307 / 24), 1e-3);
    EXPECT_NEAR(area[1], 100 * 33 * std::sin(6.283185307 / 66), 1e-3);
}

// One colour entry a polygon kept: a polygon dropped (no corners, a point
// outside the list) takes none, so the entries stay one a face.
TEST_F(Lwo, DroppedPolygonsTakeNoColourEntry) {
    LWO_DESC d = Square();
    d.Surfaces = {LWO_Surface("Red", 255, 0, 0), LWO_Surface("Blue", 0, 0, 255)};
    d.Polygons = {LWO_POLYGON_DESC{{0, 1, 2}, 1}, LWO_POLYGON_DESC{{}, 1}, LWO_POLYGON_DESC{{0, 1, 99}, 2},
                  LWO_POLYGON_DESC{{1, 2, 3}, 2}};
    MODEL3& m = Load(d);
    ASSERT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.ColorCount, 2);
    EXPECT_EQ(m.Faces[1].Corners[0].Color, 1);
    EXPECT_FLOAT_EQ(m.Colors[1].b, 255);
}

TEST_F(Lwo, PointNumbersAreUnsignedSixteenBit) {
    LWO_DESC d = Square();
    d.Points.resize(40001, vec3{0, 0, 1});
    d.Points[40000] = vec3{5, 5, 5};
    d.Polygons = {LWO_POLYGON_DESC{{0, 1, 40000}, 1}};
    MODEL3& m = Load(d);
    ASSERT_EQ(m.FaceCount, 1);
    EXPECT_EQ(m.Faces[0].Corners[2].Position, 40000);
    EXPECT_FLOAT_EQ(m.Positions[m.Faces[0].Corners[2].Position].x, 50);
}

TEST_F(Lwo, HeadersAndOtherFormTypesAreRefusedWithTheirReason) {
    struct CASE {
        std::vector<uint8> Bytes;
        const char* Reason;
    };
    LWO_DESC lwo2 = Square();
    lwo2.FormType = "LWO2";
    LWO_DESC ilbm = Square();
    ilbm.FormType = "ILBM";
    std::vector<uint8> notForm = LWO_Write(Square());
    notForm[0] = 'X';  // "F" alone is not enough: "XORM" is not an IFF form
    std::vector<uint8> fForm = LWO_Write(Square());
    fForm[1] = 'A';
    const CASE cases[] = {
        {{'F', 'O', 'R', 'M', 0, 0}, "12 バイトのヘッダーより短い"},
        {{}, "12 バイトのヘッダーより短い"},
        {notForm, "FORM で始まっていません"},
        {fForm, "FORM で始まっていません"},
        {LWO_Write(lwo2), "LWO2 形式 (LightWave 6 以降) には対応していません"},
        {LWO_Write(ilbm), "LWOB 形式ではありません"},
    };
    for (const CASE& c : cases) {
        MODEL3& m = LoadBytes(c.Bytes);
        EXPECT_EQ(m.FaceCount, 0) << c.Reason;
        EXPECT_EQ(m.PositionCount, 0) << c.Reason;
        EXPECT_EQ(m.FileName, "新規.QKP") << c.Reason;  // a new record: refused files leave nothing
        EXPECT_TRUE(LogHas(c.Reason)) << c.Reason;
        EXPECT_TRUE(LogHas("LWO ")) << c.Reason;
    }
}

TEST_F(Lwo, EachRequiredChunkMissingIsRefused) {
    for (int32 missing = 0; missing < 3; ++missing) {
        LWO_DESC d = Square();
        d.WritePoints = missing != 0;
        d.WriteNames = missing != 1;
        d.WritePolygons = missing != 2;
        MODEL3& m = Load(d);
        EXPECT_EQ(m.FaceCount, 0) << missing;
        EXPECT_EQ(m.PositionCount, 0) << missing;
        EXPECT_EQ(m.FileName, "新規.QKP") << missing;
        EXPECT_TRUE(LogHas(missing == 0 ? "PNTS" : missing == 1 ? "SRFS" : "POLS")) << missing;
    }
    MODEL_READ_REPORT report;
    std::unique_ptr<MODEL3> record = Model3_Create(false, 100, 400);
    LWO_DESC d = Square();
    d.WritePolygons = false;
    const std::vector<uint8> bytes = LWO_Write(d);
    EXPECT_FALSE(LWO_Parse(*record, bytes.data(), bytes.size(), 400, 100, report));
}

TEST_F(Lwo, ChunksAreBoundByTheirSizesPadsAndTheForm) {
    // An odd-sized unknown chunk first: without its pad byte every later
    // chunk name would be read one byte off.
    LWO_DESC d = Square();
    d.ExtraChunks = {{"BBOX", {1, 2, 3}}, {"CRAP", std::vector<uint8>(10, 0xff)}};
    MODEL3& padded = Load(d);
    EXPECT_EQ(padded.FaceCount, 2);
    EXPECT_EQ(padded.Materials[0].Color.r, 255);

    // A form that states more than the file holds: read what is there, reported short.
    LWO_DESC longForm = Square();
    longForm.FormSizeAdjust = 1000;
    MODEL3& cut = Load(longForm);
    EXPECT_EQ(cut.FaceCount, 2);
    EXPECT_TRUE(LogHas("ファイルが途中で終わっています"));

    // A form that states less than the file holds: chunks past it are not read.
    std::vector<uint8> bytes = LWO_Write(Square());
    bytes.resize(bytes.size() + 64, 0);
    MODEL3& whole = LoadBytes(bytes);
    EXPECT_EQ(whole.FaceCount, 2);

    // A polygon chunk whose size runs past the file: its words stop at the end.
    bytes = LWO_Write(Square());
    for (std::size_t i = 12; i + 4 < bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "POLS", 4) == 0) {
            bytes[i + 4] = 0x7f;
            break;
        }
    MODEL3& over = LoadBytes(bytes);
    EXPECT_LE(over.FaceCount, 2);
    EXPECT_TRUE(LogHas("ファイルが途中で終わっています"));
}

TEST_F(Lwo, DetailPolygonsUseTheAbsoluteSurfaceAndSkipTheirCount) {
    LWO_DESC d = Square();
    LWO_POLYGON_DESC base{{0, 1, 2, 3}, -2, 1};
    LWO_POLYGON_DESC detail{{0, 2, 3}, 1};
    d.Polygons = {base, detail};
    MODEL3& m = Load(d);
    ASSERT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.Faces[0].Material, 1);  // surface 2
    EXPECT_EQ(m.Faces[1].CornerCount, 3);
    EXPECT_EQ(m.Faces[1].Corners[1].Position, 2);
    EXPECT_EQ(m.Faces[1].Material, 0);
}

TEST_F(Lwo, SurfaceNumbersOutsideTheListAreClamped) {
    LWO_DESC d = Square();
    d.Polygons = {LWO_POLYGON_DESC{{0, 1, 2}, 0}, LWO_POLYGON_DESC{{0, 1, 2}, 9}};
    MODEL3& m = Load(d);
    ASSERT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.Faces[0].Material, 0);
    EXPECT_EQ(m.Faces[1].Material, 1);
    EXPECT_EQ(m.Colors[0].r, 255);
    EXPECT_TRUE(LogHas("範囲外の番号 2 個"));
}

TEST_F(Lwo, UnmatchedSurfChunksColourTheSurfaceOfTheirNumber) {
    // SRFS names A and B; the SURF chunks are called X, Y and Z. X colours
    // surface 0 and Y surface 1 by their numbers; Z's number has no surface.
    LWO_DESC d = Square();
    d.Surfaces = {LWO_Surface("A", 200, 100, 0), LWO_Surface("B", 0, 0, 50),
                  LWO_Surface("Z", 9, 9, 9, false)};
    d.Surfaces[0].SurfName = "X";
    d.Surfaces[1].SurfName = "Y";
    MODEL3& m = Load(d);
    ASSERT_EQ(m.MaterialCount, 2);
    EXPECT_EQ(m.Materials[0].Color.r, 200);
    EXPECT_EQ(m.Materials[0].Color.g, 100);
    EXPECT_EQ(m.Materials[1].Color.b, 50);
    EXPECT_TRUE(LogHas("SURF 3 個"));

    // A matching name moves the count: B's chunk first, then an unmatched one colours surface 1 + 1... none.
    LWO_DESC e = Square();
    e.Surfaces = {LWO_Surface("A"), LWO_Surface("B", 1, 1, 1)};
    e.Surfaces[0].WriteSurf = false;
    e.Surfaces.push_back(LWO_Surface("Q", 7, 7, 7, false));
    MODEL3& n = Load(e);
    EXPECT_EQ(n.Materials[1].Color.r, 1);  // B's chunk matched surface 1; Q's number 2 has none
    EXPECT_FLOAT_EQ(n.Materials[0].Color.r, 0.5019608f);
}

TEST_F(Lwo, ASurfChunkColoursTheFirstSurfaceOfItsName) {
    // Two surfaces called A: both SURF chunks name A, so both colour surface
    // 0 (the later one last) and surface 1 keeps no colour of its own.
    LWO_DESC d = Square();
    d.Surfaces = {LWO_Surface("A", 255, 0, 0), LWO_Surface("A", 0, 0, 255)};
    MODEL3& m = Load(d);
    ASSERT_EQ(m.MaterialCount, 2);
    EXPECT_EQ(m.Materials[0].Color.r, 0);
    EXPECT_EQ(m.Materials[0].Color.b, 255);
    EXPECT_FLOAT_EQ(m.Materials[1].Color.r, 0.5019608f);
    EXPECT_FALSE(LogHas("SURF"));
}

}  // namespace

namespace {

using namespace QKL;

// Every real LightWave file against its row. QKL_TABLE_PRINT=1 prints the
// rows as this build reads them, to make the table anew.
TEST_F(Lwo, RealFilesMatchTheRegressionTable) {
    ModelTableCheck(*lib, QKL_TEST_DATA "/lwo_files.tsv", QKL_SHARED_TESTDATA "/lwo/",
                    {"assimp_ConcavePolygon.lwo", "assimp_bluewithcylindrictexz.lwo", "assimp_boxuv_LWO2.lwo",
                     "assimp_empty.lwo", "assimp_sphere_with_mat_gloss_10pc.lwo", "nangtani_box1.5.lwo"},
                    LWO_Load);
}

}  // namespace

namespace {

using namespace QKL;

// LWOB bytes written by hand from the format's own description, not by the
// project's writer, so that a layout both of them got wrong shows up here.
struct IFF_BYTES {
    std::vector<uint8> b;
    void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
    void U4(uint32 v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8>(v >> s));
    }
    void U2(uint16 v) {
        b.push_back(static_cast<uint8>(v >> 8));
        b.push_back(static_cast<uint8>(v));
    }
    void F4(float f) {
        uint32 v;
        std::memcpy(&v, &f, 4);
        U4(v);
    }
    void Bytes(std::initializer_list<uint8> v) { b.insert(b.end(), v); }
    // A name, its terminator, and a zero when the two take an odd number of bytes.
    void Name(const char* s) {
        const std::size_t n = std::strlen(s);
        b.insert(b.end(), s, s + n);
        b.push_back(0);
        if ((n + 1) & 1) b.push_back(0);
    }
    // A chunk: its tag, a size filled in by Close, the pad byte of an odd size.
    std::size_t Open(const char* t) {
        Tag(t);
        U4(0);
        return b.size();
    }
    void Close(std::size_t start) {
        const uint32 size = static_cast<uint32>(b.size() - start);
        for (int k = 0; k < 4; ++k) b[start - 4 + k] = static_cast<uint8>(size >> (24 - 8 * k));
        if (size & 1) b.push_back(0);
    }
    std::size_t SubOpen(const char* t) {
        Tag(t);
        U2(0);
        return b.size();
    }
    void SubClose(std::size_t start) {
        const uint16 size = static_cast<uint16>(b.size() - start);
        b[start - 2] = static_cast<uint8>(size >> 8);
        b[start - 1] = static_cast<uint8>(size);
        if (size & 1) b.push_back(0);
    }
    std::size_t FormOpen() {
        const std::size_t at = Open("FORM");
        Tag("LWOB");
        return at;
    }
    void Polygon(std::initializer_list<uint16> points, int16 surface) {
        U2(static_cast<uint16>(points.size()));
        for (uint16 p : points) U2(p);
        U2(static_cast<uint16>(surface));
    }
};

// A file as modellers write them in an order of their own: polygons before
// points, the points and polygons in two chunks each, unknown chunks of odd
// size, names of every parity, a surface no polygon uses, sub-chunks before
// and after COLR, polygons of 1, 2, 3, 4 and 7 points and a detail list.
std::vector<uint8> ModellersFile() {
    IFF_BYTES f;
    const std::size_t form = f.FormOpen();
    std::size_t c = f.Open("CRVS");  // curves: not read
    f.Bytes({0, 3, 0, 0, 0});
    f.Close(c);
    c = f.Open("POLS");
    f.Polygon({0, 1, 2, 3}, 1);
    f.Polygon({4, 5, 6}, 3);
    f.Polygon({7}, 2);
    f.Polygon({0, 4}, 2);
    f.Close(c);
    c = f.Open("PNTS");
    for (int32 i = 0; i < 4; ++i) {
        f.F4(0.1f * static_cast<float>(i));
        f.F4(-0.5f);
        f.F4(2.5f);
    }
    f.Close(c);
    c = f.Open("SRFS");
    for (const char* name : {"Ab", "Wood", "Xyz", "Unused"}) f.Name(name);
    f.Close(c);
    c = f.Open("PNTS");
    for (int32 i = 4; i < 8; ++i) {
        f.F4(static_cast<float>(i));
        f.F4(0);
        f.F4(-1);
    }
    f.Close(c);
    c = f.Open("POLS");
    f.Polygon({0, 1, 2, 3, 4, 5, 6}, -1);
    f.U2(1);  // one detail polygon follows
    f.Polygon({1, 2, 3}, 3);
    f.Close(c);
    c = f.Open("BBOX");
    for (int32 k = 0; k < 6; ++k) f.F4(1);
    f.Close(c);
    // SURF chunks, not in the names' order.
    c = f.Open("SURF");
    f.Name("Wood");
    std::size_t s = f.SubOpen("FLAG");
    f.U2(0x0104);
    f.SubClose(s);
    s = f.SubOpen("COLR");
    f.Bytes({10, 20, 30, 0});
    f.SubClose(s);
    s = f.SubOpen("TIMG");
    f.Name("Images/wood.iff");
    f.SubClose(s);
    s = f.SubOpen("VDIF");
    f.F4(0.8f);
    f.SubClose(s);
    f.Close(c);
    c = f.Open("SURF");
    f.Name("Ab");
    s = f.SubOpen("LUMI");
    f.U2(0);
    f.SubClose(s);
    s = f.SubOpen("SMAN");
    f.F4(1.5f);
    f.SubClose(s);
    s = f.SubOpen("COLR");
    f.Bytes({200, 0, 0, 0});
    f.SubClose(s);
    f.Close(c);
    c = f.Open("SURF");
    f.Name("Unused");
    s = f.SubOpen("COLR");
    f.Bytes({1, 2, 3, 0});
    f.SubClose(s);
    f.Close(c);
    c = f.Open("SURF");  // no COLR: the default colour stays
    f.Name("Xyz");
    s = f.SubOpen("DIFF");
    f.U2(256);
    f.SubClose(s);
    f.Close(c);
    f.Close(form);
    return f.b;
}

TEST_F(Lwo, AModellersFileInItsOwnOrderReadsAsWritten) {
    MODEL3& m = LoadBytes(ModellersFile());
    // Points of both chunks in file order, times 10.
    ASSERT_EQ(m.PositionCount, 8);
    EXPECT_FLOAT_EQ(m.Positions[3].x, 3);
    EXPECT_FLOAT_EQ(m.Positions[3].y, -5);
    EXPECT_FLOAT_EQ(m.Positions[3].z, 25);
    EXPECT_FLOAT_EQ(m.Positions[7].x, 70);
    EXPECT_FLOAT_EQ(m.Positions[7].z, -10);
    // One material per surface name, used or not, each with its SURF's COLR.
    ASSERT_EQ(m.MaterialCount, 4);
    const float grey = 0.5019608f;
    const float colours[4][3] = {{200, 0, 0}, {10, 20, 30}, {grey, grey, grey}, {1, 2, 3}};
    for (int32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(m.Materials[i].Color.r, colours[i][0]) << i;
        EXPECT_FLOAT_EQ(m.Materials[i].Color.g, colours[i][1]) << i;
        EXPECT_FLOAT_EQ(m.Materials[i].Color.b, colours[i][2]) << i;
        EXPECT_EQ(m.Materials[i].Color.a, 255) << i;
    }
    // The faces, in file order: every polygon with one, two or more points is
    // a face (a point and a line are drawn as such), the 7-gon a fan.
    struct FACE_CASE {
        int32 Corners, First, Last, Material;
    };
    const FACE_CASE faces[] = {
        {4, 0, 3, 0}, {3, 4, 6, 2}, {1, 7, 7, 1}, {2, 0, 4, 1},
        {4, 0, 3, 0}, {4, 0, 5, 0}, {3, 0, 6, 0},  // the 7-gon, surface -1 made 1
        {3, 1, 3, 2},                             // its detail polygon
    };
    ASSERT_EQ(m.FaceCount, 8);
    for (int32 f = 0; f < 8; ++f) {
        const FACE& face = m.Faces[f];
        EXPECT_EQ(face.CornerCount, faces[f].Corners) << f;
        EXPECT_EQ(face.Corners[0].Position, faces[f].First) << f;
        EXPECT_EQ(face.Corners[faces[f].Corners - 1].Position, faces[f].Last) << f;
        EXPECT_EQ(face.Material, faces[f].Material) << f;
        for (int32 k = face.CornerCount; k < 4; ++k) EXPECT_EQ(face.Corners[k].Position, 0) << f;
        // The polygon's colour is its surface's.
        const color4 c = m.Colors[face.Corners[0].Color];
        EXPECT_FLOAT_EQ(c.r, colours[faces[f].Material][0]) << f;
        EXPECT_FLOAT_EQ(c.b, colours[faces[f].Material][2]) << f;
        EXPECT_EQ(c.a, 255) << f;
    }
    EXPECT_FALSE(LogHas("読みませんでした"));
    EXPECT_FALSE(LogHas("途中で終わって"));
}

}  // namespace

namespace {

using namespace QKL;

// Points past the record's capacity: the ones that fit are kept, and the log
// line counts every one left out, in however many PNTS chunks they come.
TEST(LwoCapacity, EveryPointPastTheCapacityIsCounted) {
    struct CASE {
        std::vector<int32> Chunks;  // points in each PNTS chunk
        int32 VertexMax, Kept, Dropped;
    };
    const CASE cases[] = {
        {{8, 17}, 10, 10, 15},
        {{30}, 10, 10, 20},
        {{4, 6, 5}, 10, 10, 5},
        {{10}, 10, 10, 0},
    };
    for (const CASE& c : cases) {
        IFF_BYTES f;
        const std::size_t form = f.FormOpen();
        for (int32 n : c.Chunks) {
            const std::size_t chunk = f.Open("PNTS");
            for (int32 i = 0; i < 3 * n; ++i) f.F4(static_cast<float>(i));
            f.Close(chunk);
        }
        std::size_t chunk = f.Open("SRFS");
        f.Name("S");
        f.Close(chunk);
        chunk = f.Open("POLS");
        f.Polygon({0, 1, 2}, 1);
        f.Close(chunk);
        f.Close(form);
        std::unique_ptr<MODEL3> model = Model3_Create(false, 100, c.VertexMax);
        MODEL_READ_REPORT report;
        ASSERT_TRUE(LWO_Parse(*model, f.b.data(), f.b.size(), c.VertexMax, 100, report));
        EXPECT_EQ(model->PositionCount, c.Kept) << c.Dropped;
        EXPECT_EQ(model->FaceCount, 1) << c.Dropped;
        const std::string note = "頂点数の上限を超えた頂点 " + std::to_string(c.Dropped) + " 個を読みませんでした";
        bool noted = false;
        for (const std::string& n : report.Notes) noted = noted || n == note;
        EXPECT_EQ(noted, c.Dropped > 0) << note;
        if (c.Dropped == 0) {
            EXPECT_TRUE(report.Notes.empty());
        }
    }
}

}  // namespace

namespace {

using namespace QKL;

// Polygons past the face limit are counted and leave nothing behind: no
// colour entries, and no log line about colours that were never there.
TEST(LwoCapacity, PolygonsPastTheFaceLimitKeepNoColours) {
    struct CASE {
        int32 Polygons, PolygonLimit, Faces;
    };
    const CASE cases[] = {{12, 2, 2}, {40, 3, 3}, {3, 3, 3}};
    for (const CASE& c : cases) {
        IFF_BYTES f;
        const std::size_t form = f.FormOpen();
        std::size_t chunk = f.Open("PNTS");
        for (int32 i = 0; i < 9; ++i) f.F4(static_cast<float>(i % 4));
        f.Close(chunk);
        chunk = f.Open("SRFS");
        f.Name("S");
        f.Close(chunk);
        chunk = f.Open("POLS");
        for (int32 p = 0; p < c.Polygons; ++p) f.Polygon({0, 1, 2}, 1);
        f.Close(chunk);
        f.Close(form);
        const int32 vertexMax = 4 * c.PolygonLimit;
        std::unique_ptr<MODEL3> model = Model3_Create(false, c.PolygonLimit, vertexMax);
        MODEL_READ_REPORT report;
        ASSERT_TRUE(LWO_Parse(*model, f.b.data(), f.b.size(), vertexMax, c.PolygonLimit, report));
        EXPECT_EQ(model->FaceCount, c.Faces) << c.Polygons;
        EXPECT_EQ(model->ColorCount, c.Faces) << c.Polygons;
        const std::string over = "面数の上限を超えた面 " + std::to_string(c.Polygons - c.Faces) + " 個を読みませんでした";
        std::vector<std::string> expected;
        if (c.Polygons > c.Faces) expected.push_back(over);
        EXPECT_EQ(report.Notes, expected) << c.Polygons;
        EXPECT_EQ(report.IndicesClamped, 0) << c.Polygons;
    }
}

}  // namespace

namespace {

using namespace QKL;

// A POLS chunk that ends right after a polygon's corners, before its surface
// word: that polygon is not read and the file is marked short; one that ends
// after the surface word is whole.
TEST(LwoPolygons, APolygonWithoutItsSurfaceWordIsCutShort) {
    for (const bool surfaceWord : {false, true}) {
        IFF_BYTES f;
        const std::size_t form = f.FormOpen();
        std::size_t chunk = f.Open("PNTS");
        for (int32 i = 0; i < 9; ++i) f.F4(static_cast<float>(i % 4 == 0));
        f.Close(chunk);
        chunk = f.Open("SRFS");
        f.Name("S");
        f.Close(chunk);
        chunk = f.Open("POLS");
        f.Polygon({0, 1, 2}, 1);
        f.U2(3);
        f.U2(0);
        f.U2(2);
        f.U2(1);
        if (surfaceWord) f.U2(1);
        f.Close(chunk);
        f.Close(form);
        std::unique_ptr<MODEL3> model = Model3_Create(false, 100, 100);
        MODEL_READ_REPORT report;
        ASSERT_TRUE(LWO_Parse(*model, f.b.data(), f.b.size(), 100, 100, report));
        EXPECT_EQ(model->FaceCount, surfaceWord ? 2 : 1) << surfaceWord;
        EXPECT_EQ(report.Short, !surfaceWord) << surfaceWord;
    }
}

}  // namespace

namespace {

using namespace QKL;

// Plain triangles and quads are read in runs; every other kind of polygon
// ends a run and is read on its own. Each kind between plain ones keeps its
// place in the face list, its colour entry (or none) and its count.
TEST(LwoPolygons, EveryKindOfPolygonBetweenPlainOnesKeepsItsPlace) {
    LWO_DESC d;
    // Five points: fifteen floats, which do not fill the last group of four.
    d.Points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 1.5f, 0}};
    d.Surfaces = {LWO_Surface("A", 255, 0, 0), LWO_Surface("B", 0, 255, 0), LWO_Surface("C", 255, 0, 0)};
    d.Polygons = {
        {{0, 1, 2, 3}, 1},     // plain
        {{1, 2, 4}, 2},        // plain
        {{0, 1, 2, 4, 3}, 3},  // a convex pentagon: three triangles
        {{0, 1, 2, 7}, 1},     // a point outside the list: dropped, no colour
        {{3, 2, 1, 0}, 0},     // surface 0: clamped to the first
        {{0, 2, 3, 1}, -2, 0}, // a detail list of none follows
        {{0, 4}, 2},           // a line
        {{4, 3, 0}, 3},        // plain
        {{0, 1, 2, 3}, 9},     // past the surfaces: clamped to the last
    };
    struct FACE_WANT {
        std::vector<int32> Positions;  // empty: a triangle of the pentagon
        int32 Color, Material;
    };
    // A and C share red: both take C's material; B its own.
    const FACE_WANT want[] = {{{0, 1, 2, 3}, 0, 2}, {{1, 2, 4}, 1, 1}, {{}, 2, 2},        {{}, 2, 2},
                              {{}, 2, 2},           {{3, 2, 1, 0}, 3, 2}, {{0, 2, 3, 1}, 4, 1}, {{0, 4}, 5, 1},
                              {{4, 3, 0}, 6, 2},    {{0, 1, 2, 3}, 7, 2}};
    const std::vector<uint8> bytes = LWO_Write(d);
    std::unique_ptr<MODEL3> model = Model3_Create(false, 100, 100);
    MODEL_READ_REPORT report;
    ASSERT_TRUE(LWO_Parse(*model, bytes.data(), bytes.size(), 100, 100, report));
    ASSERT_EQ(model->PositionCount, 5);
    EXPECT_EQ(model->Positions[4].x, 5.0f);
    EXPECT_EQ(model->Positions[4].y, 15.0f);
    ASSERT_EQ(model->FaceCount, 10);
    EXPECT_EQ(model->ColorCount, 8);
    EXPECT_EQ(report.IndicesClamped, 2);
    for (int32 f = 0; f < 10; ++f) {
        const FACE& face = model->Faces[f];
        const FACE_WANT& w = want[f];
        EXPECT_EQ(face.Material, w.Material) << f;
        const int32 corners = w.Positions.empty() ? 3 : static_cast<int32>(w.Positions.size());
        ASSERT_EQ(face.CornerCount, corners) << f;
        for (int32 k = 0; k < CornerMax; ++k) {
            const CORNER& c = face.Corners[k];
            if (k >= corners) {
                EXPECT_TRUE(c.Position == 0 && c.Normal == 0 && c.Color == 0 && c.Uv == 0) << f << " " << k;
                continue;
            }
            if (!w.Positions.empty()) {
                EXPECT_EQ(c.Position, w.Positions[static_cast<std::size_t>(k)]) << f << " " << k;
            }
            EXPECT_EQ(c.Color, w.Color) << f << " " << k;
            EXPECT_EQ(c.Uv, 0) << f;
        }
        const color4& colour = model->Colors[w.Color];
        EXPECT_EQ(colour.g, w.Material == 1 ? 255.0f : 0.0f) << f;
    }
    const std::vector<std::string> notes = {"角が足りないか範囲外の頂点を指す面 1 個を読みませんでした",
                                            "細部ポリゴンの一覧 1 個を普通のポリゴンとして読みました"};
    for (const std::string& note : notes)
        EXPECT_NE(std::find(report.Notes.begin(), report.Notes.end(), note), report.Notes.end()) << note;
}

// A run stops where the colours reach the record's capacity: the faces past
// it are kept, on colour 0, and the colours they could not have counted.
TEST(LwoCapacity, FacesPastTheColourCapacityTakeColourZero) {
    LWO_DESC d;
    d.Points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    d.Surfaces = {LWO_Surface("S", 10, 20, 30)};
    for (int32 p = 0; p < 10; ++p) d.Polygons.push_back({{0, 1, 2, 3}, 1});
    const std::vector<uint8> bytes = LWO_Write(d);
    std::unique_ptr<MODEL3> model = Model3_Create(false, 100, 6);
    MODEL_READ_REPORT report;
    ASSERT_TRUE(LWO_Parse(*model, bytes.data(), bytes.size(), 6, 100, report));
    ASSERT_EQ(model->FaceCount, 10);
    EXPECT_EQ(model->ColorCount, 6);
    for (int32 f = 0; f < 10; ++f)
        for (int32 k = 0; k < 4; ++k) EXPECT_EQ(model->Faces[f].Corners[k].Color, f < 6 ? f : 0) << f;
    EXPECT_EQ(report.IndicesClamped, 0);
    const std::string note = "上限を超えた頂点色 4 個を読みませんでした";
    EXPECT_NE(std::find(report.Notes.begin(), report.Notes.end(), note), report.Notes.end()) << note;
}

}  // namespace
