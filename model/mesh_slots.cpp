// The derived meshes of the model slots, and the two record passes that
// subdivide and weld a model.
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "core/lib_core.h"
#include "core/platform.h"
#include "model/index_table.h"
#include "core/texts.h"

namespace QKL {

namespace {

bool SlotModel(const std::unique_ptr<MODEL3> (&models)[ModelSlots], int32 slot) {
    return SlotValid(slot, ModelSlots) && models[slot];
}

vec3 Half(const vec3& a, const vec3& b) { return vec3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}; }
vec2 Half(const vec2& a, const vec2& b) { return vec2{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }
vec3 Quarter(const vec3& a, const vec3& b, const vec3& c, const vec3& d) {
    return vec3{(a.x + b.x + c.x + d.x) * 0.25f, (a.y + b.y + c.y + d.y) * 0.25f, (a.z + b.z + c.z + d.z) * 0.25f};
}
vec2 Quarter(const vec2& a, const vec2& b, const vec2& c, const vec2& d) {
    return vec2{(a.x + b.x + c.x + d.x) * 0.25f, (a.y + b.y + c.y + d.y) * 0.25f};
}
color4 Half(const color4& a, const color4& b) {
    return color4{(a.r + b.r) * 0.5f, (a.g + b.g) * 0.5f, (a.b + b.b) * 0.5f, (a.a + b.a) * 0.5f};
}
color4 Quarter(const color4& a, const color4& b, const color4& c, const color4& d) {
    return color4{(a.r + b.r + c.r + d.r) * 0.25f, (a.g + b.g + c.g + d.g) * 0.25f, (a.b + b.b + c.b + d.b) * 0.25f,
                  (a.a + b.a + c.a + d.a) * 0.25f};
}

// The four quads that replace one face, appended to the lists and faces of m.
void QuadsAppend(MODEL3& m, const FACE& face, FACE* out) {
    const CORNER* c = face.Corners;
    vec3 p[4];
    vec2 t[4];
    color4 k4[4];
    for (int k = 0; k < 4; ++k) {
        p[k] = m.Positions[c[k].Position];
        t[k] = m.Uvs[c[k].Uv];
        k4[k] = m.Colors[c[k].Color];
    }
    // Colours are spread like positions and texture coordinates, so that a
    // vertex-coloured face keeps its gradient instead of breaking into four
    // flat quarters.
    struct POINT_ {
        vec3 P;
        vec2 T;
        color4 C;
    };
    const POINT_ centre{Quarter(p[0], p[1], p[2], p[3]), Quarter(t[0], t[1], t[2], t[3]),
                        Quarter(k4[0], k4[1], k4[2], k4[3])};
    POINT_ middle[4];
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        middle[k] = POINT_{Half(p[k], p[n]), Half(t[k], t[n]), Half(k4[k], k4[n])};
    }
    // Around corner i: (ci, next midpoint, centre, previous midpoint), rotated
    // so that the corner keeps its place in the face.
    for (int i = 0; i < 4; ++i) {
        const POINT_ corner{p[i], t[i], k4[i]}, next = middle[i], previous = middle[(i + 3) % 4];
        POINT_ order[4];
        switch (i) {
            case 0: order[0] = corner, order[1] = next, order[2] = centre, order[3] = previous; break;
            case 1: order[0] = previous, order[1] = corner, order[2] = next, order[3] = centre; break;
            case 2: order[0] = centre, order[1] = previous, order[2] = corner, order[3] = next; break;
            default: order[0] = next, order[1] = centre, order[2] = previous, order[3] = corner; break;
        }
        FACE& f = out[i];
        f.CornerCount = 4;
        // The quads keep the face's material: its texture, colour, mirror
        // and sides are the face's, not material 0's.
        f.Material = face.Material;
        f.FaceNormal = vec3{0, 0, 0};
        const vec3 normal = m.Normals[c[i].Normal];
        for (int k = 0; k < 4; ++k) {
            m.Positions[m.PositionCount] = order[k].P;
            m.Uvs[m.UvCount] = order[k].T;
            m.Normals[m.NormalCount] = normal;
            m.Colors[m.ColorCount] = order[k].C;
            f.Corners[k] = CORNER{m.PositionCount++, m.NormalCount++, m.ColorCount++, m.UvCount++};
        }
    }
}

}  // namespace

