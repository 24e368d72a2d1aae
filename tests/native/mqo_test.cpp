// The Metasequoia importer: documents of both format versions and line
// endings, nested chunks, polygons, numbers, clamps, and what reaches the
// slot through the loader (normals, textures beside the model file).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "import/mqo_read.h"
#include "tests/native/lib_fixture.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// Ends in CRLF, while several tests append LF-only chunks to it, so those documents mix both line
// endings and must still parse.
const char* const Header10 = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";

// Two objects: eight vertices, then four with a textured face; materials 0
// (plain) and 1 (textured).
const char* const TwoObjects =
    "Material 2 {\r\n"
    "\t\"plain\" col(0.800 0.600 0.400 1.000)\r\n"
    "\t\"wood\" col(1.000 1.000 1.000 1.000) tex(\"C:\\data\\wood.bmp\")\r\n"
    "}\r\n"
    "Object \"a\" {\r\n"
    "\tvertex 8 {\r\n"
    "\t\t10 20 30\r\n\t\t0 0 0\r\n\t\t10 0 0\r\n\t\t0 10 0\r\n"
    "\t\t0 0 10\r\n\t\t10 10 0\r\n\t\t0 10 10\r\n\t\t10 0 10\r\n"
    "\t}\r\n"
    "\tface 1 {\r\n\t\t3 V(1 2 3)\r\n\t}\r\n"
    "}\r\n"
    "Object \"b\" {\r\n"
    "\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t10 0 0\r\n\t\t10 10 0\r\n\t}\r\n"
    "\tface 1 {\r\n\t\t3 V(0 1 2) M(1) UV(0 0 1 0 1 1)\r\n\t}\r\n"
    "}\r\n"
    "Eof\r\n";

// Parse runs the importer alone on text in memory, so no normals are computed and no texture is
// asked for. The last two tests write a file and go through Model3_Load instead, then look at the
// slot and at what PlatformRecord noted.
class Mqo : public LIB_FIXTURE {
protected:
    // Makes a new record and report on each call, so a loop over cases carries nothing from one
    // document to the next. References taken into the previous model dangle afterwards.
    bool Parse(const std::string& text) {
        model = Model3_Create(false, lib->PolygonLimit, lib->VertexMax);
        report = MODEL_READ_REPORT{};
        // The length comes from the string, not from a terminator: the BVertex documents hold NUL
        // bytes in their middle.
        return MQO_Parse(*model, reinterpret_cast<const uint8*>(text.data()), text.size(), lib->VertexMax,
                         lib->PolygonLimit, report);
    }
    // Matches a fragment, so a test can pin a count such as "材質 2 個" without fixing the whole
    // wording of the note.
    bool NoteHas(const std::string& part) const {
        for (const std::string& note : report.Notes)
            if (note.find(part) != std::string::npos) return true;
        return false;
    }
    std::unique_ptr<MODEL3> model;
    MODEL_READ_REPORT report;
};

