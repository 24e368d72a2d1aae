// Derived meshes and the subdivision and welding passes: the cases that
// matter, and the hashed builders held against the literal ones on random
// meshes, field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "tests/native/lib_fixture.h"

namespace {

using namespace QKL;

// Builds small models by hand, runs the mesh passes of LIB_CORE on them and checks the derived
// data: welded vertices, bone groups, subdivided faces and displaced positions. The second half
// feeds pairs of identical random models to the hashed and the linear search and demands the same
// result from both, down to the bits of the floats. Those pairs come from copying the random
// generator before the first model is drawn, so both models use the same sequence. The comparison
// helpers check counts before contents, because the counts set how many bytes are read.
class Mesh : public LIB_FIXTURE {
protected:
    Mesh() : LIB_FIXTURE(4000) {}
};

// Appends to whatever faces the model already has, so a test that wants exact face numbers must
// start from an empty model. The four numbers of a CORNER are position, normal, colour and UV, in
// that order. The caller must have room for the face in m.Faces, and the corners must fit in
// FACE::Corners.
void FaceAdd(MODEL3& m, std::initializer_list<CORNER> corners, int32 material = 0) {
    FACE& f = m.Faces[m.FaceCount++];
    // Clears what an earlier face may have left in the slot, so the unused fourth corner of a
    // triangle is zero.
    f = FACE{};
    f.CornerCount = static_cast<uint8>(corners.size());
    int k = 0;
    for (const CORNER& c : corners) f.Corners[k++] = c;
    f.Material = material;
}

// Two triangles sharing the edge (1, 2).
void TwoTriangles(MODEL3& m, bool splitUvs) {
    m.PositionCount = 4;
    m.Positions[0] = {0, 0, 0};
    m.Positions[1] = {1, 0, 0};
    m.Positions[2] = {0, 1, 0};
    m.Positions[3] = {1, 1, 0};
    m.UvCount = 6;
    // The u values run 0, 1, 2, 3, 0, 1. With splitUvs the last two entries get v = 9, which makes
    // them differ from the first four; without it no corner names them.
    for (int i = 0; i < 6; ++i) m.Uvs[i] = vec2{static_cast<float>(i % 4), splitUvs && i >= 4 ? 9.0f : 0.0f};
    FaceAdd(m, {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}});
    // Goes round through positions 1, 3, 2. When split, it names UVs 4 and 5 at the shared
    // positions 1 and 2, where the first triangle names 1 and 2.
    FaceAdd(m, {{1, 0, 0, splitUvs ? 4 : 1}, {3, 0, 0, 3}, {2, 0, 0, splitUvs ? 5 : 2}});
}

TEST_F(Mesh, WeldedVerticesShareEqualPositionAndUvOnly) {
    for (bool split : {false, true}) {
        // Model(0) has to hand back a model without faces in the second round too, or the face
        // count below would be 4.
        TwoTriangles(Model(0), split);
        for (MESH_SEARCH search : {SearchHashed, SearchLinear}) {
            ASSERT_TRUE(lib->Model3_WeldedMeshBuild(0, search));
            // Six corners make four distinct pairs of position and UV when the edge is shared.
            // When split, positions 1 and 2 each occur with two UVs, which makes six.
            EXPECT_EQ(lib->WeldedMesh[0]->VertexCount, split ? 6 : 4);
            EXPECT_EQ(lib->WeldedMesh[0]->FaceCounts[0], 2);
            // Vertices are numbered by first use. Unsplit, the last corner finds vertex 2 again;
            // split, the second triangle adds 3, 4 and 5, and its last corner is 5.
            EXPECT_EQ(lib->WeldedMesh[0]->Faces[0][1].Vertex[2], split ? 5 : 2);
        }
    }
}