bool LIB_CORE::Model3_WeldedMeshBuild(int32 slot, MESH_SEARCH search) {
    if (!SlotModel(Models, slot)) return false;
    WeldedMesh[slot].reset(new WELDED_MESH());
    return WeldedMeshBuild(*Models[slot], *WeldedMesh[slot], search, true);
}

bool LIB_CORE::Model3_ShaderMeshBuild(int32 slot, MESH_SEARCH search) {
    if (!SlotModel(Models, slot)) return false;
    ShaderMesh[slot].reset(new WELDED_MESH());
    return WeldedMeshBuild(*Models[slot], *ShaderMesh[slot], search, false);
}

bool LIB_CORE::Model3_BoneGroupsBuild(int32 slot, MESH_SEARCH search) {
    if (!SlotModel(Models, slot)) return false;
    BoneGroups[slot].reset(new BONE_GROUPS());
    return BoneGroupsBuild(*Models[slot], *BoneGroups[slot], search);
}

void LIB_CORE::Model3_DerivedFree(int32 slot) {
    if (!SlotValid(slot, ModelSlots)) return;
    WeldedMesh[slot].reset();
    ShaderMesh[slot].reset();
    BoneGroups[slot].reset();
    DisplacedModel[slot].reset();
    MaterialFaces[slot].reset();
    SkinPlans[slot].reset();
}

void LIB_CORE::Model3_DerivedFreeUnused(int32 slot) {
    if (!SlotValid(slot, ModelSlots)) return;
    const int32 mode = Models[slot] ? Models[slot]->RenderMode : -1;
    if (mode != RenderWelded) WeldedMesh[slot].reset();
    if (mode != RenderWeldedSkin) ShaderMesh[slot].reset();
    if (mode != RenderBoneGroups) BoneGroups[slot].reset();
    if (mode != RenderDisplacement) DisplacedModel[slot].reset();
    // Modes 2 to 4 skin their own meshes; the model's own pose (for an
    // outline or a shadow) makes a plan again if it is asked for.
    if (mode != RenderCPU && mode != RenderBuffers) SkinPlans[slot].reset();
}

void LIB_CORE::Model3_MaterialFacesBuild(int32 slot) {
    if (!SlotValid(slot, ModelSlots)) return;
    MaterialFaces[slot].reset();
    // Render mode 7 assembles the displaced copy: the lists are its faces'
    // (the model's own points and lines then walk every face).
    const MODEL3* source = Models[slot] && Models[slot]->RenderMode == RenderDisplacement && DisplacedModel[slot]
                               ? DisplacedModel[slot].get()
                               : Models[slot].get();
    if (!source) return;
    std::unique_ptr<MATERIAL_FACES> lists(new (std::nothrow) MATERIAL_FACES());
    if (!lists || !MaterialFacesBuild(*source, *lists)) return;
    // The outline leaves out the borders of open sheets (of the model itself, which it draws).
    if (source == Models[slot].get()) lists->OpenFaces = OpenFacesFind(*source);
    MaterialFaces[slot] = std::move(lists);
}

