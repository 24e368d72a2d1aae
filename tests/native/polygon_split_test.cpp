// Polygons into triangles: concave outlines, holes joined by a bridge,
// straight runs, repeated corners, tilted and far-off planes, either turning
// direction; the fan where clipping cannot finish; and what the importers
// make of a real concave polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "import/import_kit.h"
#include "import/lwo_read.h"
#include "import/polygon_split.h"
#include "tests/native/lib_fixture.h"

namespace {

using namespace QKL;

struct P2 {
    double X, Y;
};

std::vector<P2> Circle(int32 n, double radius, double cx = 0, double cy = 0, bool clockwise = false) {
    std::vector<P2> out;
    for (int32 k = 0; k < n; ++k) {
        const double a = 6.283185307179586 * k / n * (clockwise ? -1 : 1);
        out.push_back(P2{cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return out;
}

// Even-odd rule: the sides of a bridge cancel, as they should.
bool Inside(const std::vector<P2>& outline, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const P2 a = outline[i], b = outline[j];
        if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X) in = !in;
    }
    return in;
}

double Cross(P2 a, P2 b, P2 c) { return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X); }

double SignedArea(const std::vector<P2>& outline) {
    double sum = 0;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
        sum += outline[j].X * outline[i].Y - outline[i].X * outline[j].Y;
    return sum / 2;
}

// An outline drawn in the plane through origin spanned by u and v.
std::vector<vec3> Placed(const std::vector<P2>& outline, vec3 origin, vec3 u, vec3 v) {
    std::vector<vec3> out;
    for (const P2& p : outline)
        out.push_back(vec3{static_cast<float>(origin.x + p.X * u.x + p.Y * v.x),
                           static_cast<float>(origin.y + p.X * u.y + p.Y * v.y),
                           static_cast<float>(origin.z + p.X * u.z + p.Y * v.z)});
    return out;
}

// The triangles cover the outline exactly once and nothing outside it: every
// point of a grid over it lies in as many triangles as the outline holds it
// (1 or 0), and every triangle turns the outline's way.
void CoverageCheck(const std::vector<P2>& outline, const std::vector<int32>& triangles, const std::string& name) {
    const double turn = SignedArea(outline) > 0 ? 1 : -1;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const P2 a = outline[triangles[t]], b = outline[triangles[t + 1]], c = outline[triangles[t + 2]];
        EXPECT_GT(turn * Cross(a, b, c), 0) << name << ": triangle " << t / 3 << " inverted or flat";
    }
    double loX = 1e30, hiX = -1e30, loY = 1e30, hiY = -1e30;
    for (const P2& p : outline) {
        loX = std::fmin(loX, p.X), hiX = std::fmax(hiX, p.X);
        loY = std::fmin(loY, p.Y), hiY = std::fmax(hiY, p.Y);
    }
    int32 wrong = 0, insideSeen = 0;
    const int32 steps = 61;
    for (int32 i = 0; i < steps; ++i)
        for (int32 j = 0; j < steps; ++j) {
            // Off the grid's rationals, so no sample lies on an edge.
            const double x = loX + (hiX - loX) * (i + 0.381966 + 0.0131 * j) / steps;
            const double y = loY + (hiY - loY) * (j + 0.618034 + 0.0071 * i) / steps;
            int32 covered = 0;
            for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
                const P2 a = outline[triangles[t]], b = outline[triangles[t + 1]], c = outline[triangles[t + 2]];
                const P2 q{x, y};
                const double s1 = Cross(a, b, q), s2 = Cross(b, c, q), s3 = Cross(c, a, q);
                if ((s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0)) ++covered;
            }
            const int32 expected = Inside(outline, x, y) ? 1 : 0;
            insideSeen += expected;
            if (covered != expected) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << name << ": grid points covered wrongly";
    EXPECT_GT(insideSeen, 50) << name;
}

struct OUTLINE_CASE {
    const char* Name;
    std::vector<P2> Outline;
    int32 Triangles;  // expected count
};

