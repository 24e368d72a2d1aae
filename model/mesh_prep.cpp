#include "model/mesh_prep.h"

#include <vector>

#include "model/index_table.h"

namespace QKL {

namespace {

using VERTEX_MAP = INDEX_TABLE;  // vertices by position and texture coordinate

// The welded corners of one face: each corner's vertex is the first of the
// count vertices so far with its position and texture coordinate, or a new
// one that append(corner, index) fills in. Both builders weld this way;
// hashed, one probe of the table finds or adds the vertex, while the linear
// search walks the list as it was first written.
template <class APPEND>
WELDED_FACE FaceWeld(const MODEL3& m, const FACE& face, MESH_SEARCH search, VERTEX_MAP& map, const vec3* positions,
                     const vec2* uvs, int32& count, APPEND append) {
    WELDED_FACE out{};
    out.CornerCount = face.CornerCount;
    for (int32 k = 0; k < face.CornerCount; ++k) {
        const CORNER& c = face.Corners[k];
        const vec3& p = m.Positions[c.Position];
        const vec2& uv = m.Uvs[c.Uv];
        const auto equal = [&](int32 v) {
            return positions[v].x == p.x && positions[v].y == p.y && positions[v].z == p.z && uvs[v].x == uv.x &&
                   uvs[v].y == uv.y;
        };
        int32 v = -1;
        if (search == SearchHashed) {
            // A corner holding a NaN equals nothing: it is added as a vertex
            // of its own, as the walk makes it.
            const float key[5] = {p.x, p.y, p.z, uv.x, uv.y};
            v = map.FindOrAdd(FloatTupleHash<5>(key), count, equal);
        } else {
            for (int32 i = 0; i < count && v < 0; ++i)
                if (equal(i)) v = i;
        }
        if (v < 0 || v == count) {
            v = count++;
            append(c, v);
        }
        out.Vertex[k] = v;
    }
    return out;
}

}  // namespace

bool MaterialFacesBuild(const MODEL3& m, MATERIAL_FACES& lists) {
    lists = MATERIAL_FACES{};
    int32 counts[MaterialMax] = {};
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const int32 g = m.Faces[f].Material;
        if (g >= 0 && g < MaterialMax) ++counts[g];
    }
    for (int32 g = 0; g < MaterialMax; ++g) lists.Starts[g + 1] = lists.Starts[g] + counts[g];
    lists.Indices = PlainArrayTryAllocate<int32>(static_cast<std::size_t>(lists.Starts[MaterialMax]));
    if (!lists.Indices) return false;
    int32 next[MaterialMax];
    for (int32 g = 0; g < MaterialMax; ++g) next[g] = lists.Starts[g];
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const int32 g = m.Faces[f].Material;
        if (g >= 0 && g < MaterialMax) lists.Indices[next[g]++] = f;
    }
    lists.Faces = m.Faces.get();
    lists.FaceCount = m.FaceCount;
    return true;
}

COLOR_SCALE ColorScaleOf(const MODEL3& m) {
    return COLOR_SCALE{{m.ColorScale[0] / 255.0f, m.ColorScale[1] / 255.0f, m.ColorScale[2] / 255.0f,
                        m.ColorScale[3] / 255.0f}};
}

color4 CornerColor(const MODEL3& m, const FACE& face, const CORNER& corner, const COLOR_SCALE& scale) {
    const color4 c = m.UseVertexColors == 1 ? m.Colors[corner.Color] : m.Materials[face.Material].Color;
    return color4{scale.Factor[0] * c.r, scale.Factor[1] * c.g, scale.Factor[2] * c.b, scale.Factor[3] * c.a};
}

color4 CornerColor(const MODEL3& m, const FACE& face, const CORNER& corner) {
    return CornerColor(m, face, corner, ColorScaleOf(m));
}