TEST_F(Mqo, TheFormatsOwnExamples) {
    ASSERT_TRUE(Parse(std::string(Header10) + TwoObjects));
    const MODEL3& m = *model;
    const color4 c = m.Materials[0].Color;
    EXPECT_FLOAT_EQ(c.r, 204);
    EXPECT_FLOAT_EQ(c.g, 153);
    EXPECT_FLOAT_EQ(c.b, 102);
    EXPECT_FLOAT_EQ(c.a, 255);
    EXPECT_STREQ(m.Materials[0].Name, "plain");
    EXPECT_EQ(m.Materials[0].Texture, 0);
    EXPECT_EQ(m.Materials[1].Texture, 1);
    EXPECT_EQ(m.TextureCount, 2);
    EXPECT_EQ(m.Textures[1].HasFile, 1);
    EXPECT_EQ(m.Textures[1].FileName, "wood.bmp");
    EXPECT_FLOAT_EQ(m.Positions[0].x, 1);
    EXPECT_FLOAT_EQ(m.Positions[0].y, 2);
    EXPECT_FLOAT_EQ(m.Positions[0].z, -3);
    ASSERT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.Faces[0].Material, 0);  // no M(...)
    EXPECT_EQ(m.Faces[0].Corners[0].Uv, 0);
    const FACE& f = m.Faces[1];
    EXPECT_EQ(f.Material, 1);
    ASSERT_EQ(f.CornerCount, 3);
    const vec2 expected[3] = {{0, 0}, {1, 0}, {1, 1}};
    for (int32 k = 0; k < 3; ++k) {
        EXPECT_EQ(f.Corners[k].Position, 8 + k);
        EXPECT_EQ(f.Corners[k].Uv, 1 + k);
        EXPECT_FLOAT_EQ(m.Uvs[f.Corners[k].Uv].x, expected[k].x);
        EXPECT_FLOAT_EQ(m.Uvs[f.Corners[k].Uv].y, expected[k].y);
    }
    for (int32 i = 0; i < 3; ++i) EXPECT_EQ(m.Materials[i].MirrorX, 0) << i;
    EXPECT_EQ(m.Materials[5].Flag8, 10);
    EXPECT_EQ(m.ColorCount, 1);
    EXPECT_FLOAT_EQ(m.Colors[0].r, 255);
    // Only what was read is kept: the arrays are the size of their counts.
    EXPECT_EQ(m.PositionCapacity, 11);
    EXPECT_EQ(m.FaceCapacity, 2);
    EXPECT_EQ(m.UvCapacity, 4);
}

TEST_F(Mqo, BothVersionsAndEveryLineEndingAreReadOtherHeadersAreNot) {
    struct CASE {
        const char* Version;
        const char* LineEnd;
        bool Read;
    };
    // The last two rows must be refused: a version that is not read, and a header with no version
    // at all.
    for (const CASE c : {CASE{"1.0", "\r\n", true}, CASE{"1.1", "\r\n", true}, CASE{"1.0", "\n", true},
                         CASE{"1.1", "\n", true}, CASE{"1.1", "\r", true}, CASE{"1.2", "\r\n", false},
                         CASE{"", "\r\n", false}}) {
        std::string text = std::string("Metasequoia Document\r\nFormat Text Ver ") + c.Version + "\r\n" + TwoObjects;
        std::string converted;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The source text uses CRLF throughout, so replacing each pair changes the header
            // lines too. A lone CR must therefore end the header as well as the chunks.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                converted += c.LineEnd;
                ++i;
            } else {
                converted += text[i];
            }
        }
        ASSERT_EQ(Parse(converted), c.Read) << c.Version << " " << (c.LineEnd[0] == '\n' ? "LF" : "CR");
        if (c.Read) EXPECT_EQ(model->FaceCount, 2) << c.Version;
        else EXPECT_FALSE(report.Refusal.empty());
    }
    // The version is one that is read, but the word before it is not Text, and that alone refuses
    // the document.
    EXPECT_FALSE(Parse("Metasequoia Document\r\nFormat Compress Ver 1.0\r\n"));
    EXPECT_FALSE(Parse("Not a document\r\n"));
}

// A reader that took the first closing brace for the end of the object would leave it inside
// vertexattr and lose the face that follows.
TEST_F(Mqo, NestedChunksCloseOnlyWhatTheyOpened) {
    // 1.1 writes per-vertex attributes in chunks of chunks before the faces;
    // the scene's lights are nested too.
    const std::string text = std::string(Header10) +
                             "Scene {\n\tdirlights 1 {\n\t\tlight {\n\t\t\tdir 0 0 1\n\t\t}\n\t}\n}\n"
                             "Object \"a\" {\n"
                             "\tvertex 3 {\n\t\t0 0 0\n\t\t10 0 0\n\t\t0 10 0\n\t}\n"
                             "\tvertexattr {\n\t\tuid {\n\t\t\t1\n\t\t\t2\n\t\t\t3\n\t\t}\n\t}\n"
                             "\tface 1 {\n\t\t3 V(0 1 2) M(0) UID(1)\n\t}\n"
                             "}\nEof\n";
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(model->PositionCount, 3);
    EXPECT_EQ(model->FaceCount, 1);
    // Short stays false because the end line was reached with the chunks balanced.
    EXPECT_FALSE(report.Short);
}

