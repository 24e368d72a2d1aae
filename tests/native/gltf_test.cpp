// glTF 2.0 import: the conversion into the library's space, the node
// hierarchy, every index width and triangle layout, sparse accessors and
// strides, what is refused or clamped, skins played as motions (checked
// against the glTF result computed here), the QKP round trip of the bone
// keys, and every real file against its regression table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "anim/motion.h"
#include "core/file_bytes.h"
#include "core/platform.h"
#include "import/gltf_read.h"
#include "tests/native/lib_fixture.h"
#include "tests/shared/gltf_doc.h"
#include "tests/shared/gltf_reference.h"
#include "tests/shared/model_table.h"
#include "tools/qkp_convert.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// Builds small glTF documents in memory, or takes real files, loads them through Model3_Load and
// compares the model with values worked out by hand or by a separate reference. The documents are
// JSON text put together around the accessor numbers that GLTF_DOC hands out, and Load writes them
// to a temporary file because the library reads from a path. It clears the recorded log first, so
// a test sees only the lines of its latest load. Tests that play a motion choose it, set the
// frame, update the pose and compute the skin before they read deformed positions. The constants
// are glTF's component type codes.
constexpr int Float = 5126, UInt = 5125, UShort = 5123, UByte = 5121;

class Gltf : public LIB_FIXTURE {
protected:
    Gltf() : LIB_FIXTURE(70000) {}
    MODEL3* Load(const std::vector<uint8_t>& bytes, const std::string& name = "model.gltf") {
        // Unique() goes in front and the given name stays at the end, so the extension is kept and
        // a test can look for the file name followed by the reason in the log.
        const std::string path = testing::TempDir() + Unique() + name;
        EXPECT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>(bytes.begin(), bytes.end())));
        // Cleared after the file is written and just before the load, so LogHas cannot match a
        // line of an earlier load in the same test.
        PlatformRecord::State().Log.clear();
        // Every call loads into slot 0, so a test that loads in a loop takes the returned pointer
        // anew on each pass.
        MODEL3* m = lib->Model3_Load(0, path.c_str());
        return m;
    }
};

// A triangle in the z = 0 plane facing +z (counter-clockwise seen from +z), with normals.
struct TRIANGLE {
    GLTF_DOC doc;
    int position, normal;
    TRIANGLE() {
        // The positions have to stay the first accessor added: some tests write accessor 0 into
        // their JSON as a literal instead of using this number.
        position = doc.Data(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, Float, 3, "VEC3",
                            "\"min\":[0,0,0],\"max\":[1,1,0]");
        normal = doc.Data(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}, Float, 3, "VEC3");
    }
    // Gives only the "meshes" member, without outer braces, so callers append nodes and scenes to
    // it. The extra text lands inside the primitive after its attributes and must start with a
    // comma.
    std::string Mesh(const std::string& extra = "") const {
        return "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
               ",\"NORMAL\":" + std::to_string(normal) + "}" + extra + "}]}]";
    }
};

TEST_F(Gltf, ZIsMirroredAndWindingReversedSoFrontFacesStayFront) {
    TRIANGLE t;
    // The same body goes through both containers, so a .glb and a .gltf have to give the same
    // model.
    for (bool binary : {false, true}) {
        const std::string body = t.Mesh() + ",\"nodes\":[{\"mesh\":0,\"translation\":[1,2,3]}],\"scenes\":[{\"nodes\":[0]}]";
        MODEL3* m = Load(binary ? t.doc.Glb(body) : t.doc.Gltf(body), binary ? "t.glb" : "t.gltf");
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->PositionCount, 3) << Log();
        ASSERT_EQ(m->FaceCount, 1);
        // The corner (1, 0, 0) moved by the node's (1, 2, 3) is (2, 2, 3) in glTF, and mirroring z
        // makes it (2, 2, -3).
        EXPECT_EQ(m->Positions[1].x, 2.0f);
        EXPECT_EQ(m->Positions[1].y, 2.0f);
        EXPECT_EQ(m->Positions[1].z, -3.0f);
        const FACE& f = m->Faces[0];
        // Mirroring one axis turns a counter-clockwise triangle clockwise. Swapping the last two
        // corners, 0 1 2 to 0 2 1, undoes that; with only one of the two steps the face would show
        // its back.
        EXPECT_EQ(f.Corners[0].Position, 0);
        EXPECT_EQ(f.Corners[1].Position, 2);
        EXPECT_EQ(f.Corners[2].Position, 1);
        // The library's face normal and the file's own normal agree: towards -z.
        EXPECT_NEAR(f.FaceNormal.z, -1.0f, 1e-6f);
        EXPECT_NEAR(m->DeformedNormals[0].z, -1.0f, 1e-6f);
        // Normals are reached through the corner's own normal number, which is separate from its
        // position number.
        EXPECT_NEAR(m->Normals[f.Corners[0].Normal].z, -1.0f, 1e-6f);
    }
}

TEST_F(Gltf, EachMeshIsPlacedByItsNodesWorldTransform) {
    struct CASE {
        const char* nodes;
        float x, y, z;  // where the triangle's corner (1, 0, 0) lands, library space
    } cases[] = {
        // A parent turned 90 degrees about y carries its child's corner, (2, 0, 0) after the child's own offset, to glTF's (0, 0, -2).
        {"[{\"children\":[1],\"rotation\":[0,0.70710678,0,0.70710678]},{\"mesh\":0,\"translation\":[1,0,0]}]", 0, 0, 2},
        // A matrix (column-major) of scale 2 and translation (0, 5, 0).
        {"[{\"mesh\":0,\"matrix\":[2,0,0,0,0,2,0,0,0,0,2,0,0,5,0,1]}]", 2, 5, 0},
        // Scale then rotation then translation, in that order.
        {"[{\"mesh\":0,\"scale\":[3,1,1],\"rotation\":[0,0,0.70710678,0.70710678],\"translation\":[0,0,1]}]", 0, 3, -1},
    };
    for (const CASE& c : cases) {
        // A new document for each case, with its own buffers and accessor numbers.
        TRIANGLE t;
        MODEL3* m = Load(t.doc.Gltf(t.Mesh() + ",\"nodes\":" + c.nodes + ",\"scenes\":[{\"nodes\":[0]}]"));
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->PositionCount, 3) << c.nodes << Log();
        // The corner (1, 0, 0) tells the orders apart. In the last case scaling gives (3, 0, 0),
        // the turn about z (0, 3, 0) and the move (0, 3, 1), so z is mirrored to -1; turning
        // before scaling would leave y at 1. The tolerance covers the rounded 0.70710678 in the
        // rotations.
        EXPECT_NEAR(m->Positions[1].x, c.x, 1e-5f) << c.nodes;
        EXPECT_NEAR(m->Positions[1].y, c.y, 1e-5f) << c.nodes;
        EXPECT_NEAR(m->Positions[1].z, c.z, 1e-5f) << c.nodes;
    }
}

