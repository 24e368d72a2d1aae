// The importers' shared toolkit: capacities, polygon splitting, index
// clamping, the material count, normals and texture names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>
#include <cstdlib>
#include <string>

#include "core/file_bytes.h"
#include "import/import_kit.h"
#include "tools/qkp_write.h"
#include "tests/native/lib_fixture.h"

namespace {

using namespace QKL;

// The fixture supplies lib, whose limits size the builders, and the models that Finish fills.
class ImportKit : public LIB_FIXTURE {};

// Normal and colour index 0 raise no clamp report even when those lists are empty, so corners made
// here count only for the position or UV a test sets wrong.
CORNER At(int32 position, int32 uv = 0) { return CORNER{position, 0, 0, uv}; }

// Corners on one line have no plane to split them in: the fan of quads, as
// before the split, and a note that says so.
TEST_F(ImportKit, PolygonsWithoutAreaFallBackToTheTrianglesOfTheirFan) {
    MODEL_BUILD build(lib->VertexMax, lib->PolygonLimit);
    for (int32 i = 0; i < 7; ++i) build.PositionAdd(vec3{static_cast<float>(i), 0, 0});
    struct CASE {
        int32 Corners;
        int32 Faces;
    };
    for (const CASE c : {CASE{3, 1}, CASE{4, 1}, CASE{5, 2}, CASE{6, 2}, CASE{7, 3}}) {
        MODEL_BUILD b(lib->VertexMax, lib->PolygonLimit);
        for (int32 i = 0; i < 7; ++i) b.PositionAdd(vec3{static_cast<float>(i), 0, 0});
        CORNER corners[7];
        for (int32 k = 0; k < c.Corners; ++k) corners[k] = At(k);
        ASSERT_EQ(b.FaceAdd(corners, c.Corners, 0), c.Faces) << c.Corners;
        MODEL3& m = Model();
        MODEL_READ_REPORT report;
        b.Finish(m, 1, report);
        // The triangles (0, k, k+1) of the whole polygon, in order.
        std::vector<std::pair<int32, int32>> triangles;
        for (int32 f = 0; f < m.FaceCount; ++f) {
            const FACE& face = m.Faces[f];
            EXPECT_EQ(face.Corners[0].Position, 0);
            for (int32 k = 1; k + 1 < face.CornerCount; ++k)
                triangles.emplace_back(face.Corners[k].Position, face.Corners[k + 1].Position);
        }
        ASSERT_EQ(triangles.size(), static_cast<std::size_t>(c.Corners - 2));
        for (int32 k = 0; k < c.Corners - 2; ++k) EXPECT_EQ(triangles[k], std::make_pair(k + 1, k + 2));
        EXPECT_EQ(report.Notes.size(), c.Corners > 4 ? 1u : 0u) << c.Corners;
    }
}

// A bad position or too few corners drop the whole polygon, while a bad UV or material is set to 0
// and the face is kept. Both outcomes are counted in the report.
TEST_F(ImportKit, BadIndicesAreDroppedOrClampedAndReported) {
    MODEL_BUILD b(lib->VertexMax, lib->PolygonLimit);
    for (int32 i = 0; i < 4; ++i) b.PositionAdd(vec3{static_cast<float>(i), static_cast<float>(i * i), 1});
    b.UvAdd(vec2{0.5f, 0.5f});
    // Only positions 0 to 3 exist, so index 9 rejects all three corners.
    const CORNER outside[3] = {At(0), At(1), At(9)};
    EXPECT_EQ(b.FaceAdd(outside, 3, 0), 0);
    const CORNER two[2] = {At(0), At(1)};
    EXPECT_EQ(b.FaceAdd(two, 2, 0), 0);
    // The list holds one UV, which puts both 5 and -1 outside it. Material 300 is out of range as
    // well, which makes three clamps from one face.
    const CORNER badUv[3] = {At(0), At(1, 5), At(2, -1)};
    EXPECT_EQ(b.FaceAdd(badUv, 3, 300), 1);
    const CORNER fine[3] = {At(1), At(2), At(3)};
    EXPECT_EQ(b.FaceAdd(fine, 3, 6), 1);
    MODEL3& m = Model();
    MODEL_READ_REPORT report;
    b.Finish(m, 2, report);
    ASSERT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.Faces[0].Material, 0);
    EXPECT_EQ(m.Faces[0].Corners[1].Uv, 0);
    EXPECT_EQ(m.Faces[0].Corners[2].Uv, 0);
    EXPECT_EQ(report.IndicesClamped, 3);  // the material and two UVs
    ASSERT_EQ(report.Notes.size(), 1u);   // two faces dropped
    // Both drops share one note that carries their number, instead of one note for each polygon.
    EXPECT_NE(report.Notes[0].find("2 個"), std::string::npos);
    // The caller announces 2 materials, but the count is raised to the highest index in use plus
    // one: 6 + 1 = 7.
    EXPECT_EQ(m.MaterialCount, 7);  // the faces name material 6
}

