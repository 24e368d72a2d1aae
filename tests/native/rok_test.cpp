// The rok importer, on files written by the project's rok writer: sections,
// corners from edges, palette colours, the checks that refuse a file, and
// the end of the file inside any section.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "import/rok_read.h"
#include "tests/native/lib_fixture.h"
#include "tools/qkp_write.h"
#include "tools/rok_write.h"

namespace {

using namespace QKL;

// Checks the rok importer by turning a description into text with the project's writer, parsing
// it, and comparing the model or the refusal with hand-worked values. Parse builds a new model and
// an empty report on each call, and the tests then read both as shared state, so they describe the
// latest parse alone. Many tests start from the sample cube and change one thing, which ties a
// failure to that change. The last test goes through files on disk and the library's own loading
// calls instead, where refusals show up in the platform log.
class RokRead : public LIB_FIXTURE {
protected:
    // The bytes are passed with their length, so the parser has to stop by the count and not by a
    // terminator. Creating the model here also ends the life of the previous one: references into
    // it must not be used after another Parse.
    bool Parse(const std::string& text) {
        model = Model3_Create(false, lib->PolygonLimit, lib->VertexMax);
        // Without this reset a refusal from an earlier parse could satisfy a check on the current
        // one.
        report = MODEL_READ_REPORT{};
        return ROK_Parse(*model, reinterpret_cast<const uint8*>(text.data()), text.size(), lib->VertexMax,
                         lib->PolygonLimit, report);
    }
    bool Parse(const ROK_DESC& d) { return Parse(ROK_Write(d)); }
    std::unique_ptr<MODEL3> model;
    MODEL_READ_REPORT report;
};

// Three points and three edges joining them; one face of colour 1.
ROK_DESC Triangle(std::vector<ROK_EDGE_DESC> edges) {
    // Starting from the cube keeps the parts that are not replaced below, such as the other
    // palette entries, in a form the importer accepts.
    ROK_DESC d = ROK_SampleCube();
    d.Points = {{1, vec3{1, 2, 3}}, {2, vec3{0, 0, 0}}, {3, vec3{1, 0, 0}}};
    d.Edges = edges;
    d.Faces = {{1, 1, {1, 2, 3}}};
    // Palette index 0 is colour 1, since colour numbers start at 1 here. Its two tones are (255,
    // 0, 0) and (255, 255, 0), whose mean is (255, 127.5, 0).
    d.Palette[0] = ROK_PALETTE_DESC{{255, 0, 0, 255, 255, 0}};
    return d;
}

TEST_F(RokRead, PointsColoursAndCornersAsTheFormatGivesThem) {
    for (const std::vector<ROK_EDGE_DESC>& edges :
         {std::vector<ROK_EDGE_DESC>{{1, 2}, {2, 3}, {3, 1}}, std::vector<ROK_EDGE_DESC>{{2, 1}, {2, 3}, {3, 1}},
          // The second edge written the other way round, with the first either way.
          std::vector<ROK_EDGE_DESC>{{2, 1}, {3, 2}, {1, 3}}, std::vector<ROK_EDGE_DESC>{{1, 2}, {3, 2}, {3, 1}}}) {
        ASSERT_TRUE(Parse(Triangle(edges))) << report.Refusal;
        const MODEL3& m = *model;
        ASSERT_EQ(m.FaceCount, 1);
        const FACE& f = m.Faces[0];
        ASSERT_EQ(f.CornerCount, 3);
        // Corners 0, 1, 2 are points 1, 2, 3.
        const vec3 p0 = m.Positions[f.Corners[0].Position];
        EXPECT_FLOAT_EQ(p0.x, 10);
        EXPECT_FLOAT_EQ(p0.y, -20);
        EXPECT_FLOAT_EQ(p0.z, 30);
        EXPECT_FLOAT_EQ(m.Positions[f.Corners[1].Position].x, 0);
        EXPECT_FLOAT_EQ(m.Positions[f.Corners[2].Position].x, 10);
        for (int32 k = 0; k < 3; ++k) {
            EXPECT_EQ(f.Corners[k].Position, k);
            const color4 c = m.Colors[f.Corners[k].Color];
            EXPECT_FLOAT_EQ(c.r, 255);
            EXPECT_FLOAT_EQ(c.g, 127.5f);
            EXPECT_FLOAT_EQ(c.b, 0);
            EXPECT_FLOAT_EQ(c.a, 255);
        }
        // Four positions and colours per face, triangles too.
        EXPECT_EQ(m.PositionCount, 4);
        EXPECT_EQ(m.ColorCount, 4);
        EXPECT_EQ(m.UvCount, 1);
        EXPECT_EQ(m.UseVertexColors, 1);
        EXPECT_EQ(m.Materials[0].DrawMode, DrawFlat);
        EXPECT_EQ(m.Materials[0].DoubleSided, 1);
        EXPECT_EQ(m.Materials[77].DoubleSided, 1);
    }
}

// Colour 13 is the palette's last entry, read like any other.
TEST_F(RokRead, TheLastPaletteEntryIsAColour) {
    ROK_DESC d = Triangle({{1, 2}, {2, 3}, {3, 1}});
    d.Faces[0].Colour = 13;
    d.Palette[12] = ROK_PALETTE_DESC{{0, 51, 255, 0, 51, 255}};
    ASSERT_TRUE(Parse(d)) << report.Refusal;
    const color4 c = model->Colors[model->Faces[0].Corners[0].Color];
    EXPECT_FLOAT_EQ(c.r, 0);
    EXPECT_FLOAT_EQ(c.g, 51);
    EXPECT_FLOAT_EQ(c.b, 255);
}

TEST_F(RokRead, TheCubeGoesRoundItsEdgesAndColourZeroIsGrey) {
    ROK_DESC d = ROK_SampleCube();
    // Zero is a permitted colour number although palette entries count from 1; it selects a fixed
    // grey instead of an entry.
    d.Faces[5].Colour = 0;
    ASSERT_TRUE(Parse(d)) << report.Refusal;
    ASSERT_EQ(model->FaceCount, 6);
    // Face 1 runs 1-2, 2-4, 4-3: corners at points 1, 2, 4, 3.
    const FACE& f = model->Faces[0];
    // Point 1 is (-1, -1, -1) in the file, so it arrives as (-10, 10, -10) after scaling and the
    // sign change of y. Point 4 comes before point 3 because the corners follow the edges, not the
    // point numbers.
    const vec3 expected[4] = {{-10, 10, -10}, {10, 10, -10}, {10, -10, -10}, {-10, -10, -10}};
    for (int32 k = 0; k < 4; ++k) {
        const vec3 p = model->Positions[f.Corners[k].Position];
        EXPECT_FLOAT_EQ(p.x, expected[k].x) << k;
        EXPECT_FLOAT_EQ(p.y, expected[k].y) << k;
        EXPECT_FLOAT_EQ(p.z, expected[k].z) << k;
    }
    EXPECT_FLOAT_EQ(model->Colors[model->Faces[5].Corners[0].Color].g, 128);
    // Palette entry 1 is tones (0, 0, 0) and (255, 0, 0).
    EXPECT_FLOAT_EQ(model->Colors[f.Corners[0].Color].r, 127.5f);
    // Tones at the integer limits are summed without overflow (found by fuzzing).
    d.Palette[0] = ROK_PALETTE_DESC{{2147483647, 2147483647, -2147483647, 2147483647, 1, -2147483647}};
    ASSERT_TRUE(Parse(d)) << report.Refusal;
    // Both red tones are 2147483647. Their sum, 4294967294, does not fit 32 bits and would wrap to
    // -2, giving a mean of -1. The face is fetched through model again because Parse replaced the
    // model that f refers to.
    EXPECT_FLOAT_EQ(model->Colors[model->Faces[0].Corners[0].Color].r, 2147483647.0f);
}

TEST_F(RokRead, EveryFailedCheckRefusesTheFile) {
    struct CASE {
        const char* What;
        void (*Change)(ROK_DESC&);
    };
    const CASE cases[] = {
        {"点の番号が順番", [](ROK_DESC& d) { d.Points[3].Number = 5; }},
        {"面の番号が順番", [](ROK_DESC& d) { d.Faces[1].Number = 3; }},
        {"角の数", [](ROK_DESC& d) { d.Faces[0].Edges = {1, 2}; }},
        {"角の数", [](ROK_DESC& d) { d.Faces[0].Edges = {1, 2, 3, 4, 5}; }},
        {"色の番号", [](ROK_DESC& d) { d.Faces[2].Colour = 14; }},
        {"色の番号", [](ROK_DESC& d) { d.Faces[2].Colour = -1; }},
        {"辺の点の番号", [](ROK_DESC& d) { d.Edges[0].A = 9; }},
        {"辺の点の番号", [](ROK_DESC& d) { d.Edges[0].B = 0; }},
        {"辺の点の番号", [](ROK_DESC& d) { d.Edges[4].A = -2; }},
        {"面の辺の番号", [](ROK_DESC& d) { d.Faces[0].Edges[2] = 13; }},
        {"面の辺の番号", [](ROK_DESC& d) { d.Faces[0].Edges[2] = 0; }},
        {"パレットの数", [](ROK_DESC& d) { d.PaletteHeading = 12; }},
        {"パレットの色が 13 個", [](ROK_DESC& d) { d.Palette.pop_back(); }},
        {"パレットの色が 13 個", [](ROK_DESC& d) { d.Palette.push_back(d.Palette[0]); }},
        {"ENDP0", [](ROK_DESC& d) { d.WritePaletteEnd = false; }},
    };
    for (const CASE& c : cases) {
        ROK_DESC d = ROK_SampleCube();
        c.Change(d);
        EXPECT_FALSE(Parse(d)) << c.What;
        EXPECT_NE(report.Refusal.find(c.What), std::string::npos) << c.What << ": " << report.Refusal;
    }
    EXPECT_FALSE(Parse("POINT\r\n1\r\n0\r\n0\r\n0\r\n0\r\nx\r\n"));
    // A palette one entry short ends where the file ends, but the file is
    // whole: the refusal says how many entries there are, not that it was cut.
    ROK_DESC d = ROK_SampleCube();
    d.Palette.pop_back();
    EXPECT_FALSE(Parse(d));
    EXPECT_NE(report.Refusal.find("12 個です"), std::string::npos) << report.Refusal;
    EXPECT_EQ(report.Refusal.find("途中で終わって"), std::string::npos) << report.Refusal;
}

TEST_F(RokRead, TheEndOfTheFileAnywhereIsAFailureNotAWait) {
    const std::string whole = ROK_Write(ROK_SampleCube());
    ASSERT_TRUE(Parse(whole));
    // Every cut before the palette's end refuses the file, and returns.
    const std::size_t last = whole.rfind("ENDP0");
    // Length 0 is included, so an empty file is refused too.
    for (std::size_t length = 0; length < last; ++length) {
        ASSERT_FALSE(Parse(whole.substr(0, length))) << length;
        ASSERT_FALSE(report.Refusal.empty());
    }
    // The report is still that of the longest cut, which stops one character before the end mark.
    EXPECT_NE(report.Refusal.find("途中で終わっています"), std::string::npos) << report.Refusal;
}

TEST_F(RokRead, EveryLineEndPairGivesTheSameModel) {
    ASSERT_TRUE(Parse(ROK_SampleCube()));
    // The positions are copied because the next Parse replaces the model that owns them.
    const std::vector<vec3> expected(model->Positions.get(), model->Positions.get() + model->PositionCount);
    // LF CR is one line end as CR LF is; after it an LF of its own is a
    // second one (a blank line, here before the file's first keyword).
    for (const char* end : {"\n", "\r", "\n\r"}) {
        ROK_DESC d = ROK_SampleCube();
        d.LineEnd = end;
        for (const std::string& text : {ROK_Write(d), std::string("\n\r\n") + ROK_Write(d)}) {
            ASSERT_TRUE(Parse(text)) << testing::PrintToString(end) << ": " << report.Refusal;
            ASSERT_EQ(model->PositionCount, static_cast<int32>(expected.size()));
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(model->Positions[i].x, expected[i].x);
                EXPECT_EQ(model->Positions[i].y, expected[i].y);
                EXPECT_EQ(model->Positions[i].z, expected[i].z);
            }
        }
    }
}