TEST_F(Gltf, IndexWidthsStripsAndFansGiveTheSameFrontFacingQuad) {
    const std::vector<float> square{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    struct CASE {
        // Modes 4, 5 and 6 are glTF's triangle list, strip and fan. The strip lists its corners as
        // 0, 1, 3, 2 because it zigzags across the square, while the fan walks round it.
        int type, mode;
        std::vector<uint32_t> indices;
    } cases[] = {
        {UByte, 4, {0, 1, 2, 0, 2, 3}}, {UShort, 4, {0, 1, 2, 0, 2, 3}}, {UInt, 4, {0, 1, 2, 0, 2, 3}},
        {UShort, 5, {0, 1, 3, 2}},      {UShort, 6, {0, 1, 2, 3}},
    };
    for (const CASE& c : cases) {
        GLTF_DOC doc;
        const int p = doc.Data(square, Float, 4, "VEC3");
        std::vector<uint8_t> raw;
        // Writes each index in little-endian order, as glTF buffers need, at one, two or four
        // bytes by its type.
        for (uint32_t i : c.indices)
            for (int b = 0; b < (c.type == UByte ? 1 : c.type == UShort ? 2 : 4); ++b) raw.push_back(static_cast<uint8_t>(i >> (8 * b)));
        const int ix = doc.Accessor(doc.View(raw), c.type, c.indices.size(), "SCALAR");
        MODEL3* m = Load(doc.Gltf("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                                  "},\"indices\":" + std::to_string(ix) + ",\"mode\":" + std::to_string(c.mode) +
                                  "}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]"));
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->FaceCount, 2) << c.type << " " << c.mode << Log();
        // Both faces are checked because every second triangle of a strip has its winding turned.
        // The strip 0, 1, 3, 2 gives 0 1 3 and then 1 3 2, which faces away unless it is read as 1
        // 2 3.
        for (int32 f = 0; f < 2; ++f) EXPECT_NEAR(m->Faces[f].FaceNormal.z, -1.0f, 1e-6f) << c.type << " " << c.mode;
    }
}

TEST_F(Gltf, AnEmptyAccessorReadsAsNothing) {
    TRIANGLE t;
    // A count of zero over an existing buffer view, used for positions and normals alike.
    const int empty = t.doc.Accessor(0, Float, 0, "VEC3");
    MODEL3* m = Load(t.doc.Gltf("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(empty) +
                                ",\"NORMAL\":" + std::to_string(empty) + "}}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]"));
    ASSERT_NE(m, nullptr);
    // No vertices means no faces, but it is not an error: the log must not hold the line that says
    // the load was stopped.
    EXPECT_EQ(m->FaceCount, 0);
    EXPECT_FALSE(LogHas("読み込みを中止しました")) << Log();
}

TEST_F(Gltf, PointsAndLinesAreSkippedWithALogLine) {
    TRIANGLE t;
    const std::string p = std::to_string(t.position);
    // Three primitives over the same positions: mode 0 is points, mode 1 is lines, and the last
    // names no mode, which glTF takes as triangles.
    MODEL3* m = Load(t.doc.Gltf("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + p + "},\"mode\":0},"
                                "{\"attributes\":{\"POSITION\":" + p + "},\"mode\":1},{\"attributes\":{\"POSITION\":" + p +
                                "}}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]"));
    ASSERT_NE(m, nullptr);
    // Only the primitive without a mode becomes a face; the two others are counted together in one
    // log line.
    EXPECT_EQ(m->FaceCount, 1);
    EXPECT_TRUE(LogHas("三角形でないか頂点のないプリミティブ 2 個")) << Log();
}

TEST_F(Gltf, InterleavedStridesAndSparseValuesAreHonoured) {
    GLTF_DOC doc;
    // Position, then a colour the positions skip over: 24-byte stride.
    const std::vector<float> interleaved{0, 0, 0, 9, 9, 9, 1, 0, 0, 9, 9, 9, 0, 1, 0, 9, 9, 9};
    const int view = doc.View(interleaved, 24);
    // The sparse part replaces element 2, stored as (0, 1, 0) in the view, with (5, 6, 7) and
    // leaves the others as they are.
    const std::vector<uint16_t> at{2};
    const std::vector<float> value{5, 6, 7};
    const int atView = doc.View(at), valueView = doc.View(value);
    const int p = doc.Accessor(view, Float, 3, "VEC3",
                               "\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":" + std::to_string(atView) +
                                   ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(valueView) + "}}");
    MODEL3* m = Load(doc.Gltf("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                              "}}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]"));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->PositionCount, 3) << Log();
    // If the stride were ignored and the view read as tightly packed, element 1 would start at
    // byte 12 and come out as the colour (9, 9, 9).
    EXPECT_EQ(m->Positions[1].x, 1.0f);
    EXPECT_EQ(m->Positions[1].y, 0.0f);
    EXPECT_EQ(m->Positions[2].x, 5.0f);
    EXPECT_EQ(m->Positions[2].y, 6.0f);
    // The z of the replaced value is mirrored too, so sparse values have to be in place before the
    // conversion to library space.
    EXPECT_EQ(m->Positions[2].z, -7.0f);
}

// Nodes and a skin with 128 joints, one over the limit of 127. Node 0 carries the mesh and nodes 1
// to 128 are the joints. The text starts with a comma because it is appended to TRIANGLE::Mesh.
std::string Skin128() {
    std::string nodes = "[{\"mesh\":0,\"skin\":0}";
    std::string joints;
    for (int i = 0; i < 128; ++i) {
        nodes += ",{}";
        joints += (i ? "," : "") + std::to_string(i + 1);
    }
    return ",\"nodes\":" + nodes + "],\"skins\":[{\"joints\":[" + joints + "]}],\"scenes\":[{\"nodes\":[0]}]";
}