TEST_F(Mqo, AnObjectWithBinaryVerticesGivesNothingFromThereOn) {
    // The data is 5 bytes and 31 zeros, the 36 announced, with a closing and an opening brace
    // among them that must not count as chunk marks.
    const std::string text = std::string(Header10) +
                             "Object \"old\" {\n\tvertex 1 {\n\t\t9 9 9\n\t}\n\tBVertex 3 {\n\t\tVector 3 [36]\n"
                             "\x01\x7f}{\x80" + std::string(31, '\0') + "\n\t}\n\tface 1 {\n\t\t3 V(0 0 0)\n\t}\n}\n"
                             "Object \"b\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t10 0 0\n\t\t0 10 0\n\t}\n"
                             "\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\nEof\n";
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(model->PositionCount, 4);  // the vertex before BVertex, then object b's
    // Object old's own face is dropped, as it comes after BVertex; the one left is object b's.
    ASSERT_EQ(model->FaceCount, 1);
    // Object b's vertex 0 follows the single vertex kept from object old, so it is position 1.
    EXPECT_EQ(model->Faces[0].Corners[0].Position, 1);
    EXPECT_TRUE(NoteHas("BVertex"));
    EXPECT_FALSE(report.Short);
}

// The bytes after "Vector n [size]" are raw floats: whatever they hold, the
// objects after them are read, and a size past the end stops nothing early.
TEST_F(Mqo, BinaryDataIsSteppedOverByItsSize) {
    struct CASE {
        const char* What;
        std::string Start;  // the first of the 36 bytes; the rest are zeros
    };
    // Each start would mislead a reader that looked for text inside the data. The second row gives
    // its length because a plain literal would stop at the first NUL.
    const CASE cases[] = {
        {"a closing brace line", "\r\n}\r\n"},
        {"opening braces", std::string("\r\n}\r\n{\r\n\0\0\0\0xyz{\r\n", 19)},
        {"an Object line", "\nObject \"x\" {\n"},
        {"an Eof line", "\r\nEof\r\n"},
        {"plain floats", ""},
    };
    const std::string objectB = "Object \"b\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t10 0 0\r\n\t\t0 10 0\r\n\t}\r\n"
                                "\tface 1 {\r\n\t\t3 V(0 1 2)\r\n\t}\r\n}\r\nEof\r\n";
    for (const CASE& c : cases) {
        // Fills up to the announced 36 bytes. A Start longer than 36 would wrap the unsigned
        // subtraction, so new rows must stay within it.
        const std::string bytes = c.Start + std::string(36 - c.Start.size(), '\0');
        const std::string text = std::string(Header10) +
                                 "Object \"old\" {\r\n\tvertex 1 {\r\n\t\t9 9 9\r\n\t}\r\n\tBVertex 3 {\r\n"
                                 "\t\tVector 3 [36]\r\n" + bytes + "\r\n\t}\r\n\tface 1 {\r\n\t\t3 V(0 0 0)\r\n\t}\r\n}\r\n" +
                                 objectB;
        ASSERT_TRUE(Parse(text)) << c.What;
        // One vertex from object old and three from object b: had the step over the data ended too
        // early or too late, object b would be damaged or missed.
        EXPECT_EQ(model->PositionCount, 4) << c.What;
        ASSERT_EQ(model->FaceCount, 1) << c.What;
        EXPECT_EQ(model->Faces[0].Corners[0].Position, 1) << c.What;
        EXPECT_FALSE(report.Short) << c.What;
    }
    // Data announced past the end of the document: it ends there, short.
    ASSERT_TRUE(Parse(std::string(Header10) + "Object \"old\" {\n\tBVertex 3 {\n\t\tVector 3 [99999999999999999999999]\n"
                      "\x01\x02\n}\n}\nEof\n"));
    // The announced size has more digits than a 64-bit integer holds. It is taken as reaching the
    // end of the document, so the Eof line after it is not seen, yet the parse still succeeds.
    EXPECT_TRUE(report.Short);
}