// The polygon of shared indices (the LightWave reader's) against FaceAdd of
// the same corners built one by one: the same faces, clamps, drops and notes.
TEST_F(ImportKit, SharedIndexPolygonsMatchFaceAddOfTheirCorners) {
    struct CASE {
        int32 Corners;
        // Normal, colour and UV index that all corners of the polygon have in common.
        CORNER Shared;  // Position unused
        int32 Material;
        // Face capacity of both builders. One place is already taken when the polygon arrives, so
        // a limit of 2 leaves a single place for a polygon of seven corners, which needs three.
        int32 PolygonLimit;
        uint16 LastPosition;  // 99: outside the positions, the polygon dropped
        bool PointsAndLines = false;
        int32 Added = -1;     // the faces it gives, when the row says
    };
    // The rows cover each size from 3 to 7 corners, indices outside their lists, a position
    // outside the list and too little room for the faces.
    const CASE cases[] = {
        {2, {0, 0, 0, 0}, 0, 100, 1},  {3, {0, 0, 0, 0}, 1, 100, 2},   {4, {0, 0, 1, 0}, 2, 100, 3},
        {5, {0, 0, 0, 0}, 0, 100, 4},  {6, {0, 0, 0, 0}, 0, 100, 5},   {7, {0, 0, 1, 0}, 3, 100, 6},
        {4, {0, 0, 5, 0}, 0, 100, 3},  {3, {0, -3, 0, -1}, 0, 100, 2}, {7, {0, 0, 9, 7}, 300, 100, 6},
        {4, {0, 0, 0, 0}, 0, 100, 99}, {7, {0, 0, 0, 0}, 0, 2, 6},     {4, {0, 0, 0, 0}, 0, 1, 3},
        // Points and lines kept: one face of their own corners, the same checks.
        {1, {0, 0, 1, 0}, 2, 100, 6, true, 1}, {2, {0, 0, 9, 7}, 0, 100, 5, true, 1},
        {2, {0, 0, 0, 0}, 300, 100, 4, true, 1}, {2, {0, 0, 0, 0}, 0, 1, 3, true, 0},
        {1, {0, 0, 0, 0}, 0, 100, 99, true, 0}, {0, {0, 0, 0, 0}, 0, 100, 0, true, 0},
        {2, {0, 0, 0, 0}, 0, 100, 1, false, 0},
    };
    for (const CASE& c : cases) {
        MODEL_BUILD byCorner(lib->VertexMax, c.PolygonLimit), byShared(lib->VertexMax, c.PolygonLimit);
        for (MODEL_BUILD* b : {&byCorner, &byShared}) {
            // Has to come before the first face, since it changes what FaceAdd accepts: without it
            // a polygon of two corners gives no face.
            if (c.PointsAndLines) b->PointsAndLinesKeep();
            for (int32 i = 0; i < 7; ++i) b->PositionAdd(vec3{static_cast<float>(i), static_cast<float>(i * i), 0});
            // With two colours and one UV, colour 1 in the rows is valid, while colours 5 and 9
            // and UV 7 are out of range.
            b->ColorAdd(color4{1, 2, 3, 255});
            b->ColorAdd(color4{4, 5, 6, 255});
            b->UvAdd(vec2{0.5f, 0.5f});
            // A face already there, so a limit of 1 leaves no room.
            const CORNER first[3] = {At(0), At(1), At(2)};
            b->FaceAdd(first, 3, 0);
        }
        uint16 positions[7];
        CORNER corners[7];
        for (int32 k = 0; k < c.Corners; ++k) {
            // Corners are numbered 0, 1, 2 and so on, and only the last one comes from the row.
            // Four corners with 99 give 0, 1, 2, 99, so the bad index is met after three good
            // ones.
            positions[k] = k + 1 == c.Corners ? c.LastPosition : static_cast<uint16>(k);
            corners[k] = c.Shared;
            // The position is set after the copy, which would otherwise overwrite it with the
            // row's unused one.
            corners[k].Position = positions[k];
        }
        const int32 added = byCorner.FaceAdd(corners, c.Corners, c.Material);
        EXPECT_EQ(byShared.FaceAdd(positions, c.Corners, c.Shared, c.Material), added) << c.Corners;
        // Agreement alone would also hold if both overloads were wrong in the same way, so the
        // rows for points and lines state the count as well. -1 means the row does not.
        if (c.Added >= 0) {
            EXPECT_EQ(added, c.Added) << c.Corners;
        }
        // Two separate models, because both results must exist at the same time to be compared.
        MODEL3& a = Model(0);
        MODEL3& b = Model(1);
        MODEL_READ_REPORT ra, rb;
        byCorner.Finish(a, 1, ra);
        byShared.Finish(b, 1, rb);
        // Stops on a difference, since the loop uses a's face count to index b's faces.
        ASSERT_EQ(a.FaceCount, b.FaceCount) << c.Corners;
        for (int32 f = 0; f < a.FaceCount; ++f) {
            EXPECT_EQ(a.Faces[f].CornerCount, b.Faces[f].CornerCount);
            EXPECT_EQ(a.Faces[f].Material, b.Faces[f].Material);
            // Runs to CornerMax and not to CornerCount, so the unused corners of points, lines and
            // triangles must match too.
            for (int32 k = 0; k < CornerMax; ++k) {
                const CORNER& x = a.Faces[f].Corners[k];
                const CORNER& y = b.Faces[f].Corners[k];
                EXPECT_TRUE(x.Position == y.Position && x.Normal == y.Normal && x.Color == y.Color && x.Uv == y.Uv)
                    << "polygon of " << c.Corners << ", face " << f << ", corner " << k;
            }
        }
        EXPECT_EQ(a.MaterialCount, b.MaterialCount);
        EXPECT_EQ(ra.IndicesClamped, rb.IndicesClamped) << c.Corners;
        EXPECT_EQ(ra.Notes, rb.Notes) << c.Corners;
    }
}