TEST_F(Gltf, WhatCannotBeReadIsRefusedWithItsReason) {
    TRIANGLE t;
    const std::string scene = ",\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]";
    GLTF_DOC outside;
    outside.Data(std::vector<float>{0, 0, 0}, Float, 2, "VEC3");  // two elements over one element's bytes
    GLTF_DOC badIndex;
    const int bp = badIndex.Data(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, Float, 3, "VEC3");
    // Three positions allow the indices 0 to 2, so 3 is the first one outside.
    const int bi = badIndex.Data(std::vector<uint16_t>{0, 1, 3}, UShort, 3, "SCALAR");
    std::vector<uint8_t> glbV1 = t.doc.Glb(t.Mesh() + scene);
    // Bytes 4 to 7 of a GLB hold its version in little-endian order, so this turns version 2 into
    // 1.
    glbV1[4] = 1;
    std::vector<uint8_t> glbShort = t.doc.Glb(t.Mesh() + scene);
    // The header still gives the full length, so one byte less is already a file that ends too
    // early.
    glbShort.resize(glbShort.size() - 1);
    // The nesting sits in "extras", which has no effect on the model, so nothing but the depth can
    // be the reason for refusal.
    std::string deep = "{\"asset\":{\"version\":\"2.0\"},\"extras\":" + std::string(100, '[') + std::string(100, ']') + "}";
    // The magic and the version only: 8 of the 12 bytes that a GLB header takes.
    const std::vector<uint8_t> glbHeader{'g', 'l', 'T', 'F', 2, 0, 0, 0};
    std::vector<uint8_t> glbNotJson = t.doc.Glb(t.Mesh() + scene);
    // The first chunk starts at byte 12 with a four-byte length, and its type follows at byte 16,
    // so "JSON" becomes "XSON".
    glbNotJson[16] = 'X';
    std::vector<uint8_t> glbJsonLong = t.doc.Glb(t.Mesh() + scene);
    glbJsonLong[14] = 1;  // the JSON chunk's length grows by 64 KiB
    std::vector<uint8_t> glbBinLong = t.doc.Glb(t.Mesh() + scene);
    {
        // The JSON text starts at byte 20, after the 12-byte header and the chunk's own 8 bytes,
        // so adding its length gives the start of the BIN chunk. The three low length bytes are
        // enough for a document this small.
        const std::size_t bin = 20 + (glbBinLong[12] | glbBinLong[13] << 8 | glbBinLong[14] << 16);
        glbBinLong[bin + 2] = 1;  // the BIN chunk's length grows by 64 KiB
    }
    const std::vector<uint8_t> glbDeep = GLTF_DOC{}.Glb("\"extras\":" + std::string(100, '[') + std::string(100, ']'));
    // One document with a single primitive on the given position accessor. The extra text follows
    // the attributes and must start with a comma.
    auto primitive = [&](GLTF_DOC& d, int position, const std::string& extra = "") {
        return d.Gltf("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) + "}" + extra +
                      "}]}]" + scene);
    };
    const std::vector<float> three{0, 0, 0, 1, 0, 0, 0, 1, 0};
    GLTF_DOC doubles;
    // 5130 is the code for doubles, which glTF does not allow. Three of these would also run past
    // the 36 bytes of data, so the expected reason shows that the type is checked before the
    // range.
    const int dp = doubles.Data(three, 5130, 3, "VEC3");
    GLTF_DOC bufferless;
    // Over a million elements with no buffer view behind them. A small file could otherwise ask
    // for a large amount of memory.
    const int bl = bufferless.Accessor(-1, Float, (1u << 20) + 1, "VEC3");
    GLTF_DOC flat;
    const int fp = flat.Data(std::vector<float>{0, 0, 1, 0, 0, 1}, Float, 3, "VEC2");
    // The count and the offset are written as given, whatever the real data holds, so each caller
    // can make exactly one of them disagree with it.
    auto sparse = [&](GLTF_DOC& d, int count, std::vector<uint16_t> at, int atOffset) {
        const int view = d.View(three), atView = d.View(at), valueView = d.View(std::vector<float>(3 * at.size(), 5.0f));
        return d.Accessor(view, Float, 3, "VEC3",
                          "\"sparse\":{\"count\":" + std::to_string(count) + ",\"indices\":{\"bufferView\":" + std::to_string(atView) +
                              ",\"byteOffset\":" + std::to_string(atOffset) + ",\"componentType\":5123},\"values\":{\"bufferView\":" +
                              std::to_string(valueView) + "}}");
    };
    GLTF_DOC sparseMany, sparseOutside, sparseAt;
    // Four replacements for an accessor of three elements.
    const int sm = sparse(sparseMany, 4, {0, 1, 2, 0}, 0);
    // An offset of 64 into a view that holds a single two-byte index.
    const int so = sparse(sparseOutside, 1, {0}, 64);
    // The replaced element would be number 3, while the accessor ends at 2.
    const int sa = sparse(sparseAt, 1, {3}, 0);
    GLTF_DOC floatIndex;
    const int fip = floatIndex.Data(three, Float, 3, "VEC3");
    // The values 0, 1, 2 would be good indices; only their float type is wrong.
    const int fii = floatIndex.Data(std::vector<float>{0, 1, 2}, Float, 3, "SCALAR");
    GLTF_DOC shortIndex;
    const int sip = shortIndex.Data(three, Float, 3, "VEC3");
    // One index is stored, but the accessor claims three.
    const int sii = shortIndex.Data(std::vector<uint16_t>{0}, UShort, 3, "SCALAR");
    GLTF_DOC matrices;
    const int mp = matrices.Data(three, Float, 3, "VEC3");
    // One matrix for a skin that will name two joints.
    const int mi = matrices.Data(std::vector<float>(16, 0.0f), Float, 1, "MAT4");
    // A skin at the joint limit and one more mesh an animation moves, which would need a bone of its own.
    GLTF_DOC crowded;
    const int cp = crowded.Data(three, Float, 3, "VEC3");
    const int ct = crowded.Data(std::vector<float>{0, 1}, Float, 2, "SCALAR");
    const int cm = crowded.Data(std::vector<float>{0, 0, 0, 2, 0, 0}, Float, 2, "VEC3");
    std::string crowdedNodes = "[{\"mesh\":0,\"skin\":0}", crowdedJoints;
    // Nodes 1 to 127 are joints, exactly as many as the bone limit allows, so the skin alone would
    // pass. The animated mesh becomes node 128, and its own bone makes the total 128.
    for (int i = 0; i < 127; ++i) {
        crowdedNodes += ",{}";
        crowdedJoints += (i ? "," : "") + std::to_string(i + 1);
    }
    const std::string crowdedBody =
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(cp) + "}}]}],\"nodes\":" + crowdedNodes +
        ",{\"mesh\":0}],\"skins\":[{\"joints\":[" + crowdedJoints + "]}],\"scenes\":[{\"nodes\":[0,128]}],\"animations\":[{\"samplers\":[{\"input\":" +
        std::to_string(ct) + ",\"output\":" + std::to_string(cm) + "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":128,\"path\":\"translation\"}}]}]";
    const std::string skinned = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(mp) + "}}]}]";
    struct CASE {
        // The name is both the file name passed to Load and the start of the expected log line, so
        // it has to be different enough to tell the cases apart.
        std::string name;
        std::vector<uint8_t> bytes;
        std::string reason;
    } cases[] = {
        {"required.gltf", t.doc.Gltf(t.Mesh() + scene + ",\"extensionsUsed\":[\"KHR_draco_mesh_compression\"],\"extensionsRequired\":[\"KHR_draco_mesh_compression\"]"),
         "必須の拡張 KHR_draco_mesh_compression には対応していません"},
        {"outside.gltf", outside.Gltf("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]" + scene),
         "アクセサー 0 がバッファーの外を指しています"},
        {"index.gltf", badIndex.Gltf("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(bp) +
                                     "},\"indices\":" + std::to_string(bi) + "}]}]" + scene),
         "インデックス 3 が頂点の外を指しています"},
        {"twoparents.gltf", t.doc.Gltf(t.Mesh() + ",\"nodes\":[{\"children\":[2]},{\"children\":[2]},{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]"),
         "ノード 2 の親が二つあります"},
        {"joints.gltf", t.doc.Gltf(t.Mesh() + Skin128()), "ジョイント 128 個はボーンの上限 (127 個) を超えています"},
        {"v1.glb", glbV1, "GLB のバージョン 1 には対応していません"},
        {"short.glb", glbShort, "GLB のファイルが途中で終わっています"},
        {"deep.gltf", std::vector<uint8_t>(deep.begin(), deep.end()), "JSON の入れ子が深すぎます"},
        {"text.gltf", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, "glTF として読めません"},
        {"header.glb", glbHeader, "GLB のヘッダーが途中で終わっています"},
        {"notjson.glb", glbNotJson, "GLB の最初のチャンクが JSON ではありません"},
        {"jsonlong.glb", glbJsonLong, "GLB の JSON チャンクがファイルの外まで続いています"},
        {"binlong.glb", glbBinLong, "GLB の BIN チャンクがファイルの外まで続いています"},
        {"deep.glb", glbDeep, "JSON の入れ子が深すぎます"},
        {"noaccessor.gltf", primitive(t.doc, 7), "アクセサー 7 がありません"},
        {"double.gltf", primitive(doubles, dp), "アクセサー 0 の型が読めません"},
        {"bufferless.gltf", primitive(bufferless, bl), "アクセサー 0 にデータがありません"},
        {"sparsemany.gltf", primitive(sparseMany, sm), "アクセサー 0 の疎な値が多すぎます"},
        {"sparseoutside.gltf", primitive(sparseOutside, so), "アクセサー 0 の疎な値がバッファーの外を指しています"},
        {"sparseat.gltf", primitive(sparseAt, sa), "アクセサー 0 の疎な番号が範囲外です"},
        {"floatindex.gltf", primitive(floatIndex, fip, ",\"indices\":" + std::to_string(fii)), "インデックスのアクセサー 1 の型が違います"},
        {"shortindex.gltf", primitive(shortIndex, sip, ",\"indices\":" + std::to_string(sii)), "アクセサー 1 がバッファーの外を指しています"},
        {"flat.gltf", primitive(flat, fp), "POSITION が 3 成分ではありません"},
        {"nochild.gltf", t.doc.Gltf(t.Mesh() + ",\"nodes\":[{\"mesh\":0,\"children\":[5]}],\"scenes\":[{\"nodes\":[0]}]"),
         "ノード 0 の子がありません"},
        {"nomesh.gltf", t.doc.Gltf(t.Mesh() + ",\"nodes\":[{\"mesh\":4}],\"scenes\":[{\"nodes\":[0]}]"), "メッシュ 4 がありません"},
        {"noskin.gltf", t.doc.Gltf(t.Mesh() + ",\"nodes\":[{\"mesh\":0,\"skin\":3}],\"scenes\":[{\"nodes\":[0]}]"), "スキン 3 がありません"},
        {"nojoint.gltf", t.doc.Gltf(t.Mesh() + ",\"nodes\":[{\"mesh\":0,\"skin\":0}],\"skins\":[{\"joints\":[6]}],\"scenes\":[{\"nodes\":[0]}]"),
         "スキン 0 のジョイントがありません"},
        {"inversebind.gltf", matrices.Gltf(skinned + ",\"nodes\":[{\"mesh\":0,\"skin\":0,\"children\":[1,2]},{},{}],\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":" +
                                           std::to_string(mi) + "}],\"scenes\":[{\"nodes\":[0]}]"),
         "スキン 0 の逆バインド行列が足りません"},
        {"crowded.gltf", crowded.Gltf(crowdedBody), "ジョイントと動くメッシュ 128 個はボーンの上限 (127 個) を超えています"},
    };
    for (const CASE& c : cases) {
        MODEL3* m = Load(c.bytes, c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->PositionCount, 0) << c.name;  // a new record: nothing half-read stays
        // The expected text stops after the reason, without the closing bracket, so a case may
        // give just the beginning of a longer reason.
        EXPECT_TRUE(LogHas(c.name + ": 読み込みを中止しました (" + c.reason)) << c.name << "\n" << Log();
    }
}