// Each mode keeps only its own derived form: the others go when the
// buffers are built for a mode, and the face lists, which every mode walks, stay.
TEST_F(Mesh, ModesKeepOnlyTheirOwnDerivedForm) {
    MODEL3& m = Model(0);
    TwoTriangles(m, false);
    lib->Model3_MaterialFacesBuild(0);
    const struct {
        int32 Mode;
        bool Welded, Shader, Groups, Displaced;
    } table[] = {{RenderCPU, false, false, false, false},         {RenderWelded, true, false, false, false},
                 {RenderWeldedSkin, false, true, false, false},   {RenderBoneGroups, false, false, true, false},
                 {RenderDisplacement, false, false, false, true}, {RenderBuffers, false, false, false, false}};
    for (const auto& row : table) {
        ASSERT_TRUE(lib->Model3_WeldedMeshBuild(0));
        ASSERT_TRUE(lib->Model3_ShaderMeshBuild(0));
        ASSERT_TRUE(lib->Model3_BoneGroupsBuild(0));
        lib->DisplacedModel[0] = lib->Model3_New();
        m.RenderMode = row.Mode;
        lib->Model3_DerivedFreeUnused(0);
        EXPECT_EQ(lib->WeldedMesh[0] != nullptr, row.Welded) << row.Mode;
        EXPECT_EQ(lib->ShaderMesh[0] != nullptr, row.Shader) << row.Mode;
        EXPECT_EQ(lib->BoneGroups[0] != nullptr, row.Groups) << row.Mode;
        EXPECT_EQ(lib->DisplacedModel[0] != nullptr, row.Displaced) << row.Mode;
        EXPECT_NE(lib->MaterialFaces[0], nullptr) << row.Mode;
    }
}

// Corners that share a position and texture coordinate but not their
// normal (a crease) or their colour (a border between materials) keep
// vertices of their own: the first corner's would light or colour the other
// face wrongly.
TEST_F(Mesh, CreasesAndMaterialBordersKeepTheirOwnVertices) {
    struct CASE {
        bool Crease, Border;
        int32 Vertices;
    };
    for (const CASE c : {CASE{false, false, 4}, CASE{true, false, 6}, CASE{false, true, 6}}) {
        MODEL3& m = Model(0);
        TwoTriangles(m, false);
        m.NormalCount = 2;
        m.Normals[0] = vec3{0, 0, -1};
        m.Normals[1] = vec3{0, 0.6f, -0.8f};
        if (c.Crease)
            for (int k = 0; k < 3; ++k) m.Faces[1].Corners[k].Normal = 1;
        m.MaterialCount = 2;
        m.Materials[1].Color = c.Border ? color4{255, 0, 0, 255} : m.Materials[0].Color;
        m.Faces[1].Material = 1;
        for (MESH_SEARCH search : {SearchHashed, SearchLinear}) {
            ASSERT_TRUE(lib->Model3_WeldedMeshBuild(0, search));
            const WELDED_MESH& mesh = *lib->WeldedMesh[0];
            EXPECT_EQ(mesh.VertexCount, c.Vertices) << c.Crease << c.Border;
            const WELDED_FACE& second = mesh.Faces[1][0];
            EXPECT_EQ(mesh.Normals[second.Vertex[0]].y, c.Crease ? 0.6f : 0.0f);
            EXPECT_EQ(mesh.Colors[second.Vertex[2]].g, c.Border ? 0.0f : 200.0f);
        }
    }
}

// A mirrored, double-sided quad is four faces of the welded mesh: itself, its
// mirror image (x negated, corners reversed, vertices marked mirrored), its
// back (corners reversed, normals turned) and the back's mirror image; and
// in the bone groups of mode 3 its back joins the group while a mirrored face
// goes to the processor.
TEST_F(Mesh, WeldedMeshAndBoneGroupsHoldEverySheet) {
    MODEL3& m = Model(0);
    m.PositionCount = 4;
    const vec3 p[4] = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i) m.Positions[i] = p[i];
    m.UvCount = 1;
    m.NormalCount = 1;
    m.Normals[0] = vec3{0.6f, 0, -0.8f};
    FaceAdd(m, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
    m.Materials[0].MirrorX = 1;
    m.Materials[0].DoubleSided = 1;
    for (MESH_SEARCH search : {SearchHashed, SearchLinear}) {
        ASSERT_TRUE(lib->Model3_WeldedMeshBuild(0, search));
        const WELDED_MESH& mesh = *lib->WeldedMesh[0];
        ASSERT_EQ(mesh.FaceCounts[0], 4);
        ASSERT_EQ(mesh.VertexCount, 16);
        struct SHEET {
            bool Mirrored, Reversed;
            float Nx, Nz;
        };
        const SHEET sheets[4] = {{false, false, 0.6f, -0.8f}, {true, true, -0.6f, -0.8f}, {false, true, -0.6f, 0.8f},
                                 {true, false, 0.6f, 0.8f}};
        for (int s = 0; s < 4; ++s) {
            const WELDED_FACE& face = mesh.Faces[0][s];
            ASSERT_EQ(face.CornerCount, 4);
            for (int k = 0; k < 4; ++k) {
                const int32 v = face.Vertex[k];
                const vec3 source = p[sheets[s].Reversed ? 3 - k : k];
                EXPECT_EQ(mesh.Positions[v].x, sheets[s].Mirrored ? -source.x : source.x) << s << k;
                EXPECT_EQ(mesh.Positions[v].y, source.y) << s << k;
                EXPECT_EQ(mesh.Mirrored[v], sheets[s].Mirrored ? 1 : 0) << s << k;
                EXPECT_EQ(mesh.Normals[v].x, sheets[s].Nx) << s << k;
                EXPECT_EQ(mesh.Normals[v].z, sheets[s].Nz) << s << k;
            }
        }
        ASSERT_TRUE(lib->Model3_BoneGroupsBuild(0, search));
        EXPECT_EQ(lib->BoneGroups[0]->GroupCounts[0], 0);
        EXPECT_EQ(lib->BoneGroups[0]->FaceCpu[0], 1);
    }
    m.Materials[0].MirrorX = 0;
    ASSERT_TRUE(lib->Model3_BoneGroupsBuild(0));
    ASSERT_EQ(lib->BoneGroups[0]->GroupCounts[0], 1);
    const BONE_GROUP& group = lib->BoneGroups[0]->Groups[0][0];
    ASSERT_EQ(group.FaceCount, 2);
    EXPECT_EQ(group.VertexCount, 8);
    EXPECT_EQ(group.Normals[group.Faces[1].Vertex[0]].z, 0.8f);                // the back turned
    EXPECT_EQ(group.Positions[group.Faces[1].Vertex[0]].x, p[3].x);           // from the last corner
    EXPECT_EQ(lib->BoneGroups[0]->FaceCpu[0], 0);
}

