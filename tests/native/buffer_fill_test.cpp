// What the device buffers are filled with.
#include <gtest/gtest.h>

#include "anim/buffer_fill.h"

#include <vector>

#include "render/model_assemble.h"
#include "core/lib_core.h"
#include "core/native/platform_record.h"

namespace {

using namespace QKL;

// A quad of material 0, a triangle of material 1 and a two-corner face.
std::unique_ptr<MODEL3> QuadAndTriangle() {
    std::unique_ptr<MODEL3> m = Model3_Create(true, 100, 400);
    m->PositionCount = 5;
    // x equals the index, so a corner's x alone tells which position a filled vertex came from.
    for (int i = 0; i < 5; ++i) m->Positions[i] = vec3{static_cast<float>(i), 0, 0};
    m->MaterialCount = 2;
    m->FaceCount = 3;
    m->Faces[0] = FACE{4, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 0, {}};
    m->Faces[1] = FACE{3, {{1, 0, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0}}, 1, {}};
    m->Faces[2] = FACE{2, {{0, 0, 0, 0}, {4, 0, 0, 0}}, 1, {}};
    return m;
}

TEST(Buffers, MaterialTrianglesCountAndFanOrder) {
    std::unique_ptr<MODEL3> m = QuadAndTriangle();
    // A face of n corners fans into n - 2 triangles, so the quad gives 2 triangles and 6 vertices.
    EXPECT_EQ(MaterialTriangleVertexCount(*m, 0), 6);
    EXPECT_EQ(MaterialTriangleVertexCount(*m, 1), 3);  // the two-corner face is left out
    EXPECT_EQ(MaterialTriangleVertexCount(*m, 2), 0);
    EXPECT_EQ(sizeof(VERTEX_NORMAL) * 6, 216u);
    EXPECT_EQ(sizeof(VERTEX_NORMAL) * 3, 108u);
    VERTEX_NORMAL v[6];
    MaterialTrianglesFill(*m, 0, v);
    const float expected[6] = {0, 1, 2, 0, 2, 3};  // corners (0, 1, 2), (0, 2, 3)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].Position.x, expected[i]) << i;
    EXPECT_EQ(v[0].Color, 0xffc8c8c8u);  // the default material colour
}

// The mode-1 buffer holds the triangles the CPU assembly of mode 0 draws,
// vertex for vertex, with every combination of mirrored and double-sided.
TEST(Buffers, ModeOneHoldsTheTrianglesOfModeZero) {
    for (int32 mirror : {0, 1})
        for (int32 sides : {0, 1}) {
            std::unique_ptr<MODEL3> m = QuadAndTriangle();
            // Corner 3 is moved off the x axis so that the y and z comparisons meet values other
            // than 0.
            m->Positions[3] = vec3{3, 1, 0.5f};
            m->NormalCount = 1;
            // A unit normal with a non-zero x, so a mirror that flips its sign in one path and not
            // in the other shows up.
            m->Normals[0] = vec3{0.6f, 0, -0.8f};
            for (int i = 0; i < 5; ++i) {
                // Undeformed copies: the fill and the assembly start from the same points,
                // whichever of the arrays each one reads.
                m->DeformedPositions[i] = m->Positions[i];
                m->DeformedNormals[i] = m->Normals[0];  // as a load leaves them
            }
            m->Materials[0].MirrorX = mirror;
            m->Materials[0].DoubleSided = sides;
            const int32 n = MaterialTriangleVertexCount(*m, 0);
            // Mirroring and the second side each double the quad's 6 vertices: 6, 12, 12 and 24
            // over the four passes.
            EXPECT_EQ(n, 6 * (1 + mirror) * (1 + sides));
            std::vector<VERTEX_NORMAL> buffer(static_cast<std::size_t>(n));
            MaterialTrianglesFill(*m, 0, buffer.data());
            std::vector<VERTEX3D> assembled(64);
            ASSEMBLY a{m.get(), false, false, 0};
            // Asserted because the loop below reads n entries of both arrays. The room of 64 is
            // well over the largest n, 24.
            ASSERT_EQ(MaterialAssemble(a, assembled.data(), 64), n);
            for (int32 i = 0; i < n; ++i) {
                const VERTEX_NORMAL& b = buffer[static_cast<std::size_t>(i)];
                const VERTEX3D& c = assembled[static_cast<std::size_t>(i)];
                EXPECT_EQ(b.Position.x, c.X) << mirror << sides << " " << i;
                EXPECT_EQ(b.Position.y, c.Y) << mirror << sides << " " << i;
                EXPECT_EQ(b.Position.z, c.Z) << mirror << sides << " " << i;
                EXPECT_EQ(b.Normal.x, c.NX) << mirror << sides << " " << i;
                EXPECT_EQ(b.Normal.z, c.NZ) << mirror << sides << " " << i;
                EXPECT_EQ(b.Color, c.Diffuse) << mirror << sides << " " << i;
            }
        }
}

TEST(Buffers, ModelWithoutANormalListFillsZeroNormals) {
    std::unique_ptr<MODEL3> m = QuadAndTriangle();
    // The list goes and its counts with it, while the corners still hold index 0. The fill has to
    // give zeros instead of following that index.
    m->Normals.reset();  // as an importer leaves it
    m->NormalCapacity = m->NormalCount = 0;
    VERTEX_NORMAL v[6];
    MaterialTrianglesFill(*m, 0, v);
    EXPECT_EQ(v[5].Position.x, 3.0f);
    EXPECT_EQ(v[5].Normal.y, 0.0f);
}

TEST(Buffers, ColourScaleAndPacking) {
    std::unique_ptr<MODEL3> m = QuadAndTriangle();
    m->UseVertexColors = 1;
    m->ColorCount = 1;
    m->Colors[0] = color4{200, 100, 50, 255};
    // Entry 3 scales alpha: the stored 255 comes out as 128, while red, green and blue keep their
    // values.
    m->ColorScale[3] = 128;
    VERTEX_NORMAL v[6];
    MaterialTrianglesFill(*m, 0, v);
    EXPECT_EQ(v[0].Color, 0x80c86432u);  // alpha 128, red 200, green 100, blue 50
    // 255.9 becomes 255 (ff), 256 is 0x100 and leaves 00, -1 leaves ff, and 300 is 0x12c and
    // leaves 2c, the alpha in the top byte.
    EXPECT_EQ(ColorPack(color4{255.9f, 256, -1, 300}), 0x2cff00ffu);  // truncated, low 8 bits
}

TEST(Buffers, FanIndicesInBothWidths) {
    const WELDED_FACE faces[2] = {{4, {7, 8, 9, 10}}, {3, {1, 2, 3, 0}}};
    // Asserted since the two arrays below have room for exactly 9 indices: 6 for the quad and 3
    // for the triangle.
    ASSERT_EQ(FanIndexCount(faces, 2), 9);
    uint16 narrow[9];
    uint32 wide[9];
    FanIndicesFill(faces, 2, narrow);
    FanIndicesFill(faces, 2, wide);
    const uint32 expected[9] = {7, 8, 9, 7, 9, 10, 1, 2, 3};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(narrow[i], expected[i]);
        EXPECT_EQ(wide[i], expected[i]);
    }
}

}  // namespace
