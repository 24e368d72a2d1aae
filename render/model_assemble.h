// CPU assembly of a model's triangles for render modes 0 and 7: each fan
// triangle's three vertices, mirrored copies and back faces, into a vertex
// array the platform then draws from user memory.
#pragma once
#include "model/mesh_prep.h"
#include "model/model3.h"
#include "render/vertex.h"

namespace QKL {

inline constexpr int32 FaceVerticesMax = 24;  // a quad with its mirror image, back, and the back's mirror image

struct ASSEMBLY {
    const MODEL3* Source;   // the model, or its displaced copy in mode 7
    bool FromDeformed;      // positions and normals from the skinned arrays
    bool PushOut;           // model slot 252: pushed along its normals, magenta
    int32 Material;
    int32 NextFace = 0;     // where the next call goes on
    int32 PolygonCount = 0; // corner counts of what was assembled, by the drawing rules
    const uint8* FaceFlags = nullptr;  // when given, only the faces flagged 1
    // When given and it fits Source, only the material's faces are visited.
    const MATERIAL_FACES* Lists = nullptr;
    int32 NextListed = 0;   // the list's cursor, beside NextFace
};

// Assembles the faces of one material from NextFace on into out, stopping
// before a face that would not fit in capacity vertices. Returns the number
// of vertices written; NextFace is FaceCount when the material is done.
int32 MaterialAssemble(ASSEMBLY& assembly, VERTEX3D* out, int32 capacity);

// The diffuse colour of a corner: the vertex colour or the material's,
// scaled by ColorScale in double precision and truncated, low 8 bits kept.
uint32 CornerDiffuse(const MODEL3& model, const MATERIAL& material, const CORNER& corner, bool vertexColors);

// The vertex position of a corner for points and lines.
vec3 CornerPosition(const MODEL3& model, const CORNER& corner);

}  // namespace QKL