TEST_F(Mesh, CornerColourIsScaled) {
    MODEL3& m = Model(0);
    TwoTriangles(m, false);
    m.UseVertexColors = 1;
    m.ColorCount = 1;
    m.Colors[0] = color4{200, 100, 50, 255};
    m.ColorScale[3] = 128;
    const color4 c = CornerColor(m, m.Faces[0], m.Faces[0].Corners[0]);
    EXPECT_EQ(c.r, 200);
    EXPECT_EQ(c.g, 100);
    EXPECT_EQ(c.b, 50);
    // 255 x 128 / 255 is exactly 128, while dividing by 256 would give 127.5. The colour channels
    // keep their values, so the scale works on each channel separately.
    EXPECT_EQ(static_cast<int>(c.a), 128);
}

TEST_F(Mesh, MixedBonePairsAreDrawnOnTheProcessorWithTheirNeighbours) {
    MODEL3& m = Model(0);
    TwoTriangles(m, false);
    m.Positions[4] = {2, 2, 0};
    m.PositionCount = 5;
    // This triangle has the pair (1, 2) at all its corners. Only its shared positions can bring it
    // to the processor, which is what the test is after.
    FaceAdd(m, {{3, 0, 0, 3}, {4, 0, 0, 0}, {0, 0, 0, 0}});  // shares positions 0 and 3
    for (int i = 0; i < 5; ++i) m.VertexSkin[i] = VERTEX_SKIN{1, 2, 1, 0};
    m.VertexSkin[1] = VERTEX_SKIN{3, 4, 1, 0};  // the first triangle mixes pairs
    // The second round builds into the slot that holds the result of the first, so the counts
    // below also show that a build replaces the old groups rather than adding to them.
    for (MESH_SEARCH search : {SearchHashed, SearchLinear}) {
        ASSERT_TRUE(lib->Model3_BoneGroupsBuild(0, search));
        const BONE_GROUPS& g = *lib->BoneGroups[0];
        EXPECT_EQ(g.FaceCpu[0], 1);
        EXPECT_EQ(g.FaceCpu[1], 1);  // touches positions 1 and 2
        EXPECT_EQ(g.FaceCpu[2], 1);  // touches position 0
        // Position 4 belongs to the last triangle alone, so its flag can only have come through
        // that face: the mark spreads from face to position to neighbouring face and on to the
        // other positions.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(g.PositionCpu[i], 1) << i;
        // The pair (3, 4) gets no group, since no face has it at all its corners.
        EXPECT_EQ(g.GroupCounts[0], 1);
        EXPECT_EQ(g.Groups[0][0].BoneA, 1);
        EXPECT_EQ(g.Groups[0][0].FaceCount, 1);  // the last face; the middle one holds position 1
    }
}