std::vector<OUTLINE_CASE> Outlines() {
    std::vector<OUTLINE_CASE> cases;
    cases.push_back({"convex 24-gon", Circle(24, 1), 22});
    std::vector<P2> star;
    for (int32 k = 0; k < 10; ++k) {
        const double a = 6.283185307179586 * k / 10, r = k % 2 ? 0.4 : 1.0;
        star.push_back(P2{r * std::cos(a), r * std::sin(a)});
    }
    cases.push_back({"star", star, 8});
    cases.push_back({"star, clockwise", std::vector<P2>(star.rbegin(), star.rend()), 8});
    // A comb: three teeth, straight runs along the back and the teeth's sides.
    cases.push_back({"comb with straight runs",
                     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {5, 0}, {5, 1}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 2}, {3, 3},
                      {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 2}, {0, 1}},
                     17});
    cases.push_back({"U", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 6});
    // A ring as modellers write one: the outer circle, a bridge in, the inner
    // circle the other way, the bridge back; both bridge ends visited twice.
    std::vector<P2> ring;
    const std::vector<P2> outer = Circle(16, 1.0), inner = Circle(16, 0.8);
    for (int32 k = 0; k <= 16; ++k) ring.push_back(outer[k % 16]);
    for (int32 k = 0; k <= 16; ++k) ring.push_back(inner[(16 - k) % 16]);
    cases.push_back({"ring with a bridge", ring, 32});
    // Corners repeated right after themselves, and the first one again at the end.
    cases.push_back({"repeated corners", {{0, 0}, {0, 0}, {2, 0}, {2, 2}, {2, 2}, {1, 1}, {0, 2}, {0, 0}}, 3});
    return cases;
}

TEST(PolygonSplit, ConcaveOutlinesAreCoveredOnceInTheirOwnPlane) {
    POLYGON_SPLITTER splitter;
    // The same outlines in the ground plane, in a tilted plane far from the
    // origin, and seen from behind (which reverses their turning).
    struct PLANE {
        const char* Name;
        vec3 Origin, U, V;
    };
    const PLANE planes[] = {
        {"z = 0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"tilted, far off", {1200, -300, 850}, {0.6f, 0, 0.8f}, {0.48f, 0.6f, -0.36f}},
        {"x = 2, mirrored", {2, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const OUTLINE_CASE& c : Outlines())
        for (const PLANE& plane : planes) {
            const std::string name = std::string(c.Name) + " in " + plane.Name;
            const std::vector<vec3> points = Placed(c.Outline, plane.Origin, plane.U, plane.V);
            ASSERT_EQ(splitter.Split(points.data(), static_cast<int32>(points.size())), POLYGON_SPLIT::Clipped) << name;
            const std::vector<int32>& t = splitter.Triangles();
            EXPECT_EQ(static_cast<int32>(t.size()), 3 * c.Triangles) << name;
            for (int32 k : t) ASSERT_TRUE(k >= 0 && k < static_cast<int32>(points.size())) << name;
            CoverageCheck(c.Outline, t, name);
        }
}

TEST(PolygonSplit, WhatCannotBeClippedIsFanned) {
    POLYGON_SPLITTER splitter;
    std::vector<P2> pentagram;
    for (int32 k = 0; k < 5; ++k) {
        const double a = 6.283185307179586 * 2 * k / 5;
        pentagram.push_back(P2{std::cos(a), std::sin(a)});
    }
    std::vector<P2> straight;
    for (int32 k = 0; k < 6; ++k) straight.push_back(P2{static_cast<double>(k), 2.0 * k});
    const struct {
        const char* Name;
        std::vector<P2> Outline;
    } cases[] = {
        {"pentagram", pentagram},
        {"bow tie", {{0, 0}, {1, 0}, {2, 1}, {2, 0}, {1, 1}, {0, 1}}},
        {"straight line", straight},
        {"one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
    };
    for (const auto& c : cases) {
        const std::vector<vec3> points = Placed(c.Outline, vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 1, 0});
        const int32 n = static_cast<int32>(points.size());
        EXPECT_EQ(splitter.Split(points.data(), n), POLYGON_SPLIT::Fanned) << c.Name;
        std::vector<int32> fan;
        for (int32 k = 1; k + 1 < n; ++k) fan.insert(fan.end(), {0, k, k + 1});
        EXPECT_EQ(splitter.Triangles(), fan) << c.Name;
    }
    // Coordinates that are not numbers have no plane either.
    const std::vector<vec3> bad = {{0, 0, 0}, {1, 0, 0}, {NAN, 1, 0}, {0, 1, 0}, {0, 0.5f, 0}};
    EXPECT_EQ(splitter.Split(bad.data(), 5), POLYGON_SPLIT::Fanned);
}

TEST(PolygonSplit, CornerListsAreCheckedAgainstThePositions) {
    const std::vector<vec3> positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}};
    std::vector<int32> triangles{7};
    const int32 good[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(PolygonTriangulate(good, 5, positions.data(), 5, triangles), POLYGON_SPLIT::Clipped);
    EXPECT_EQ(triangles.size(), 9u);
    // An index outside the positions, either side, refuses the polygon.
    for (int32 bad : {-1, 5, 6}) {
        const int32 corners[5] = {0, 1, bad, 3, 4};
        EXPECT_EQ(PolygonTriangulate(corners, 5, positions.data(), 5, triangles), POLYGON_SPLIT::Refused) << bad;
        EXPECT_TRUE(triangles.empty()) << bad;
    }
    EXPECT_EQ(PolygonTriangulate(good, 2, positions.data(), 5, triangles), POLYGON_SPLIT::Refused);
    // A corner list naming one position twice (a bridge end) is split as any other.
    const std::vector<vec3> ring = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}};
    const int32 keyhole[10] = {0, 1, 2, 3, 0, 4, 5, 6, 7, 4};
    EXPECT_EQ(PolygonTriangulate(keyhole, 10, ring.data(), 8, triangles), POLYGON_SPLIT::Clipped);
    EXPECT_EQ(triangles.size(), 3u * 8);
}