bool LIB_CORE::Model3_Subdivide(MODEL3* model, MESH_SEARCH search) {
    if (!model) return false;
    MODEL3& m = *model;
    // Each replaced face adds 4 faces (before its own removal) and 16 entries
    // to every list; the pass stops cleanly where that would not fit.
    auto fits = [&](int32 faces) {
        return faces + 4 <= m.FaceCapacity && faces + 4 <= PolygonLimit && m.PositionCount + 16 <= m.PositionCapacity &&
               m.PositionCount + 16 <= VertexMax && m.NormalCount + 16 <= m.NormalCapacity &&
               m.ColorCount + 16 <= m.ColorCapacity && m.UvCount + 16 <= m.UvCapacity;
    };
    const int32 start = m.FaceCount;
    bool whole = true;
    if (search == SearchLinear) {
        // As first written: append, delete the replaced face, recompute every
        // normal, and look next at the face that moved into its place.
        int32 at = 0;
        for (int32 examined = 0; examined < start; ++examined) {
            const FACE face = m.Faces[at];
            if (face.CornerCount <= 3) {
                ++at;
                continue;
            }
            if (!fits(m.FaceCount)) {
                whole = false;
                break;
            }
            QuadsAppend(m, face, &m.Faces[m.FaceCount]);
            m.FaceCount += 4;
            Model3_FaceDelete(&m, at);
            Model3_NormalsCompute(&m);
        }
    } else {
        // The same record in one sweep: the faces kept, in order, then the new
        // quads in the order they were made; normals once at the end (they
        // feed nothing the pass reads).
        std::vector<FACE> kept, made;
        kept.reserve(static_cast<std::size_t>(start));
        made.reserve(static_cast<std::size_t>(start) * 4);
        int32 faces = m.FaceCount, f = 0;
        for (; f < start; ++f) {
            const FACE& face = m.Faces[f];
            if (face.CornerCount <= 3) {
                kept.push_back(face);
                continue;
            }
            if (!fits(faces)) {
                whole = false;
                break;
            }
            FACE quads[4];
            QuadsAppend(m, face, quads);
            made.insert(made.end(), quads, quads + 4);
            faces += 3;
        }
        for (; f < start; ++f) kept.push_back(m.Faces[f]);  // after a stop, the rest stay in place
        m.FaceCount = 0;
        for (const FACE& face : kept) m.Faces[m.FaceCount++] = face;
        for (const FACE& face : made) m.Faces[m.FaceCount++] = face;
        if (!made.empty()) Model3_NormalsCompute(&m);
    }
    if (!whole) LogPrint(TextLocal("Model3_Subdivide() 面数か頂点数が上限に達したので分割を止めました。"));
    return whole;
}