TEST_F(Mqo, PolygonsOfManyCornersAreSplitAndEdgesKeptAsLines) {
    std::string text = std::string(Header10) + "Object \"a\" {\n\tvertex 20 {\n";
    for (int32 i = 0; i < 20; ++i) text += "\t\t" + std::to_string(i) + " " + std::to_string(i * i) + " 0\n";
    text += "\t}\n\tface 3 {\n\t\t20 V(";
    for (int32 i = 0; i < 20; ++i) text += std::to_string(i) + (i < 19 ? " " : "");
    text += ")\n\t\t2 V(0 1)\n\t\t4 V(0 1 2 3)\n\t}\n}\nEof\n";
    ASSERT_TRUE(Parse(text));
    // 20 corners: 18 triangles, each turning the polygon's way.
    ASSERT_EQ(model->FaceCount, 20);
    for (int32 f = 0; f < 18; ++f) {
        const FACE& face = model->Faces[f];
        ASSERT_EQ(face.CornerCount, 3);
        const vec3 a = model->Positions[face.Corners[0].Position], b = model->Positions[face.Corners[1].Position],
                   c = model->Positions[face.Corners[2].Position];
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0) << f;
    }
    // A face of two vertices is a line, drawn as one.
    EXPECT_EQ(model->Faces[18].CornerCount, 2);
    EXPECT_EQ(model->Faces[18].Corners[0].Position, 0);
    EXPECT_EQ(model->Faces[18].Corners[1].Position, 1);
    EXPECT_EQ(model->Faces[19].CornerCount, 4);
}

// The colour mixes an integer, trailing zeros and a number without a leading digit. UID stands
// after UV, so the groups must be told apart by their whole names.
TEST_F(Mqo, NumbersAreReadAsNumbersAndUvsByTheirGroup) {
    const std::string text = std::string(Header10) +
                             "Material 1 {\n\t\"m\" col(0.5 1 0.25000 .5) tex(\"t.png\")\n}\n"
                             "Object \"a\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
                             "\tface 1 {\n\t\t3 V(0 1 2) M(0) UV(0.125 0.25 0.5 0.75 1 0) UID(7)\n\t}\n}\nEof\n";
    ASSERT_TRUE(Parse(text));
    const color4 c = model->Materials[0].Color;
    // 0.5 * 255 is kept as 127.5: colours are not rounded to whole steps.
    EXPECT_FLOAT_EQ(c.r, 127.5f);
    EXPECT_FLOAT_EQ(c.g, 255);
    EXPECT_FLOAT_EQ(c.b, 63.75f);
    EXPECT_FLOAT_EQ(c.a, 127.5f);
    const FACE& f = model->Faces[0];
    EXPECT_FLOAT_EQ(model->Uvs[f.Corners[0].Uv].x, 0.125f);
    EXPECT_FLOAT_EQ(model->Uvs[f.Corners[1].Uv].y, 0.75f);
    EXPECT_FLOAT_EQ(model->Uvs[f.Corners[2].Uv].x, 1);
}

// Attributes in any order, and texture names that hold parentheses and
// blanks, as Windows file names may.
TEST_F(Mqo, MaterialAttributesInAnyOrderWithParenthesesInTheirNames) {
    struct CASE {
        const char* Line;
        const char* Texture;
    };
    // A parenthesis inside quotes must not close its group, and a quoted name must not be taken
    // for an attribute. The third row has doubled backslashes in the document itself; the last has
    // file names in aplane and bump too, of which only the one in tex is used.
    const CASE cases[] = {
        {"\"m\" shader(3) col(0.2 0.4 0.6 0.8) dif(0.800) tex(\"wood (old).bmp\")", "wood (old).bmp"},
        {"\"m\" tex(\"a) b.bmp\") col(0.2 0.4 0.6 0.8) power(5.00)", "a) b.bmp"},
        {"\"m\" tex(\"C:\\\\maps\\\\a(b.bmp\") col(0.2 0.4 0.6 0.8) uid(1)", "a(b.bmp"},
        {"\"m (1)\" uid(4) col(0.2 0.4 0.6 0.8) aplane(\"x(.bmp\") tex(\"t.png\") bump(\"b).bmp\")", "t.png"},
    };
    for (const CASE& c : cases) {
        ASSERT_TRUE(Parse(std::string(Header10) + "Material 1 {\r\n\t" + c.Line + "\r\n}\r\nEof\r\n")) << c.Line;
        const color4 colour = model->Materials[0].Color;
        // 0.2 * 255 = 51 and, for alpha, 0.8 * 255 = 204, wherever col stands in the line.
        EXPECT_FLOAT_EQ(colour.r, 51) << c.Line;
        EXPECT_FLOAT_EQ(colour.a, 204) << c.Line;
        EXPECT_EQ(model->Materials[0].Texture, 1) << c.Line;
        EXPECT_EQ(model->Textures[1].FileName, c.Texture) << c.Line;
    }
}

