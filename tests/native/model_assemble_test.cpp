// CPU assembly of model triangles: fans, mirrors, back faces, colours and
// the parts a large material is drawn in.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/model_assemble.h"

namespace {

using namespace QKL;

std::unique_ptr<MODEL3> Quad() {
    std::unique_ptr<MODEL3> m = Model3_Create(true, 100, 400);
    m->PositionCount = 4;
    m->Positions[0] = {0, 0, 0};
    m->Positions[1] = {1, 0, 0};
    m->Positions[2] = {1, 1, 0};
    m->Positions[3] = {0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        m->DeformedNormals[i] = vec3{0, 0, -1};
        m->DeformedPositions[i] = m->Positions[i];  // as a load leaves them
    }
    m->NormalCount = 1;
    m->Normals[0] = vec3{0, 1, 0};
    m->FaceCount = 1;
    m->Faces[0] = FACE{4, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 0, {0, 0, -1}};
    return m;
}

std::vector<VERTEX3D> Assemble(const MODEL3& m, int32& polygons, bool pushOut = false) {
    std::vector<VERTEX3D> out(64);
    ASSEMBLY a{&m, false, pushOut, 0};
    out.resize(static_cast<std::size_t>(MaterialAssemble(a, out.data(), 64)));
    polygons = a.PolygonCount;
    return out;
}

TEST(Assemble, QuadFansIntoTwoTriangles) {
    int32 polygons = 0;
    const auto v = Assemble(*Quad(), polygons);
    ASSERT_EQ(v.size(), 6u);
    const float xs[6] = {0, 1, 1, 0, 1, 0};  // corners (0, 1, 2), (0, 2, 3)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].X, xs[i]) << i;
    EXPECT_EQ(polygons, 8);
    EXPECT_EQ(v[0].NY, 1);                 // the vertex normal list
    EXPECT_EQ(v[0].Specular, 0xff404040u);
}

TEST(Assemble, MirrorAndBackFacesAddTheirTriangles) {
    std::unique_ptr<MODEL3> m = Quad();
    m->Materials[0].MirrorX = 1;
    int32 polygons = 0;
    auto v = Assemble(*m, polygons);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[6].X, -1.0f);  // the first copy starts from the third corner, x negated
    EXPECT_EQ(v[7].X, -1.0f);
    EXPECT_EQ(v[8].X, 0.0f);
    m->Materials[0].DoubleSided = 1;
    v = Assemble(*m, polygons);
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(v[12].NZ, 1.0f);  // back faces turn the position normals round
    EXPECT_EQ(v[12].X, 0.0f);   // corner 3 first, from the deformed positions
    EXPECT_EQ(v[12].Y, 1.0f);
    EXPECT_EQ(v[12].Specular, 0u);
    // The mirrored half has its back too: each back triangle reversed, x negated.
    for (int t = 0; t < 2; ++t)
        for (int j = 0; j < 3; ++j) {
            const VERTEX3D& copy = v[18 + 3 * t + j];
            const VERTEX3D& back = v[12 + 3 * t + 2 - j];
            EXPECT_EQ(copy.X, -back.X) << t << j;
            EXPECT_EQ(copy.NX, -back.NX) << t << j;
            EXPECT_EQ(copy.Y, back.Y) << t << j;
            EXPECT_EQ(copy.NZ, back.NZ) << t << j;
        }
    EXPECT_EQ(polygons, 8 + 8 + 4 + 8);
}

// The back of a face has the front's colour: the material's, unless the
// model uses vertex colours.
TEST(Assemble, BackFacesKeepTheFrontColour) {
    std::unique_ptr<MODEL3> m = Quad();
    m->Materials[0].DoubleSided = 1;
    m->Materials[0].Color = color4{200, 40, 30, 255};
    m->Colors[0] = color4{255, 255, 255, 255};
    int32 polygons = 0;
    auto v = Assemble(*m, polygons);
    ASSERT_EQ(v.size(), 12u);
    for (const VERTEX3D& vertex : v) EXPECT_EQ(vertex.Diffuse, 0xffc8281eu);
    m->UseVertexColors = 1;
    v = Assemble(*m, polygons);
    for (const VERTEX3D& vertex : v) EXPECT_EQ(vertex.Diffuse, 0xffffffffu);
}

