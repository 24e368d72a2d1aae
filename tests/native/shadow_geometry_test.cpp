// The geometry of the shadows and the outline hull: volumes sized by each
// object's own triangles, their side quads, the planar flattening and the
// hull, each in the parts a small scratch array allows.
#include <gtest/gtest.h>

#include <vector>

#include "tests/native/lib_fixture.h"

namespace {

using namespace QKL;

// A unit quad in the plane z = 0 facing -z (towards the default camera),
// with one vertex normal (0, 0, -1).
void QuadFill(MODEL3& m, int32 faces = 1) {
    m.PositionCount = 4;
    m.Positions[0] = {0, 0, 0};
    m.Positions[1] = {0, 1, 0};
    m.Positions[2] = {1, 1, 0};
    m.Positions[3] = {1, 0, 0};
    m.NormalCount = 1;
    m.Normals[0] = {0, 0, -1};
    m.UvCount = 1;
    m.FaceCount = faces;
    for (int32 f = 0; f < faces; ++f) m.Faces[f] = FACE{4, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 0, {0, 0, -1}};
}

class ShadowVolume : public LIB_FIXTURE {
protected:
    ShadowVolume() : LIB_FIXTURE(20000) {}
    // Object n showing model slot n, a quad, in EffectMode 3.
    MODEL3& Caster(int32 n, int32 faces = 1) {
        MODEL3& m = Model(n);
        QuadFill(m, faces);
        m.EffectMode = 3;
        lib->ObjectInit(n);
        lib->ObjectWorldUpdate(n);
        return m;
    }
};

TEST_F(ShadowVolume, EachObjectsArrayIsSizedByItsOwnTriangles) {
    Caster(0);      // 2 triangles
    Caster(1, 10);  // 20 triangles
    // Behind: the triangles turned away from the light give the volume's sides.
    lib->LightPosition = {0, 0, 10};
    ASSERT_TRUE(lib->ShadowVolumeBuild());
    const SHADOW_VOLUMES& v = lib->ShadowVolumes;
    EXPECT_EQ(v.Capacity[0], 2 * 18);
    EXPECT_EQ(v.Capacity[1], 20 * 18);
    EXPECT_EQ(v.ShadowVolumeCount[0], 2 * 18);
    EXPECT_EQ(v.ShadowVolumeCount[1], 20 * 18);
    EXPECT_EQ(v.ShadowVolumeCount[2], 0);
}

TEST_F(ShadowVolume, SideQuadsRunFromEachEdgeAwayFromTheLight) {
    MODEL3& m = Caster(0);
    m.Faces[0].CornerCount = 3;  // one triangle (0,0,0), (0,1,0), (1,1,0)
    lib->LightPosition = {0, 0, 2};
    ASSERT_TRUE(lib->ShadowVolumeBuild());
    const vec3* p = lib->ShadowVolumes.ShadowVolumeVertices[0].get();
    ASSERT_EQ(lib->ShadowVolumes.ShadowVolumeCount[0], 18);
    // Edge (A, B): A, B, A - 10 l, B, B - 10 l, A - 10 l with l = (0, 0, 2).
    const vec3 expected[6] = {{0, 0, 0}, {0, 1, 0}, {0, 0, -20}, {0, 1, 0}, {0, 1, -20}, {0, 0, -20}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p[i].x, expected[i].x) << i;
        EXPECT_EQ(p[i].y, expected[i].y) << i;
        EXPECT_EQ(p[i].z, expected[i].z) << i;
    }
    EXPECT_EQ(p[6].x, 0.0f);  // then (B, C)
    EXPECT_EQ(p[7].x, 1.0f);
}

TEST_F(ShadowVolume, LightIsTakenIntoEachObjectsModelSpace) {
    Caster(0);
    lib->Objects[0]->Position[0] = 5;
    lib->ObjectWorldUpdate(0);
    lib->LightPosition = {5, 0, 3};
    ASSERT_TRUE(lib->ShadowVolumeBuild());
    const vec3* p = lib->ShadowVolumes.ShadowVolumeVertices[0].get();
    EXPECT_FLOAT_EQ(p[2].x, 0);   // A - 10 l with l = (0, 0, 3): straight out of the light
    EXPECT_FLOAT_EQ(p[2].z, -30);
}

TEST_F(ShadowVolume, WhoCastsAVolume) {
    struct CASE {
        const char* Name;
        vec3 Light;
        uint8 Visible;
        int32 RenderMode;
        int32 EffectMode;
        int32 Count;
    } cases[] = {
        {"turned away from the light", {0, 0, 5}, 1, 0, 3, 36},
        {"turned to the light", {0, 0, -5}, 1, 0, 3, 0},
        {"edge-on counts", {0, 5, 0}, 1, 0, 3, 36},
        {"hidden object", {0, 0, 5}, 0, 0, 3, 0},
        {"render mode 4", {0, 0, 5}, 1, 4, 3, 0},
        {"render mode 1", {0, 0, 5}, 1, 1, 3, 36},
        {"blob model", {0, 0, 5}, 1, 0, 1, 0},
    };
    for (const CASE& c : cases) {
        SetUp();
        MODEL3& m = Caster(0);
        m.RenderMode = c.RenderMode;
        m.EffectMode = c.EffectMode;
        lib->Objects[0]->Visible = c.Visible;
        lib->LightPosition = c.Light;
        EXPECT_TRUE(lib->ShadowVolumeBuild());
        EXPECT_EQ(lib->ShadowVolumes.ShadowVolumeCount[0], c.Count) << c.Name;
    }
}

