#include "model/mesh_prep.h"

#include <unordered_map>
#include <vector>

#include "model/float_key.h"
#include "model/index_table.h"

namespace QKL {

namespace {

using VERTEX_MAP = INDEX_TABLE;  // vertices by position and texture coordinate

// What a welded vertex holds, for one corner of one sheet.
struct WELD_CORNER {
    const CORNER* Source;
    vec3 Position;
    vec2 Uv;
    vec3 Normal;
    color4 Color;
    uint8 Mirrored;
};

// The arrays a weld searches: a vertex equals a corner when all of these do.
struct WELD_LISTS {
    const vec3* Positions;
    const vec2* Uvs;
    const vec3* Normals;
    const color4* Colors;
    const uint8* Mirrored;  // null: nothing is mirrored
};

bool SameFloats(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// The welded corners of one sheet of a face: each corner's vertex is the
// first of the count vertices so far equal to it, or a new one that
// append(corner, index) fills in. Both builders weld this way; hashed, one
// probe of the table (keyed by position and texture coordinate) finds or adds
// the vertex, while the linear search walks the list as it was first written.
template <class APPEND>
WELDED_FACE FaceWeld(const MODEL3& m, const FACE& face, int32 sheet, const COLOR_SCALE& scale, MESH_SEARCH search,
                     VERTEX_MAP& map, const WELD_LISTS& lists, int32& count, APPEND append) {
    WELDED_FACE out{};
    out.CornerCount = face.CornerCount;
    const int32 k = face.CornerCount;
    for (int32 i = 0; i < k; ++i) {
        const CORNER& c = face.Corners[SheetReversed(sheet) ? k - 1 - i : i];
        const WELD_CORNER w{&c, SheetPoint(m.Positions[c.Position], sheet), m.Uvs[c.Uv],
                            SheetNormal(CornerNormal(m, face, c), sheet), CornerColor(m, face, c, scale),
                            static_cast<uint8>(SheetMirrored(sheet) ? 1 : 0)};
        const auto equal = [&](int32 v) {
            return SameFloats(&lists.Positions[v].x, &w.Position.x, 3) && SameFloats(&lists.Uvs[v].x, &w.Uv.x, 2) &&
                   SameFloats(&lists.Normals[v].x, &w.Normal.x, 3) && SameFloats(&lists.Colors[v].r, &w.Color.r, 4) &&
                   (lists.Mirrored ? lists.Mirrored[v] : 0) == w.Mirrored;
        };
        int32 v = -1;
        if (search == SearchHashed) {
            // A corner holding a NaN equals nothing: it is added as a vertex
            // of its own, as the walk makes it.
            const float key[5] = {w.Position.x, w.Position.y, w.Position.z, w.Uv.x, w.Uv.y};
            v = map.FindOrAdd(FloatTupleHash<5>(key), count, equal);
        } else {
            for (int32 j = 0; j < count && v < 0; ++j)
                if (equal(j)) v = j;
        }
        if (v < 0 || v == count) {
            v = count++;
            append(w, v);
        }
        out.Vertex[i] = v;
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

PLAIN_ARRAY<uint8> OpenFacesFind(const MODEL3& m) {
    PLAIN_ARRAY<uint8> open = PlainArrayTryAllocate<uint8>(static_cast<std::size_t>(m.FaceCount) + 1);
    if (!open) return open;
    // Each position's number among the distinct position values.
    std::unordered_map<FLOAT_KEY<3>, int32, FLOAT_KEY_HASH<3>> ids;
    std::vector<int32> idOf(static_cast<std::size_t>(m.PositionCount > 0 ? m.PositionCount : 0), -1);
    int32 nanNext = 1 << 30;
    auto id = [&](int32 position) {
        int32& known = idOf[static_cast<std::size_t>(position)];
        if (known >= 0) return known;
        const vec3 p = m.Positions[position];
        const float values[3] = {p.x, p.y, p.z};
        FLOAT_KEY<3> key;
        // A NaN position meets nothing: a number of its own.
        if (!FloatKeyOf(values, key)) return known = nanNext++;
        return known = ids.emplace(key, static_cast<int32>(ids.size())).first->second;
    };
    auto edgeKey = [](int32 a, int32 b) {
        const uint32 lo = static_cast<uint32>(a < b ? a : b), hi = static_cast<uint32>(a < b ? b : a);
        return static_cast<uint64>(hi) << 32 | lo;
    };
    std::unordered_map<uint64, int32> uses;
    for (int32 pass = 0; pass < 2; ++pass)
        for (int32 f = 0; f < m.FaceCount; ++f) {
            const FACE& face = m.Faces[f];
            if (face.CornerCount < 3) continue;
            bool border = false;
            for (int32 k = 0; k < face.CornerCount; ++k) {
                const int32 a = id(face.Corners[k].Position), b = id(face.Corners[(k + 1) % face.CornerCount].Position);
                if (a == b) continue;  // a repeated point: no edge
                if (pass == 0) ++uses[edgeKey(a, b)];
                else border = border || uses[edgeKey(a, b)] < 2;
            }
            if (pass == 1) open[f] = border ? 1 : 0;
        }
    return open;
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

vec3 CornerNormal(const MODEL3& m, const FACE& face, const CORNER& corner) {
    const bool flat = face.Material >= 0 && face.Material < MaterialMax && m.Materials[face.Material].DrawMode == DrawFlat;
    if (flat || m.NormalCount <= 0 || !m.Normals) return face.FaceNormal;
    return m.Normals[corner.Normal];
}

bool WeldedMeshBuild(const MODEL3& m, WELDED_MESH& mesh, MESH_SEARCH search, bool deformed) {
    mesh = WELDED_MESH{};
    // Room for every corner to be a vertex of its own; each vertex is written
    // whole when it is made, and the arrays shrink to the vertices at the end.
    // (Each sheet of a face is a face of its own, with vertices of its own.)
    std::size_t corners = 1;
    for (int32 f = 0; f < m.FaceCount; ++f)
        if (m.Faces[f].CornerCount >= 3 && m.Faces[f].Material >= 0 && m.Faces[f].Material < MaterialMax)
            FaceSheetsVisit(m.Materials[m.Faces[f].Material], [&](int32) { corners += m.Faces[f].CornerCount; });
    mesh.Positions = PlainArrayAllocateUnfilled<vec3>(corners);
    mesh.Normals = PlainArrayAllocateUnfilled<vec3>(corners);
    mesh.Colors = PlainArrayAllocateUnfilled<color4>(corners);
    mesh.Uvs = PlainArrayAllocateUnfilled<vec2>(corners);
    mesh.VertexSkin = PlainArrayAllocateUnfilled<VERTEX_SKIN>(corners);
    mesh.Mirrored = PlainArrayAllocateUnfilled<uint8>(corners);

    VERTEX_MAP map(search == SearchHashed ? static_cast<std::size_t>(m.FaceCount) * 2 : 0);
    const COLOR_SCALE scale = ColorScaleOf(m);
    const WELD_LISTS weldLists{mesh.Positions.get(), mesh.Uvs.get(), mesh.Normals.get(), mesh.Colors.get(),
                               mesh.Mirrored.get()};
    // Faces by material, each material's in file order: vertices are numbered
    // material by material, as one walk over the faces per material numbers them.
    const int32 materials = m.MaterialCount < MaterialMax ? m.MaterialCount : MaterialMax;
    MATERIAL_FACES lists;
    MaterialFacesBuild(m, lists);  // without its memory the visits walk every face
    for (int32 g = 0; g < materials; ++g) {
        // Room for the material's faces (all faces without the list) in
        // each of their sheets; the ones of fewer than 3 corners are left out.
        int32 sheets = 0;
        FaceSheetsVisit(m.Materials[g], [&](int32) { ++sheets; });
        const int32 room = lists.Fits(m) ? lists.Starts[g + 1] - lists.Starts[g] : m.FaceCount;
        mesh.Faces[g] = PlainArrayAllocate<WELDED_FACE>(static_cast<std::size_t>(room) * sheets + 1);
        // Counters in locals: the compiler cannot tell them from the vertex
        // arrays the appends write, and would reload them after every write.
        int32 vertices = mesh.VertexCount;
        WELDED_FACE* faces = mesh.Faces[g].get();
        MaterialFacesVisit(m, &lists, g, [&](const FACE& face) {
            if (face.CornerCount < 3) return;
            FaceSheetsVisit(m.Materials[g], [&](int32 sheet) {
                *faces++ = FaceWeld(m, face, sheet, scale, search, map, weldLists, vertices,
                                    [&](const WELD_CORNER& w, int32 v) {
                                        mesh.Positions[v] = w.Position;
                                        mesh.Normals[v] = w.Normal;
                                        mesh.Colors[v] = w.Color;
                                        mesh.Uvs[v] = w.Uv;
                                        mesh.VertexSkin[v] = m.VertexSkin[w.Source->Position];
                                        mesh.Mirrored[v] = w.Mirrored;
                                    });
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
    PlainArrayShrink(mesh.Mirrored, vertices);
    if (deformed) {
        mesh.DeformedPositions = PlainArrayAllocate<vec3>(vertices);
        // Until the first pose the buffers light the bind normals.
        mesh.DeformedNormals = PlainArrayAllocate<vec3>(vertices);
        for (int32 v = 0; v < mesh.VertexCount; ++v) mesh.DeformedNormals[v] = mesh.Normals[v];
    }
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
            // A mirrored face is mirrored after its skinning, which the
            // device's blend cannot do: the processor draws it.
            if (m.Materials[g].MirrorX == 1) {
                groups.FaceCpu[f] = 1;
                for (int32 k = 0; k < face.CornerCount; ++k) groups.PositionCpu[face.Corners[k].Position] = 1;
                continue;
            }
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
        // A double-sided face is two faces of its group, front and back.
        const std::size_t sheets = m.Materials[g].DoubleSided == 1 ? 2 : 1;
        for (int32 i = 0; i < count; ++i) {
            BONE_GROUP& group = list[i];
            const std::size_t vertices = static_cast<std::size_t>(group.FaceCount) * 4 * sheets + 1;
            group.Positions = PlainArrayAllocate<vec3>(vertices);
            group.Weights = PlainArrayAllocate<float>(vertices);
            group.Normals = PlainArrayAllocate<vec3>(vertices);
            group.Colors = PlainArrayAllocate<color4>(vertices);
            group.Uvs = PlainArrayAllocate<vec2>(vertices);
            group.Faces = PlainArrayAllocate<WELDED_FACE>(static_cast<std::size_t>(group.FaceCount) * sheets + 1);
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
            const WELD_LISTS weldLists{group.Positions.get(), group.Uvs.get(), group.Normals.get(), group.Colors.get(),
                                       nullptr};
            FaceSheetsVisit(m.Materials[g], [&](int32 sheet) {
                group.Faces[group.FaceCount++] = FaceWeld(m, face, sheet, scale, search, map, weldLists, group.VertexCount,
                                                          [&](const WELD_CORNER& w, int32 v) {
                                                              group.Positions[v] = w.Position;
                                                              group.Weights[v] = m.VertexSkin[w.Source->Position].WeightA;
                                                              group.Normals[v] = w.Normal;
                                                              group.Colors[v] = w.Color;
                                                              group.Uvs[v] = w.Uv;
                                                          });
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
