// Vertex and index data of the device buffers, assembled from the model
// record and its derived meshes. The platform creates and locks the buffers;
// everything written into them is decided here.
#pragma once
#include "model/mesh_prep.h"
#include "model/model3.h"
#include "render/vertex.h"

namespace QKL {

// A colour on the 0..255 scale as a D3DCOLOR: each channel truncated toward
// zero, its low 8 bits kept.
uint32 ColorPack(const color4& c);

// Mode 1: the triangle-list vertex count of material g, and its vertices
// (the fan of every face of g with at least three corners, in each of its
// sheets). The buffer rewrite of the skin pass walks the same corners in the
// same order.
int32 MaterialTriangleVertexCount(const MODEL3& model, int32 g, const MATERIAL_FACES* lists = nullptr);
void MaterialTrianglesFill(const MODEL3& model, int32 g, VERTEX_NORMAL* out, const MATERIAL_FACES* lists = nullptr);

// Calls visit(face, corner, sheet) for each triangle corner of material g,
// in the order of the mode-1 vertex buffer: per face its front triangles,
// their mirror images, its back triangles and theirs, as the CPU assembly
// orders them.
template <class VISIT>
void MaterialFanVisit(const MODEL3& model, const MATERIAL_FACES* lists, int32 g, VISIT visit) {
    if (g < 0 || g >= MaterialMax) return;
    const MATERIAL& material = model.Materials[g];
    MaterialFacesVisit(model, lists, g, [&](const FACE& face) {
        const int32 k = face.CornerCount;
        FaceSheetsVisit(material, [&](int32 sheet) {
            for (int32 t = 0; t + 2 < k; ++t) {
                // The back fans from the last corner, the front from the first.
                const int32 a = SheetTurned(sheet) ? k - 1 : 0;
                const int32 b = SheetTurned(sheet) ? k - t - 2 : t + 1;
                const int32 c = SheetTurned(sheet) ? k - t - 3 : t + 2;
                // A mirror image is its triangle with the order reversed.
                const int32 corners[3] = {SheetMirrored(sheet) ? c : a, b, SheetMirrored(sheet) ? a : c};
                for (int32 i : corners) visit(face, face.Corners[i], sheet);
            }
        });
    });
}

void WeldedVerticesFill(const WELDED_MESH& mesh, VERTEX_NORMAL* out);
void ShaderVerticesFill(const WELDED_MESH& mesh, VERTEX_WEIGHT_BONES* out);
void GroupVerticesFill(const BONE_GROUP& group, VERTEX_WEIGHT_NORMAL* out);

// Index count of fans over faces, and the indices, 16 or 32 bits wide.
int32 FanIndexCount(const WELDED_FACE* faces, int32 count);
void FanIndicesFill(const WELDED_FACE* faces, int32 count, uint16* out);
void FanIndicesFill(const WELDED_FACE* faces, int32 count, uint32* out);

}  // namespace QKL