// A file past what the parser's 32-bit lengths hold is refused by its size
// alone, before a byte of it is read.
TEST(GltfParse, AFileOverTwoGibibytesIsRefusedBeforeItIsRead) {
    if (sizeof(std::size_t) < 8) GTEST_SKIP() << "a size over 2 GiB needs a 64-bit size_t";
    std::unique_ptr<MODEL3> model = Model3_Create(false, 100, 400);
    MODEL_READ_REPORT report;
    std::vector<GLTF_IMAGE> images;
    // Only these four bytes exist although the call below claims 2147483648, one more than a
    // signed 32-bit length holds. A parser that read further before checking the size would leave
    // the array.
    const uint8 first[4] = {'g', 'l', 'T', 'F'};
    EXPECT_FALSE(GLTF_Parse(*model, first, std::size_t{0x80000000u}, GLTF_FILES{}, 400, 100, report, images));
    // The parser itself writes no file name here; it returns false and leaves the bare reason in
    // the report.
    EXPECT_EQ(report.Refusal, "ファイルが大きすぎます");
}

TEST_F(Gltf, OptionalExtensionsMorphsAndCamerasAreNamedInTheLog) {
    TRIANGLE t;
    // The extension is listed only as used, not as required, so it is named in the log and the
    // mesh still loads. A required one that is unknown refuses the whole file.
    MODEL3* m = Load(t.doc.Gltf(t.Mesh(",\"targets\":[{\"POSITION\":0}]") +
                                ",\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"extensionsUsed\":[\"KHR_materials_clearcoat\"],"
                                "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":1,\"znear\":0.1}}]"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FaceCount, 1);
    EXPECT_TRUE(LogHas("拡張 KHR_materials_clearcoat は使いません")) << Log();
    EXPECT_TRUE(LogHas("モーフターゲットのあるプリミティブ 1 個")) << Log();
    EXPECT_TRUE(LogHas("カメラ 1 個を読みませんでした")) << Log();
}

// The colour texture is mapped with the UV set it names; a primitive that
// lacks that set falls back to its first, and the log says so.
TEST_F(Gltf, TheColourTextureTakesTheUvSetItNames) {
    TRIANGLE t;
    const int first = t.doc.Data(std::vector<float>{0, 0, 0, 0, 0, 0}, Float, 3, "VEC2");
    // The coordinates of this set add up to 3.25 and those of the first set to 0, so a sum is
    // enough to tell which one a face was given.
    const int second = t.doc.Data(std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f, 0.25f, 1}, Float, 3, "VEC2");
    auto primitive = [&](int material, bool withSecond) {
        return "{\"attributes\":{\"POSITION\":" + std::to_string(t.position) + ",\"TEXCOORD_0\":" + std::to_string(first) +
               (withSecond ? ",\"TEXCOORD_1\":" + std::to_string(second) : std::string()) +
               "},\"material\":" + std::to_string(material) + "}";
    };
    // Both materials ask for UV set 1, but the second primitive has only set 0 and so has to fall
    // back.
    MODEL3* m = Load(t.doc.Gltf("\"meshes\":[{\"primitives\":[" + primitive(0, true) + "," + primitive(1, false) +
                                "]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],"
                                "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0,\"texCoord\":1}}},"
                                "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0,\"texCoord\":1}}}],"
                                "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"t.png\"}]"));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->FaceCount, 2) << Log();
    for (const FACE& face : {m->Faces[0], m->Faces[1]}) {
        float sum = 0;
        // A sum does not depend on the order of the corners, which the reversed winding changes.
        // It would change if v were flipped: the second set would then give 2.25.
        for (int k = 0; k < 3; ++k) sum += m->Uvs[face.Corners[k].Uv].x + m->Uvs[face.Corners[k].Uv].y;
        EXPECT_EQ(sum, face.Material == 0 ? 3.25f : 0.0f) << "material " << face.Material;
    }
    EXPECT_TRUE(LogHas("最初の UV 以外を指すテクスチャ 1 個も最初の UV で貼ります")) << Log();
}