TEST_F(ShadowVolume, GatherStopsBelowTheSixteenBitLimitAcrossObjects) {
    // 10,000 quads give 60,000 vertices; the second object may add only
    // what keeps the running count below 65,000.
    Caster(0, 10000);
    Caster(1, 10000);
    lib->LightPosition = {0, 0, 5};
    ASSERT_TRUE(lib->ShadowVolumeBuild());
    const int32 first = lib->ShadowVolumes.ShadowVolumeCount[0] / 18 * 3;
    const int32 second = lib->ShadowVolumes.ShadowVolumeCount[1] / 18 * 3;
    EXPECT_EQ(first, 60000);
    EXPECT_LT(first + second, ShadowGatherLimit);
    EXPECT_GE(first + second + 6, ShadowGatherLimit);
}

TEST_F(ShadowVolume, SingularWorldCastsNothing) {
    Caster(0);
    for (float& s : lib->Objects[0]->Scale) s = 0;
    lib->ObjectWorldUpdate(0);
    lib->LightPosition = {0, 0, 5};
    EXPECT_TRUE(lib->ShadowVolumeBuild());
    EXPECT_EQ(lib->ShadowVolumes.ShadowVolumeCount[0], 0);
}

TEST(ShadowPlanar, QuadsFlattenOntoTheOffsetPlaneInParts) {
    std::unique_ptr<MODEL3> m = Model3_Create(true, 100, 400);
    QuadFill(*m, 3);
    for (int i = 0; i < 4; ++i) m->Positions[i].y += 7;  // height does not matter
    m->Faces[1].CornerCount = 2;                          // a line: counted, not drawn
    m->EffectOffset = -0.5f;
    int32 polygons = 0, next = 0;
    std::vector<VERTEX3D> out(7);
    // Room for one quad's six vertices at a time.
    int32 count = ShadowPlanarAssemble(*m, next, out.data(), 7, polygons);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(next, 2);  // the line went through with the first part
    EXPECT_EQ(polygons, 6);
    const float xs[6] = {0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i].X, xs[i]);
        EXPECT_EQ(out[i].Y, -0.5f);
        EXPECT_EQ(out[i].Diffuse, 0xff000000u);
        EXPECT_EQ(out[i].NY, -1.0f);
    }
    EXPECT_EQ(out[2].Z, 0.0f);
    count = ShadowPlanarAssemble(*m, next, out.data(), 7, polygons);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(polygons, 10);
    EXPECT_EQ(next, 3);
}

TEST(Outline, HullIsReversedPushedOutAndMirroredInParts) {
    std::unique_ptr<MODEL3> m = Model3_Create(true, 100, 400);
    QuadFill(*m, 2);
    m->OutlineWidth = 2;  // 0.1 units out
    int32 polygons = 0, next = 0;
    std::vector<VERTEX3D> out(24);
    int32 count = OutlineAssemble(*m, 0, next, out.data(), 24, polygons);
    ASSERT_EQ(count, 12);
    EXPECT_EQ(polygons, 16);
    // Corners 3, 2, 1 then 3, 1, 0, pushed along (0, 0, -1).
    const float xs[6] = {1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i].X, xs[i]) << i;
        EXPECT_FLOAT_EQ(out[i].Z, -0.1f);
        EXPECT_EQ(out[i].Diffuse, 0xff000000u);
    }

    // Mirrored: 12 vertices per quad, so a 12-vertex scratch takes one face a call.
    m->Materials[0].MirrorX = 1;
    polygons = 0;
    next = 0;
    count = OutlineAssemble(*m, 0, next, out.data(), 12, polygons);
    ASSERT_EQ(count, 12);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(polygons, 16);
    EXPECT_EQ(out[6].X, -out[2].X);
    EXPECT_EQ(out[8].X, -out[0].X);
    count = OutlineAssemble(*m, 0, next, out.data(), 12, polygons);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(OutlineAssemble(*m, 0, next, out.data(), 12, polygons), 0);

    // Without vertex normals the hull follows the face normal.
    m->Materials[0].MirrorX = 0;
    m->NormalCount = 0;
    m->Faces[0].FaceNormal = {0, 1, 0};
    next = 0;
    OutlineAssemble(*m, 0, next, out.data(), 24, polygons);
    EXPECT_FLOAT_EQ(out[0].Y, 0.1f);
    EXPECT_FLOAT_EQ(out[0].Z, 0.0f);
}

