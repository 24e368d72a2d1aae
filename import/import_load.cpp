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

namespace QKL {

namespace {

// What every direct load does around its reader, as Model3_Load does around
// its own: the slot starts empty (a file that does not open leaves it so,
// not holding the model before), the reader runs under the allocation guard
// (out of memory frees the slot and the load fails, logged, instead of
// ending the game), the report is published, and the frame clock restarts
// so the time spent loading is not played as animation. readBytes(data,
// size, report) returns whether the file was read.
template <class READ>
bool ImportRun(LIB_CORE& lib, int32 slot, const char* path, const char* kind, READ readBytes) {
    lib.Model3_Init(slot);
    FILE_BYTES bytes;
    bool done = false;
    if (!path || !FileBytesRead(path, bytes)) {
        lib.LogPrint("%s を開くことができませんでした。", path ? path : "");
    } else {
        MODEL_READ_REPORT report;
        if (lib.AllocationGuard(path, [&] { done = readBytes(bytes.Data, bytes.Size, report); }))
            Model3_ReadReportPublish(lib, kind, path, report);
        else
            lib.Model3_Free(slot);
    }
    lib.FrameTimeReset();
    return done;
}

// A reader of the loader's table, as ImportRun runs it.
bool ImportRun(LIB_CORE& lib, int32 slot, const char* path, const char* kind, MODEL_READER reader) {
    return ImportRun(lib, slot, path, kind, [&](const uint8* data, std::size_t size, MODEL_READ_REPORT& report) {
        return reader(lib, slot, data, size, path, report);
    });
}

}  // namespace

bool LIB_CORE::Model3_MqoLoad(int32 slot, const char* path) { return ImportRun(*this, slot, path, "MQO", MQO_Load); }
bool LIB_CORE::Model3_DxfLoad(int32 slot, const char* path) { return ImportRun(*this, slot, path, "DXF", DXF_Load); }
bool LIB_CORE::Model3_RokLoad(int32 slot, const char* path) { return ImportRun(*this, slot, path, "ROK", ROK_Load); }
bool LIB_CORE::Model3_LwoLoad(int32 slot, const char* path) { return ImportRun(*this, slot, path, "LWO", LWO_Load); }
void LIB_CORE::Model3_MxLoad(int32 slot, const char* path) { ImportRun(*this, slot, path, "MX", MX_Load); }

int32 LIB_CORE::Model3_XLoad(int32 slot, const char* path) {
    // A file that does not open, or memory that runs out, gives what the
    // platform's loader gives for a file it cannot read.
    int32 result = X_LoadFailed;
    ImportRun(*this, slot, path, "X", [&](const uint8* data, std::size_t size, MODEL_READ_REPORT& report) {
        result = X_LoadResult(*this, slot, data, size, path, report);
        return result == 1;
    });
    return result;
}

}  // namespace QKL
