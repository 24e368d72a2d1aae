// The DXF importer: 3DFACE entities read as code/value pairs in any order,
// the corner order of the record, incomplete faces, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "import/dxf_read.h"
#include "tests/native/lib_fixture.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// Both halves stay text, so a test can give padded codes and values that are not numbers.
struct PAIR {
    std::string Code, Value;
};

// A DXF text of code/value pairs, each line as given (spaces kept).
std::string Dxf(const std::vector<PAIR>& pairs, const std::string& end = "\n") {
    // Each half gets the ending, the last value included: the pair 0, EOF with CRLF becomes
    // "0\r\nEOF\r\n".
    std::string out;
    for (const PAIR& p : pairs) out += p.Code + end + p.Value + end;
    return out;
}

// A 3DFACE's pairs: corners given as x, y, z each; codes in the order named.
std::vector<PAIR> Face(const float (&corners)[4][3], const std::vector<int>& order = {10, 20, 30, 11, 21, 31, 12, 22,
                                                                                       32, 13, 23, 33}) {
    // Three pairs come before the coordinates, so the pair for order[i] lies at index 3 + i. Tests
    // that change a pair by its index rely on this.
    std::vector<PAIR> pairs{{"0", "3DFACE"}, {"8", "0"}, {"62", "1"}};
    for (int code : order) {
        char value[32];
        // The units digit of the code picks the corner and the tens digit less one the axis: 21 is
        // corner 1, axis 1 (y), and 33 is corner 3, axis 2 (z).
        std::snprintf(value, sizeof value, "%g", corners[code % 10][code / 10 - 1]);
        pairs.push_back({std::to_string(code), value});
    }
    return pairs;
}

// Several faces can share one section if the caller joins their pairs first.
std::vector<PAIR> Section(std::vector<PAIR> entities) {
    std::vector<PAIR> out{{"0", "SECTION"}, {"2", "ENTITIES"}};
    out.insert(out.end(), entities.begin(), entities.end());
    out.push_back({"0", "ENDSEC"});
    out.push_back({"0", "EOF"});
    return out;
}

// The four corners all differ, so a wrong corner order shows up in the compared positions.
const float Square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

class DxfRead : public LIB_FIXTURE {
protected:
    // Model and report are replaced on every call, so a test that parses in a loop sees nothing of
    // the case before. The length goes along with the bytes, so a zero byte inside the text does
    // not end it.
    bool Parse(const std::string& text) {
        model = Model3_Create(false, lib->PolygonLimit, lib->VertexMax);
        report = MODEL_READ_REPORT{};
        return DXF_Parse(*model, reinterpret_cast<const uint8*>(text.data()), text.size(), lib->VertexMax,
                         lib->PolygonLimit, report);
    }
    // The caller must have checked FaceCount first, because the face is indexed before anything is
    // compared. A failed ASSERT in here leaves only this helper, not the test that called it.
    void ExpectSquare(int32 face = 0) {
        // File corners 2, 1, 0, 3 as the record's 0 to 3.
        const float expected[4][3] = {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}};
        const FACE& f = model->Faces[face];
        ASSERT_EQ(f.CornerCount, 4);
        for (int32 k = 0; k < 4; ++k) {
            // Faces do not share positions, even when their corners coincide: corner 2 of face 1
            // must point at position 1 * 4 + 2 = 6, not back at 2.
            EXPECT_EQ(f.Corners[k].Position, face * 4 + k);
            const vec3 p = model->Positions[f.Corners[k].Position];
            EXPECT_FLOAT_EQ(p.x, expected[k][0]) << k;
            EXPECT_FLOAT_EQ(p.y, expected[k][1]) << k;
            EXPECT_FLOAT_EQ(p.z, expected[k][2]) << k;
        }
    }
    std::unique_ptr<MODEL3> model;
    MODEL_READ_REPORT report;
};

TEST_F(DxfRead, CornersComeInTheOrderTwoOneZeroThreeOfOneGreyMaterial) {
    ASSERT_TRUE(Parse(Dxf(Section(Face(Square)))));
    ASSERT_EQ(model->FaceCount, 1);
    ExpectSquare();
    EXPECT_EQ(model->PositionCount, 4);
    const MATERIAL& m = model->Materials[0];
    // Face writes code 62 with the value 1, yet the material is expected to have the same 200
    // whatever the entity says about itself.
    EXPECT_FLOAT_EQ(m.Color.r, 200);
    EXPECT_FLOAT_EQ(m.Color.a, 255);
    EXPECT_EQ(m.DoubleSided, 1);
    EXPECT_EQ(m.DrawMode, DrawFlat);
    EXPECT_EQ(model->MaterialCount, 1);
    EXPECT_EQ(model->ColorCount, 1);
    EXPECT_EQ(model->UvCount, 1);
    EXPECT_EQ(model->Lighting, 1);  // lit: flat shading shows the shape
}