TEST_F(Gltf, MaterialsPast128ShareAPlaceOfTheirOwn) {
    TRIANGLE t;
    std::string materials, primitives;
    for (int i = 0; i < 130; ++i) {
        // Material 3 alone is blended and double-sided; the others share the same colour factor,
        // so the alpha checks below differ only by the mode.
        materials += std::string(i ? "," : "") + "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0.5,0,0.25]}" +
                     (i == 3 ? ",\"alphaMode\":\"BLEND\",\"doubleSided\":true" : "") + "}";
        primitives += std::string(i ? "," : "") + "{\"attributes\":{\"POSITION\":0},\"material\":" + std::to_string(i) + "}";
    }
    MODEL3* m = Load(t.doc.Gltf("\"materials\":[" + materials + "],\"meshes\":[{\"primitives\":[" + primitives +
                                "]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->MaterialCount, 128);
    ASSERT_EQ(m->FaceCount, 130);
    EXPECT_EQ(m->Faces[126].Material, 126);
    // Materials 0 to 126 keep their own places, and 127, 128 and 129 all land in the last one, so
    // no face points past the 128 entries.
    EXPECT_EQ(m->Faces[127].Material, 127);
    EXPECT_EQ(m->Faces[129].Material, 127);
    // Factors are scaled by 255 and kept as fractions: 0.5 gives 127.5, and the blended alpha of
    // 0.25 gives 63.75.
    EXPECT_EQ(m->Materials[0].Color.g, 127.5f);
    EXPECT_EQ(m->Materials[0].Color.a, 255.0f);  // opaque: the factor's alpha is not used
    EXPECT_EQ(m->Materials[3].Color.a, 63.75f);  // blended
    EXPECT_EQ(m->Materials[3].DoubleSided, 1);
    EXPECT_TRUE(LogHas("材質 130 個のうち 128 個目以降を 1 つにまとめました")) << Log();
}

// Two joints: joint 0 at the origin moving 2 along x in one second, joint 1
// one up from it turning 90 degrees about x in the same second.
struct RIG {
    GLTF_DOC doc;
    // Adds its data to the document on every call, so the tests use a new RIG for each file. All
    // the animations share the same samplers' data and differ only in their number.
    std::vector<uint8_t> Bytes(int animations = 1, float seconds = 1) {
        // Vertices 0 and 1 are the same point with different weights, so any difference between
        // them after skinning comes from the weights alone.
        const int p = doc.Data(std::vector<float>{0, 1, 1, 0, 1, 1, 1, 0, 0}, Float, 3, "VEC3");
        const int j = doc.Data(std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, UByte, 3, "VEC4");
        // The last vertex names joint 0 three times and joint 1 once, with weights 0.1, 0.5, 0.3
        // and 0.1, to test how four influences are cut to two.
        const int w = doc.Data(std::vector<float>{1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.1f, 0.5f, 0.3f, 0.1f}, Float, 3, "VEC4");
        // The second matrix moves down by 1 in y, which undoes the rest position (0, 1, 0) of
        // joint 1. Matrices are column-major, so the move stands in the last four numbers.
        const int ibm = doc.Data(std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}, Float, 2, "MAT4");
        const int time = doc.Data(std::vector<float>{0, seconds}, Float, 2, "SCALAR");
        const int move = doc.Data(std::vector<float>{0, 0, 0, 2, 0, 0}, Float, 2, "VEC3");
        // Quaternions are stored x, y, z, w: from no turn to 90 degrees about x.
        const int turn = doc.Data(std::vector<float>{0, 0, 0, 1, 0.70710678f, 0, 0, 0.70710678f}, Float, 2, "VEC4");
        std::string anims;
        for (int a = 0; a < animations; ++a)
            anims += std::string(a ? "," : "") + "{\"samplers\":[{\"input\":" + std::to_string(time) + ",\"output\":" +
                     std::to_string(move) + "},{\"input\":" + std::to_string(time) + ",\"output\":" + std::to_string(turn) +
                     "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"translation\"}},"
                     "{\"sampler\":1,\"target\":{\"node\":2,\"path\":\"rotation\"}}]}";
        // Joint 1 is a child of joint 0, so it inherits the move along x on top of its own turn.
        return doc.Gltf("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                        ",\"JOINTS_0\":" + std::to_string(j) + ",\"WEIGHTS_0\":" + std::to_string(w) +
                        "}}]}],\"nodes\":[{\"mesh\":0,\"skin\":0},{\"children\":[2]},{\"translation\":[0,1,0]}],"
                        "\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":" + std::to_string(ibm) +
                        "}],\"scenes\":[{\"nodes\":[0,1]}],\"animations\":[" + anims + "]");
    }
};

TEST_F(Gltf, ASkinPlaysAsAMotionAndEachFrameMatchesTheGltfPose) {
    RIG rig;
    MODEL3* m = Load(rig.Bytes());
    ASSERT_NE(m, nullptr);
    // Two joints make three bones: bone 0 stands before them, so joint 0 is bone 1 and joint 1 is
    // bone 2.
    ASSERT_EQ(m->BoneCount, 3) << Log();
    EXPECT_EQ(m->Bones[2].Parent, 1);
    EXPECT_EQ(m->MotionCount, 1);
    // One second at 60 frames a second, with both ends counted: frames 0 to 60.
    EXPECT_EQ(m->Motions[0].FrameCount, 61);
    EXPECT_EQ(m->Animated, 1);
    // The two heaviest of 0.1, 0.5, 0.3, 0.1 (joints 0, 1, 0, 0): 0.5 and 0.3, renormalised.
    EXPECT_EQ(m->VertexSkin[2].BoneA, 2);
    EXPECT_EQ(m->VertexSkin[2].BoneB, 1);
    // 0.5 / (0.5 + 0.3) = 0.625. The two entries of 0.1 are dropped before the division and not
    // added to the weight of the same joint.
    EXPECT_NEAR(m->VertexSkin[2].WeightA, 0.625f, 1e-6f);
    EXPECT_EQ(m->VertexSkin[0].AutoAssign, 0);
    Model3_MotionSet(m, 0);
    // Expected positions are in library space. At frame 60 vertex 0 lies at (0, 0, 1) from joint
    // 1; the turn makes that (0, -1, 0), and with the joint at (2, 1, 0) the result is (2, 0, 0).
    // Joint 0 alone would carry the point to (2, 1, 1), so vertex 1 is half way, (2, 0.5, 0.5),
    // with z mirrored.
    struct FRAME {
        int32 Frame;
        float V0[3], V1[3];
    } frames[] = {
        // glTF: vertex 0 (0, 1, 1) on joint 1; vertex 1 the same point half on each joint.
        {0, {0, 1, -1}, {0, 1, -1}},
        // Half way: joint 0 at (1, 0, 0), joint 1 turned 45 degrees about x.
        {30, {1, 1 - 0.70710678f, -0.70710678f}, {1, 1 - 0.35355339f, -(0.5f + 0.35355339f)}},
        {60, {2, 0, 0}, {2, 0.5f, -0.5f}},
    };
    for (const FRAME& f : frames) {
        m->Frame = f.Frame;
        // The key is looked up after the frame is set and before the pose is updated, and the skin
        // is computed last because it uses that pose.
        Model3_MotionKeyFind(*m);
        lib->Model3_PoseUpdate();
        ASSERT_TRUE(lib->Model3_SkinCompute(0));
        for (int k = 0; k < 3; ++k) {
            // Reads x, y and z as three floats in a row, which needs the members to lie next to
            // each other in that order.
            EXPECT_NEAR((&m->DeformedPositions[0].x)[k], f.V0[k], 2e-5f) << "frame " << f.Frame << " axis " << k;
            EXPECT_NEAR((&m->DeformedPositions[1].x)[k], f.V1[k], 2e-5f) << "frame " << f.Frame << " axis " << k;
        }
    }
}

TEST_F(Gltf, AMeshWithoutASkinThatAnAnimationMovesFollowsABoneOfItsOwn) {
    TRIANGLE t;
    // Half a second of motion gives 31 frames, 0 to 30.
    const int time = t.doc.Data(std::vector<float>{0, 0.5f}, Float, 2, "SCALAR", "\"min\":[0],\"max\":[0.5]");
    const int move = t.doc.Data(std::vector<float>{0, 0, 0, 0, 0, 3}, Float, 2, "VEC3");
    // The moving parent carries its child mesh; a second mesh beside them stays put.
    MODEL3* m = Load(t.doc.Gltf(t.Mesh() + ",\"nodes\":[{\"children\":[1],\"translation\":[1,0,0]},{\"mesh\":0,\"scale\":[2,2,2]},"
                                "{\"mesh\":0}],\"scenes\":[{\"nodes\":[0,2]}],\"animations\":[{\"samplers\":[{\"input\":" +
                                std::to_string(time) + ",\"output\":" + std::to_string(move) +
                                "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}]}]"));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->BoneCount, 2) << Log();
    // The one mesh is used by two nodes and is copied for each: positions 0 to 2 follow the moving
    // parent, 3 to 5 belong to the mesh that stays.
    ASSERT_EQ(m->PositionCount, 6);
    EXPECT_EQ(m->Motions[0].FrameCount, 31);
    // Vertex 1 is wholly on the bone made for the animated node. Vertex 4, the same corner in the
    // copy that stays, is on bone 0.
    EXPECT_EQ(m->VertexSkin[1].BoneA, 1);
    EXPECT_EQ(m->VertexSkin[1].WeightA, 1.0f);
    EXPECT_EQ(m->VertexSkin[4].BoneA, 0);
    Model3_MotionSet(m, 0);
    for (int32 frame : {0, 15, 30}) {
        m->Frame = frame;
        lib->Model3_PoseUpdate();
        ASSERT_TRUE(lib->Model3_SkinCompute(0));
        // glTF: corner (1, 0, 0) scaled by 2, then carried by the animated
        // translation (0, 0, 3 * frame / 30), which replaces the node's own (1, 0, 0); z mirrored.
        EXPECT_NEAR(m->DeformedPositions[1].x, 2.0f, 1e-5f) << frame;
        // At frame 15 the parent has moved 1.5 along z, so the mirrored corner is at -1.5. The
        // move is not doubled, because the scale belongs to the child.
        EXPECT_NEAR(m->DeformedPositions[1].z, -3.0f * frame / 30, 1e-5f) << frame;
        // The second mesh must not be carried along by the motion in any of the frames.
        EXPECT_NEAR(m->DeformedPositions[4].x, 1.0f, 1e-6f) << frame;
        EXPECT_NEAR(m->DeformedPositions[4].z, 0.0f, 1e-6f) << frame;
    }
}

