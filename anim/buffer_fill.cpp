/*
 * Fills caller-provided arrays with vertices and triangle indices, working in two passes: count,
 * then fill. The material pair shares the walk of MaterialFanVisit, and FanIndexCount mirrors the
 * loop of FanFill, so the rule for fans must change on both sides together. The fill functions
 * take no capacity; room for the counted number must exist beforehand.
 */
#include "anim/buffer_fill.h"

namespace QKL {

uint32 ColorPack(const color4& c) {
    return ColorBytesPack(ChannelTruncate(c.a), ChannelTruncate(c.r), ChannelTruncate(c.g), ChannelTruncate(c.b));
}

int32 MaterialTriangleVertexCount(const MODEL3& m, int32 g, const MATERIAL_FACES* lists) {
    int32 n = 0;
    // Counting visits instead of computing keeps this equal to what MaterialTrianglesFill writes:
    // a quad on one sheet gives 2 triangles, so 6.
    MaterialFanVisit(m, lists, g, [&](const FACE&, const CORNER&, int32) { ++n; });
    return n;
}

void MaterialTrianglesFill(const MODEL3& m, int32 g, VERTEX_NORMAL* out, const MATERIAL_FACES* lists) {
    const COLOR_SCALE scale = ColorScaleOf(m);
    MaterialFanVisit(m, lists, g, [&](const FACE& face, const CORNER& c, int32 sheet) {
        *out++ = VERTEX_NORMAL{SheetPoint(m.Positions[c.Position], sheet), SheetNormal(CornerNormal(m, face, c), sheet),
                               ColorPack(CornerColor(m, face, c, scale)), m.Uvs[c.Uv]};
    });
}

// Reads the undeformed positions and normals; SkinWelded puts its results in the Deformed arrays.
void WeldedVerticesFill(const WELDED_MESH& mesh, VERTEX_NORMAL* out) {
    for (int32 v = 0; v < mesh.VertexCount; ++v)
        out[v] = VERTEX_NORMAL{mesh.Positions[v], mesh.Normals[v], ColorPack(mesh.Colors[v]), mesh.Uvs[v]};
}

void ShaderVerticesFill(const WELDED_MESH& mesh, VERTEX_WEIGHT_BONES* out) {
    for (int32 v = 0; v < mesh.VertexCount; ++v)
        out[v] = VERTEX_WEIGHT_BONES{mesh.Positions[v], mesh.VertexSkin[v].WeightA, mesh.VertexSkin[v].BoneA,
                          mesh.Normals[v], ColorPack(mesh.Colors[v]), mesh.Uvs[v]};
}

void GroupVerticesFill(const BONE_GROUP& group, VERTEX_WEIGHT_NORMAL* out) {
    for (int32 v = 0; v < group.VertexCount; ++v)
        out[v] = VERTEX_WEIGHT_NORMAL{group.Positions[v], group.Weights[v], group.Normals[v], ColorPack(group.Colors[v]),
                          group.Uvs[v]};
}

int32 FanIndexCount(const WELDED_FACE* faces, int32 count) {
    int32 k = 0;
    // Without the test a face of one corner would subtract 3 from the total; five corners give 9.
    for (int32 f = 0; f < count; ++f) k += faces[f].CornerCount >= 3 ? 3 * (faces[f].CornerCount - 2) : 0;
    return k;
}

template <class T>
static void FanFill(const WELDED_FACE* faces, int32 count, T* out) {
    // A quad becomes 0 1 2, 0 2 3 of its own corners.
    for (int32 f = 0; f < count; ++f)
        for (int32 t = 0; t + 2 < faces[f].CornerCount; ++t) {
            *out++ = static_cast<T>(faces[f].Vertex[0]);
            *out++ = static_cast<T>(faces[f].Vertex[t + 1]);
            *out++ = static_cast<T>(faces[f].Vertex[t + 2]);
        }
}

void FanIndicesFill(const WELDED_FACE* faces, int32 count, uint16* out) { FanFill(faces, count, out); }
void FanIndicesFill(const WELDED_FACE* faces, int32 count, uint32* out) { FanFill(faces, count, out); }

}  // namespace QKL