namespace {

// Index of the first entry equal to value among the first count of list, by
// a walk, appending it when there is none (an entry holding a NaN equals
// nothing, so it is always appended).
template <int N, class T>
int32 EntryFind(T* list, int32& count, const T& value) {
    static_assert(sizeof(T) == N * sizeof(float), "entries are plain float tuples");
    float values[N];
    std::memcpy(values, &value, sizeof values);
    for (int32 i = 0; i < count; ++i) {
        float other[N];
        std::memcpy(other, &list[i], sizeof other);
        bool same = true;
        for (int k = 0; k < N; ++k) same = same && other[k] == values[k];
        if (same) return i;
    }
    list[count] = value;
    return count++;
}

// The weld's own hash of a tuple, shorter than FloatTupleHash: adding +0
// turns -0 into +0 (and leaves every other value as it is), so equal tuples
// hash alike; a NaN's hash does not matter, it is never found.
template <int N>
[[gnu::always_inline]] inline uint32 WeldHash(const float* values) {
    static constexpr uint32 Multipliers[4] = {0x9e3779b1u, 0x85ebca77u, 0xc2b2ae3du, 0x27d4eb2fu};
    uint32 h = 0;
    for (int i = 0; i < N; ++i) {
        const float canonical = values[i] + 0.0f;
        uint32 k;
        std::memcpy(&k, &canonical, sizeof k);
        h ^= (k << 16 | k >> 16) * Multipliers[i];  // a product mixes upwards only: the sign, exponent and high mantissa go low
    }
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// The weld's table: one word a slot, holding the entry's index + 1 in its
// low bits and the top of the entry's hash above them (0: empty). Four
// times the slots of a table of (hash, index) pairs fit in the same bytes,
// so it is kept at most half full and a search seldom passes its first
// slot. The entries are the caller's; growing rehashes them by hashOf.
class WELD_TABLE {
public:
    // Room for expected entries at a quarter full; indices up to last.
    WELD_TABLE(std::size_t expected, int32 last) {
        while (IndexBits < 31 && (1u << IndexBits) - 1 < static_cast<uint32>(last) + 1) ++IndexBits;
        IndexMask = (1u << IndexBits) - 1;
        std::size_t capacity = 64;
        while (capacity < 4 * expected) capacity *= 2;
        Slots.assign(capacity, 0);
    }
    void Prefetch(uint32 hash) const { __builtin_prefetch(&Slots[hash & (Slots.size() - 1)]); }

    // The index e of an equal entry (equal(e)), else index, stored.
    template <class EQUAL, class HASH_OF>
    [[gnu::always_inline]] int32 FindOrAdd(uint32 hash, int32 index, EQUAL equal, HASH_OF hashOf) {
        if (2 * (Count + 1) > Slots.size()) Grow(hashOf);
        const std::size_t mask = Slots.size() - 1;
        const uint32 tag = hash & ~IndexMask;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const uint32 slot = Slots[at];
            if (slot == 0) {
                Slots[at] = tag | static_cast<uint32>(index + 1);
                ++Count;
                return index;
            }
            if ((slot & ~IndexMask) == tag && equal(static_cast<int32>(slot & IndexMask) - 1))
                return static_cast<int32>(slot & IndexMask) - 1;
        }
    }

private:
    template <class HASH_OF>
    [[gnu::noinline]] void Grow(HASH_OF hashOf) {
        std::vector<uint32> old(2 * Slots.size(), 0);
        old.swap(Slots);
        const std::size_t mask = Slots.size() - 1;
        for (const uint32 slot : old) {
            if (slot == 0) continue;
            std::size_t at = hashOf(static_cast<int32>(slot & IndexMask) - 1) & mask;
            while (Slots[at] != 0) at = (at + 1) & mask;
            Slots[at] = slot;
        }
    }
    std::vector<uint32> Slots;
    std::size_t Count = 0;
    int32 IndexBits = 1;
    uint32 IndexMask = 1;
};

// One list of the hashed weld. indices holds each corner's index into list
// and is rewritten to the welded index; the distinct entries go to out in
// order of first use, and added(to, from) hears of each. An index outside
// the list's count reads a zero entry, as in the literal weld. The corners
// are hashed a stretch ahead of the search and their table slots fetched, so
// a table larger than the cache costs its bandwidth, not a miss per corner.
template <int N, class T, class ADDED>
int32 ListWeld(const T* list, int32 count, int32* indices, int32 corners, T* out, ADDED added) {
    static_assert(sizeof(T) == N * sizeof(float), "entries are plain float tuples");
    const uint32 listed = list && count > 0 ? static_cast<uint32>(count) : 0u;
    const auto value = [&](int32 i) [[gnu::always_inline]] {
        T v{};
        if (static_cast<uint32>(i) < listed) v = list[i];
        return v;
    };
    const auto hashOf = [&](int32 e) {
        float values[N];
        std::memcpy(values, &out[e], sizeof values);
        return WeldHash<N>(values);
    };
    // The table starts at what a mesh of quads needs (an entry per four
    // corners), or at the list's own length when that is less (a model's
    // colours are often a handful).
    WELD_TABLE table(std::min<std::size_t>(static_cast<std::size_t>(corners / 4), listed + 1u), corners);
    // A corner naming the same entry as the one before has its hash.
    constexpr int32 Ahead = 16;  // a power of two
    uint32 hashes[Ahead];
    const auto stage = [&](int32 corner) [[gnu::always_inline]] {
        const int32 from = indices[corner];
        if (corner > 0 && from == indices[corner - 1]) {
            hashes[corner & (Ahead - 1)] = hashes[(corner - 1) & (Ahead - 1)];
            return;
        }
        const T v = value(from);
        float values[N];
        std::memcpy(values, &v, sizeof values);
        const uint32 h = WeldHash<N>(values);
        hashes[corner & (Ahead - 1)] = h;
        table.Prefetch(h);
    };
    for (int32 i = 0; i < corners && i < Ahead; ++i) stage(i);
    int32 distinct = 0;
    // A corner naming the same entry as the one before gets the same answer,
    // unless that entry holds a NaN (it equals nothing, not even itself).
    bool repeatable = false;
    int32 lastFrom = 0, lastTo = 0;
    for (int32 i = 0; i < corners; ++i) {
        const uint32 h = hashes[i & (Ahead - 1)];
        if (i + Ahead < corners) stage(i + Ahead);
        const int32 from = indices[i];
        if (repeatable && from == lastFrom) {
            indices[i] = lastTo;
            continue;
        }
        const T v = value(from);
        float values[N];
        std::memcpy(values, &v, sizeof values);
        const auto equal = [&](int32 e) {
            float other[N];
            std::memcpy(other, &out[e], sizeof other);
            bool same = true;
            for (int k = 0; k < N; ++k) same = same & (other[k] == values[k]);
            return same;
        };
        const int32 to = table.FindOrAdd(h, distinct, equal, hashOf);
        if (to == distinct) {
            out[distinct++] = v;
            added(to, from);
            repeatable = !FloatTupleHasNaN<N>(values);
        } else {
            repeatable = true;
        }
        lastFrom = from;
        lastTo = to;
        indices[i] = to;
    }
    return distinct;
}

// How many distinct entries the weld of corners corners over a list can
// find: one a corner at most, and at most the list's entries and the zero
// entry that corners outside it read, unless an entry holds a NaN (each of
// its corners is then an entry of its own).
template <int N, class T>
std::size_t DistinctBound(const T* list, int32 count, std::size_t corners) {
    const std::size_t listed = list && count > 0 ? static_cast<std::size_t>(count) : 0;
    if (listed + 1 >= corners) return corners;
    for (std::size_t i = 0; i < listed; ++i) {
        float values[N];
        std::memcpy(values, &list[i], sizeof values);
        if (FloatTupleHasNaN<N>(values)) return corners;
    }
    return listed + 1;
}

// The literal weld: each corner's entries looked up as it comes, in the
// faces rewritten in place, against copies of the lists it reads.
void WeldLiteral(MODEL3& m) {
    // An empty list still has its entry 0 (zero), which its corners name.
    const auto snapshot = [](const auto& array, int32 count) {
        using T = std::remove_reference_t<decltype(array[0])>;
        std::vector<std::remove_const_t<T>> out(static_cast<std::size_t>(count > 0 ? count : 1));
        if (array && count > 0) std::copy(array.get(), array.get() + count, out.begin());
        return out;
    };
    const auto positions = snapshot(m.Positions, m.PositionCount);
    const auto skin = snapshot(m.VertexSkin, m.PositionCount);
    const auto colours = snapshot(m.Colors, m.ColorCount);
    const auto uvs = snapshot(m.Uvs, m.UvCount);
    // A corner naming an entry past its list's count reads a zero entry.
    const auto at = [](const auto& list, int32 i) {
        return i >= 0 && static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)]
                                                                   : typename std::decay_t<decltype(list)>::value_type{};
    };
    // Room for one entry per corner in every list.
    int32 corners = 0;
    for (int32 f = 0; f < m.FaceCount; ++f) corners += m.Faces[f].CornerCount;
    if (m.PositionCapacity < corners) {
        m.Positions.reset();
        Model3_PositionsEnsure(m, corners);
    }
    if (m.ColorCapacity < corners) {
        m.Colors.reset();
        ArrayEnsure(m.Colors, m.ColorCapacity, corners);
    }
    if (m.UvCapacity < corners) {
        m.Uvs.reset();
        ArrayEnsure(m.Uvs, m.UvCapacity, corners);
    }

    // The faces are rewritten in place, each read whole before it is written.
    const int32 faces = m.FaceCount;
    m.PositionCount = m.ColorCount = m.UvCount = m.FaceCount = 0;
    for (int32 f = 0; f < faces; ++f) {
        const FACE from = m.Faces[f];
        FACE& to = m.Faces[m.FaceCount++];
        to = FACE{};
        to.CornerCount = from.CornerCount;
        to.Material = from.Material;
        to.FaceNormal = from.FaceNormal;
        for (int32 k = 0; k < from.CornerCount; ++k) {
            const CORNER& c = from.Corners[k];
            const int32 before = m.PositionCount;
            const int32 p = EntryFind<3>(m.Positions.get(), m.PositionCount, at(positions, c.Position));
            if (m.PositionCount > before) m.VertexSkin[p] = at(skin, c.Position);
            const int32 col = EntryFind<4>(m.Colors.get(), m.ColorCount, at(colours, c.Color));
            const int32 uv = EntryFind<2>(m.Uvs.get(), m.UvCount, at(uvs, c.Uv));
            to.Corners[k] = CORNER{p, c.Normal, col, uv};
        }
    }
}

