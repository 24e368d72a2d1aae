// Loading a QKP file into a model slot.
#include <cstdio>

#include "core/lib_core.h"
#include "core/file_bytes.h"
#include "model/qkp_read.h"

namespace QKL {

bool LIB_CORE::Model3_LoadNative(int32 slot, int32 version, const char* path) {
    Model3_Init(slot);
    if (slot < 0 || slot >= ModelSlots) return false;
    char text[1024];
    if (version <= 2004001) {
        std::snprintf(text, sizeof text, "QKP 2004 ～ 2006 に対応しています。\n\n%s", path);
        MessageShow(text);
        return false;
    }
    if (version > 2006000) {
        std::snprintf(text, sizeof text,
                      "QKP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                      path);
        MessageShow(text);
        return false;
    }
    if (version == 2004002 || version == 2005000 || version == 2006000) {
        FILE_BYTES bytes;
        if (!FileBytesRead(path, bytes)) {
            // An unreadable file leaves the default record, as a reader that
            // cannot open its file does.
            LogPrint("QKP %s を開けません", path);
        } else {
            QKP_REPORT report;
            const QKP_RESULT result =
                QKP_Parse(*Models[slot], version, bytes.Data, bytes.Size, QKP_LIMITS{VertexMax, PolygonLimit}, report);
            if (result == QKP_Refused) {
                LogPrint("QKP %s: 読み込みを中止しました (%s)", path, report.Refusal.c_str());
                std::snprintf(text, sizeof text, "QKP ファイルが壊れています。\n%s\n\n%s", report.Refusal.c_str(), path);
                MessageShow(text);
                Model3_Init(slot);  // nothing half-read stays in the slot
                return false;
            }
            if (report.Short) LogPrint("QKP %s: ファイルが途中で終わっています", path);
            if (report.IndicesClamped)
                LogPrint("QKP %s: 範囲外の番号 %d 個を 0 にしました", path, static_cast<int>(report.IndicesClamped));
        }
    }

    MODEL3& model = *Models[slot];
    if (model.DisplacementTexture > 0) Model3_RenderModeSet(&model, RenderDisplacement);
    model.FileName = path;
    model.SourceKind = 2;
    Model3_NormalsCompute(&model);
    for (int32 t = 0; t < model.TextureCount; ++t)
        if (model.Textures[t].HasFile == 1) Model3_TextureLoad(slot, t, model.Textures[t].FileName.c_str());
    // Bone 1's first track decides whether the model moves; a file with fewer
    // than two bones has no such track.
    const BONE& bone1 = model.Bones[1];
    if ((model.BoneCount > 2 || model.MotionCount > 1) && model.BoneCount >= 2 && bone1.Tracks &&
        model.BoneTrackCapacity > 0 && bone1.Tracks[0].KeyCount > 1)
        model.Animated = 1;
    model.NormalUpdate = 1;
    return true;
}

}  // namespace QKL