TEST_F(Mqo, LongLinesShortBlocksAndAMissingEnd) {
    // A material line far past 1024 bytes, a vertex block that announces
    // more lines than it holds, and no "Eof".
    const std::string padding(3000, ' ');
    const std::string text = std::string(Header10) + "Material 1 {\n\t\"long\"" + padding + "col(0.2 0.4 0.6 0.8)\n}\n" +
                             "Object \"a\" {\n\tvertex 100 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
                             "\tface 9 {\n\t\t3 V(0 1 2)\n\t}\n}\n" +
                             "Object \"b\" {\n\tvertex 2 {\n\t\t5 5 5\n";
    ASSERT_TRUE(Parse(text));
    EXPECT_FLOAT_EQ(model->Materials[0].Color.r, 51);
    // Three vertices from object a, though it announces 100, and one from object b, cut off after
    // its first. The lines present decide, not the announced count.
    EXPECT_EQ(model->PositionCount, 4);
    EXPECT_EQ(model->FaceCount, 1);
    // Set because the text stops inside object b's vertex block; what was read up to there is
    // still kept.
    EXPECT_TRUE(report.Short);
}

TEST_F(Mqo, LargeObjectsAreKeptUpToTheRecordsCapacity) {
    // 160,001 vertices in one object: no scratch buffer limits an object,
    // only the record's capacity (here 160,000 positions) does.
    std::string text = std::string(Header10) + "Object \"big\" {\n\tvertex 160001 {\n";
    text.reserve(text.size() + 160001 * 8);
    for (int32 i = 0; i < 160001; ++i) text += i % 2 ? "1 2 3\n" : "4 5 6\n";
    text += "\t}\n\tface 2 {\n\t\t3 V(0 1 2)\n\t\t3 V(0 1 160000)\n\t}\n}\nEof\n";
    // Made here and not by Parse, because the capacity must be one below the vertex count. The
    // same limits, 1000 polygons and 160,000 vertices, are passed to the parser.
    model = Model3_Create(false, 1000, 160000);
    ASSERT_TRUE(MQO_Parse(*model, reinterpret_cast<const uint8*>(text.data()), text.size(), 160000, 1000, report));
    EXPECT_EQ(model->PositionCount, 160000);
    // Index 160000 names the 160,001st vertex. It lies inside the object as written but was not
    // stored, so a face keeping it would point past the positions.
    EXPECT_EQ(model->FaceCount, 1);  // the face on the vertex that did not fit is dropped
    EXPECT_TRUE(NoteHas("頂点 1 個"));
}

TEST_F(Mqo, CountsAndIndicesBeyondTheRecordAreClampedOrDropped) {
    // 130 materials, each with a texture, the first with a name of 300 bytes.
    std::string text = std::string(Header10) + "Material 130 {\n";
    for (int32 i = 0; i < 130; ++i)
        text += "\t\"" + (i ? "m" + std::to_string(i) : std::string(300, 'n')) + "\" col(1 1 1 1) tex(\"t" +
                std::to_string(i) + ".png\")\n";
    text += "}\n";
    text += "Object \"a\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n\tface 4 {\n"
            "\t\t3 V(0 1 2) M(127)\n"   // the last material
            "\t\t3 V(0 1 3)\n"          // outside the object's vertices
            "\t\t3 V(0 1 -1)\n"
            "\t\t3 V(0 1 2) M(500) UV(0 0 1 1 0 1)\n"
            "\t}\n}\nEof\n";
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(model->MaterialCount, 128);
    EXPECT_EQ(model->TextureCount, 128);  // textures 1 to 127
    EXPECT_EQ(model->Materials[126].Texture, 127);
    EXPECT_EQ(model->Materials[127].Texture, 0);
    EXPECT_EQ(model->Textures[127].FileName, "t126.png");
    ASSERT_EQ(model->FaceCount, 2);
    EXPECT_EQ(model->Faces[0].Material, 127);
    EXPECT_EQ(model->Faces[1].Material, 0);  // M(500)
    EXPECT_GE(report.IndicesClamped, 1);
    EXPECT_EQ(std::string(model->Materials[0].Name), std::string(255, 'n'));
    EXPECT_TRUE(NoteHas("128 個を超えた材質 2 個"));
    EXPECT_TRUE(NoteHas("127 個を超えたテクスチャ 1 個"));
    EXPECT_TRUE(NoteHas("名前 1 個"));
    EXPECT_TRUE(NoteHas("面 2 個を読みませんでした")) << testing::PrintToString(report.Notes);
}