TEST_F(Gltf, MotionsPastTenMinutesAreCutAndLogged) {
    RIG rig;
    MODEL3* m = Load(rig.Bytes(1, 1000));
    ASSERT_NE(m, nullptr);
    // 1000 seconds would be 60001 frames; ten minutes at 60 frames a second are 36000.
    EXPECT_EQ(m->Motions[0].FrameCount, 36000) << Log();
    // As many keys as frames: the two keys of the file are sampled into one for each frame, so the
    // cut bounds the size of the tracks too.
    EXPECT_EQ(m->Bones[1].Tracks[0].KeyCount, 36000);
    EXPECT_TRUE(LogHas("アニメーション 0 は 10 分を超えるため最初の 10 分を読みます")) << Log();
}

TEST_F(Gltf, AnimationsPast100AreClampedAndLogged) {
    RIG rig;
    MODEL3* m = Load(rig.Bytes(101));
    ASSERT_NE(m, nullptr);
    // 101 animations are one more than a model takes; the last one is dropped and the file still
    // loads.
    EXPECT_EQ(m->MotionCount, 100) << Log();
    EXPECT_TRUE(LogHas("アニメーション 101 個のうち最初の 100 個を読みます")) << Log();
}

TEST_F(Gltf, ASkinnedFileConvertedToQkpKeepsEveryBoneKey) {
    const std::string path = QKL_SHARED_TESTDATA "/gltf/qt3d_RiggedSimple/RiggedSimple.gltf";
    MODEL3* m = lib->Model3_Load(0, path.c_str());
    ASSERT_NE(m, nullptr);
    // Guards the test itself: with no real bones the comparisons below would have little to
    // compare.
    ASSERT_GT(m->BoneCount, 2) << Log();
    const std::string qkp = testing::TempDir() + Unique() + "rigged.QKP";
    ASSERT_TRUE(FileBytesWrite(qkp.c_str(), QKP_Write(QKP_FromModel(*m))));
    // Goes into slot 1 so that the original stays loaded in slot 0 and both can be compared and
    // played side by side.
    MODEL3* back = lib->Model3_Load(1, qkp.c_str());
    ASSERT_NE(back, nullptr);
    // An empty string means that no difference was found. Bones, poses and keys are compared one
    // by one below.
    EXPECT_EQ(QKP_ModelDifference(*m, *back), "");
    ASSERT_EQ(back->BoneCount, m->BoneCount);
    ASSERT_EQ(back->MotionCount, m->MotionCount);
    EXPECT_EQ(back->Animated, 1);
    int32 keys = 0;
    for (int32 b = 0; b < m->BoneCount; ++b) {
        EXPECT_EQ(back->Bones[b].Parent, m->Bones[b].Parent);
        // Compared byte for byte and not within a tolerance, because the conversion has to store
        // the floats without rounding.
        EXPECT_EQ(0, std::memcmp(&back->BonePose[b], &m->BonePose[b], sizeof(BONE_POSE))) << b;
        for (int32 t = 0; t < m->MotionCount; ++t) {
            // The counts have to match before the inner loop reads the same key number from both
            // tracks, so a difference ends the test here.
            ASSERT_EQ(back->Bones[b].Tracks[t].KeyCount, m->Bones[b].Tracks[t].KeyCount);
            for (int32 k = 0; k < m->Bones[b].Tracks[t].KeyCount; ++k, ++keys)
                ASSERT_EQ(0, std::memcmp(&back->Bones[b].Tracks[t].Keys[k], &m->Bones[b].Tracks[t].Keys[k], sizeof(BONE_KEY)))
                    << "bone " << b << " motion " << t << " key " << k;
        }
    }
    // Shows that the loops above really compared keys and did not pass over empty tracks.
    EXPECT_GT(keys, 100);
    for (int32 i = 0; i < m->PositionCount; ++i)
        EXPECT_EQ(0, std::memcmp(&back->VertexSkin[i], &m->VertexSkin[i], 8)) << i;  // bones and weight
    // Played in both: the same deformed positions at a mid-motion frame.
    for (MODEL3* model : {m, back}) {
        // Both models are put at the same motion and frame first, since the single pose update
        // below serves both slots.
        Model3_MotionSet(model, 0);
        model->Frame = 40;
        Model3_MotionKeyFind(*model);
    }
    lib->Model3_PoseUpdate();
    ASSERT_TRUE(lib->Model3_SkinCompute(0));
    ASSERT_TRUE(lib->Model3_SkinCompute(1));
    // With equal keys, weights and positions the same arithmetic runs on both, so even the results
    // must agree to the last bit.
    for (int32 i = 0; i < m->PositionCount; ++i)
        EXPECT_EQ(0, std::memcmp(&back->DeformedPositions[i], &m->DeformedPositions[i], sizeof(vec3))) << i;
}