TEST_F(Mesh, OneSubdivisionPassTurnsAQuadIntoFourAndKeepsTriangles) {
    for (MESH_SEARCH search : {SearchHashed, SearchLinear}) {
        MODEL3& m = Model(0);
        m.PositionCount = 5;
        m.Positions[0] = {0, 0, 0};
        m.Positions[1] = {2, 0, 0};
        m.Positions[2] = {2, 2, 0};
        m.Positions[3] = {0, 2, 0};
        m.Positions[4] = {0, 0, 5};
        m.UvCount = m.NormalCount = 1;
        m.ColorCount = 4;
        m.Colors[0] = {0, 0, 0, 255};
        m.Colors[1] = {200, 0, 0, 255};
        m.Colors[2] = {200, 100, 0, 255};
        m.Colors[3] = {0, 100, 40, 255};
        FaceAdd(m, {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}, {3, 0, 3, 0}}, 3);
        FaceAdd(m, {{0, 0, 0, 0}, {1, 0, 0, 0}, {4, 0, 0, 0}}, 2);
        ASSERT_TRUE(lib->Model3_Subdivide(&m, search));
        ASSERT_EQ(m.FaceCount, 5);
        EXPECT_EQ(m.Faces[0].CornerCount, 3);  // the triangle, moved to the front
        EXPECT_EQ(m.Faces[0].Material, 2);
        EXPECT_EQ(m.PositionCount, 5 + 16);
        const vec3 centre = m.Positions[m.Faces[1].Corners[2].Position];
        EXPECT_EQ(centre.x, 1);
        EXPECT_EQ(centre.y, 1);
        const vec3 last = m.Positions[m.Faces[4].Corners[3].Position];  // c3 of the last quad
        EXPECT_EQ(last.x, 0);
        EXPECT_EQ(last.y, 2);
        EXPECT_EQ(m.Faces[4].Material, 3);  // the replaced face's material, not material 0
        // Colours spread as positions do: the centre is the corners' mean, a
        // midpoint the mean of its edge's two ends.
        const color4 middle = m.Colors[m.Faces[1].Corners[2].Color];
        EXPECT_EQ(middle.r, 100);
        EXPECT_EQ(middle.g, 50);
        EXPECT_EQ(middle.b, 10);
        const color4 edge = m.Colors[m.Faces[1].Corners[1].Color];  // between c0 and c1
        EXPECT_EQ(edge.r, 100);
        EXPECT_EQ(edge.g, 0);
        EXPECT_EQ(m.Colors[m.Faces[1].Corners[0].Color].r, 0);  // c0 itself
    }
}

