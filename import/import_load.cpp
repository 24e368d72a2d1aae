// The importers as operations of the library object: the file read once, the
// importer run on its bytes, its report published.
#include "core/file_bytes.h"
#include "core/lib_core.h"
#include "import/dxf_read.h"
#include "import/lwo_read.h"
#include "import/mqo_read.h"
#include "import/mx_read.h"
#include "import/rok_read.h"
#include "import/x_read.h"
#include "core/texts.h"

namespace QKL {

namespace {

bool ImportRun(LIB_CORE& lib, int32 slot, const char* path, const char* kind, MODEL_READER reader) {
    FILE_BYTES bytes;
    if (!path || !FileBytesRead(path, bytes)) {
        lib.LogPrint(TextLocal("%s を開くことができませんでした。"), path ? path : "");
        return false;
    }
    MODEL_READ_REPORT report;
    const bool read = reader(lib, slot, bytes.Data, bytes.Size, path, report);
    Model3_ReadReportPublish(lib, kind, path, report);
    return read;
}

}  // namespace

bool LIB_CORE::Model3_MqoLoad(int32 slot, const char* path) { return ImportRun(*this, slot, path, "MQO", MQO_Load); }
bool LIB_CORE::Model3_DxfLoad(int32 slot, const char* path) { return ImportRun(*this, slot, path, "DXF", DXF_Load); }
bool LIB_CORE::Model3_RokLoad(int32 slot, const char* path) { return ImportRun(*this, slot, path, "ROK", ROK_Load); }
bool LIB_CORE::Model3_LwoLoad(int32 slot, const char* path) { return ImportRun(*this, slot, path, "LWO", LWO_Load); }

void LIB_CORE::Model3_MxLoad(int32 slot, const char* path) {
    Model3_Init(slot);
    ImportRun(*this, slot, path, "MX", MX_Load);
}

int32 LIB_CORE::Model3_XLoad(int32 slot, const char* path) {
    FILE_BYTES bytes;
    if (!path || !FileBytesRead(path, bytes)) {
        // The platform's loader would not open it either.
        LogPrint(TextLocal("%s を開くことができませんでした。"), path ? path : "");
        return X_LoadFailed;
    }
    MODEL_READ_REPORT report;
    const int32 result = X_LoadResult(*this, slot, bytes.Data, bytes.Size, path, report);
    Model3_ReadReportPublish(*this, "X", path, report);
    return result;
}

}  // namespace QKL