// The hull shows from behind: every hull triangle turns its front against
// the normal it was pushed along, also in a file whose faces are wound
// against their own normals (where reversing the corners would turn the hull
// to face the viewer and cover the model).
TEST(Outline, HullFacesAgainstItsNormalsWhicheverWayTheFileWinds) {
    for (const float nz : {-1.0f, 1.0f}) {
        std::unique_ptr<MODEL3> m = Model3_Create(true, 100, 400);
        QuadFill(*m, 1);
        m->Normals[0] = {0, 0, nz};
        int32 polygons = 0, next = 0;
        std::vector<VERTEX3D> out(24);
        const int32 count = OutlineAssemble(*m, 0, next, out.data(), 24, polygons);
        ASSERT_EQ(count, 6);
        for (int32 t = 0; t < 2; ++t) {
            const VERTEX3D* v = &out[3 * t];
            const float ex = v[1].X - v[0].X, ey = v[1].Y - v[0].Y, fx = v[2].X - v[1].X, fy = v[2].Y - v[1].Y;
            const float frontZ = ex * fy - ey * fx;  // the front side's normal, z part
            EXPECT_LT(frontZ * nz, 0) << nz << " " << t;
            EXPECT_FLOAT_EQ(v[0].Z, 0.05f * nz);
        }
    }
}

// Borders of open sheets are found by the positions' values, so a closed
// model whose faces repeat their points (as DXF faces do) has none; the
// outline leaves out an open single-sided face and keeps a double-sided one.
TEST(Outline, OpenSheetsCastNoHull) {
    std::unique_ptr<MODEL3> m = Model3_Create(true, 100, 400);
    // A tetrahedron, each face with corners of its own.
    const vec3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int32 faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    m->PositionCount = 12;
    m->FaceCount = 4;
    m->NormalCount = 1;
    m->Normals[0] = {0, 0, -1};
    m->UvCount = 1;
    for (int32 f = 0; f < 4; ++f) {
        m->Faces[f] = FACE{3, {}, 0, {0, 0, -1}};
        for (int32 k = 0; k < 3; ++k) {
            m->Positions[3 * f + k] = p[faces[f][k]];
            m->Faces[f].Corners[k] = CORNER{3 * f + k, 0, 0, 0};
        }
    }
    PLAIN_ARRAY<uint8> open = OpenFacesFind(*m);
    for (int32 f = 0; f < 4; ++f) EXPECT_EQ(open[f], 0) << f;
    m->FaceCount = 3;  // one face taken away: the three left border the hole
    open = OpenFacesFind(*m);
    for (int32 f = 0; f < 3; ++f) EXPECT_EQ(open[f], 1) << f;

    std::unique_ptr<MODEL3> sheet = Model3_Create(true, 100, 400);
    QuadFill(*sheet, 1);
    open = OpenFacesFind(*sheet);
    ASSERT_EQ(open[0], 1);
    int32 polygons = 0, next = 0;
    std::vector<VERTEX3D> out(24);
    EXPECT_EQ(OutlineAssemble(*sheet, 0, next, out.data(), 24, polygons, open.get()), 0);
    EXPECT_EQ(next, 1);
    sheet->Materials[0].DoubleSided = 1;
    next = 0;
    EXPECT_EQ(OutlineAssemble(*sheet, 0, next, out.data(), 24, polygons, open.get()), 12);
}

// A double-sided face has two outsides, so two hulls: its back pushed out
// along the normal, and its front pushed out the other way, whichever way
// the file's normals point. An inward-facing closed model then keeps a rim
// behind it instead of a hull in front of it.
TEST(Outline, DoubleSidedFacesGetAHullOnEachSide) {
    std::unique_ptr<MODEL3> m = Model3_Create(true, 100, 400);
    QuadFill(*m, 1);
    m->OutlineWidth = 2;  // 0.1 units
    m->Materials[0].DoubleSided = 1;
    int32 polygons = 0, next = 0;
    std::vector<VERTEX3D> out(24);
    ASSERT_EQ(OutlineAssemble(*m, 0, next, out.data(), 24, polygons), 12);
    EXPECT_EQ(polygons, 16);
    // The second hull: corners 0, 1, 2 then 0, 2, 3 (the face's own winding), pushed along +z.
    const float xs[6] = {0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[6 + i].X, xs[i]) << i;
        EXPECT_FLOAT_EQ(out[6 + i].Z, 0.1f) << i;
        EXPECT_FLOAT_EQ(out[i].Z, -0.1f) << i;
    }
    // Mirrored as well: 24 vertices, more than a 12-vertex scratch takes.
    m->Materials[0].MirrorX = 1;
    next = 0;
    EXPECT_EQ(OutlineAssemble(*m, 0, next, out.data(), 12, polygons), 0);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(OutlineAssemble(*m, 0, next, out.data(), 24, polygons), 24);
}

}  // namespace