// Every way a polygon is refused, through both forms of the split: no
// triangles are left from the polygon split before it.
TEST(PolygonSplit, EachRefusalLeavesNoTriangles) {
    const std::vector<vec3> positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const int32 square[4] = {0, 1, 2, 3}, outside[4] = {0, 1, 2, 4}, below[4] = {0, -1, 2, 3};
    const struct {
        const char* Name;
        const vec3* Points;  // the points, or in the corners form the positions
        const int32* Corners;
        bool UseCorners;
        int32 Count, PositionCount;
    } cases[] = {
        {"no points", nullptr, nullptr, false, 4, 0},
        {"two points", positions.data(), nullptr, false, 2, 0},
        {"no points at all", positions.data(), nullptr, false, 0, 0},
        {"no corners", nullptr, nullptr, true, 4, 4},
        {"no positions", nullptr, square, true, 4, 4},
        {"two corners", positions.data(), square, true, 2, 4},
        {"a corner past the positions", positions.data(), outside, true, 4, 4},
        {"a negative corner", positions.data(), below, true, 4, 4},
        {"every corner past no positions", positions.data(), square, true, 4, 0},
    };
    POLYGON_SPLITTER splitter;
    for (const auto& c : cases) {
        ASSERT_EQ(splitter.Split(positions.data(), 4), POLYGON_SPLIT::Clipped);
        ASSERT_FALSE(splitter.Triangles().empty());
        const POLYGON_SPLIT r = c.UseCorners ? splitter.Split(c.Corners, c.Count, c.Points, c.PositionCount)
                                             : splitter.Split(c.Points, c.Count);
        EXPECT_EQ(r, POLYGON_SPLIT::Refused) << c.Name;
        EXPECT_TRUE(splitter.Triangles().empty()) << c.Name;
    }
}

class PolygonBuild : public LIB_FIXTURE {};

