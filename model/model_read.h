// What every model reader hands back, and the table Model3_Load picks the
// reader from. A reader fills the report; Model3_ReadReportPublish turns it
// into log lines and the user's message box in one place, so each format
// words its own reasons and none of them formats lines itself.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

class LIB_CORE;

struct MODEL_READ_REPORT {
    std::string Refusal;             // why the file was refused (logged); empty when it was read
    std::string Message;             // the box the user sees, in the format's own words; empty for none
    bool Short = false;              // the file ended before its counts did
    int32 IndicesClamped = 0;        // references outside their lists, made valid
    std::vector<std::string> Notes;  // anything else clamped or dropped, one log line each
    std::vector<std::string> Lines;  // lines the format words whole (path included), logged as they stand
};

// Reads a whole file's bytes (data, size; the file named path) into a model
// slot, leaving the slot as the format's rules say. False when the file was refused.
using MODEL_READER = bool (*)(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
                              MODEL_READ_REPORT& report);

struct MODEL_KIND {
    const char* Extension;  // compared without regard to case
    const char* Name;       // the kind's name at the start of its log lines
    MODEL_READER Reader;    // null: the extension is known but nothing reads it here
};

// The rows of Model3_Load, in the order they are compared.
extern const MODEL_KIND ModelKinds[];
extern const std::size_t ModelKindCount;
// The row whose extension the path has, or null.
const MODEL_KIND* ModelKindFind(const char* path);

// The report as log lines (kind and path first) and, when it has one, the message box.
void Model3_ReadReportPublish(LIB_CORE& lib, const char* kind, const char* path, const MODEL_READ_REPORT& report);

// The readers of the table.
bool QKP_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report);

}  // namespace QKL