// The last position gathered is a corner; the count itself, one past it and
// -1 are not, whichever way the corners come.
TEST_F(ImportKit, CornerPositionsStopAtTheLastGathered) {
    for (const int32 last : {-1, 3, 4, 2}) {
        const bool kept = last == 2;
        MODEL_BUILD byCorner(lib->VertexMax, lib->PolygonLimit), byPosition(lib->VertexMax, lib->PolygonLimit);
        for (MODEL_BUILD* b : {&byCorner, &byPosition})
            for (int32 i = 0; i < 3; ++i) b->PositionAdd(vec3{static_cast<float>(i), static_cast<float>(i * i), 0});
        const CORNER corners[3] = {At(0), At(1), At(last)};
        EXPECT_EQ(byCorner.FaceAdd(corners, 3, 0), kept ? 1 : 0) << last;
        if (last >= 0) {
            const uint16 positions[3] = {0, 1, static_cast<uint16>(last)};
            EXPECT_EQ(byPosition.FaceAdd(positions, 3, CORNER{0, 0, 0, 0}, 0), kept ? 1 : 0) << last;
        }
    }
}

TEST_F(ImportKit, ArraysKeepOnlyWhatWasReadAndCapacitiesHold) {
    MODEL_BUILD b(3, 1);  // three positions, one face
    for (int32 i = 0; i < 5; ++i) b.PositionAdd(vec3{1, 2, -3});
    // Positions 4 and 5 are refused when they are added, not later in Finish.
    EXPECT_EQ(b.PositionCount(), 3);
    const CORNER tri[3] = {At(0), At(1), At(2)};
    b.FaceAdd(tri, 3, 0);
    // The only face place is taken, so this second face is dropped and leads to a note.
    b.FaceAdd(tri, 3, 0);
    MODEL3& m = Model();
    MODEL_READ_REPORT report;
    b.Finish(m, 0, report);
    EXPECT_EQ(m.PositionCount, 3);
    EXPECT_EQ(m.PositionCapacity, 3);
    EXPECT_EQ(m.FaceCapacity, 1);
    // Finish is told 0 materials, but the face kept uses material 0, so the count has to be 1.
    EXPECT_EQ(m.MaterialCount, 1);
    // The z value keeps its sign: the builder does not mirror coordinates.
    EXPECT_EQ(m.Positions[2].z, -3.0f);
    EXPECT_EQ(m.VertexSkin[1].AutoAssign, 1);
    EXPECT_EQ(report.Notes.size(), 2u);  // positions and faces over the limits
}

