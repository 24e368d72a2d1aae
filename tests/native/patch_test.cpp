// Curved-surface tessellation: the grid tables and the patch points, bit for
// bit against a reference written straight from the construction (grid point
// by row and column, the control points one by one), and the properties a
// flat patch must keep.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/patch.h"

namespace {

using namespace QKL;

bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The table walk of the construction: a from 1 - t down by t per row, b up
// by t along a row (from t in the last row), corners left out.
std::vector<float> ReferenceWeights(int32 L) {
    std::vector<float> out;
    const float t = 1.0f / static_cast<float>(L + 1);
    float a = 1.0f - t;
    for (int32 k = 1; k <= L + 1; ++k) {
        float b = k == L + 1 ? t : 0.0f;
        const int32 first = k == L + 1 ? 1 : 0, last = k == L + 1 ? k - 1 : k;
        for (int32 j = first; j <= last; ++j) {
            const float e = 1.0f - a - b;
            const float w[12] = {e * e * e, a * a * a, b * b * b, 3.0f * e * e * a, 3.0f * a * a * e, 3.0f * a * a * b,
                                 3.0f * b * b * a, 3.0f * b * b * e, 3.0f * e * e * b, 6.0f * e * a * b, a, b};
            out.insert(out.end(), w, w + 12);
            b = b + t;
        }
        a = a - t;
    }
    return out;
}

TEST(PatchTables, LevelOneAndTwoLiterally) {
    PATCH_TABLES tables;
    ASSERT_EQ(PatchTablesBuild(tables), 0);
    ASSERT_EQ(tables.PatchTablesBuilt, 1);
    // Level 1: grid points (a, b) = (0.5, 0), (0.5, 0.5), (0, 0.5).
    const float level1[3][12] = {
        {0.125f, 0.125f, 0, 0.375f, 0.375f, 0, 0, 0, 0, 0, 0.5f, 0},
        {0, 0.125f, 0.125f, 0, 0, 0.375f, 0.375f, 0, 0, 0, 0.5f, 0.5f},
        {0.125f, 0, 0.125f, 0, 0, 0, 0, 0.375f, 0.375f, 0, 0, 0.5f},
    };
    for (int i = 0; i < 3; ++i)
        for (int w = 0; w < 12; ++w) EXPECT_TRUE(Same(tables.PatchWeights[1][i * 12 + w], level1[i][w])) << i << " " << w;
    const uint16 indices1[12] = {1, 0, 2, 3, 1, 4, 4, 1, 2, 4, 2, 5};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(tables.PatchIndices[1][i], indices1[i]) << i;
    const uint16 indices2[27] = {1, 0, 2, 3, 1, 4, 4, 1, 2, 4, 2, 5, 6, 3, 7, 7, 3, 4, 7, 4, 8, 8, 4, 5, 8, 5, 9};
    for (int i = 0; i < 27; ++i) EXPECT_EQ(tables.PatchIndices[2][i], indices2[i]) << i;
}

TEST(PatchTables, EveryLevelMatchesTheReferenceWalk) {
    PATCH_TABLES tables;
    ASSERT_EQ(PatchTablesBuild(tables), 0);
    EXPECT_EQ(PatchTablesBuild(tables), 0);  // a second call keeps what exists
    for (int32 L = 1; L <= PatchTableLevels; ++L) {
        const std::vector<float> reference = ReferenceWeights(L);
        ASSERT_EQ(static_cast<int32>(reference.size()), PatchWeightEntries(L) * 12);
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_TRUE(Same(tables.PatchWeights[L][i], reference[i])) << "level " << L << " float " << i;
        // Every small triangle has the winding and the area of the input.
        for (int32 tri = 0; tri < PatchTriangles(L); ++tri) {
            float ab[3][2];
            for (int c = 0; c < 3; ++c) {
                const int32 g = tables.PatchIndices[L][tri * 3 + c];
                int32 k = 0;
                while ((k + 1) * (k + 2) / 2 <= g) ++k;
                const int32 j = g - k * (k + 1) / 2;
                // Barycentric (e, b) of corner 0 and corner 2 as plane coordinates.
                ab[c][0] = static_cast<float>(k - j);
                ab[c][1] = static_cast<float>(j);
            }
            // In (e, b) coordinates corner 0 = (1, 0), corner 1 = (0, 0), corner 2 = (0, 1); the input
            // triangle gives -1 in grid steps, and so must every small one.
            const float area = (ab[1][0] - ab[0][0]) * (ab[2][1] - ab[0][1]) - (ab[2][0] - ab[0][0]) * (ab[1][1] - ab[0][1]);
            EXPECT_EQ(area, -1.0f) << "level " << L << " triangle " << tri;
        }
    }
}

// The patch straight from its construction, grid point R(k, j) by R(k, j).
struct REF_POINT {
    float X, Y, Z;
};
std::vector<REF_POINT> ReferencePatch(const PATCH_CORNER c[3], int32 L, const PATCH_TABLES& tables) {
    float P[3][3], N[3][3];
    for (int i = 0; i < 3; ++i) {
        P[i][0] = c[i].X, P[i][1] = c[i].Y, P[i][2] = c[i].Z;
        N[i][0] = c[i].NX, N[i][1] = c[i].NY, N[i][2] = c[i].NZ;
    }
    float C[7][3];
    const int pairs[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
    for (int e = 0; e < 6; ++e) {
        const int i = pairs[e][0], j = pairs[e][1];
        const float D[3] = {P[j][0] - P[i][0], P[j][1] - P[i][1], P[j][2] - P[i][2]};
        const float dot = D[0] * N[i][0] + D[1] * N[i][1] + D[2] * N[i][2];
        for (int x = 0; x < 3; ++x) C[e][x] = P[i][x] + (D[x] - dot * N[i][x]) * 0.33333334f;
    }
    for (int x = 0; x < 3; ++x)
        C[6][x] = (C[0][x] + C[1][x] + C[2][x] + C[3][x] + C[4][x] + C[5][x]) * 0.25f - (P[0][x] + P[1][x] + P[2][x]) * 0.16666667f;
    const float* all[10] = {P[0], P[1], P[2], C[0], C[1], C[2], C[3], C[4], C[5], C[6]};
    std::vector<REF_POINT> points;
    const float* w = tables.PatchWeights[L].get();
    for (int32 k = 0; k <= L + 1; ++k)
        for (int32 j = 0; j <= k; ++j) {
            const int corner = k == 0 ? 1 : (k == L + 1 && j == 0) ? 0 : (k == L + 1 && j == k) ? 2 : -1;
            if (corner >= 0) {
                points.push_back({P[corner][0], P[corner][1], P[corner][2]});
                continue;
            }
            float s[3] = {0, 0, 0};
            for (int i = 0; i < 10; ++i)
                for (int x = 0; x < 3; ++x) s[x] = s[x] + w[i] * all[i][x];
            points.push_back({s[0], s[1], s[2]});
            w += 12;
        }
    return points;
}

PATCH_CORNER Corner(float x, float y, float z, float nx, float ny, float nz, int32 red, float u) {
    return PATCH_CORNER{x, y, z, nx, ny, nz, red, 20, 30, 255, 1, 2, 3, u, 1 - u};
}

TEST(Patch, BentPatchPointsMatchTheReferenceBitForBit) {
    PATCH_TABLES tables;
    ASSERT_EQ(PatchTablesBuild(tables), 0);
    const PATCH_CORNER corners[3] = {Corner(0, 0, 0, -0.6f, 0.3f, -0.74f, 0, 0),
                                     Corner(0, 2, 0.1f, -0.2f, 0.7f, -0.68f, 100, 0.5f),
                                     Corner(2, 0, 0.2f, 0.7f, -0.2f, -0.69f, 250, 1)};
    VERTEX3D out[PatchVerticesMax];
    for (int32 level : {-3, 1, 2, 4, 7, 8, 12}) {
        const int32 L = PatchLevelClamp(level);
        ASSERT_EQ(PatchBuild(tables, corners, level, out), 3 * (L + 1) * (L + 1)) << level;
        const std::vector<REF_POINT> reference = ReferencePatch(corners, L, tables);
        for (int32 i = 0; i < 3 * (L + 1) * (L + 1); ++i) {
            const REF_POINT& r = reference[tables.PatchIndices[L][i]];
            ASSERT_TRUE(Same(out[i].X, r.X) && Same(out[i].Y, r.Y) && Same(out[i].Z, r.Z)) << "level " << level << " vertex " << i;
            EXPECT_EQ(out[i].Specular, 0x010203u);  // corner 0's, alpha 0
        }
    }
    // Level 4 draws 25 triangles, level 8 (and above) 81.
    EXPECT_EQ(PatchBuild(tables, corners, 4, out), 75);
    EXPECT_EQ(PatchBuild(tables, corners, 9, out), 243);
    EXPECT_EQ(PatchBuild(tables, corners, 0, out), 12);
}

TEST(Patch, CornersKeptAndColoursInterpolated) {
    PATCH_TABLES tables;
    ASSERT_EQ(PatchTablesBuild(tables), 0);
    const PATCH_CORNER corners[3] = {Corner(0, 0, 0, 0, 0, -1, 0, 0), Corner(0, 2, 0, 0, 0, -1, 100, 0.5f),
                                     Corner(2, 0, 0, 0, 0, -1, 250, 1)};
    VERTEX3D out[PatchVerticesMax];
    ASSERT_EQ(PatchBuild(tables, corners, 1, out), 12);
    // Level 1, triangle (1, 0, 2): the corner-1 vertex is corner 1 itself.
    EXPECT_EQ(out[1].X, 0.0f);
    EXPECT_EQ(out[1].Y, 2.0f);
    EXPECT_EQ(out[1].U, 0.5f);
    EXPECT_EQ(out[1].Diffuse, 0xff64141eu);
    // Grid point 1 is the middle of edge 1-0: red 50, z in the plane.
    EXPECT_EQ(out[0].Diffuse >> 16 & 0xff, 50u);
    EXPECT_EQ(out[0].Y, 1.0f);
    // Normals equal to the face normal: every point stays in the plane.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i].Z, 0.0f) << i;
}

TEST(Patch, MissingTablesDrawNothing) {
    PATCH_TABLES tables;
    const PATCH_CORNER corners[3] = {Corner(0, 0, 0, 0, 0, -1, 0, 0), Corner(0, 2, 0, 0, 0, -1, 0, 0),
                                     Corner(2, 0, 0, 0, 0, -1, 0, 0)};
    VERTEX3D out[PatchVerticesMax];
    EXPECT_EQ(PatchBuild(tables, corners, 4, out), 0);
}

}  // namespace