TEST_F(DxfRead, CodesInAnyOrderLineEndingsAndPaddedValues) {
    // The first face gives its corners last to first, the second gives all x, then all y, then all
    // z. Both must come out as the same square, so a coordinate has to be placed by its code and
    // not by its turn.
    std::vector<PAIR> faces = Face(Square, {13, 23, 33, 12, 22, 32, 11, 21, 31, 10, 20, 30});
    const std::vector<PAIR> mixed = Face(Square, {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});
    faces.insert(faces.end(), mixed.begin(), mixed.end());
    for (const char* end : {"\n", "\r\n", "\r"}) {
        ASSERT_TRUE(Parse(Dxf(Section(faces), end)));
        ASSERT_EQ(model->FaceCount, 2);
        ExpectSquare(0);
        ExpectSquare(1);
    }
    // Right-aligned codes and a value far past 19 characters with blanks
    // round it.
    std::vector<PAIR> padded = Face(Square);
    for (PAIR& p : padded) p.Code = "  " + p.Code;
    padded[3].Value = "   1.50000000000000000000000000   ";  // code 10: corner 0's x
    ASSERT_TRUE(Parse(Dxf(Section(padded))));
    // Corner 0 of the file becomes corner 2 of the record, so the changed x is found in position
    // 2.
    EXPECT_FLOAT_EQ(model->Positions[2].x, 1.5f);
}

// What writers and editors leave round the pairs: the drawing is the same.
TEST_F(DxfRead, BlankLinesAMarkAndWhatFollowsTheEndAreNotPairs) {
    std::vector<PAIR> two = Face(Square);
    const std::vector<PAIR> second = Face(Square);
    two.insert(two.end(), second.begin(), second.end());
    const std::string text = Dxf(Section(two));
    const std::size_t between = text.find("0\n3DFACE", 10);
    ASSERT_NE(between, std::string::npos);
    struct CASE {
        const char* What;
        std::string Text;
    };
    const CASE cases[] = {
        {"blank lines at the end", text + "\n\n\n"},
        {"blank lines between entities", text.substr(0, between) + "\n\n" + text.substr(between)},
        {"a byte-order mark", "\xef\xbb\xbf" + text},
        {"text after EOF", text + "saved by hand\n"},
        {"CRLF blank lines at the end", Dxf(Section(two), "\r\n") + "\r\n\r\n"},
        {"a DOS end-of-file byte", text + "\x1a"},
    };
    for (const CASE& c : cases) {
        ASSERT_TRUE(Parse(c.Text)) << c.What << ": " << report.Refusal;
        ASSERT_EQ(model->FaceCount, 2) << c.What;
        ExpectSquare(0);
        ExpectSquare(1);
        // Nothing in these cases is cut off, so leftover lines or bytes after the last pair must
        // not be reported as a short file.
        EXPECT_FALSE(report.Short) << c.What;
    }
}

TEST_F(DxfRead, AValueReadingTenIsNotACode) {
    // The layer is named "10", and a text entity before the face holds "20".
    std::vector<PAIR> entities{{"0", "TEXT"}, {"1", "20"}, {"10", "5"}};
    std::vector<PAIR> face = Face(Square);
    // A reader that slipped by one line would take this value for a code and the next line, 62,
    // for its coordinate.
    face[1].Value = "10";
    entities.insert(entities.end(), face.begin(), face.end());
    ASSERT_TRUE(Parse(Dxf(Section(entities))));
    ASSERT_EQ(model->FaceCount, 1);
    ExpectSquare();
}

// What a 3DFACE leaves out DXF defines: a coordinate is 0, a fourth corner
// is the third. A coordinate that is not a number skips the face.
TEST_F(DxfRead, LeftOutCoordinatesAreZeroALeftOutFourthCornerIsTheThird) {
    std::vector<PAIR> faces = Face(Square);
    std::vector<PAIR> noY = Face(Square);
    noY.erase(noY.begin() + 3 + 7);  // no code 22: corner 2 at y = 0
    std::vector<PAIR> noZ = Face(Square, {10, 20, 11, 21, 12, 22, 13, 23});
    const float shifted[4][3] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {7, 7, 7}};
    std::vector<PAIR> noFourth = Face(shifted, {10, 20, 30, 11, 21, 31, 12, 22, 32});
    std::vector<PAIR> unreadable = Face(Square);
    unreadable[5].Value = "x";
    std::vector<PAIR> none = {{"0", "3DFACE"}, {"8", "0"}};
    const float triangle[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 2, 0}};
    std::vector<PAIR> tri = Face(triangle);
    for (const auto* part : {&noY, &noZ, &noFourth, &unreadable, &none, &tri})
        faces.insert(faces.end(), part->begin(), part->end());
    ASSERT_TRUE(Parse(Dxf(Section(faces))));
    ASSERT_EQ(model->FaceCount, 5);
    ExpectSquare(0);
    ExpectSquare(2);  // z codes left out: the square in the ground plane
    // Record corners 0 to 3 are the file's corners 2, 1, 0, 3.
    auto at = [&](int32 face, int32 k) { return model->Positions[model->Faces[face].Corners[k].Position]; };
    EXPECT_FLOAT_EQ(at(1, 0).y, 0);  // file corner 2's y, left out
    EXPECT_FLOAT_EQ(at(1, 0).x, 1);
    const vec3 third = at(3, 0), fourth = at(3, 3);
    EXPECT_EQ(model->Faces[3].CornerCount, 4);
    EXPECT_TRUE(third.x == fourth.x && third.y == fourth.y && third.z == fourth.z);
    EXPECT_FLOAT_EQ(fourth.z, 5);
    // A triangle written with its fourth corner equal to its third: four corners, two the same.
    const FACE& t = model->Faces[4];
    EXPECT_EQ(t.CornerCount, 4);
    EXPECT_FLOAT_EQ(at(4, 0).y, at(4, 3).y);
    ASSERT_EQ(report.Notes.size(), 1u);
    EXPECT_NE(report.Notes[0].find("3DFACE 2 個"), std::string::npos);
}