TEST(Assemble, FlatMaterialsUseTheFaceNormal) {
    std::unique_ptr<MODEL3> m = Quad();
    m->Materials[0].DrawMode = DrawFlat;
    int32 polygons = 0;
    EXPECT_EQ(Assemble(*m, polygons)[0].NZ, -1.0f);
}

TEST(Assemble, ColourScaleAndLowBytes) {
    std::unique_ptr<MODEL3> m = Quad();
    m->Materials[0].Color = color4{300, 0, 0, 255};
    int32 polygons = 0;
    EXPECT_EQ(Assemble(*m, polygons)[0].Diffuse, 0xff2c0000u);  // 300 & 0xff = 44
    m->ColorScale[3] = 0;
    EXPECT_EQ(Assemble(*m, polygons)[0].Diffuse >> 24, 0u);  // alpha testing removes the model
}

TEST(Assemble, Slot252IsPushedOutInMagenta) {
    int32 polygons = 0;
    const auto v = Assemble(*Quad(), polygons, true);
    EXPECT_EQ(v[0].Diffuse, 0x00ff00ffu);
    EXPECT_FLOAT_EQ(v[0].Y, 0.1f);  // along the normal (0, 1, 0)
}

TEST(Assemble, LargeMaterialsComeInPartsThatNeverOverrun) {
    std::unique_ptr<MODEL3> m = Quad();
    m->Materials[0].MirrorX = m->Materials[0].DoubleSided = 1;
    m->FaceCount = 10;
    for (int f = 1; f < 10; ++f) m->Faces[f] = m->Faces[0];
    std::vector<VERTEX3D> out(40 + 1);
    out[40].Diffuse = 0x12345678;  // a guard past the capacity
    ASSEMBLY a{m.get(), false, false, 0};
    int32 total = 0, parts = 0;
    while (a.NextFace < m->FaceCount) {
        const int32 n = MaterialAssemble(a, out.data(), 40);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, 40);
        total += n;
        ++parts;
    }
    EXPECT_EQ(total, 240);
    EXPECT_EQ(parts, 10);  // one face of 24 vertices a part
    EXPECT_EQ(out[40].Diffuse, 0x12345678u);
}

}  // namespace

namespace {

// Three materials interleaved, faces of one to four corners; assembled in
// parts from the face lists and by walking every face, the same vertices.
TEST(Assemble, FaceListsGiveTheWalksResultAndAreDroppedWhenStale) {
    std::unique_ptr<MODEL3> m = Quad();
    m->MaterialCount = 3;
    m->Materials[1].MirrorX = 1;
    m->Materials[2].DoubleSided = 1;
    m->FaceCount = 30;
    for (int f = 0; f < 30; ++f) {
        m->Faces[f] = m->Faces[0];
        m->Faces[f].Material = (f * 7) % 3;
        m->Faces[f].CornerCount = static_cast<uint8>(1 + f % 4);
    }
    auto all = [&](const MATERIAL_FACES* lists, int32 g, int32& polygons) {
        std::vector<VERTEX3D> out, part(40);
        ASSEMBLY a{m.get(), false, false, g};
        a.Lists = lists;
        while (a.NextFace < m->FaceCount) {
            const int32 n = MaterialAssemble(a, part.data(), 40);
            if (n <= 0) break;
            out.insert(out.end(), part.begin(), part.begin() + n);
        }
        polygons = a.PolygonCount;
        return out;
    };
    MATERIAL_FACES lists;
    ASSERT_TRUE(MaterialFacesBuild(*m, lists));
    EXPECT_EQ(lists.Starts[1] - lists.Starts[0], 10);
    for (int32 g = 0; g < 3; ++g) {
        int32 walked = 0, listed = 0;
        const std::vector<VERTEX3D> a = all(nullptr, g, walked), b = all(&lists, g, listed);
        ASSERT_EQ(a.size(), b.size()) << g;
        EXPECT_GT(a.size(), 0u);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(VERTEX3D)), 0) << g;
        EXPECT_EQ(walked, listed);
    }
    // A face more than the list was made for: the list no longer fits, every face is walked.
    m->Faces[30] = m->Faces[2];
    m->Faces[30].Material = 0;
    m->FaceCount = 31;
    EXPECT_FALSE(lists.Fits(*m));
    int32 walked = 0, listed = 0;
    EXPECT_EQ(all(&lists, 0, listed).size(), all(nullptr, 0, walked).size());
}

}  // namespace