// The count is the larger of the number the Material chunk announces and the highest material a
// face names plus one. M(6) needs 7, which beats 0 and 2 but not 9, even though that chunk holds a
// single line.
TEST_F(Mqo, TheMaterialCountCoversEveryMaterialAFaceNames) {
    const std::string objects = "Object \"a\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
                                "\tface 1 {\n\t\t3 V(0 1 2) M(6)\n\t}\n}\nEof\n";
    struct CASE {
        const char* Materials;
        int32 Count;
    };
    for (const CASE c : {CASE{"", 7}, CASE{"Material 2 {\n\"a\"\n\"b\"\n}\n", 7},
                         CASE{"Material 9 {\n\"a\"\n}\n", 9}}) {
        ASSERT_TRUE(Parse(std::string(Header10) + c.Materials + objects));
        EXPECT_EQ(model->MaterialCount, c.Count) << c.Materials;
    }
}

// Through the loader: the slot gets normals for every corner and asks for
// its textures beside the model file.
TEST_F(Mqo, TheLoaderFindsTexturesBesideTheModelAndComputesNormals) {
    const std::string folder = testing::TempDir() + "mqo_beside/";
    std::system(("mkdir -p " + folder).c_str());
    const std::string text = std::string(Header10) + TwoObjects;
    ASSERT_TRUE(FileBytesWrite((folder + "two.mqo").c_str(), std::vector<uint8>(text.begin(), text.end())));
    // Two bytes are enough, since the test looks at the path asked for and not at a picture.
    ASSERT_TRUE(FileBytesWrite((folder + "wood.bmp").c_str(), std::vector<uint8>{'B', 'M'}));
    const MODEL3* m = lib->Model3_Load(1, (folder + "two.mqo").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FaceCount, 2);
    EXPECT_GT(m->NormalCount, 0);
    // The second object's face lies in the z = 0 plane: its normal is along z.
    EXPECT_FLOAT_EQ(std::fabs(m->Faces[1].FaceNormal.z), 1);
    const auto& asked = PlatformRecord::State().TexturesLoaded;
    // Material "plain" names no file, so there is one request, carrying the slot given to
    // Model3_Load and the texture's number in the model.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Slot, 1);
    EXPECT_EQ(asked[0].Index, 1);
    // The document says C:\data\wood.bmp, but the request uses the model's own folder.
    EXPECT_EQ(asked[0].Path, folder + "wood.bmp");
    EXPECT_EQ(m->FileName, folder + "two.mqo");
}

// A refusal differs from a file that cannot be opened: the slot is kept and returned, holding no
// positions, so callers cannot tell it from the pointer alone.
TEST_F(Mqo, ARefusedDocumentLeavesAnEmptySlotAndALogLineNamingTheFile) {
    const std::string path = testing::TempDir() + "new.mqo";
    const std::string text = "Metasequoia Document\r\nFormat Text Ver 4.0\r\n";
    ASSERT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>(text.begin(), text.end())));
    const MODEL3* m = lib->Model3_Load(2, path.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->PositionCount, 0);
    ASSERT_EQ(PlatformRecord::State().Log.size(), 1u);
    EXPECT_NE(PlatformRecord::State().Log[0].find(path), std::string::npos);
    // The log line quotes the header that was refused, so the format can be seen without opening
    // the file.
    EXPECT_NE(PlatformRecord::State().Log[0].find("Format Text Ver 4.0"), std::string::npos);
}

}  // namespace