// Values nobody reads may hold anything; integers written as reals are
// their integer part.
TEST_F(RokRead, UnusedValuesAreNotReadAndIntegersMayBeWrittenAsReals) {
    ASSERT_TRUE(Parse(ROK_SampleCube()));
    const int32 count = model->PositionCount;
    const std::vector<vec3> positions(model->Positions.get(), model->Positions.get() + count);
    std::vector<color4> colours(model->Colors.get(), model->Colors.get() + model->ColorCount);
    struct CASE {
        const char* Unused;
        const char* Suffix;
    };
    // Neither "-" nor "none" is a number, so a reader that tried to convert the unused fields
    // would refuse these files. The suffix turns an integer such as 3 into 3.0, which must still
    // count as 3.
    for (const CASE c : {CASE{"", ""}, CASE{"0.000", ""}, CASE{"-", ""}, CASE{"0", ".0"}, CASE{"none", ".000000"}}) {
        ROK_DESC d = ROK_SampleCube();
        d.Unused = c.Unused;
        d.IntegerSuffix = c.Suffix;
        ASSERT_TRUE(Parse(d)) << "'" << c.Unused << "' '" << c.Suffix << "': " << report.Refusal;
        ASSERT_EQ(model->PositionCount, count);
        ASSERT_EQ(model->ColorCount, static_cast<int32>(colours.size()));
        // One counter serves both tables because each face adds four positions and four colours,
        // 24 of each for the cube.
        for (int32 i = 0; i < count; ++i) {
            EXPECT_EQ(model->Positions[i].x, positions[i].x) << i;
            EXPECT_EQ(model->Positions[i].y, positions[i].y) << i;
            EXPECT_EQ(model->Positions[i].z, positions[i].z) << i;
            EXPECT_EQ(model->Colors[i].r, colours[i].r) << i;
            EXPECT_EQ(model->Colors[i].b, colours[i].b) << i;
        }
    }
}