// Four positions a face: N faces fit exactly 4N vertices; at 4N - 1 the
// last one is dropped and noted.
TEST_F(DxfRead, FacesFillTheVertexCapacityExactly) {
    std::vector<PAIR> faces;
    for (int32 f = 0; f < 3; ++f) {
        const std::vector<PAIR> face = Face(Square);
        faces.insert(faces.end(), face.begin(), face.end());
    }
    const std::string text = Dxf(Section(faces));
    for (const int32 vertexMax : {12, 11}) {
        model = Model3_Create(false, 100, vertexMax);
        report = MODEL_READ_REPORT{};
        ASSERT_TRUE(DXF_Parse(*model, reinterpret_cast<const uint8*>(text.data()), text.size(), vertexMax, 100, report));
        EXPECT_EQ(model->FaceCount, vertexMax == 12 ? 3 : 2) << vertexMax;
        EXPECT_EQ(model->PositionCount, vertexMax == 12 ? 12 : 8) << vertexMax;
        EXPECT_EQ(report.Notes.size(), vertexMax == 12 ? 0u : 1u) << vertexMax;
        if (vertexMax == 11) {
            ASSERT_EQ(report.Notes.size(), 1u);
            EXPECT_NE(report.Notes[0].find("3DFACE 1 個"), std::string::npos) << report.Notes[0];
        }
    }
}

TEST_F(DxfRead, RefusalsNameTheirReason) {
    struct CASE {
        std::string Text;
        const char* Reason;
    };
    std::string binary = "AutoCAD Binary DXF\r\n";
    binary += '\x1a';
    binary += '\0';
    binary += "\x00\x00SECTION";
    std::vector<PAIR> noComplete = Face(Square);
    noComplete[5].Value = "-";
    for (const CASE& c : {CASE{binary, "バイナリ"}, CASE{Dxf(Section({{"0", "LINE"}, {"10", "1"}})), "3DFACE がありません"},
                          CASE{Dxf(Section(noComplete)), "座標の読める 3DFACE がありません"},
                          CASE{"0\nSECTION\nENTITIES\n0\n", "群コード"}, CASE{"", "3DFACE がありません"}}) {
        EXPECT_FALSE(Parse(c.Text)) << c.Reason;
        EXPECT_NE(report.Refusal.find(c.Reason), std::string::npos) << report.Refusal;
    }
}

TEST_F(DxfRead, TheLoaderLeavesNormalsAndLogsRefusals) {
    const std::string dir = testing::TempDir();
    const std::string good = Dxf(Section(Face(Square)));
    // The extension is in capitals here and in small letters below; the loader must take both.
    ASSERT_TRUE(FileBytesWrite((dir + "square.DXF").c_str(), std::vector<uint8>(good.begin(), good.end())));
    const MODEL3* m = lib->Model3_Load(0, (dir + "square.DXF").c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->FaceCount, 1);
    // The square lies in the plane z = 0, so its unit normal runs along z. The sign depends on the
    // winding and is left open.
    EXPECT_FLOAT_EQ(std::abs(m->Faces[0].FaceNormal.z), 1);
    EXPECT_GT(m->NormalCount, 0);
    EXPECT_TRUE(PlatformRecord::State().Log.empty());
    const std::string empty = "0\nEOF\n";
    ASSERT_TRUE(FileBytesWrite((dir + "empty.dxf").c_str(), std::vector<uint8>(empty.begin(), empty.end())));
    m = lib->Model3_Load(0, (dir + "empty.dxf").c_str());
    // A refused file still gives a model, one without faces, so a caller cannot tell the failure
    // from a null pointer.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FaceCount, 0);
    ASSERT_EQ(PlatformRecord::State().Log.size(), 1u);
    EXPECT_EQ(PlatformRecord::State().Log[0], "DXF " + dir + "empty.dxf: 読み込みを中止しました (3DFACE がありません)");
}

}  // namespace