// The real rigged figure: every vertex at several frames of both its
// motions, against the pose glTF skinning gives it (computed apart).
// Its first animation holds the root joint still; the second bends the top.
TEST_F(Gltf, TheRiggedFigurePlaysAsTheGltfPoseSays) {
    const std::string path = QKL_SHARED_TESTDATA "/gltf/qt3d_RiggedSimple/RiggedSimple.gltf";
    GltfReference::SKIN reference;
    // The reference opens the file by itself and does not use the loaded model, so a mistake in
    // the importer cannot hide in the expected values.
    ASSERT_TRUE(reference.Open(path));
    MODEL3* m = lib->Model3_Load(0, path.c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->MotionCount, 2);
    double moved = 0;
    for (int32 motion : {0, 1})
        for (int32 frame : {0, 25, 62, 125}) {
            Model3_MotionSet(m, motion);
            m->Frame = frame;
            Model3_MotionKeyFind(*m);
            lib->Model3_PoseUpdate();
            ASSERT_TRUE(lib->Model3_SkinCompute(0));
            // The reference takes seconds, so the frame is divided by 60.0; an integer division
            // would turn frame 25 into time 0. Its result is compared without changing a sign, so
            // it is already in library space.
            const std::vector<GltfReference::V3> want = reference.Pose(motion, frame / 60.0);
            // Vertices are compared by number, which needs both sides to hold the same count in
            // the same order; a difference ends the test before the loop.
            ASSERT_EQ(want.size(), static_cast<std::size_t>(m->PositionCount));
            // The pose at the start of the same motion, used only to measure how far the vertices
            // travel.
            const std::vector<GltfReference::V3> rest = reference.Pose(motion, 0);
            for (int32 i = 0; i < m->PositionCount; ++i) {
                const GltfReference::V3& a = want[static_cast<std::size_t>(i)];
                const GltfReference::V3& b = rest[static_cast<std::size_t>(i)];
                EXPECT_NEAR(m->DeformedPositions[i].x, a.x, 1e-4) << motion << " " << frame << " " << i;
                EXPECT_NEAR(m->DeformedPositions[i].y, a.y, 1e-4) << motion << " " << frame << " " << i;
                EXPECT_NEAR(m->DeformedPositions[i].z, a.z, 1e-4) << motion << " " << frame << " " << i;
                // Keeps the largest distance of any vertex from its starting place over both
                // motions and all their frames.
                moved = std::max(moved, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)));
            }
        }
    // Without this the test would also pass if the importer and the reference both left the figure
    // standing still.
    EXPECT_GT(moved, 2.0) << moved;  // the figure really bends
}

