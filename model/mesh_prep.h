// Meshes derived from a model record for the render modes that do not draw
// the record directly: the welded mesh (modes 2 and 4), bone groups (mode 3)
// and the subdivided, displaced copy (mode 7), with the two record passes
// they use, subdivision and welding.
//
// Every search for an equal vertex compares floats exactly. Each builder
// comes in two forms that give identical results: the fast one finds matches
// by hash (FLOAT_KEY), the reference one walks the list as the searches were
// first written; tests hold the two against each other.
#pragma once
#include "core/texels.h"
#include "model/model3.h"

namespace QKL {

enum MESH_SEARCH { SearchHashed, SearchLinear };

inline constexpr int32 BoneGroupMax = 32;  // per material

// The sheets a face is drawn as, in every render mode alike: itself; with
// its material's MirrorX, its mirror image in x (winding reversed); with
// DoubleSided, its back (corners reversed, normals turned); with both, the
// back's mirror image. Render mode 0 assembles them per triangle, the device
// buffers hold them, so a model looks the same in each mode.
enum FACE_SHEET : uint8 { SheetFront = 0, SheetMirror = 1, SheetBack = 2, SheetMirrorBack = 3 };
inline bool SheetMirrored(int32 sheet) { return (sheet & 1) != 0; }
inline bool SheetTurned(int32 sheet) { return (sheet & 2) != 0; }
// One mirroring or one turning reverses the winding; both restore it.
inline bool SheetReversed(int32 sheet) { return sheet == SheetMirror || sheet == SheetBack; }
inline vec3 SheetPoint(const vec3& p, int32 sheet) { return SheetMirrored(sheet) ? vec3{-p.x, p.y, p.z} : p; }
inline vec3 SheetNormal(const vec3& n, int32 sheet) {
    const vec3 t = SheetTurned(sheet) ? vec3{-n.x, -n.y, -n.z} : n;
    return SheetMirrored(sheet) ? vec3{-t.x, t.y, t.z} : t;
}
// Calls visit(sheet) for each sheet a face of material is drawn as, front first.
template <class VISIT>
void FaceSheetsVisit(const MATERIAL& material, VISIT visit) {
    visit(SheetFront);
    if (material.MirrorX == 1) visit(SheetMirror);
    if (material.DoubleSided == 1) {
        visit(SheetBack);
        if (material.MirrorX == 1) visit(SheetMirrorBack);
    }
}

// The normal a corner is lit by, where no skin pass has moved it: the face's
// own for a flat material or a model without vertex normals, else the
// corner's. Every path (CPU assembly, buffers, welded meshes) takes this one.
vec3 CornerNormal(const MODEL3& model, const FACE& face, const CORNER& corner);

struct WELDED_FACE {
    uint8 CornerCount;
    int32 Vertex[CornerMax];
};

// One vertex per distinct (position, texture coordinate, normal, colour,
// mirroring): corners that share a position but not their normal (a crease)
// or their colour (a border between materials) keep their own, as the CPU
// assembly draws them.
struct WELDED_MESH {
    int32 VertexCount = 0;
    int32 VertexCapacity = 0;  // entries of each per-vertex array: VertexCount
    PLAIN_ARRAY<vec3> Positions;
    PLAIN_ARRAY<vec3> Normals;
    PLAIN_ARRAY<color4> Colors;  // already scaled by ColorScale / 255
    PLAIN_ARRAY<vec2> Uvs;
    PLAIN_ARRAY<VERTEX_SKIN> VertexSkin;
    PLAIN_ARRAY<uint8> Mirrored;  // 1: the mirror image of its source corner, skinned as that corner and mirrored
    int32 FaceCounts[MaterialMax] = {};  // every sheet of a face counts as a face
    PLAIN_ARRAY<WELDED_FACE> Faces[MaterialMax];
    PLAIN_ARRAY<vec3> DeformedPositions;  // mode 2: written by the skin pass
    PLAIN_ARRAY<vec3> DeformedNormals;    // mode 2: Normals turned with the skin, by the same pass
};

// Faces of one material whose corners all share one bone pair, with their
// backs where the material is double-sided. Mirrored faces are drawn on the
// processor, which mirrors them after skinning.
struct BONE_GROUP {
    uint16 BoneA = 0, BoneB = 0;
    int32 VertexCount = 0;
    PLAIN_ARRAY<vec3> Positions;
    PLAIN_ARRAY<float> Weights;  // WeightA of each vertex's position
    PLAIN_ARRAY<vec3> Normals;
    PLAIN_ARRAY<color4> Colors;
    PLAIN_ARRAY<vec2> Uvs;
    int32 FaceCount = 0;
    PLAIN_ARRAY<WELDED_FACE> Faces;
    int32 IndexCount = 0;  // written by the buffer build
};

struct BONE_GROUPS {
    int32 GroupCounts[MaterialMax] = {};
    BONE_GROUP Groups[MaterialMax][BoneGroupMax];
    PLAIN_ARRAY<uint8> PositionCpu;  // 1: deformed and drawn on the processor
    PLAIN_ARRAY<uint8> FaceCpu;
};

// Each material's faces in face order, made with the device buffers so the
// per-frame walks (CPU assembly, points and lines, buffer rewrites) visit
// only their material's faces. Made from one face array at one face count;
// for any other the list does not fit and the walks go over every face.
struct MATERIAL_FACES {
    const FACE* Faces = nullptr;
    int32 FaceCount = 0;
    int32 Starts[MaterialMax + 1] = {};  // material g: Indices[Starts[g]] up to Indices[Starts[g + 1]]
    PLAIN_ARRAY<int32> Indices;
    // 1 for a face with an edge no other face has: the border of an open sheet.
    PLAIN_ARRAY<uint8> OpenFaces;
    bool Fits(const MODEL3& model) const { return Indices && Faces == model.Faces.get() && FaceCount == model.FaceCount; }
};
// False (the list left empty) when its memory cannot be had.
bool MaterialFacesBuild(const MODEL3& model, MATERIAL_FACES& lists);

// One byte per face, 1 where an edge of the face (of three corners or more)
// belongs to no other face. Edges are compared by their positions' values in
// either direction, so faces that repeat a point instead of sharing it (DXF)
// still meet. Null when the memory cannot be had.
PLAIN_ARRAY<uint8> OpenFacesFind(const MODEL3& model);

// Calls visit(face) for each face of material g in face order: from the
// list when it fits the model, else by walking every face.
template <class VISIT>
void MaterialFacesVisit(const MODEL3& model, const MATERIAL_FACES* lists, int32 g, VISIT visit) {
    if (lists && lists->Fits(model) && g >= 0 && g < MaterialMax) {
        for (int32 k = lists->Starts[g]; k < lists->Starts[g + 1]; ++k) visit(model.Faces[lists->Indices[k]]);
        return;
    }
    for (int32 f = 0; f < model.FaceCount; ++f)
        if (model.Faces[f].Material == g) visit(model.Faces[f]);
}

// The colour of a corner: the vertex colour or the material's, scaled by
// ColorScale / 255. A builder works the factors out once (the same floats).
struct COLOR_SCALE {
    float Factor[4];
};
COLOR_SCALE ColorScaleOf(const MODEL3& model);
color4 CornerColor(const MODEL3& model, const FACE& face, const CORNER& corner, const COLOR_SCALE& scale);
color4 CornerColor(const MODEL3& model, const FACE& face, const CORNER& corner);

bool WeldedMeshBuild(const MODEL3& model, WELDED_MESH& mesh, MESH_SEARCH search, bool deformed);
bool BoneGroupsBuild(const MODEL3& model, BONE_GROUPS& groups, MESH_SEARCH search);

// Texels the displacement reads: the top level of the height-map texture.
// Moves each position (the first time a corner meets it) along its face's
// normal by the blue byte of the height map x DisplacementScale x 0.0005.
void DisplacementApply(MODEL3& model, const TEXTURE_REF& heightMap, const TEXELS& texels);

}  // namespace QKL