// The hashed weld, one list at a time so that one table is in the cache at
// once. The lists are read where they are and the distinct entries gathered
// apart, so nothing is copied first.
void WeldHashed(MODEL3& m) {
    int32 corners = 0;
    for (int32 f = 0; f < m.FaceCount; ++f) corners += std::min<int32>(m.Faces[f].CornerCount, CornerMax);
    const std::size_t n = static_cast<std::size_t>(corners);
    PLAIN_ARRAY<int32> indices = PlainArrayAllocateUnfilled<int32>(3 * n);
    int32 *positionOf = indices.get(), *colourOf = positionOf + n, *uvOf = colourOf + n;
    for (int32 f = 0, i = 0; f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        for (int32 k = 0; k < std::min<int32>(face.CornerCount, CornerMax); ++k, ++i) {
            positionOf[i] = face.Corners[k].Position;
            colourOf[i] = face.Corners[k].Color;
            uvOf[i] = face.Corners[k].Uv;
        }
    }

    // The passes only read the model: everything that can run out of memory
    // happens before it is written, so a failure leaves it as it was. One
    // block holds the distinct entries of all three lists, each sized by
    // what its weld can find.
    const std::size_t positionRoom = DistinctBound<3>(m.Positions.get(), m.PositionCount, n);
    const std::size_t colourRoom = DistinctBound<4>(m.Colors.get(), m.ColorCount, n);
    const std::size_t uvRoom = DistinctBound<2>(m.Uvs.get(), m.UvCount, n);
    static_assert(sizeof(vec3) % 4 == 0 && sizeof(VERTEX_SKIN) % 4 == 0 && sizeof(color4) % 4 == 0 && sizeof(vec2) % 4 == 0,
                  "the entries are whole words");
    const std::size_t skinAt = positionRoom * sizeof(vec3) / 4, colourAt = skinAt + positionRoom * sizeof(VERTEX_SKIN) / 4,
                      uvAt = colourAt + colourRoom * sizeof(color4) / 4, words = uvAt + uvRoom * sizeof(vec2) / 4;
    PLAIN_ARRAY<uint32> entries = PlainArrayAllocateUnfilled<uint32>(words);
    vec3* positions = reinterpret_cast<vec3*>(entries.get());
    VERTEX_SKIN* skin = reinterpret_cast<VERTEX_SKIN*>(entries.get() + skinAt);
    color4* colours = reinterpret_cast<color4*>(entries.get() + colourAt);
    vec2* uvs = reinterpret_cast<vec2*>(entries.get() + uvAt);
    const int32 positionCount = m.PositionCount;
    const VERTEX_SKIN* skinList = m.VertexSkin.get();
    const int32 distinctPositions =
        ListWeld<3>(m.Positions.get(), positionCount, positionOf, corners, positions, [&](int32 to, int32 from) {
            skin[to] = skinList && from >= 0 && from < positionCount ? skinList[from] : VERTEX_SKIN{};
        });
    const int32 distinctColours = ListWeld<4>(m.Colors.get(), m.ColorCount, colourOf, corners, colours, [](int32, int32) {});
    const int32 distinctUvs = ListWeld<2>(m.Uvs.get(), m.UvCount, uvOf, corners, uvs, [](int32, int32) {});

    // Room for one entry per corner in every list: a list that had less is
    // allocated anew (zero-filled), and put back when that cannot be had.
    PLAIN_ARRAY<vec3> oldPositions;
    PLAIN_ARRAY<VERTEX_SKIN> oldSkin;
    PLAIN_ARRAY<color4> oldColours;
    PLAIN_ARRAY<vec2> oldUvs;
    const bool positionsMove = !m.Positions || m.PositionCapacity < corners;
    const bool coloursMove = !m.Colors || m.ColorCapacity < corners;
    const bool uvsMove = !m.Uvs || m.UvCapacity < corners;
    try {
        if (positionsMove) {
            oldPositions = std::move(m.Positions);
            oldSkin = std::move(m.VertexSkin);
            Model3_PositionsEnsure(m, corners);
        }
        if (coloursMove) {
            oldColours = std::move(m.Colors);
            ArrayEnsure(m.Colors, m.ColorCapacity, corners);
        }
        if (uvsMove) {
            oldUvs = std::move(m.Uvs);
            ArrayEnsure(m.Uvs, m.UvCapacity, corners);
        }
    } catch (const std::bad_alloc&) {
        if (positionsMove) m.Positions = std::move(oldPositions), m.VertexSkin = std::move(oldSkin);
        if (coloursMove) m.Colors = std::move(oldColours);
        if (uvsMove) m.Uvs = std::move(oldUvs);
        throw;
    }
    // The distinct entries go to the front of their lists; what lies past
    // the new counts stays as it was, as after the literal weld.
    std::copy(positions, positions + distinctPositions, m.Positions.get());
    std::copy(skin, skin + distinctPositions, m.VertexSkin.get());
    std::copy(colours, colours + distinctColours, m.Colors.get());
    std::copy(uvs, uvs + distinctUvs, m.Uvs.get());
    m.PositionCount = distinctPositions;
    m.ColorCount = distinctColours;
    m.UvCount = distinctUvs;
    for (int32 f = 0, i = 0; f < m.FaceCount; ++f) {
        const FACE from = m.Faces[f];
        FACE& to = m.Faces[f];
        to = FACE{};
        to.CornerCount = from.CornerCount;
        to.Material = from.Material;
        to.FaceNormal = from.FaceNormal;
        for (int32 k = 0; k < std::min<int32>(from.CornerCount, CornerMax); ++k, ++i)
            to.Corners[k] = CORNER{positionOf[i], from.Corners[k].Normal, colourOf[i], uvOf[i]};
    }
}

}  // namespace