// Every real glTF file against its row. QKL_TABLE_PRINT=1 prints the rows
// as this build reads them, to make the table anew.
TEST_F(Gltf, RealFilesMatchTheRegressionTable) {
    ModelTableCheck(
        *lib, QKL_TEST_DATA "/gltf_files.tsv", QKL_SHARED_TESTDATA "/gltf/",
        {"assimp_BoxTextured/BoxTextured.gltf", "assimp_BoxTexturedBinary/BoxTextured.glb",
         "assimp_ClearCoatTest/ClearCoatTest.gltf", "assimp_MorphPrimitivesTest/MorphPrimitivesTest.gltf",
         "assimp_SimpleMorph/SimpleMorph.gltf", "cgltf_Box/Box.glb", "glTF-SDK_CubeNoBuffer/CubeNoBuffer.glb",
         "magnum_mesh-primitives-types/mesh-primitives-types.gltf", "qt3d_RiggedSimple/RiggedSimple.gltf",
         "validator_truncated_chunk_data/truncated_chunk_data.glb"},
        GLTF_Load, [](const LIB_CORE& l, const std::string& line, bool read) {
            // A refused file keeps its line as it is, since there is no model to count in. A file
            // that was read gets its bone and motion counts added, as the table has them.
            if (!read) return line;
            return line + " " + std::to_string(l.Models[0]->BoneCount) + " " + std::to_string(l.Models[0]->MotionCount);
        });
}

TEST_F(Gltf, RealFilesLogWhatTheyLeaveOut) {
    struct CASE {
        const char* file;
        const char* line;
    } cases[] = {
        {"assimp_SimpleMorph/SimpleMorph.gltf", "モーフターゲットのあるプリミティブ 1 個"},
        {"assimp_SimpleMorph/SimpleMorph.gltf", "アニメーション 1 個はどのメッシュも動かさないため読みません"},
        {"assimp_ClearCoatTest/ClearCoatTest.gltf", "拡張 KHR_materials_clearcoat は使いません"},
        {"magnum_mesh-primitives-types/mesh-primitives-types.gltf", "どれもシーンのノードに置かれていません"},
        {"validator_truncated_chunk_data/truncated_chunk_data.glb", "truncated_chunk_data.glb: 読み込みを中止しました (GLB のファイルが途中で終わっています)"},
    };
    for (const CASE& c : cases) {
        // The log is cleared for each case, because the same file appears twice and an earlier
        // load could otherwise supply the line.
        PlatformRecord::State().Log.clear();
        // The returned model is not looked at: one of these files is refused, and only the log
        // line matters here.
        lib->Model3_Load(0, (std::string(QKL_SHARED_TESTDATA "/gltf/") + c.file).c_str());
        EXPECT_TRUE(LogHas(c.line)) << c.file << "\n" << Log();
    }
}

TEST_F(Gltf, EmbeddedAndBesideImagesGoToTheTextureLoader) {
    // Two slots, so the recorded texture loads can be told apart: slot 0 has its image inside the
    // .glb and slot 1 has it as a file beside the .gltf.
    lib->Model3_Load(0, QKL_SHARED_TESTDATA "/gltf/assimp_BoxTexturedBinary/BoxTextured.glb");
    lib->Model3_Load(1, QKL_SHARED_TESTDATA "/gltf/assimp_BoxTextured/BoxTextured.gltf");
    bool embedded = false, beside = false;
    // Searches all the recorded loads, so their order does not matter. An embedded image has no
    // file of its own and is recognised by "bytes)" in its recorded path; the other must be looked
    // for in the model's own folder.
    for (const auto& t : PlatformRecord::State().TexturesLoaded) {
        if (t.Slot == 0 && t.Index == 1 && t.Path.find("bytes)") != std::string::npos) embedded = true;
        if (t.Slot == 1 && t.Index == 1 && t.Path.find("/gltf/assimp_BoxTextured/CesiumLogoFlat.png") != std::string::npos)
            beside = true;
    }
    EXPECT_TRUE(embedded);
    EXPECT_TRUE(beside);
}

}  // namespace