bool WeldedMeshBuild(const MODEL3& m, WELDED_MESH& mesh, MESH_SEARCH search, bool deformed) {
    mesh = WELDED_MESH{};
    // Room for every corner to be a vertex of its own; each vertex is written
    // whole when it is made, and the arrays shrink to the vertices at the end.
    std::size_t corners = 1;
    for (int32 f = 0; f < m.FaceCount; ++f) corners += m.Faces[f].CornerCount >= 3 ? m.Faces[f].CornerCount : 0;
    mesh.Positions = PlainArrayAllocateUnfilled<vec3>(corners);
    mesh.Normals = PlainArrayAllocateUnfilled<vec3>(corners);
    mesh.Colors = PlainArrayAllocateUnfilled<color4>(corners);
    mesh.Uvs = PlainArrayAllocateUnfilled<vec2>(corners);
    mesh.VertexSkin = PlainArrayAllocateUnfilled<VERTEX_SKIN>(corners);

    VERTEX_MAP map(search == SearchHashed ? static_cast<std::size_t>(m.FaceCount) * 2 : 0);
    const COLOR_SCALE scale = ColorScaleOf(m);
    // Faces by material, each material's in file order: vertices are numbered
    // material by material, as one walk over the faces per material numbers them.
    const int32 materials = m.MaterialCount < MaterialMax ? m.MaterialCount : MaterialMax;
    MATERIAL_FACES lists;
    MaterialFacesBuild(m, lists);  // without its memory the visits walk every face
    for (int32 g = 0; g < materials; ++g) {
        // Room for the material's faces (all faces without the list); the
        // ones of fewer than 3 corners are left out.
        const int32 room = lists.Fits(m) ? lists.Starts[g + 1] - lists.Starts[g] : m.FaceCount;
        mesh.Faces[g] = PlainArrayAllocate<WELDED_FACE>(static_cast<std::size_t>(room) + 1);
        // Counters in locals: the compiler cannot tell them from the vertex
        // arrays the appends write, and would reload them after every write.
        int32 vertices = mesh.VertexCount;
        WELDED_FACE* faces = mesh.Faces[g].get();
        MaterialFacesVisit(m, &lists, g, [&](const FACE& face) {
            if (face.CornerCount < 3) return;
            *faces++ = FaceWeld(
                m, face, search, map, mesh.Positions.get(), mesh.Uvs.get(), vertices,
                [&](const CORNER& c, int32 v) {
                    mesh.Positions[v] = m.Positions[c.Position];
                    mesh.Normals[v] = m.NormalCount > 0 ? m.Normals[c.Normal] : vec3{0, 0, 0};
                    mesh.Colors[v] = CornerColor(m, face, c, scale);
                    mesh.Uvs[v] = m.Uvs[c.Uv];
                    mesh.VertexSkin[v] = m.VertexSkin[c.Position];
                });
        });
        mesh.VertexCount = vertices;
        mesh.FaceCounts[g] = static_cast<int32>(faces - mesh.Faces[g].get());
    }
    const std::size_t vertices = static_cast<std::size_t>(mesh.VertexCount) + 1;
    mesh.VertexCapacity = mesh.VertexCount;
    PlainArrayShrink(mesh.Positions, vertices);
    PlainArrayShrink(mesh.Normals, vertices);
    PlainArrayShrink(mesh.Colors, vertices);
    PlainArrayShrink(mesh.Uvs, vertices);
    PlainArrayShrink(mesh.VertexSkin, vertices);
    if (deformed) mesh.DeformedPositions = PlainArrayAllocate<vec3>(vertices);
    return true;
}

