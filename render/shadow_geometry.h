// The processor-side geometry of the shadows and the outline hull: the
// stencil volumes of the objects, the planar shadow flattened onto its plane
// and the black hull pushed out along the normals. The device half draws
// what these assemble.
#pragma once
#include <memory>
#include <vector>

#include "anim/object.h"
#include "model/model3.h"
#include "render/vertex.h"

namespace QKL {

// The gather stops before a face once this many volume vertices are owed,
// so every vertex number fits the 16-bit edge list.
inline constexpr int32 ShadowGatherLimit = 65000;
// Shadow-volume vertices one triangle can give: three edges of six.
inline constexpr int32 ShadowVerticesPerTriangle = 18;
// Vertices one face of the hull needs: two fan triangles and their mirrored
// copies, on both sides of a double-sided face.
inline constexpr int32 HullFaceVerticesMax = 24;

// The stencil volume of every object, in the object's model space.
struct SHADOW_VOLUMES {
    std::unique_ptr<vec3[]> ShadowVolumeVertices[ObjectSlots];
    int32 Capacity[ObjectSlots] = {};       // positions behind each array
    int32 ShadowVolumeCount[ObjectSlots] = {};  // a multiple of 3
    // One object's gathered triangles during a build, kept between frames so
    // the per-frame build allocates only when an object needs more room.
    std::vector<vec3> Gathered;
};

// The matrix inverse of a general 4 x 4 matrix; false (out untouched) when
// it is singular.
bool MatrixInverse(MATRIX* out, const MATRIX& m);

// One object's part of a volume build: its triangles already gathered
// (three positions each, model space) and the light in its model space.
// Appends the side quads of every triangle facing the light, all three edges
// of each (interior edges twice, once in each direction), to out, which must
// hold triangles x 18 positions. Returns the positions written.
int32 ShadowVolumeExtrude(const vec3* triangles, int32 triangleCount, vec3 light, vec3* out);

// The planar shadow of a model: its faces from nextFace on, fan triangles
// flattened straight down onto y = EffectOffset, opaque black. Stops before
// a face that does not fit in capacity; adds every consumed face's corner
// count (also faces of fewer than three corners) to polygonCount.
int32 ShadowPlanarAssemble(const MODEL3& model, int32& nextFace, VERTEX3D* out, int32 capacity, int32& polygonCount);

// The outline hull of one material: fan triangles in reverse order, pushed
// out along the normals by OutlineWidth x 0.05, opaque black, mirrored with
// the material; a double-sided face also gets the hull of its back. Stops
// before a face that does not fit in capacity.
// With openFaces (one byte per face), a single-sided face flagged 1 casts no
// hull: the hull of an open sheet turned away from the viewer has nothing in
// front of it and would show as a black copy of the sheet, over whatever the
// sheet lets through. Double-sided faces keep both their hulls.
int32 OutlineAssemble(const MODEL3& model, int32 material, int32& nextFace, VERTEX3D* out, int32 capacity,
                      int32& polygonCount, const uint8* openFaces = nullptr);

}  // namespace QKL
