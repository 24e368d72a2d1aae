// Loading a QKP file into a model slot: the version rules, the reader, and
// what the library does with every native model once it is read.
#include <cstdio>
#include <cstring>

#include "core/file_bytes.h"
#include "core/lib_core.h"
#include "core/platform.h"
#include "model/qkp_read.h"
#include "core/texts.h"

namespace QKL {

namespace {

// The version rules of the native format: the two texts the user sees for
// files too old and too new. True when the version is one this reader reads.
bool QKP_VersionCheck(int32 version, const char* path, MODEL_READ_REPORT& report) {
    char text[1024];
    if (version <= 2004001) {
        std::snprintf(text, sizeof text, TextLocal("QKP 2004 ～ 2006 に対応しています。\n\n%s"), path);
        report.Message = text;
        return false;
    }
    if (version > 2006000) {
        std::snprintf(text, sizeof text,
                      TextLocal("QKP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s"),
                      path);
        report.Message = text;
        return false;
    }
    return true;
}

// The steps after the read: a file that could not be opened (opened false)
// or has a version between the ones this reader reads still gets them, on
// the default record.
bool QKP_ReadInto(LIB_CORE& lib, int32 slot, int32 version, bool opened, const uint8* data, std::size_t size,
              const char* path, MODEL_READ_REPORT& report) {
    lib.Model3_Init(slot);
    if (!SlotValid(slot, ModelSlots) || !lib.Models[slot]) return false;
    if (!QKP_VersionCheck(version, path, report)) return false;
    MODEL3& model = *lib.Models[slot];
    if (opened && (version == 2004002 || version == 2005000 || version == 2006000)) {
        // The normals are averaged below: the reader need not clear them first.
        if (QKP_Parse(model, version, data, size, QKP_LIMITS{lib.VertexMax, lib.PolygonLimit, true}, report) ==
            QKP_Refused) {
            char text[1024];
            std::snprintf(text, sizeof text, TextLocal("QKP ファイルが壊れています。\n%s\n\n%s"), report.Refusal.c_str(), path);
            report.Message = text;
            lib.Model3_Init(slot);  // nothing half-read stays in the slot
            return false;
        }
    }

    if (model.DisplacementTexture > 0) lib.Model3_RenderModeSet(&model, RenderDisplacement);
    model.FileName = path;
    model.SourceKind = 2;
    // Without its counters the pass leaves the normals as the read left
    // them: zero, as a fresh record's are.
    if (!lib.Model3_NormalsCompute(&model) && model.DeformedNormals)
        std::memset(static_cast<void*>(model.DeformedNormals.get()), 0,
                    sizeof(vec3) * (static_cast<std::size_t>(model.PositionCount) + 1));
    for (int32 t = 0; t < model.TextureCount; ++t)
        if (model.Textures[t].HasFile == 1) lib.Model3_TextureLoadOnce(slot, t, model.Textures[t].FileName.c_str());
    // Bone 1's first track decides whether the model moves; a file with fewer
    // than two bones has no such track.
    const BONE& bone1 = model.Bones[1];
    if ((model.BoneCount > 2 || model.MotionCount > 1) && model.BoneCount >= 2 && bone1.Tracks &&
        model.BoneTrackCapacity > 0 && bone1.Tracks[0].KeyCount > 1)
        model.Animated = 1;
    model.NormalUpdate = 1;
    return true;
}

}  // namespace

bool QKP_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report) {
    return QKP_ReadInto(lib, slot, QKP_VersionPeek(data, size), true, data, size, path, report);
}

bool LIB_CORE::Model3_LoadNative(int32 slot, int32 version, const char* path) {
    if (!path) path = "";  // no name opens no file
    MODEL_READ_REPORT report;
    FILE_BYTES bytes;
    // The version rules come before the file is opened: a refused version
    // never reaches the file.
    bool opened = false;
    if (version > 2004001 && version <= 2006000) {
        opened = FileBytesRead(path, bytes);
        // An unreadable file leaves the default record, as a reader that
        // cannot open its file does.
        if (!opened) LogPrint(TextLocal("QKP %s を開けません"), path);
    }
    const bool read = QKP_ReadInto(*this, slot, version, opened, bytes.Data, bytes.Size, path, report);
    Model3_ReadReportPublish(*this, "QKP", path, report);
    return read;
}

}  // namespace QKL