namespace {

using namespace QKL;

// The mirror belongs to the object that names it: its faces, and only its,
// are copied across each plane mirror_axis names (1 X, 2 Y, 4 Z: every
// combination), reversed where the copy is a mirror image; "mirror 2" joins
// the vertices on the plane (or within mirror_dis of it), "mirror 1" keeps
// the halves apart. Materials keep MirrorX 0.
TEST_F(Mqo, MirrorsCopyTheFacesOfTheirOwnObject) {
    struct CASE {
        const char* Lines;  // the mirrored object's mirror lines
        int32 Copies;       // copies besides the object
        int32 Joined;       // vertices shared with the object per copy (vertex 0 lies at x = 0)
    };
    const CASE cases[] = {
        {"\tmirror 1\r\n\tmirror_axis 1\r\n", 1, 0},
        {"\tmirror 2\r\n\tmirror_axis 1\r\n", 1, 1},
        {"\tmirror 2\r\n\tmirror_axis 1\r\n\tmirror_dis 15\r\n", 1, 2},  // vertex 1 at x = 10 too
        {"\tmirror 1\r\n\tmirror_axis 2\r\n", 1, 0},
        {"\tmirror 1\r\n\tmirror_axis 5\r\n", 3, 0},
        {"\tmirror 0\r\n\tmirror_axis 1\r\n", 0, 0},
    };
    for (const CASE& c : cases) {
        // Object 0 is plain; object 1 carries the mirror. Its triangle uses
        // material 0, as object 0's does: the mirror follows the object.
        const std::string text = std::string(Header10) +
                                 "Object \"plain\" {\r\n\tvertex 3 {\r\n\t\t50 0 0\r\n\t\t60 0 0\r\n\t\t50 10 0\r\n"
                                 "\t}\r\n\tface 1 {\r\n\t\t3 V(0 1 2)\r\n\t}\r\n}\r\n"
                                 "Object \"half\" {\r\n" + c.Lines +
                                 "\tvertex 3 {\r\n\t\t0 10 20\r\n\t\t10 0 30\r\n\t\t30 40 5\r\n\t}\r\n"
                                 "\tface 1 {\r\n\t\t3 V(0 1 2)\r\n\t}\r\n}\r\n"
                                 "Object \"after\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 1 0\r\n"
                                 "\t}\r\n\tface 1 {\r\n\t\t3 V(0 1 2)\r\n\t}\r\n}\r\nEof\r\n";
        ASSERT_TRUE(Parse(text)) << c.Lines;
        const MODEL3& m = *model;
        EXPECT_EQ(m.FaceCount, 3 + c.Copies) << c.Lines;
        EXPECT_EQ(m.PositionCount, 9 + c.Copies * (3 - c.Joined)) << c.Lines;
        for (int32 i = 0; i < m.MaterialCount; ++i) EXPECT_EQ(m.Materials[i].MirrorX, 0) << c.Lines;
        // The plain object's face is first and alone; the copies follow the
        // mirrored object's face, before the next object's.
        EXPECT_EQ(m.Faces[0].Corners[0].Position, 0) << c.Lines;
        const FACE& original = m.Faces[1];
        for (int32 copy = 0; copy < c.Copies; ++copy) {
            const FACE& f = m.Faces[2 + copy];
            ASSERT_EQ(f.CornerCount, 3) << c.Lines;
            // The copy's corners are the images of the original's, in some
            // order; their normal is the image of the original's normal.
            auto normal = [&](const FACE& face) {
                const vec3 a = m.Positions[face.Corners[0].Position], b = m.Positions[face.Corners[1].Position],
                           d = m.Positions[face.Corners[2].Position];
                const vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{d.x - a.x, d.y - a.y, d.z - a.z};
                return vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            };
            const vec3 n0 = normal(original), n1 = normal(f);
            // Which coordinates the copy negates: compare its points with the original's.
            float sign[3] = {1, 1, 1};
            for (int32 k = 0; k < 3; ++k) {
                const vec3 p = m.Positions[original.Corners[k].Position];
                bool found = false;
                for (int32 j = 0; j < 3; ++j) {
                    const vec3 q = m.Positions[f.Corners[j].Position];
                    if (std::fabs(std::fabs(q.x) - std::fabs(p.x)) < 1e-6f && q.y == p.y * (q.y * p.y < 0 ? -1 : 1) &&
                        std::fabs(std::fabs(q.z) - std::fabs(p.z)) < 1e-6f) {
                        found = true;
                        if (p.x != 0 && q.x == -p.x) sign[0] = -1;
                        if (p.y != 0 && q.y == -p.y) sign[1] = -1;
                        if (p.z != 0 && q.z == -p.z) sign[2] = -1;
                    }
                }
                EXPECT_TRUE(found) << c.Lines << ": corner " << k;
            }
            // The copy faces where the image of the original's normal points
            // (a mirror image keeps facing out only with its corners reversed).
            ASSERT_GT(std::fabs(n0.x) + std::fabs(n0.y) + std::fabs(n0.z), 1.0f) << c.Lines;
            EXPECT_NEAR(n1.x, sign[0] * n0.x, 1e-3f) << c.Lines;
            EXPECT_NEAR(n1.y, sign[1] * n0.y, 1e-3f) << c.Lines;
            EXPECT_NEAR(n1.z, sign[2] * n0.z, 1e-3f) << c.Lines;
        }
        // The object after is read as it stands.
        const FACE& last = m.Faces[m.FaceCount - 1];
        EXPECT_FLOAT_EQ(m.Positions[last.Corners[1].Position].x, 0.1f) << c.Lines;
    }
}

}  // namespace