// Through the toolkit: the triangles keep each corner's own indices, and a
// polygon that had to be fanned says so in the report.
TEST_F(PolygonBuild, TrianglesCarryTheirCornersAndFansAreLogged) {
    MODEL_BUILD b(lib->VertexMax, lib->PolygonLimit);
    const std::vector<P2> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    for (const P2& p : u) b.PositionAdd(vec3{static_cast<float>(p.X), static_cast<float>(p.Y), 0});
    for (int32 k = 0; k < 8; ++k) b.UvAdd(vec2{static_cast<float>(k), 0});
    CORNER corners[8];
    for (int32 k = 0; k < 8; ++k) corners[k] = CORNER{k, 0, 0, k};
    EXPECT_EQ(b.FaceAdd(corners, 8, 2), 6);
    // The bow tie falls back to the fan: two quads.
    const std::vector<vec3> bow = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    MODEL_BUILD fanned(lib->VertexMax, lib->PolygonLimit);
    for (const vec3& p : bow) fanned.PositionAdd(p);
    const CORNER bowCorners[6] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
    EXPECT_EQ(fanned.FaceAdd(bowCorners, 6, 0), 2);
    MODEL3& m = Model(0);
    MODEL_READ_REPORT report;
    b.Finish(m, 1, report);
    ASSERT_EQ(m.FaceCount, 6);
    std::vector<int32> triangles;
    for (int32 f = 0; f < 6; ++f) {
        const FACE& face = m.Faces[f];
        EXPECT_EQ(face.CornerCount, 3);
        EXPECT_EQ(face.Material, 2);
        for (int32 k = 0; k < 3; ++k) {
            EXPECT_EQ(face.Corners[k].Uv, face.Corners[k].Position) << f;
            triangles.push_back(face.Corners[k].Position);
        }
    }
    CoverageCheck(u, triangles, "U through the toolkit");
    EXPECT_TRUE(report.Notes.empty());
    MODEL3& n = Model(1);
    MODEL_READ_REPORT fanReport;
    fanned.Finish(n, 1, fanReport);
    ASSERT_EQ(n.FaceCount, 2);
    EXPECT_EQ(n.Faces[0].CornerCount, 4);
    ASSERT_EQ(fanReport.Notes.size(), 1u);
    EXPECT_NE(fanReport.Notes[0].find("扇形"), std::string::npos) << fanReport.Notes[0];
}

// The real file: one polygon of 66 corners, a ring whose bridge ends are
// visited twice. Split in its plane, its triangles cover the ring's area
// (0.245 before the reader's scale of 10) and none faces the other way.
TEST_F(PolygonBuild, RealConcavePolygonKeepsItsArea) {
    FILE_BYTES bytes;
    const std::string path = std::string(QKL_SHARED_TESTDATA) + "/lwo/assimp_ConcavePolygon.lwo";
    ASSERT_TRUE(FileBytesRead(path.c_str(), bytes));
    MODEL3& m = Model();
    MODEL_READ_REPORT report;
    ASSERT_TRUE(LWO_Parse(m, bytes.Data, bytes.Size, lib->VertexMax, lib->PolygonLimit, report));
    EXPECT_EQ(m.FaceCount, 64);
    double area = 0;
    int32 forward = 0, backward = 0;
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        EXPECT_EQ(face.CornerCount, 3) << f;
        // Each triangle the renderer draws of the face: (0, k, k + 1).
        for (int32 k = 1; k + 1 < face.CornerCount; ++k) {
            const vec3 a = m.Positions[face.Corners[0].Position], b = m.Positions[face.Corners[k].Position],
                       c = m.Positions[face.Corners[k + 1].Position];
            // The ring lies in the plane x = -11.46: its normal is along x.
            const double nx = (double(b.y) - a.y) * (double(c.z) - a.z) - (double(b.z) - a.z) * (double(c.y) - a.y);
            area += std::fabs(nx) / 2;
            if (nx > 0) ++forward;
            if (nx < 0) ++backward;
        }
    }
    EXPECT_TRUE(forward == 64 || backward == 64) << forward << " one way, " << backward << " the other";
    EXPECT_NEAR(area, 24.5, 0.1);
    EXPECT_TRUE(report.Notes.empty());
}

}  // namespace
