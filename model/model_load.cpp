// Loading a model file by its kind, and the processing every loaded model
// needs before it is drawn: normals, textures, bind matrices, bone assignment.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/file_bytes.h"
#include "core/file_names.h"
#include "core/lib_core.h"
#include "core/platform.h"
#include "import/dxf_read.h"
#include "import/gltf_read.h"
#include "import/obj_read.h"
#include "import/lwo_read.h"
#include "import/mqo_read.h"
#include "import/mx_read.h"
#include "import/rok_read.h"
#include "import/x_read.h"
#include "model/model_read.h"
#include "anim/skin.h"
#include "core/texts.h"

namespace QKL {

const MODEL_KIND ModelKinds[] = {
    {"dxf", "DXF", DXF_Load},
    {"lwo", "LWO", LWO_Load},
    {"mqo", "MQO", MQO_Load},
    {"mx", "MX", MX_Load},
    {"rok", "ROK", ROK_Load},
    {"x", "X", X_Load},
    {"gltf", "GLTF", GLTF_Load},
    {"glb", "GLB", GLTF_Load},
    {"obj", "OBJ", OBJ_Load},
    {"qkp", "QKP", QKP_Load},
};
const std::size_t ModelKindCount = sizeof ModelKinds / sizeof ModelKinds[0];

const MODEL_KIND* ModelKindFind(const char* path) {
    for (std::size_t k = 0; k < ModelKindCount; ++k)
        if (FileExtensionIs(path, ModelKinds[k].Extension)) return &ModelKinds[k];
    return nullptr;
}

void Model3_ReadReportPublish(LIB_CORE& lib, const char* kind, const char* path, const MODEL_READ_REPORT& report) {
    if (!report.Refusal.empty()) lib.LogPrint(TextLocal("%s %s: 読み込みを中止しました (%s)"), kind, path, report.Refusal.c_str());
    if (report.Short) lib.LogPrint(TextLocal("%s %s: ファイルが途中で終わっています"), kind, path);
    if (report.IndicesClamped)
        lib.LogPrint(TextLocal("%s %s: 範囲外の番号 %d 個を 0 にしました"), kind, path, static_cast<int>(report.IndicesClamped));
    for (const std::string& note : report.Notes) lib.LogPrint("%s %s: %s", kind, path, note.c_str());
    for (const std::string& line : report.Lines) lib.LogPrint("%s", line.c_str());
    if (!report.Message.empty()) lib.MessageShow(report.Message.c_str());
}

MODEL3* LIB_CORE::Model3_Load(int32 slot, const char* path) {
    if (!path || !path[0]) {
        MessageShow(TextLocal("ファイル名が指定されていません。"));
        return nullptr;
    }
    // The file is mapped once: every reader works on these bytes.
    FILE_BYTES bytes;
    if (!FileBytesRead(path, bytes)) {
        LogPrint(TextLocal("%s を開くことができませんでした。"), path);
        Model3_Free(slot);
        return nullptr;
    }
    if (const MODEL_KIND* kind = ModelKindFind(path); kind && kind->Reader) {
        MODEL_READ_REPORT report;
        // A reader that runs out of memory leaves a half-filled record: the slot is emptied.
        if (AllocationGuard(path, [&] { kind->Reader(*this, slot, bytes.Data, bytes.Size, path, report); }))
            Model3_ReadReportPublish(*this, kind->Name, path, report);
        else
            Model3_Free(slot);
    }
    Platform::FileRelease(bytes);

    if (SlotValid(slot, ModelSlots) && Models[slot]) {
        // The deformed positions start at the bind pose: a model that is
        // never skinned draws its back faces from them as they are.
        MODEL3& m = *Models[slot];
        if (m.DeformedPositions && m.Positions)
            for (int32 i = 0; i < m.PositionCount; ++i) m.DeformedPositions[i] = m.Positions[i];
    }
    Model3_BindPoseUpdate();
    if (SlotValid(slot, ModelSlots)) Model3_BonesAssign(Models[slot].get());
    FrameTimeReset();
    return SlotValid(slot, ModelSlots) ? Models[slot].get() : nullptr;
}

namespace {

// The distinct normals met so far, each given a number in the order met;
// found by hash. A slot holds a number + 1 beside the upper half of its
// key's hash, so a probe past another key seldom reads the keys; empty
// slots are 0. The table starts small and doubles at a quarter full: most
// models have far fewer distinct normals than positions, a small table stays
// in cache, and nearly every look-up ends at its first slot.
class NORMAL_TABLE {
public:
    NORMAL_TABLE() : Slots(256, 0), Mask(255) {}
    // Room for expected distinct normals before the table grows again. Taken
    // at once where nearly every normal is new: growing step by step moves
    // every key at each doubling, into tables too large to stay in cache.
    void Reserve(std::size_t expected) {
        std::size_t size = Slots.size();
        while (size < 4 * expected) size *= 2;
        if (size == Slots.size()) return;
        Distinct.reserve(expected);
        Slots.assign(size, 0);
        Mask = size - 1;
        for (std::size_t k = 0; k < Distinct.size(); ++k) Place(Hash(Distinct[k]), static_cast<int32>(k));
    }
    // The number of n (not NaN), a new one when it is new. The first slot
    // is looked at here, inline in the caller's loop; the rest out of line.
    int32 Number(const vec3& n) {
        const KEY key = KeyOf(n);
        const uint64 h = Hash(key);
        const std::size_t i = static_cast<std::size_t>(h) & Mask;
        const uint64 slot = Slots[i];
        if (slot != 0 && (slot & TagMask) == (h & TagMask)) {
            const int32 number = static_cast<int32>(static_cast<uint32>(slot) - 1);
            if (Distinct[static_cast<std::size_t>(number)] == key) return number;
        }
        return NumberFrom(i, h, key);
    }
    std::size_t Count() const { return Distinct.size(); }

private:
    static constexpr uint64 TagMask = 0xffffffff00000000ull;
    // A normal's bits with -0 made +0: equal exactly when the floats compare
    // equal (neither is NaN here), and compared as integers.
    struct KEY {
        uint64 XY;
        uint32 Z;
        bool operator==(const KEY& o) const { return XY == o.XY && Z == o.Z; }
    };
    // Written out component by component: as a loop over an array the bits
    // went through the stack at every look-up.
    static KEY KeyOf(const vec3& n) {
        uint32 x, y, z;
        std::memcpy(&x, &n.x, sizeof x);
        std::memcpy(&y, &n.y, sizeof y);
        std::memcpy(&z, &n.z, sizeof z);
        x = x == 0x80000000u ? 0u : x;
        y = y == 0x80000000u ? 0u : y;
        z = z == 0x80000000u ? 0u : z;
        return KEY{static_cast<uint64>(x) << 32 | y, z};
    }
    // Mixed to the last bit: normals often end in zero bits, and the slot is
    // taken from the low bits.
    static uint64 Hash(const KEY& key) {
        uint64 h = key.XY * 0x9e3779b97f4a7c15ull;
        h ^= (h >> 32) ^ key.Z;
        h *= 0xbf58476d1ce4e5b9ull;
        return h ^ (h >> 31);
    }
    int32 NumberFrom(std::size_t i, uint64 h, KEY key);
    void Place(uint64 h, int32 number) {
        std::size_t i = static_cast<std::size_t>(h) & Mask;
        while (Slots[i] != 0) i = (i + 1) & Mask;
        Slots[i] = (h & TagMask) | (static_cast<uint64>(static_cast<uint32>(number)) + 1);
    }
    std::vector<uint64> Slots;
    std::size_t Mask;
    std::vector<KEY> Distinct;
};

int32 NORMAL_TABLE::NumberFrom(std::size_t i, uint64 h, KEY key) {
    for (;; i = (i + 1) & Mask) {
        const uint64 slot = Slots[i];
        if (slot == 0) break;
        if ((slot & TagMask) != (h & TagMask)) continue;
        const int32 number = static_cast<int32>(static_cast<uint32>(slot) - 1);
        if (Distinct[static_cast<std::size_t>(number)] == key) return number;
    }
    const int32 number = static_cast<int32>(Distinct.size());
    Distinct.push_back(key);
    Slots[i] = (h & TagMask) | (static_cast<uint64>(static_cast<uint32>(number)) + 1);
    if (4 * Distinct.size() > Slots.size()) {
        Slots.assign(Slots.size() * 2, 0);
        Mask = Slots.size() - 1;
        for (std::size_t k = 0; k < Distinct.size(); ++k) Place(Hash(Distinct[k]), static_cast<int32>(k));
    }
    return number;
}

// Where most of the first looked-up normals (of count) were new, the table
// takes at once the size that eight times as many will need at that rate.
// Asked at 1,024 and at every eightfold after (next): a model of few distinct
// normals keeps its small table, and one whose new normals stop early has
// taken no more than eight times what it met.
void NormalTableSize(NORMAL_TABLE& found, int32 looked, int32 count, int32& next) {
    next = looked <= count / 8 ? 8 * looked : count;
    if (2 * found.Count() <= static_cast<std::size_t>(looked)) return;
    const double ahead = count < 8.0 * looked ? count : 8.0 * looked;
    found.Reserve(static_cast<std::size_t>(static_cast<double>(found.Count()) * ahead / looked));
}

// The number of normal n in found, or -1 for NaN (which equals nothing).
inline int32 NormalNumber(NORMAL_TABLE& found, const vec3& n) {
    return n.x == n.x && n.y == n.y && n.z == n.z ? found.Number(n) : -1;
}

// The list entries (each the position whose normal it takes) into the
// record. A list with room for an entry per corner is kept (a record at the
// library's maxima, which the mesh operations fill further); any other is
// replaced by one of exactly the entries, every one written here.
void NormalListStore(MODEL3& m, const std::vector<int32>& entries, int32 corners) {
    const int32 count = static_cast<int32>(entries.size());
    if (m.NormalCapacity < corners) {
        m.Normals = PlainArrayAllocateUnfilled<vec3>(static_cast<std::size_t>(count) + 1);
        m.Normals[count] = vec3{0, 0, 0};
        m.NormalCapacity = count;
    }
    m.NormalCount = count;
    for (int32 i = 0; i < count; ++i) m.Normals[i] = m.DeformedNormals[entries[static_cast<std::size_t>(i)]];
}

// Model3_NormalListRebuild's list from the positions in the order of their
// first corner (as the averaging lists them): each position's normal is
// looked up once, in that order, which gives the entries in the order the
// corners first use them; the corners then only take their position's
// entry. False, with the corners half done, where the rule needs the corner
// walk itself: a NaN normal (a new entry at each of its corners) or a corner
// outside the positions.
bool NormalListFromFirstUse(MODEL3& m, const int32* firstUse, int32 used) {
    const int32 positions = m.PositionCount > 0 ? m.PositionCount : 0;
    const vec3* const normals = m.DeformedNormals.get();
    PLAIN_ARRAY<int32> entryOf = PlainArrayTryAllocate<int32>(static_cast<std::size_t>(positions));
    if (!entryOf) return false;
    NORMAL_TABLE found;
    // The table numbers the distinct vectors in the order met, which is the
    // order of their entries: a vector's number is its entry.
    std::vector<int32> entries;
    int32 next = 1024;  // where the table's size is next considered
    for (int32 i = 0; i < used; ++i) {
        if (i == next) NormalTableSize(found, i, used, next);
        const int32 p = firstUse[i];
        const vec3& n = normals[p];
        if (!(n.x == n.x && n.y == n.y && n.z == n.z)) return false;
        const int32 kind = found.Number(n);
        if (static_cast<std::size_t>(kind) == entries.size()) entries.push_back(p);
        entryOf[p] = kind;
    }
    int32 corners = 0;
    const uint32 within = static_cast<uint32>(positions);
    for (int32 f = 0; f < m.FaceCount; ++f) {
        FACE& face = m.Faces[f];
        if (face.CornerCount == 4) {  // the common quad, unrolled, its corners checked at once
            const uint32 p0 = static_cast<uint32>(face.Corners[0].Position), p1 = static_cast<uint32>(face.Corners[1].Position);
            const uint32 p2 = static_cast<uint32>(face.Corners[2].Position), p3 = static_cast<uint32>(face.Corners[3].Position);
            if ((p0 >= within) | (p1 >= within) | (p2 >= within) | (p3 >= within)) return false;
            face.Corners[0].Normal = entryOf[p0];
            face.Corners[1].Normal = entryOf[p1];
            face.Corners[2].Normal = entryOf[p2];
            face.Corners[3].Normal = entryOf[p3];
            corners += 4;
            continue;
        }
        if (face.CornerCount < 3) continue;
        corners += face.CornerCount;
        for (int32 k = 0; k < face.CornerCount; ++k) {
            const int32 p = face.Corners[k].Position;
            if (p < 0 || p >= positions) return false;
            face.Corners[k].Normal = entryOf[p];
        }
    }
    NormalListStore(m, entries, corners);
    return true;
}

}  // namespace

bool Model3_NormalListRebuild(MODEL3& m) {
    if (!m.DeformedNormals) return false;
    // The normal list is rebuilt from the averaged normals, each distinct
    // vector once, in order of first use. Exact equality, found by hash:
    // +0 and -0 are one key, and NaN never equals anything.
    // The positions' normals are sorted into kinds first, in one pass over
    // the positions (so each is hashed once, not at every corner); the
    // corners then give each kind its list index at its first use.
    const int32 positions = m.PositionCount > 0 ? m.PositionCount : 0;
    NORMAL_TABLE found;
    std::vector<int32> kindOf(static_cast<std::size_t>(positions));
    int32 next = 1024;  // where the table's size is next considered
    for (int32 p = 0; p < positions; ++p) {
        if (p == next) NormalTableSize(found, p, positions, next);
        kindOf[static_cast<std::size_t>(p)] = NormalNumber(found, m.DeformedNormals[p]);
    }
    std::vector<int32> listIndex(found.Count(), -1);
    // The position whose normal each list entry takes (its own vector, with
    // its zeros' signs), written once the list's size is known: the corners
    // are counted in the same pass.
    std::vector<int32> entries;
    int32 corners = 0;
    for (int32 f = 0; f < m.FaceCount; ++f) {
        FACE& face = m.Faces[f];
        if (face.CornerCount < 3) continue;
        corners += face.CornerCount;
        for (int32 k = 0; k < face.CornerCount; ++k) {
            const int32 p = face.Corners[k].Position;
            int32 kind;
            if (p >= 0 && p < positions) {
                kind = kindOf[static_cast<std::size_t>(p)];
            } else {
                kind = NormalNumber(found, m.DeformedNormals[p]);
                if (kind >= 0 && static_cast<std::size_t>(kind) >= listIndex.size()) listIndex.resize(found.Count(), -1);
            }
            int32 index = kind >= 0 ? listIndex[static_cast<std::size_t>(kind)] : -1;
            if (index < 0) {
                index = static_cast<int32>(entries.size());
                entries.push_back(p);
                if (kind >= 0) listIndex[static_cast<std::size_t>(kind)] = index;
            }
            face.Corners[k].Normal = index;
        }
    }
    NormalListStore(m, entries, corners);
    return true;
}

namespace {

// Face normals, averaged position normals and, with list, the normal list
// rebuilt from them. False (the normals as they were) without counters or
// room for the averages.
bool NormalsComputeWith(LIB_CORE& lib, MODEL3& m, bool list) {
    // The per-frame rebuild's rule and kernel, at the bind positions. The
    // counters are the scratch ones when they are large enough, else the
    // call's own; without them (or a record with room for the averages) the
    // model keeps the normals it had, and the call says it failed.
    if (m.PositionCount <= 0) return true;
    PLAIN_ARRAY<int32> own;
    int32* counters = lib.ScratchVertexCounts.get();
    if (!counters || m.PositionCount > lib.VertexMax) {
        own = PlainArrayTryAllocate<int32>(static_cast<std::size_t>(m.PositionCount));
        counters = own.get();
    }
    if (!counters || !m.DeformedNormals || !m.Positions) {
        lib.LogPrint(TextLocal("QK.Model3_NormalsCompute() 作業領域がないため頂点の法線を計算できません (頂点数 %d)"),
                     static_cast<int>(m.PositionCount));
        return false;
    }
    vec3* faceScratch =
        lib.ScratchFaceNormals && m.FaceCount <= lib.PolygonLimit ? lib.ScratchFaceNormals.get() : nullptr;
    if (!list) {
        NormalsAverage(m, m.Positions.get(), faceScratch, counters, nullptr, nullptr);
        return true;
    }
    // The averaging lists the positions in the order the list takes them:
    // each position's normal is then looked up once, and a corner only takes
    // its position's entry.
    PLAIN_ARRAY<int32> firstUse = PlainArrayTryAllocate<int32>(static_cast<std::size_t>(m.PositionCount));
    if (!firstUse) {
        NormalsAverage(m, m.Positions.get(), faceScratch, counters, nullptr, nullptr);
        Model3_NormalListRebuild(m);
        return true;
    }
    const int32 used = NormalsAverageFirstUse(m, m.Positions.get(), faceScratch, counters, firstUse.get());
    if (!NormalListFromFirstUse(m, firstUse.get(), used)) Model3_NormalListRebuild(m);
    return true;
}

}  // namespace

bool LIB_CORE::Model3_NormalsCompute(MODEL3* model) {
    if (!model) return false;
    return NormalsComputeWith(*this, *model, model->RenderMode == RenderDisplacement);
}

bool LIB_CORE::Model3_NormalsAndListCompute(MODEL3* model) {
    if (!model) return false;
    // Without positions there is nothing to average, but the list is still made.
    if (model->PositionCount <= 0) return Model3_NormalListRebuild(*model);
    return NormalsComputeWith(*this, *model, true);
}

bool LIB_CORE::Model3_TextureLoad(int32 slot, int32 index, const char* path) {
    if (!SlotValid(slot, ModelSlots) || !Models[slot] || index < 0 || index >= TextureMax) return false;
    // No path asks for nothing: the texture and its size stay as they are.
    if (!path) return false;
    int32 width = 0, height = 0;
    const bool loaded = Platform::ModelTextureLoad(slot, index, path, &width, &height);
    Models[slot]->Textures[index].Width = width;
    Models[slot]->Textures[index].Height = height;
    return loaded;
}

bool LIB_CORE::Model3_TextureBytesLoad(int32 slot, int32 index, const uint8* data, std::size_t size) {
    if (!SlotValid(slot, ModelSlots) || !Models[slot] || index < 0 || index >= TextureMax || !data || !size) return false;
    int32 width = 0, height = 0;
    const bool loaded = Platform::ModelTextureBytesLoad(slot, index, data, size, &width, &height);
    Models[slot]->Textures[index].Width = width;
    Models[slot]->Textures[index].Height = height;
    return loaded;
}

bool LIB_CORE::Model3_TextureLoadOnce(int32 slot, int32 index, const char* path) {
    // A .x file names its texture once per material, a model of 13 materials
    // on one picture held 13 copies of it.
    if (SlotValid(slot, ModelSlots) && Models[slot] && index > 0 && index < TextureMax) {
        MODEL3& m = *Models[slot];
        TEXTURE_REF& ref = m.Textures[index];
        for (int32 j = 0; j < index; ++j) {
            const TEXTURE_REF& earlier = m.Textures[j];
            if (earlier.HasFile && earlier.FileName == ref.FileName && Platform::ModelTextureShare(slot, j, index)) {
                ref.Width = earlier.Width;
                ref.Height = earlier.Height;
                return true;
            }
        }
    }
    return Model3_TextureLoad(slot, index, path);
}

void LIB_CORE::Model3_BindPoseUpdate() {
    for (int32 slot = 0; slot < ModelSlots; ++slot)
        if (Models[slot] && ModelMatrices[slot] && Models[slot]->BoneCount > 0)
            Model3_BindMatricesBuild(*Models[slot], *ModelMatrices[slot]);
}

vec3 LIB_CORE::Model3_BonePosition(int32 slot, int32 bone) const {
    vec3 out{0, 0, 0};
    if (!SlotValid(slot, ModelSlots) || !ModelMatrices[slot] || bone < 0 || bone >= BoneMax) return out;
    return ModelMatrices[slot]->BindPositions[bone];
}

bool LIB_CORE::Model3_BonesAssign(MODEL3* model) {
    if (!model) return false;
    MODEL3& m = *model;
    const int32 bones = m.BoneCount < BoneMax ? m.BoneCount : BoneMax;
    for (int32 b = 0; b < bones; ++b) {
        m.BoneCentres[b] = Model3_BonePosition(m.Slot, b);
        m.BoneCentreCounts[b] = 1;
    }
    for (int32 b = 0; b < bones; ++b) {
        const int32 p = m.Bones[b].Parent;
        if (p <= 0 || p >= BoneMax) continue;
        const vec3 at = Model3_BonePosition(m.Slot, b);
        m.BoneCentres[p] = vec3{m.BoneCentres[p].x + at.x, m.BoneCentres[p].y + at.y, m.BoneCentres[p].z + at.z};
        ++m.BoneCentreCounts[p];
    }
    for (int32 b = 0; b < bones; ++b) {
        const float c = static_cast<float>(m.BoneCentreCounts[b]);
        m.BoneCentres[b] = vec3{m.BoneCentres[b].x / c, m.BoneCentres[b].y / c, m.BoneCentres[b].z / c};
    }

    const int32 positions = m.PositionCount < VertexMax ? m.PositionCount : VertexMax;
    if (!m.VertexSkin || positions <= 0) return true;
    if (!ScratchNearestBone) {
        ScratchNearestBone.reset(new int32[static_cast<std::size_t>(VertexMax)]);
        ScratchNearestDistance.reset(new float[static_cast<std::size_t>(VertexMax)]);
    }
    for (int32 i = 0; i < positions; ++i) {
        ScratchNearestBone[i] = 1;
        ScratchNearestDistance[i] = 99999.9f;
    }
    if (bones > 1)
        for (int32 i = 0; i < positions; ++i) {
            if (m.VertexSkin[i].AutoAssign != 1) continue;
            const vec3 p = m.Positions[i];
            // L1 distance, lower bone index on a tie; bone 0 is never chosen.
            for (int32 b = 1; b < bones; ++b) {
                const vec3 c = m.BoneCentres[b];
                const float d = std::fabs(p.y - c.y) + std::fabs(p.x - c.x) + std::fabs(p.z - c.z);
                if (ScratchNearestDistance[i] > d) {
                    ScratchNearestBone[i] = b;
                    ScratchNearestDistance[i] = d;
                }
            }
        }
    for (int32 i = 0; i < positions; ++i) {
        VERTEX_SKIN& skin = m.VertexSkin[i];
        if (skin.AutoAssign != 1) continue;
        skin.BoneA = static_cast<uint16>(ScratchNearestBone[i]);
        skin.BoneB = 0;
        skin.WeightA = 1.0f;
    }
    return true;
}

}  // namespace QKL