bool BoneGroupsBuild(const MODEL3& m, BONE_GROUPS& groups, MESH_SEARCH search) {
    for (int32 g = 0; g < MaterialMax; ++g) {
        groups.GroupCounts[g] = 0;
        for (BONE_GROUP& group : groups.Groups[g]) group = BONE_GROUP{};
    }
    groups.PositionCpu = PlainArrayAllocate<uint8>(static_cast<std::size_t>(m.PositionCount) + 1);
    groups.FaceCpu = PlainArrayAllocate<uint8>(static_cast<std::size_t>(m.FaceCount) + 1);
    std::unique_ptr<int32[]> faceGroup(new int32[static_cast<std::size_t>(m.FaceCount) + 1]);
    const COLOR_SCALE scale = ColorScaleOf(m);

    const int32 materials = m.MaterialCount < MaterialMax ? m.MaterialCount : MaterialMax;
    for (int32 g = 0; g < materials; ++g) {
        int32& count = groups.GroupCounts[g];
        BONE_GROUP* list = groups.Groups[g];
        for (int32 f = 0; f < m.FaceCount; ++f) faceGroup[f] = -1;
        for (int32 f = 0; f < m.FaceCount; ++f) {
            const FACE& face = m.Faces[f];
            if (face.Material != g || face.CornerCount < 3) continue;
            // With 32 groups the material is full: later faces are drawn by
            // neither path, as the builder always did.
            if (count == BoneGroupMax) continue;
            const VERTEX_SKIN& first = m.VertexSkin[face.Corners[0].Position];
            bool shared = true;
            for (int32 k = 1; k < face.CornerCount; ++k) {
                const VERTEX_SKIN& s = m.VertexSkin[face.Corners[k].Position];
                shared = shared && s.BoneA == first.BoneA && s.BoneB == first.BoneB;
            }
            if (!shared) {
                groups.FaceCpu[f] = 1;
                for (int32 k = 0; k < face.CornerCount; ++k) groups.PositionCpu[face.Corners[k].Position] = 1;
                continue;
            }
            int32 at = 0;
            while (at < count && !(list[at].BoneA == first.BoneA && list[at].BoneB == first.BoneB)) ++at;
            if (at == count) {
                list[count].BoneA = first.BoneA;
                list[count].BoneB = first.BoneB;
                ++count;
            }
            ++list[at].FaceCount;
            faceGroup[f] = at;
        }
        for (int32 i = 0; i < count; ++i) {
            BONE_GROUP& group = list[i];
            const std::size_t vertices = static_cast<std::size_t>(group.FaceCount) * 4 + 1;
            group.Positions = PlainArrayAllocate<vec3>(vertices);
            group.Weights = PlainArrayAllocate<float>(vertices);
            group.Normals = PlainArrayAllocate<vec3>(vertices);
            group.Colors = PlainArrayAllocate<color4>(vertices);
            group.Uvs = PlainArrayAllocate<vec2>(vertices);
            group.Faces = PlainArrayAllocate<WELDED_FACE>(static_cast<std::size_t>(group.FaceCount) + 1);
            group.FaceCount = 0;
        }
        std::vector<VERTEX_MAP> maps(static_cast<std::size_t>(count));  // one per group; unused by the walk
        if (search == SearchHashed)
            for (int32 i = 0; i < count; ++i) maps[static_cast<std::size_t>(i)].Reserve(static_cast<std::size_t>(list[i].FaceCount) * 2);
        for (int32 f = 0; f < m.FaceCount; ++f) {
            if (faceGroup[f] < 0) continue;
            const FACE& face = m.Faces[f];
            BONE_GROUP& group = list[faceGroup[f]];
            VERTEX_MAP& map = maps[faceGroup[f]];
            group.Faces[group.FaceCount++] = FaceWeld(
                m, face, search, map, group.Positions.get(), group.Uvs.get(), group.VertexCount,
                [&](const CORNER& c, int32 v) {
                    group.Positions[v] = m.Positions[c.Position];
                    group.Weights[v] = m.VertexSkin[c.Position].WeightA;
                    group.Normals[v] = m.NormalCount > 0 ? m.Normals[c.Normal] : vec3{0, 0, 0};
                    group.Colors[v] = CornerColor(m, face, c, scale);
                    group.Uvs[v] = m.Uvs[c.Uv];
                });
        }
    }
    // A face touching a position drawn on the processor goes there too, and
    // then so do all of its positions.
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        for (int32 k = 0; k < face.CornerCount; ++k)
            if (groups.PositionCpu[face.Corners[k].Position]) groups.FaceCpu[f] = 1;
    }
    for (int32 f = 0; f < m.FaceCount; ++f) {
        if (!groups.FaceCpu[f]) continue;
        const FACE& face = m.Faces[f];
        for (int32 k = 0; k < face.CornerCount; ++k) groups.PositionCpu[face.Corners[k].Position] = 1;
    }
    return true;
}

void DisplacementApply(MODEL3& m, const TEXTURE_REF& heightMap, const TEXELS& texels) {
    std::unique_ptr<uint8[]> moved(new uint8[static_cast<std::size_t>(m.PositionCount) + 1]());
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        for (int32 k = 0; k < face.CornerCount; ++k) {
            const CORNER& c = face.Corners[k];
            if (moved[c.Position]) continue;
            moved[c.Position] = 1;
            float u = m.Uvs[c.Uv].x, v = m.Uvs[c.Uv].y;
            // Into 0..1; non-finite coordinates have no texel and stay put.
            if (!(u == u && v == v) || u > 1e6f || u < -1e6f || v > 1e6f || v < -1e6f) continue;
            while (u < 0) u += 1;
            while (u > 1) u -= 1;
            while (v < 0) v += 1;
            while (v > 1) v -= 1;
            int32 x = static_cast<int32>(static_cast<float>(heightMap.Width) * u);
            int32 y = static_cast<int32>(static_cast<float>(heightMap.Height) * v);
            // v = 1 would address the row past the image: the last row is used.
            const int32 rows = static_cast<int32>(texels.Height), columns = static_cast<int32>(texels.Width);
            if (y >= heightMap.Height) y = heightMap.Height - 1;
            if (y >= rows) y = rows - 1;
            x = x > 0 ? x - 1 : 0;
            if (x >= columns) x = columns - 1;
            if (x < 0 || y < 0) continue;
            const uint8 b = texels.Data[texels.Pitch * static_cast<std::size_t>(y) + 4 * static_cast<std::size_t>(x)];
            const float amount = static_cast<float>(b) * m.DisplacementScale * 0.0005f;
            vec3& p = m.Positions[c.Position];
            p = vec3{p.x + face.FaceNormal.x * amount, p.y + face.FaceNormal.y * amount, p.z + face.FaceNormal.z * amount};
        }
    }
}

}  // namespace QKL