// Also shows that Finish accepts a builder to which nothing was added.
TEST_F(ImportKit, MaterialCountIsAtMost128) {
    MODEL_BUILD b(lib->VertexMax, lib->PolygonLimit);
    MODEL3& m = Model();
    MODEL_READ_REPORT report;
    b.Finish(m, 500, report);
    EXPECT_EQ(m.MaterialCount, 128);
}

TEST_F(ImportKit, NormalsFillTheListForEveryCorner) {
    MODEL_BUILD b(lib->VertexMax, lib->PolygonLimit);
    // A square in the z = 0 plane and a degenerate face (corners in a line).
    b.PositionAdd(vec3{0, 0, 0});
    b.PositionAdd(vec3{0, 1, 0});
    b.PositionAdd(vec3{1, 1, 0});
    b.PositionAdd(vec3{1, 0, 0});
    b.PositionAdd(vec3{2, 0, 0});
    const CORNER quad[4] = {At(0), At(1), At(2), At(3)};
    // Positions 3, 4 and 0 all lie on the x axis, so this face has no direction of its own.
    // Position 4 belongs to no other face, while 3 and 0 are shared with the square.
    const CORNER line[3] = {At(3), At(4), At(0)};
    b.FaceAdd(quad, 4, 0);
    b.FaceAdd(line, 3, 0);
    MODEL3& m = Model();
    MODEL_READ_REPORT report;
    b.Finish(m, 1, report);
    ASSERT_TRUE(ImportNormalsCompute(*lib, m));
    ASSERT_GT(m.NormalCount, 0);
    for (int32 f = 0; f < m.FaceCount; ++f)
        for (int32 k = 0; k < m.Faces[f].CornerCount; ++k) {
            const int32 n = m.Faces[f].Corners[k].Normal;
            // A normal index outside the list would make the read below run out of bounds, so the
            // range is checked first, for the degenerate face as well.
            ASSERT_GE(n, 0);
            ASSERT_LT(n, m.NormalCount);
            // DeformedNormals has one entry for each position and Normals is reached through the
            // corner's index; both ways must lead to the same value.
            const vec3 expected = m.DeformedNormals[m.Faces[f].Corners[k].Position];
            EXPECT_EQ(m.Normals[n].z, expected.z);
        }
    // Corner 1 is used by the square alone. Without this check a list of zeros would pass the
    // comparison above.
    EXPECT_NE(m.Normals[m.Faces[0].Corners[1].Normal].z, 0.0f);  // the square's own corner is lit
}