TEST_F(Mesh, SubdivisionStopsCleanlyAtTheFaceLimit) {
    lib->Setting.PolygonMax = 10;
    ASSERT_TRUE(lib->ScratchBuffersAllocate());
    MODEL3& m = Model(0);
    m.PositionCount = 4;
    for (int i = 0; i < 3; ++i) FaceAdd(m, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
    // Each replaced quad adds three faces: 3, then 6, then 9. A third would make 12, past the
    // limit of 10, so the pass returns false but keeps the work already done.
    EXPECT_FALSE(lib->Model3_Subdivide(&m));
    EXPECT_LE(m.FaceCount, 10);
    EXPECT_EQ(m.FaceCount, 3 - 2 + 8);  // two replaced, one left as it was
}

TEST_F(Mesh, WeldMergesEqualEntries) {
    MODEL3& m = Model(0);
    TwoTriangles(m, false);
    // Duplicate positions 1 and 2 under new indices for the second triangle.
    m.Positions[4] = m.Positions[1];
    m.Positions[5] = m.Positions[2];
    m.PositionCount = 6;
    // The second triangle now reaches the shared edge through indices 4 and 5. By index it has no
    // position in common with the first, only by value.
    m.Faces[1].Corners[0].Position = 4;
    m.Faces[1].Corners[2].Position = 5;
    ASSERT_TRUE(lib->Model3_Weld(&m));
    EXPECT_EQ(m.PositionCount, 4);
    // The first triangle has already entered this position as 1, so the duplicate is led back to
    // the earlier entry.
    EXPECT_EQ(m.Faces[1].Corners[0].Position, 1);
    // Of the six UV entries the corners name only 0 to 3, which all differ.
    EXPECT_EQ(m.UvCount, 4);
    EXPECT_EQ(m.ColorCount, 1);
    EXPECT_EQ(lib->Models[255], nullptr);  // the scratch slot is given back
}

TEST_F(Mesh, DisplacementFollowsTheBlueByteAndClampsTheLastRow) {
    MODEL3& m = Model(0);
    m.PositionCount = 3;
    m.Positions[0] = {0, 0, 0};
    m.Positions[1] = {1, 0, 0};
    m.Positions[2] = {0, 1, 0};
    m.UvCount = 3;
    m.Uvs[0] = {0, 0};
    m.Uvs[1] = {0.75f, 1.0f};  // v = 1: the last row
    m.Uvs[2] = {1.5f, 0.5f};   // wraps to 0.5
    m.NormalCount = 1;
    FaceAdd(m, {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}});
    m.TextureCount = 2;
    m.Textures[1] = TEXTURE_REF{1, "height.qki", 4, 2};
    m.DisplacementTexture = 1;
    m.SubdivisionLevel = 0;
    m.RenderMode = RenderDisplacement;
    m.UseVertexColors = 1;  // the displaced copy is drawn in the model's vertex colours
    // A 4x2 height map: row 0 all 0 but column 1 = 255; row 1 all 255.
    std::vector<uint8> texels(4 * 2 * 4, 0);
    texels[4 * 1] = 255;
    for (int x = 0; x < 4; ++x) texels[16 + 4 * x] = 255;
    PlatformRecord::State().Texels[{0, 1}] = TEXELS{texels.data(), 16, 4, 2};
    ASSERT_TRUE(lib->Model3_DisplacementBuild(0));
    const MODEL3& d = *lib->DisplacedModel[0];
    ASSERT_EQ(d.PositionCount, 3);
    EXPECT_EQ(d.Positions[0].z, 0.0f);  // texel 0
    EXPECT_FLOAT_EQ(d.Positions[1].z, 0.1275f);  // 255 x 1 x 0.0005, along the face normal (0, 0, 1)
    EXPECT_FLOAT_EQ(d.Positions[2].z, 0.1275f);  // x = 2 reads column 1
    EXPECT_EQ(d.Materials[0].DrawMode, 4);
    EXPECT_EQ(d.UseVertexColors, 1);
    PlatformRecord::State().Texels.clear();
    EXPECT_FALSE(lib->Model3_DisplacementBuild(0));
    EXPECT_EQ(PlatformRecord::State().Log.back(), "Displacement用Tex == NULL");
    m.Textures[1].HasFile = 0;
    EXPECT_FALSE(lib->Model3_DisplacementBuild(0));
}

// --- the hashed builders against the literal ones ------------------------

// A random mesh drawn from small value sets, so that equal positions, UVs
// and colours (and +0/-0 and NaN) occur often.
void RandomMesh(MODEL3& m, std::mt19937& random, int32 faces) {
    // The order matters, because pick(n) draws from the first n values: pick(3) gives 0, -0 or 1,
    // pick(4) adds 0.5, and only pick(7) can give NaN.
    const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, 2.0f, -1.0f, std::nanf("")};
    auto pick = [&](int n) { return values[random() % static_cast<unsigned>(n)]; };
    m.PositionCount = 60;
    m.UvCount = 20;
    m.ColorCount = 8;
    m.NormalCount = 6;
    for (int i = 0; i < 60; ++i) {
        m.Positions[i] = vec3{pick(7), pick(6), pick(3)};
        // Three by two bones make six possible pairs, few enough that some faces can have one pair
        // throughout while others mix them.
        m.VertexSkin[i] = VERTEX_SKIN{static_cast<uint16>(random() % 3), static_cast<uint16>(random() % 2), 0.5f, 0};
    }
    for (int i = 0; i < 20; ++i) m.Uvs[i] = vec2{pick(4), pick(7)};
    for (int i = 0; i < 8; ++i) m.Colors[i] = color4{pick(3), pick(2), 255, pick(2)};
    for (int i = 0; i < 6; ++i) m.Normals[i] = vec3{pick(3), 1, 0};
    m.MaterialCount = 3;
    m.UseVertexColors = static_cast<int32>(random() % 2);
    // The model is filled anew from face 0, whatever it held before.
    m.FaceCount = 0;
    for (int32 f = 0; f < faces; ++f) {
        FACE& face = m.Faces[m.FaceCount++];
        face = FACE{};
        face.CornerCount = static_cast<uint8>(random() % 3 == 0 ? 3 : 4);
        face.Material = static_cast<int32>(random() % 3);
        for (int k = 0; k < face.CornerCount; ++k)
            face.Corners[k] = CORNER{static_cast<int32>(random() % 60), static_cast<int32>(random() % 6),
                                     static_cast<int32>(random() % 8), static_cast<int32>(random() % 20)};
    }
}