bool LIB_CORE::Model3_Weld(MODEL3* model, MESH_SEARCH search) {
    if (!model) return false;
    // Slot 255 is the weld's scratch slot and is given up by it, whatever it
    // held: the weld keeps its copies at the model's own size instead (a
    // record at the library's maxima would cost 40 MiB).
    Model3_Free(255);
    if (search == SearchLinear)
        WeldLiteral(*model);
    else
        WeldHashed(*model);
    Model3_NormalsCompute(model);
    return true;
}

bool LIB_CORE::Model3_DisplacementBuild(int32 slot, MESH_SEARCH search) {
    // Slots 254 and 255 are the build's own scratch slots: a model there
    // would be freed under the build's feet.
    if (!SlotModel(Models, slot) || slot >= 254) return false;
    const MODEL3& model = *Models[slot];
    const int32 heightMap = model.DisplacementTexture;
    if (heightMap < 0 || heightMap >= TextureMax || model.Textures[heightMap].HasFile != 1) return false;

    // The subdivision grows the copy up to the library's maxima, so the
    // scratch slot gets them; the displaced model keeps only what it holds,
    // and the scratch slot is given up once it is copied (each is a record
    // of tens of MiB at the maxima, in a 32-bit process).
    PreallocateNext = 1;
    Model3_Init(254);
    if (!Models[254] || !Model3_CopyRecord(model, *Models[254], 0)) return false;
    for (int32 pass = 0; pass < model.SubdivisionLevel; ++pass)
        if (!Model3_Subdivide(Models[254].get(), search)) break;
    Model3_Weld(Models[254].get(), search);

    DisplacedModel[slot] = Model3_New();
    MODEL3& displaced = *DisplacedModel[slot];
    Model3_CopyRecord(*Models[254], displaced, 1);
    Model3_Free(254);

    TEXELS texels;
    if (!Platform::ModelTextureLock(slot, heightMap, texels)) {
        LogPrint(TextLocal("Displacement用Tex == NULL"));
        return false;
    }
    DisplacementApply(displaced, model.Textures[heightMap], texels);
    Platform::ModelTextureUnlock(slot, heightMap);
    Model3_NormalsCompute(&displaced);
    displaced.Materials[0].DrawMode = DrawSmooth;
    return true;
}

}  // namespace QKL