// The importers' list comes from the positions in the order the averaging
// first reaches them; it must be the list the corner walk of
// Model3_NormalListRebuild makes, entry for entry and corner for corner:
// faces met out of position order, normals shared by many positions, points
// and lines (no normal), positions no face uses, and a NaN position (whose
// corners each take a new entry).
TEST_F(ImportKit, ImportedNormalListIsTheCornerWalksList) {
    struct CASE {
        const char* Name;
        bool Reversed;   // faces added last row first: high positions are used first
        bool Short;      // a point and a line among the faces
        bool NaN;        // one position with a NaN coordinate
    };
    for (const CASE c : {CASE{"grid", false, false, false}, CASE{"reversed", true, false, false},
                         CASE{"short faces", true, true, false}, CASE{"NaN", false, true, true}}) {
        MODEL_BUILD b(lib->VertexMax, lib->PolygonLimit);
        b.PointsAndLinesKeep();
        constexpr int32 Side = 9;  // 8 x 8 quads, heights in a short cycle: normals repeat
        for (int32 y = 0; y <= Side; ++y)
            for (int32 x = 0; x <= Side; ++x)
                b.PositionAdd(vec3{x * 0.1f, y * 0.1f, static_cast<float>((x * 7 + y * 3) % 5) * 0.01f});
        b.PositionAdd(vec3{5, 5, 5});  // used by no face
        if (c.NaN) b.Position(12) = vec3{std::nanf(""), 0, 0};
        for (int32 row = 0; row < Side; ++row) {
            const int32 y = c.Reversed ? Side - 1 - row : row;
            for (int32 x = 0; x < Side; ++x) {
                const int32 a = y * (Side + 1) + x;
                const CORNER quad[4] = {At(a), At(a + 1), At(a + 2 + Side), At(a + 1 + Side)};
                // Every third quad split in two triangles, the second starting elsewhere.
                if ((x + y) % 3 == 0) {
                    const CORNER first[3] = {quad[0], quad[1], quad[2]}, second[3] = {quad[2], quad[3], quad[0]};
                    b.FaceAdd(first, 3, 0);
                    b.FaceAdd(second, 3, 0);
                } else {
                    b.FaceAdd(quad, 4, 0);
                }
            }
            if (c.Short && row == 3) {
                const CORNER point[1] = {At(40)}, line[2] = {At(41), At(7)};
                b.FaceAdd(point, 1, 0);
                b.FaceAdd(line, 2, 0);
            }
        }
        MODEL3& m = Model();
        MODEL_READ_REPORT report;
        b.Finish(m, 1, report);
        ASSERT_TRUE(ImportNormalsCompute(*lib, m)) << c.Name;
        // Sized to its entries: no room kept for a list as long as the corners.
        EXPECT_EQ(m.NormalCapacity, m.NormalCount) << c.Name;
        const std::vector<vec3> list(m.Normals.get(), m.Normals.get() + m.NormalCount);
        std::vector<int32> corners;
        for (int32 f = 0; f < m.FaceCount; ++f)
            for (int32 k = 0; k < CornerMax; ++k) corners.push_back(m.Faces[f].Corners[k].Normal);

        for (int32 f = 0; f < m.FaceCount; ++f)
            for (int32 k = 0; k < m.Faces[f].CornerCount && m.Faces[f].CornerCount >= 3; ++k) m.Faces[f].Corners[k].Normal = -7;
        ASSERT_TRUE(Model3_NormalListRebuild(m)) << c.Name;
        ASSERT_EQ(m.NormalCount, static_cast<int32>(list.size())) << c.Name;
        EXPECT_EQ(std::memcmp(m.Normals.get(), list.data(), sizeof(vec3) * list.size()), 0) << c.Name;
        std::size_t at = 0;
        for (int32 f = 0; f < m.FaceCount; ++f)
            for (int32 k = 0; k < CornerMax; ++k, ++at) ASSERT_EQ(m.Faces[f].Corners[k].Normal, corners[at]) << c.Name << " " << f << " " << k;
    }
}