template <class T>
void ExpectSameBytes(const T* a, const T* b, int32 count, const char* what) {
    // Comparing bytes tells +0 from -0 and accepts a NaN with the same bits, where == would do the
    // opposite on both. T should have no padding, since stray bytes there would count as a
    // difference. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(std::memcmp(a, b, sizeof(T) * static_cast<std::size_t>(count)), 0) << what;
}

// Field by field: the padding of FACE holds nothing.
void ExpectSameFaces(const FACE* a, const FACE* b, int32 count) {
    for (int32 f = 0; f < count; ++f) {
        ASSERT_EQ(a[f].CornerCount, b[f].CornerCount) << f;
        ASSERT_EQ(a[f].Material, b[f].Material) << f;
        ASSERT_EQ(std::memcmp(&a[f].FaceNormal, &b[f].FaceNormal, sizeof(vec3)), 0) << f;
        // Corners past CornerCount are left out, as a triangle does not use its fourth.
        ASSERT_EQ(std::memcmp(a[f].Corners, b[f].Corners, sizeof(CORNER) * a[f].CornerCount), 0) << f;
    }
}

void ExpectSameRecord(const MODEL3& a, const MODEL3& b) {
    // The counts come first because the lengths below are taken from a alone. If b held fewer
    // entries, the comparison would read past them.
    ASSERT_EQ(a.PositionCount, b.PositionCount);
    ASSERT_EQ(a.NormalCount, b.NormalCount);
    ASSERT_EQ(a.ColorCount, b.ColorCount);
    ASSERT_EQ(a.UvCount, b.UvCount);
    ASSERT_EQ(a.FaceCount, b.FaceCount);
    ExpectSameBytes(a.Positions.get(), b.Positions.get(), a.PositionCount, "positions");
    ExpectSameBytes(a.Normals.get(), b.Normals.get(), a.NormalCount, "normals");
    ExpectSameBytes(a.Colors.get(), b.Colors.get(), a.ColorCount, "colours");
    ExpectSameBytes(a.Uvs.get(), b.Uvs.get(), a.UvCount, "uvs");
    // Skin and deformed normals run parallel to the positions, so they share PositionCount.
    ExpectSameBytes(a.VertexSkin.get(), b.VertexSkin.get(), a.PositionCount, "skin");
    ExpectSameBytes(a.DeformedNormals.get(), b.DeformedNormals.get(), a.PositionCount, "position normals");
    ExpectSameFaces(a.Faces.get(), b.Faces.get(), a.FaceCount);
}

