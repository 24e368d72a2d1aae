// Curved-surface tessellation: the cubic point-normal triangle patch that
// replaces a flat triangle of a draw-mode-5 material, evaluated on the
// processor over a barycentric grid whose Bernstein weights are tabulated
// once. All arithmetic is single precision in a fixed order, so the points
// are the same on every build.
#pragma once
#include <memory>

#include "render/vertex.h"

namespace QKL {

inline constexpr int32 PatchTableLevels = 12;  // levels 1 .. 12 are tabulated
inline constexpr int32 PatchLevelMax = 8;      // a patch is drawn at 1 .. 8
inline constexpr int32 PatchEntryFloats = 12;  // ten weights, then a and b
inline constexpr int32 PatchPointsMax = (PatchLevelMax + 2) * (PatchLevelMax + 3) / 2;        // 55
inline constexpr int32 PatchVerticesMax = 3 * (PatchLevelMax + 1) * (PatchLevelMax + 1);      // 243

// Entry 0 stays empty.
struct PATCH_TABLES {
    std::unique_ptr<float[]> PatchWeights[PatchTableLevels + 1];   // grid points but the corners
    std::unique_ptr<uint16[]> PatchIndices[PatchTableLevels + 1];  // three grid numbers per small triangle
    uint8 PatchTablesBuilt = 0;
};

// Grid points of a level that are not corners, and its small triangles.
inline int32 PatchWeightEntries(int32 level) { return (level + 2) * (level + 3) / 2 - 3; }
inline int32 PatchTriangles(int32 level) { return (level + 1) * (level + 1); }

// Builds levels 1 to 12: 0, or E_FAIL (0x80004005) when an allocation failed
// (the levels built so far stay, the flag stays clear).
int32 PatchTablesBuild(PATCH_TABLES& tables);

// One corner of the input triangle as the model draw hands it over.
struct PATCH_CORNER {
    float X, Y, Z;
    float NX, NY, NZ;
    int32 Red, Green, Blue, Alpha;  // diffuse, 0 .. 255
    int32 SpecularRed, SpecularGreen, SpecularBlue;
    float U, V;
};
PATCH_CORNER PatchCornerFromVertex(const VERTEX3D& vertex);

// The level a patch is drawn at: 1 .. 8.
int32 PatchLevelClamp(int32 level);

// The ten control points of the patch over three corners, in the order
// c0 .. c6 after the corners: edge points C(0,1), C(1,0), C(1,2), C(2,1),
// C(2,0), C(0,2), then the centre.
struct PATCH_CONTROL {
    float P[10][3];
};
PATCH_CONTROL PatchControlBuild(const PATCH_CORNER corners[3]);

// The patch's small triangles, three vertices each in drawing order, into
// out (room for PatchVerticesMax). Returns the vertex count, 3 (L + 1)^2;
// 0 when the level's tables are missing.
int32 PatchBuild(const PATCH_TABLES& tables, const PATCH_CORNER corners[3], int32 level, VERTEX3D* out);

}  // namespace QKL