// The list's rule written plainly, for a model large enough that the search
// takes its table's size from what it has seen (most normals new): each
// distinct vector once, in order of first use, +0 and -0 one vector, NaN a
// new entry at every corner. Checked on both ways the list is made.
class ImportKitLarge : public LIB_FIXTURE {
protected:
    ImportKitLarge() : LIB_FIXTURE(65000) {}  // LibInit's default PolygonMax
};

TEST_F(ImportKitLarge, NormalListOfManyDistinctNormalsFollowsTheRule) {
    MODEL_BUILD b(lib->VertexMax, lib->PolygonLimit);
    constexpr int32 Side = 80;  // 6,561 points: flat rows, rows of heights all different, flat rows
    for (int32 y = 0; y <= Side; ++y)
        for (int32 x = 0; x <= Side; ++x) {
            uint32 h = static_cast<uint32>(y * (Side + 1) + x) * 2654435761u;
            h ^= h >> 15;
            h *= 0x2c1b3c6du;
            h ^= h >> 12;
            // Flat rows first and last: the last ones meet a normal the table held before it grew.
            const float height = y >= 4 && y < Side / 2 ? static_cast<float>(h >> 8) / 16777216.0f : 0.0f;
            b.PositionAdd(vec3{x * 0.1f, y * 0.1f, height});
        }
    for (int32 y = 0; y < Side; ++y)
        for (int32 x = 0; x < Side; ++x) {
            const int32 a = y * (Side + 1) + x;
            const CORNER quad[4] = {At(a), At(a + 1), At(a + 2 + Side), At(a + 1 + Side)};
            b.FaceAdd(quad, 4, 0);
        }
    MODEL3& m = Model();
    MODEL_READ_REPORT report;
    b.Finish(m, 1, report);
    auto key = [](const vec3& n) {
        uint32 bits[3];
        std::memcpy(bits, &n, sizeof bits);
        for (uint32& v : bits) v = v == 0x80000000u ? 0u : v;
        return std::make_tuple(bits[0], bits[1], bits[2]);
    };
    for (const bool imported : {true, false}) {
        if (imported) ASSERT_TRUE(ImportNormalsCompute(*lib, m));
        else ASSERT_TRUE(Model3_NormalListRebuild(m));
        std::map<std::tuple<uint32, uint32, uint32>, int32> seen;
        std::vector<int32> first;  // the position each entry takes its vector from
        for (int32 f = 0; f < m.FaceCount; ++f)
            for (int32 k = 0; k < m.Faces[f].CornerCount; ++k) {
                const int32 p = m.Faces[f].Corners[k].Position;
                const auto found = seen.emplace(key(m.DeformedNormals[p]), static_cast<int32>(first.size()));
                if (found.second) first.push_back(p);
                ASSERT_EQ(m.Faces[f].Corners[k].Normal, found.first->second) << imported << " " << f << " " << k;
            }
        ASSERT_GT(first.size(), 3000u);  // most points have a normal of their own
        ASSERT_EQ(m.NormalCount, static_cast<int32>(first.size())) << imported;
        for (std::size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ(std::memcmp(&m.Normals[i], &m.DeformedNormals[first[i]], sizeof(vec3)), 0) << imported << " " << i;
    }
}

TEST(ImportNames, BaseNamesAndFolders) {
    EXPECT_EQ(TextureBaseName("C:\\data\\wood.bmp"), "wood.bmp");
    EXPECT_EQ(TextureBaseName("tex/a.png"), "a.png");
    EXPECT_EQ(TextureBaseName("plain.bmp"), "plain.bmp");
    // "表" is 0x95 0x5c in CP932: its second byte is a backslash.
    const std::string cp932 = std::string("dir\\\x95\x5c.bmp");
    EXPECT_EQ(TextureBaseName(cp932), std::string("\x95\x5c.bmp"));
    // Lead bytes run 0x81 to 0x9f and 0xe0 to 0xfc: a backslash after one is
    // its character's second byte; after 0x80, 0xa0 or 0xfd it is a separator.
    struct LEAD_CASE {
        const char* Path;
        const char* Base;
    };
    const LEAD_CASE leads[] = {
        {"d\\\x81\x5c.bmp", "\x81\x5c.bmp"}, {"d\\\x9f\x5c.bmp", "\x9f\x5c.bmp"},
        {"d\\\xe0\x5c.bmp", "\xe0\x5c.bmp"}, {"d\\\xfb\x5c.bmp", "\xfb\x5c.bmp"},
        {"d\\\xfc\x5c.bmp", "\xfc\x5c.bmp"}, {"d\\\x80\x5c.bmp", ".bmp"},
        {"d\\\xa0\x5c.bmp", ".bmp"},          {"d\\\xfd\x5c.bmp", ".bmp"},
    };
    for (const LEAD_CASE& c : leads) {
        EXPECT_EQ(TextureBaseName(c.Path), std::string(c.Base)) << c.Path;
        EXPECT_EQ(PathSlashes(c.Path), std::string("d/") + (std::string(c.Base) == ".bmp" ? std::string(c.Path + 2, 1) + "/.bmp" : c.Base)) << c.Path;
    }
    EXPECT_EQ(PathFolder("models\\a.mqo"), "models\\");
    EXPECT_EQ(PathFolder("a.mqo"), "");
    char name[NameSize];
    EXPECT_FALSE(NameCopy(name, "short"));
    EXPECT_TRUE(NameCopy(name, std::string(300, 'n')));
    EXPECT_EQ(std::string(name).size(), 255u);
    // A long Shift-JIS name is cut before a character that would not fit whole.
    const std::string kanji = std::string(254, 'n') + "\x95\x5c" + "tail";
    EXPECT_TRUE(NameCopy(name, kanji));
    EXPECT_EQ(std::string(name), std::string(254, 'n'));
    EXPECT_TRUE(NameCopy(name, std::string(253, 'n') + "\x95\x5c" + "tail"));
    EXPECT_EQ(std::string(name), std::string(253, 'n') + "\x95\x5c");
}

TEST(ImportNames, TexturesAreFoundBesideTheModel) {
    const std::string dir = testing::TempDir() + "import_kit_beside/";
    std::system(("mkdir -p " + dir).c_str());
    // One byte is no valid bitmap, which is enough here: the file is looked up, not decoded. This
    // also fails if the folder could not be made.
    ASSERT_TRUE(FileBytesWrite((dir + "wood.bmp").c_str(), std::vector<uint8>{1}));
    // The model file is never written; only the folder in its path matters.
    const std::string model = dir + "m.mqo";
    EXPECT_EQ(TextureFileFind("wood.bmp", model.c_str()), dir + "wood.bmp");
    // The folder named in the texture's path does not apply here, so the base name is tried beside
    // the model.
    EXPECT_EQ(TextureFileFind("C:\\tex\\wood.bmp", model.c_str()), dir + "wood.bmp");
    // With no file found, the name comes back as given, not empty.
    EXPECT_EQ(TextureFileFind("none.bmp", model.c_str()), "none.bmp");
    // A path that already leads to a file is used as it is, wherever the model lies.
    EXPECT_EQ(TextureFileFind((dir + "wood.bmp").c_str(), "elsewhere.mqo"), dir + "wood.bmp");
}

}  // namespace