TEST_F(Mesh, HashedBuildersMatchTheLiteralOnesOnRandomMeshes) {
    std::mt19937 random(3006);
    for (int round = 0; round < 20; ++round) {
        const int32 faces = 5 + static_cast<int32>(random() % 40);
        // The copy is taken after the face count is drawn and before the mesh is. Both models then
        // come from the same numbers, while random itself moves on and gives the next round a new
        // mesh.
        std::mt19937 again = random;
        RandomMesh(Model(0), random, faces);
        RandomMesh(Model(1), again, faces);
        for (int32 renderMode : {0, 7}) {
            lib->Models[0]->RenderMode = lib->Models[1]->RenderMode = renderMode;
            ASSERT_TRUE(lib->Model3_WeldedMeshBuild(0, SearchHashed));
            ASSERT_TRUE(lib->Model3_WeldedMeshBuild(1, SearchLinear));
            const WELDED_MESH &h = *lib->WeldedMesh[0], &l = *lib->WeldedMesh[1];
            ASSERT_EQ(h.VertexCount, l.VertexCount);
            ExpectSameBytes(h.Positions.get(), l.Positions.get(), h.VertexCount, "welded positions");
            ExpectSameBytes(h.Colors.get(), l.Colors.get(), h.VertexCount, "welded colours");
            ExpectSameBytes(h.Normals.get(), l.Normals.get(), h.VertexCount, "welded normals");
            ExpectSameBytes(h.VertexSkin.get(), l.VertexSkin.get(), h.VertexCount, "welded skin");
            for (int g = 0; g < 3; ++g) {
                ASSERT_EQ(h.FaceCounts[g], l.FaceCounts[g]);
                // Vertex indices take 4 bytes each, so a triangle compares 12 bytes and a quad 16.
                for (int32 f = 0; f < h.FaceCounts[g]; ++f)
                    ASSERT_EQ(std::memcmp(h.Faces[g][f].Vertex, l.Faces[g][f].Vertex, 4 * h.Faces[g][f].CornerCount), 0);
            }
            ASSERT_TRUE(lib->Model3_BoneGroupsBuild(0, SearchHashed));
            ASSERT_TRUE(lib->Model3_BoneGroupsBuild(1, SearchLinear));
            for (int g = 0; g < 3; ++g) {
                ASSERT_EQ(lib->BoneGroups[0]->GroupCounts[g], lib->BoneGroups[1]->GroupCounts[g]);
                for (int i = 0; i < lib->BoneGroups[0]->GroupCounts[g]; ++i) {
                    const BONE_GROUP &a = lib->BoneGroups[0]->Groups[g][i], &b = lib->BoneGroups[1]->Groups[g][i];
                    ASSERT_EQ(a.VertexCount, b.VertexCount);
                    ExpectSameBytes(a.Positions.get(), b.Positions.get(), a.VertexCount, "group positions");
                    ASSERT_EQ(a.FaceCount, b.FaceCount);
                    for (int32 f = 0; f < a.FaceCount; ++f)
                        ASSERT_EQ(std::memcmp(a.Faces[f].Vertex, b.Faces[f].Vertex, 4 * a.Faces[f].CornerCount), 0);
                }
            }
            ExpectSameBytes(lib->BoneGroups[0]->FaceCpu.get(), lib->BoneGroups[1]->FaceCpu.get(), faces, "cpu faces");
        }
        // Two subdivision passes and a weld, in the displacement mode whose
        // normal rebuild runs inside the literal pass.
        for (int32 slot : {0, 1}) lib->Models[slot]->RenderMode = RenderDisplacement;
        // The second pass works on the quads that the first one appended, so a difference in their
        // order or numbering would carry on and grow.
        for (int pass = 0; pass < 2; ++pass) {
            lib->Model3_Subdivide(lib->Models[0].get(), SearchHashed);
            lib->Model3_Subdivide(lib->Models[1].get(), SearchLinear);
        }
        // Comparing before the weld as well tells which pass is at fault when the two records
        // differ.
        ExpectSameRecord(*lib->Models[0], *lib->Models[1]);
        lib->Model3_Weld(lib->Models[0].get(), SearchHashed);
        lib->Model3_Weld(lib->Models[1].get(), SearchLinear);
        ExpectSameRecord(*lib->Models[0], *lib->Models[1]);
    }
}

// A model as an importer hands it to the weld: every corner its own entry in
// each list, drawn from a pool of values (pool 0: every value new). Some
// corners name entries outside their lists or the entry of the corner
// before; the colour list may be empty. With exact, the lists hold just their
// entries, so the weld must allocate room for one per corner.
std::unique_ptr<MODEL3> UnweldedMesh(std::mt19937& random, int32 faces, uint32 pool, bool exact) {
    std::unique_ptr<MODEL3> m = Model3_Create(false, 0, 0);
    auto pick = [&] {
        // A pool of 0 means the full range of the generator, and must not reach the modulo. With a
        // pool of 7 the values are NaN, -0 and 0.5 to 1.5 in steps of 0.25.
        const uint32 r = pool ? random() % pool : random();
        if (pool && r == 0) return std::nanf("");
        if (pool && r == 1) return -0.0f;
        return static_cast<float>(r % 65536) * 0.25f;
    };
    // Four corners per face is the upper bound; triangles leave some of that room unused.
    const int32 corners = 4 * faces, room = exact ? corners : corners + 7;
    Model3_PositionsEnsure(*m, room);
    ArrayEnsure(m->Normals, m->NormalCapacity, 1);
    ArrayEnsure(m->Colors, m->ColorCapacity, exact ? 3 : room);
    ArrayEnsure(m->Uvs, m->UvCapacity, room);
    ArrayEnsure(m->Faces, m->FaceCapacity, faces);
    m->NormalCount = 1;
    // Gives 0 to 3 colours, which fits the capacity of 3 used for exact. The corners name colours
    // 0 to 4, so even a full list is overrun by some of them.
    m->ColorCount = static_cast<int32>(random() % 4);
    for (int32 i = 0; i < m->ColorCount; ++i) m->Colors[i] = color4{pick(), 0, 255, 255};
    for (int32 f = 0; f < faces; ++f) {
        FACE& face = m->Faces[m->FaceCount++];
        face = FACE{};
        face.CornerCount = static_cast<uint8>(random() % 4 == 0 ? 3 : 4);
        face.Material = f % 3;
        for (int k = 0; k < face.CornerCount; ++k) {
            CORNER& c = face.Corners[k];
            c.Position = m->PositionCount;
            m->Positions[m->PositionCount] = vec3{pick(), pick(), 0.5f};
            // The count goes up only here, after the position and its skin are stored under the
            // same index.
            m->VertexSkin[m->PositionCount++] = VERTEX_SKIN{static_cast<uint16>(random() % 3), 0, pick(), 0};
            c.Uv = m->UvCount;
            m->Uvs[m->UvCount++] = vec2{pick(), 1.0f};
            c.Color = static_cast<int32>(random() % 5);  // past the list now and then
            // One draw decides, so a corner gets at most one of these oddities and most corners
            // get none.
            const uint32 odd = random() % 16;
            // Gives -1, -2 or -3, which are below any list.
            if (odd == 0) c.Position = -1 - static_cast<int32>(random() % 3);
            // UvCount already includes this corner's entry, so the index lies just past the list
            // for now. Later corners may still fill it; only near the end of the mesh does it stay
            // outside.
            if (odd == 1) c.Uv = m->UvCount + static_cast<int32>(random() % 3);
            // Copies the whole corner, so the entries just added for this one are left without a
            // user.
            if (odd == 2 && k > 0) c = face.Corners[k - 1];
        }
    }
    return m;
}