TEST_F(RokRead, LinesHaveNoLengthLimit) {
    ROK_DESC d = Triangle({{1, 2}, {2, 3}, {3, 1}});
    std::string text = ROK_Write(d);
    // Point 1's x written with thirty decimals, and LF line ends.
    const std::string point1 = "POINT\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";
    const std::size_t at = text.find(point1);
    // This must stop the test: npos plus the length of the heading wraps round, and the
    // replacement would land in the wrong place.
    ASSERT_NE(at, std::string::npos);
    // The one character replaced is the 1 that x starts with, so the first point of Triangle has
    // to keep x = 1.
    text.replace(at + point1.size(), 1, "1.000000000000000000000000000000");
    std::string lf;
    for (char c : text)
        if (c != '\r') lf += c;
    ASSERT_TRUE(Parse(lf)) << report.Refusal;
    EXPECT_FLOAT_EQ(model->Positions[0].x, 10);
}

TEST_F(RokRead, TheLoaderComputesNormalsForFlatDrawing) {
    const std::string path = testing::TempDir() + "cube.ROK";
    const std::string text = ROK_Write(ROK_SampleCube());
    ASSERT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>(text.begin(), text.end())));
    const MODEL3* m = lib->Model3_Load(0, path.c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->FaceCount, 6);
    for (int32 f = 0; f < 6; ++f) {
        const vec3 n = m->Faces[f].FaceNormal;
        // A normal that was never computed and stayed zero would have length 0 here.
        EXPECT_FLOAT_EQ(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1) << f;
    }
    EXPECT_GT(m->NormalCount, 0);
    EXPECT_TRUE(PlatformRecord::State().Log.empty());
    // A refused file leaves the slot empty, with the reason logged.
    ROK_DESC bad = ROK_SampleCube();
    bad.Faces[1].Number = 3;
    const std::string badText = ROK_Write(bad);
    ASSERT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>(badText.begin(), badText.end())));
    m = lib->Model3_Load(0, path.c_str());
    // An empty slot still has a model object, with no faces, so callers get a pointer to it and
    // not null.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FaceCount, 0);
    ASSERT_EQ(PlatformRecord::State().Log.size(), 1u);
    EXPECT_NE(PlatformRecord::State().Log[0].find("面の番号が順番どおりではありません"), std::string::npos);
    // The importer's own operation gives its result.
    EXPECT_FALSE(lib->Model3_RokLoad(0, path.c_str()));
    ASSERT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>(text.begin(), text.end())));
    EXPECT_TRUE(lib->Model3_RokLoad(0, path.c_str()));
    EXPECT_EQ(lib->Models[0]->FaceCount, 6);
    // The other importers report failure as well, here for a path that does not exist and below
    // for a file in the wrong format.
    EXPECT_FALSE(lib->Model3_MqoLoad(0, (path + ".missing").c_str()));
    EXPECT_FALSE(lib->Model3_DxfLoad(0, path.c_str()));  // rok text has no group codes
}

}  // namespace
