/*
 * Turns a triangle with corner normals into a curved cubic patch of small flat triangles.
 * PatchTablesBuild must run first: for each level it fills the weights of the grid points and the
 * grid numbers of the small triangles. PatchBuild then derives ten control points from the
 * corners, evaluates the grid through the weights and expands it into unshared vertices through
 * the index table. The weight order, the control point order and the grid numbering are set in
 * separate places and must agree.
 */
#include "render/patch.h"

#include <new>

namespace QKL {

namespace {

constexpr int32 ResultFail = static_cast<int32>(0x80004005u);

// The grid number of R(k, j).
inline int32 GridNumber(int32 k, int32 j) { return k * (k + 1) / 2 + j; }

void WeightsWrite(float* entry, float a, float b) {
    const float e = 1.0f - a - b;
    entry[0] = e * e * e;
    entry[1] = a * a * a;
    entry[2] = b * b * b;
    entry[3] = 3.0f * e * e * a;
    entry[4] = 3.0f * a * a * e;
    entry[5] = 3.0f * a * a * b;
    entry[6] = 3.0f * b * b * a;
    entry[7] = 3.0f * b * b * e;
    entry[8] = 3.0f * e * e * b;
    entry[9] = 6.0f * e * a * b;
    entry[10] = a;
    entry[11] = b;
}

bool LevelBuild(PATCH_TABLES& tables, int32 level) {
    const int32 entries = PatchWeightEntries(level);
    const int32 triangles = PatchTriangles(level);
    // Both arrays stay local until both exist, so a level gets its weights and indices together or
    // neither.
    std::unique_ptr<float[]> weights(new (std::nothrow) float[static_cast<size_t>(entries) * PatchEntryFloats]);
    std::unique_ptr<uint16[]> indices(new (std::nothrow) uint16[static_cast<size_t>(triangles) * 3]);
    if (!weights || !indices) return false;
    const float t = 1.0f / static_cast<float>(level + 1);
    float* w = weights.get();
    uint16* x = indices.get();
    auto triangle = [&](int32 a, int32 b, int32 c) {
        *x++ = static_cast<uint16>(a);
        *x++ = static_cast<uint16>(b);
        *x++ = static_cast<uint16>(c);
    };
    // Row k lies at a = 1 - k * t, from beside corner 1 to the edge between corners 0 and 2. Level
    // 1 has t = 0.5 and writes (a, b) = (0.5, 0), (0.5, 0.5) and (0, 0.5).
    float a = 1.0f - t;
    for (int32 k = 1; k <= level + 1; ++k, a -= t) {
        // The last row starts at corner 0 and ends at corner 2; b then starts from t.
        const bool last = k == level + 1;
        float b = last ? t : 0.0f;
        for (int32 j = last ? 1 : 0; j <= (last ? k - 1 : k); ++j, b += t) {
            WeightsWrite(w, a, b);
            w += PatchEntryFloats;
        }
        // The strip between rows k - 1 and k holds 2k - 1 triangles, all wound like the input's
        // corners 0, 1, 2. Level 1 gives 1 0 2, then 3 1 4, 4 1 2 and 4 2 5.
        for (int32 j = 0; j + 2 <= k; ++j) {
            triangle(GridNumber(k, j), GridNumber(k - 1, j), GridNumber(k, j + 1));
            triangle(GridNumber(k, j + 1), GridNumber(k - 1, j), GridNumber(k - 1, j + 1));
        }
        triangle(GridNumber(k, k - 1), GridNumber(k - 1, k - 1), GridNumber(k, k));
    }
    tables.PatchWeights[level] = std::move(weights);
    tables.PatchIndices[level] = std::move(indices);
    return true;
}

struct PATCH_POINT {
    float X, Y, Z, NX, NY, NZ, U, V;
    float Red, Green, Blue, Alpha;
};

PATCH_POINT CornerPoint(const PATCH_CORNER& c) {
    return PATCH_POINT{c.X, c.Y, c.Z, c.NX, c.NY, c.NZ, c.U, c.V,
                       static_cast<float>(c.Red), static_cast<float>(c.Green), static_cast<float>(c.Blue),
                       static_cast<float>(c.Alpha)};
}

// Linear over the triangle: corner 0 plus the two edges weighted by a and b.
inline float Linear(float v0, float v1, float v2, float a, float b) { return v0 + (v1 - v0) * a + (v2 - v0) * b; }

// Only the position follows the cubic surface; normal, texture coordinates and colour are blended
// linearly, and the normal is not brought back to unit length.
PATCH_POINT PatchPointEval(const float* w, const PATCH_CORNER* c, const PATCH_CONTROL& control) {
    PATCH_POINT p;
    float position[3];
    for (int32 axis = 0; axis < 3; ++axis) {
        float sum = 0.0f;
        for (int32 i = 0; i < 10; ++i) sum = sum + w[i] * control.P[i][axis];
        position[axis] = sum;
    }
    const float a = w[10], b = w[11];
    p.X = position[0];
    p.Y = position[1];
    p.Z = position[2];
    p.NX = Linear(c[0].NX, c[1].NX, c[2].NX, a, b);
    p.NY = Linear(c[0].NY, c[1].NY, c[2].NY, a, b);
    p.NZ = Linear(c[0].NZ, c[1].NZ, c[2].NZ, a, b);
    p.U = Linear(c[0].U, c[1].U, c[2].U, a, b);
    p.V = Linear(c[0].V, c[1].V, c[2].V, a, b);
    p.Red = Linear(static_cast<float>(c[0].Red), static_cast<float>(c[1].Red), static_cast<float>(c[2].Red), a, b);
    p.Green = Linear(static_cast<float>(c[0].Green), static_cast<float>(c[1].Green), static_cast<float>(c[2].Green), a, b);
    p.Blue = Linear(static_cast<float>(c[0].Blue), static_cast<float>(c[1].Blue), static_cast<float>(c[2].Blue), a, b);
    p.Alpha = Linear(static_cast<float>(c[0].Alpha), static_cast<float>(c[1].Alpha), static_cast<float>(c[2].Alpha), a, b);
    return p;
}

// Truncates towards zero and keeps the low 8 bits without clamping: 127.9 gives 127, 256 would
// give 0.
inline uint32 Channel(float value) { return static_cast<uint32>(static_cast<int32>(value)) & 0xffu; }

}  // namespace

int32 PatchTablesBuild(PATCH_TABLES& tables) {
    if (tables.PatchTablesBuilt) return 0;
    // A level that has weights also has indices, so a call after a failed one builds only the
    // levels still missing.
    for (int32 level = 1; level <= PatchTableLevels; ++level)
        if (!tables.PatchWeights[level] && !LevelBuild(tables, level)) return ResultFail;
    tables.PatchTablesBuilt = 1;
    return 0;
}

PATCH_CORNER PatchCornerFromVertex(const VERTEX3D& v) {
    return PATCH_CORNER{v.X, v.Y, v.Z, v.NX, v.NY, v.NZ,
                        static_cast<int32>(v.Diffuse >> 16 & 0xff), static_cast<int32>(v.Diffuse >> 8 & 0xff),
                        static_cast<int32>(v.Diffuse & 0xff), static_cast<int32>(v.Diffuse >> 24 & 0xff),
                        static_cast<int32>(v.Specular >> 16 & 0xff), static_cast<int32>(v.Specular >> 8 & 0xff),
                        static_cast<int32>(v.Specular & 0xff), v.U, v.V};
}

int32 PatchLevelClamp(int32 level) { return level < 1 ? 1 : level > PatchLevelMax ? PatchLevelMax : level; }

PATCH_CONTROL PatchControlBuild(const PATCH_CORNER c[3]) {
    const float p[3][3] = {{c[0].X, c[0].Y, c[0].Z}, {c[1].X, c[1].Y, c[1].Z}, {c[2].X, c[2].Y, c[2].Z}};
    const float n[3][3] = {{c[0].NX, c[0].NY, c[0].NZ}, {c[1].NX, c[1].NY, c[1].NZ}, {c[2].NX, c[2].NY, c[2].NZ}};
    PATCH_CONTROL control;
    for (int32 i = 0; i < 3; ++i)
        for (int32 axis = 0; axis < 3; ++axis) control.P[i][axis] = p[i][axis];
    // The point a third along the edge from corner i towards j, pulled back
    // into the tangent plane of corner i (its normal as given, not normalised).
    auto edge = [&](int32 i, int32 j, float* out) {
        // With corner i at the origin, corner j at (3, 0, 3) and normal (0, 0, 1), dn is 3 and the
        // result is (1, 0, 0). A normal of length 2 would take away four times as much.
        const float d[3] = {p[j][0] - p[i][0], p[j][1] - p[i][1], p[j][2] - p[i][2]};
        const float dn = d[0] * n[i][0] + d[1] * n[i][1] + d[2] * n[i][2];
        for (int32 axis = 0; axis < 3; ++axis) out[axis] = p[i][axis] + (d[axis] - dn * n[i][axis]) * 0.33333334f;
    };
    const int32 edges[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
    for (int32 e = 0; e < 6; ++e) edge(edges[e][0], edges[e][1], control.P[3 + e]);
    for (int32 axis = 0; axis < 3; ++axis) {
        const float inner = control.P[3][axis] + control.P[4][axis] + control.P[5][axis] + control.P[6][axis] +
                            control.P[7][axis] + control.P[8][axis];
        const float corners = p[0][axis] + p[1][axis] + p[2][axis];
        // This is the mean of the edge points plus half its offset from the corner mean. On a flat
        // triangle with perpendicular normals the edge points add up to twice the corner sum,
        // which gives the centroid.
        control.P[9][axis] = inner * 0.25f - corners * 0.16666667f;
    }
    return control;
}

int32 PatchBuild(const PATCH_TABLES& tables, const PATCH_CORNER c[3], int32 level, VERTEX3D* out) {
    const int32 L = PatchLevelClamp(level);
    const float* weights = tables.PatchWeights[L].get();
    const uint16* indices = tables.PatchIndices[L].get();
    if (!weights || !indices) return 0;
    const PATCH_CONTROL control = PatchControlBuild(c);

    // The grid in its numbering: corner 1, rows 1 .. L, corner 0, the inner
    // points of the last row, corner 2. The corners are copied, not evaluated.
    PATCH_POINT points[PatchPointsMax];
    int32 count = 0;
    points[count++] = CornerPoint(c[1]);
    // Level 2 has 5 of them in rows 1 and 2, so corner 0 gets number 6, the inner points 7 and 8,
    // and corner 2 number 9, as GridNumber counts.
    const int32 inner = GridNumber(L + 1, 0) - 1;  // evaluated points before the last row
    for (int32 i = 0; i < inner; ++i, weights += PatchEntryFloats) points[count++] = PatchPointEval(weights, c, control);
    points[count++] = CornerPoint(c[0]);
    for (int32 i = 0; i < L; ++i, weights += PatchEntryFloats) points[count++] = PatchPointEval(weights, c, control);
    points[count++] = CornerPoint(c[2]);

    // The whole patch takes the specular colour of corner 0; those of corners 1 and 2 are not
    // read.
    const uint32 specular = (static_cast<uint32>(c[0].SpecularRed) & 0xff) << 16 |
                            (static_cast<uint32>(c[0].SpecularGreen) & 0xff) << 8 |
                            (static_cast<uint32>(c[0].SpecularBlue) & 0xff);
    const int32 vertices = 3 * PatchTriangles(L);
    for (int32 i = 0; i < vertices; ++i) {
        const PATCH_POINT& p = points[indices[i]];
        out[i] = VERTEX3D{p.X, p.Y, p.Z, p.NX, p.NY, p.NZ,
                          Channel(p.Alpha) << 24 | Channel(p.Red) << 16 | Channel(p.Green) << 8 | Channel(p.Blue),
                          specular, p.U, p.V};
    }
    return vertices;
}

}  // namespace QKL