// Whole arrays, past the counts too: the weld leaves what lies there as it was.
void ExpectSameLists(const MODEL3& a, const MODEL3& b) {
    ASSERT_EQ(a.PositionCapacity, b.PositionCapacity);
    ASSERT_EQ(a.ColorCapacity, b.ColorCapacity);
    ASSERT_EQ(a.UvCapacity, b.UvCapacity);
    // The extra element relies on every array being allocated with one more than its capacity. The
    // capacities are compared first, so both sides are known to be equally long.
    ExpectSameBytes(a.Positions.get(), b.Positions.get(), a.PositionCapacity + 1, "position list");
    ExpectSameBytes(a.VertexSkin.get(), b.VertexSkin.get(), a.PositionCapacity + 1, "skin list");
    ExpectSameBytes(a.Colors.get(), b.Colors.get(), a.ColorCapacity + 1, "colour list");
    ExpectSameBytes(a.Uvs.get(), b.Uvs.get(), a.UvCapacity + 1, "uv list");
}

TEST_F(Mesh, HashedWeldMatchesTheLiteralOneOnUnweldedMeshes) {
    struct CASE {
        int32 Faces;
        uint32 Pool;
        bool Exact;
    };
    // Pools small enough that most corners find an earlier entry, and none
    // at all: thousands of distinct entries grow the tables as they go.
    const CASE cases[] = {{1, 7, false}, {40, 7, true}, {500, 40, false}, {900, 300, true}, {1500, 0, false}};
    std::mt19937 random(2011);
    for (const CASE& c : cases) {
        std::mt19937 again = random;
        // These models stand outside the slots of lib: the weld takes a pointer and needs no slot
        // number for them.
        std::unique_ptr<MODEL3> hashed = UnweldedMesh(random, c.Faces, c.Pool, c.Exact);
        std::unique_ptr<MODEL3> literal = UnweldedMesh(again, c.Faces, c.Pool, c.Exact);
        ASSERT_TRUE(lib->Model3_Weld(hashed.get(), SearchHashed));
        ASSERT_TRUE(lib->Model3_Weld(literal.get(), SearchLinear));
        SCOPED_TRACE(c.Faces);
        ExpectSameRecord(*hashed, *literal);
        ExpectSameLists(*hashed, *literal);
        if (c.Pool == 0) {
            // 1500 faces have between 4500 and 6000 corners, so more than 5000 positions means
            // that hardly any were merged and the tables really had to grow.
            EXPECT_GT(hashed->PositionCount, 5000);
        } else if (c.Pool == 7 && c.Faces > 1) {
            // 40 faces have at least 120 corners, each with a UV entry of its own, so fewer than
            // that proves merging. The single face is left out because it may have nothing to
            // merge.
            EXPECT_LT(hashed->UvCount, 3 * c.Faces);
        }
    }
}

}  // namespace
