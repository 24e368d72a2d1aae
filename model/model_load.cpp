// Loading a model file by its kind, and the processing every loaded model
// needs before it is drawn: normals, textures, bind matrices, bone assignment.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/file_bytes.h"
#include "core/file_names.h"
#include "core/lib_core.h"
#include "core/platform.h"
#include "import/dxf_read.h"
#include "import/lwo_read.h"
#include "import/mqo_read.h"
#include "import/mx_read.h"
#include "import/rok_read.h"
#include "import/x_read.h"
#include "model/model_read.h"
#include "anim/skin.h"
#include "model/float_key.h"

namespace QKL {

const MODEL_KIND ModelKinds[] = {
    {"dxf", "DXF", DXF_Load},
    {"lwo", "LWO", LWO_Load},
    {"mqo", "MQO", MQO_Load},
    {"mx", "MX", MX_Load},
    {"rok", "ROK", ROK_Load},
    {"x", "X", X_Load},
    {"qkp", "QKP", QKP_Load},
};
const std::size_t ModelKindCount = sizeof ModelKinds / sizeof ModelKinds[0];

const MODEL_KIND* ModelKindFind(const char* path) {
    for (std::size_t k = 0; k < ModelKindCount; ++k)
        if (FileExtensionIs(path, ModelKinds[k].Extension)) return &ModelKinds[k];
    return nullptr;
}

void Model3_ReadReportPublish(LIB_CORE& lib, const char* kind, const char* path, const MODEL_READ_REPORT& report) {
    if (!report.Refusal.empty()) lib.LogPrint("%s %s: 読み込みを中止しました (%s)", kind, path, report.Refusal.c_str());
    if (report.Short) lib.LogPrint("%s %s: ファイルが途中で終わっています", kind, path);
    if (report.IndicesClamped)
        lib.LogPrint("%s %s: 範囲外の番号 %d 個を 0 にしました", kind, path, static_cast<int>(report.IndicesClamped));
    for (const std::string& note : report.Notes) lib.LogPrint("%s %s: %s", kind, path, note.c_str());
    for (const std::string& line : report.Lines) lib.LogPrint("%s", line.c_str());
    if (!report.Message.empty()) lib.MessageShow(report.Message.c_str());
}

MODEL3* LIB_CORE::Model3_Load(int32 slot, const char* path) {
    if (!path || !path[0]) {
        MessageShow("ファイル名が指定されていません。");
        return nullptr;
    }
    // The file is mapped once: every reader works on these bytes.
    FILE_BYTES bytes;
    if (!FileBytesRead(path, bytes)) {
        LogPrint("%s を開くことができませんでした。", path);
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

bool Model3_NormalListRebuild(MODEL3& m) {
    if (!m.DeformedNormals) return false;
    // The normal list is rebuilt from the averaged normals, each distinct
    // vector once, in order of first use. Exact equality, found by hash:
    // +0 and -0 are one key, and NaN never equals anything.
    int32 corners = 0;
    for (int32 f = 0; f < m.FaceCount; ++f) corners += m.Faces[f].CornerCount >= 3 ? m.Faces[f].CornerCount : 0;
    if (m.NormalCapacity < corners) {
        m.Normals.reset();
        ArrayEnsure(m.Normals, m.NormalCapacity, corners);
    }
    std::unordered_map<FLOAT_KEY<3>, int32, FLOAT_KEY_HASH<3>> found;
    found.reserve(static_cast<std::size_t>(corners));
    m.NormalCount = 0;
    for (int32 f = 0; f < m.FaceCount; ++f) {
        FACE& face = m.Faces[f];
        if (face.CornerCount < 3) continue;
        for (int32 k = 0; k < face.CornerCount; ++k) {
            const vec3 n = m.DeformedNormals[face.Corners[k].Position];
            FLOAT_KEY<3> key;
            const float values[3] = {n.x, n.y, n.z};
            const bool comparable = FloatKeyOf(values, key);
            auto it = comparable ? found.find(key) : found.end();
            if (it != found.end()) {
                face.Corners[k].Normal = it->second;
                continue;
            }
            const int32 index = m.NormalCount++;
            m.Normals[index] = n;
            if (comparable) found.emplace(key, index);
            face.Corners[k].Normal = index;
        }
    }
    return true;
}

bool LIB_CORE::Model3_NormalsCompute(MODEL3* model) {
    if (!model) return false;
    MODEL3& m = *model;
    // The per-frame rebuild's rule and kernel, at the bind positions. The
    // counters are the scratch ones when they are large enough, else the
    // call's own; without them (or a record with room for the averages) the
    // model keeps the normals it had, and the call says it failed.
    if (m.PositionCount <= 0) return true;
    PLAIN_ARRAY<int32> own;
    int32* counters = ScratchVertexCounts.get();
    if (!counters || m.PositionCount > VertexMax) {
        own = PlainArrayTryAllocate<int32>(static_cast<std::size_t>(m.PositionCount));
        counters = own.get();
    }
    if (!counters || !m.DeformedNormals || !m.Positions) {
        LogPrint("QK.Model3_NormalsCompute() 作業領域がないため頂点の法線を計算できません (頂点数 %d)",
                 static_cast<int>(m.PositionCount));
        return false;
    }
    vec3* faceScratch = ScratchFaceNormals && m.FaceCount <= PolygonLimit ? ScratchFaceNormals.get() : nullptr;
    NormalsAverage(m, m.Positions.get(), faceScratch, counters, nullptr, nullptr);

    if (m.RenderMode == RenderDisplacement) Model3_NormalListRebuild(m);
    return true;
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