namespace {

using namespace QKL;

// A texture in a folder beside the model is found by the path the document
// writes (backslashes as separators; the second byte of a CP932 character is
// no separator), before the base name; the record keeps the base name.
TEST_F(Mqo, TexturesInAFolderBesideTheModelAreFoundByTheirWrittenPath) {
    const std::string folder = testing::TempDir() + "mqo_subfolder/";
    const std::string kanji = "\x95\x5c";  // "表": its second byte is a backslash
    std::system(("mkdir -p '" + folder + "textures/" + kanji + "'").c_str());
    for (const std::string& file : {std::string("textures/wood.png"), std::string("wood.png"),
                                    "textures/" + kanji + "/stone.png", std::string("stone.png")})
        ASSERT_TRUE(FileBytesWrite((folder + file).c_str(), std::vector<uint8>{'P'})) << file;
    const std::string text = std::string(Header10) + "Material 3 {\r\n"
                             "\t\"a\" tex(\"textures\\wood.png\")\r\n"
                             "\t\"b\" tex(\"textures\\" + kanji + "\\stone.png\")\r\n"
                             "\t\"c\" tex(\"missing\\wood.png\")\r\n}\r\nEof\r\n";
    ASSERT_TRUE(FileBytesWrite((folder + "m.mqo").c_str(), std::vector<uint8>(text.begin(), text.end())));
    // Every file loads (the recorder's images), so two references of one file could share.
    for (const std::string& file : {std::string("textures/wood.png"), std::string("wood.png"),
                                    "textures/" + kanji + "/stone.png"})
        PlatformRecord::State().ImageFiles[folder + file] = PlatformRecord::STATE::IMAGE_FILE{4, 4};
    ASSERT_TRUE(lib->Model3_MqoLoad(1, (folder + "m.mqo").c_str()));
    const MODEL3& m = *lib->Models[1];
    EXPECT_EQ(m.Textures[1].FileName, "wood.png");
    EXPECT_EQ(m.Textures[2].FileName, "stone.png");
    const auto& asked = PlatformRecord::State().TexturesLoaded;
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Path, folder + "textures/wood.png");
    EXPECT_EQ(asked[1].Path, folder + "textures/" + kanji + "/stone.png");
    EXPECT_EQ(asked[2].Path, folder + "wood.png");  // no such folder: the base name beside the model
    // Of one base name but another file than texture 1: loaded, not shared.
    EXPECT_TRUE(PlatformRecord::State().TexturesShared.empty());
}

}  // namespace
