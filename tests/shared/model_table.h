// The regression tables of real model files: one line of counts and a
// digest of the positions per file, the same in the native and the Windows
// test builds, so a change in what a reader makes of a file shows as a diff.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

// "ok positions faces materials colors uvs textures positions_sha256" for a
// read file; "0 reason" for a refused one (spaces in the reason kept).
std::string ModelTableLine(const MODEL3* model, bool read, const std::string& refusal);

struct MODEL_TABLE_ROW {
    std::string File;
    std::string Line;  // everything after the file name, tabs as spaces
};
// The rows of a table file (lines "file<TAB>fields..."; "#" starts a comment).
std::vector<MODEL_TABLE_ROW> ModelTableRead(const std::string& path);
// The row of file, or null when the table has none.
const MODEL_TABLE_ROW* ModelTableFind(const std::vector<MODEL_TABLE_ROW>& rows, const std::string& file);
// A line as a table row ("file<TAB>fields"), for writing a new table: a
// refused file's reason keeps its spaces.
std::string ModelTableRowText(const std::string& file, const std::string& line, bool read);

// The real .x files of x_files.tsv, the table both builds check.
const std::vector<const char*>& ModelTableXFiles();

using MODEL_TABLE_LOADER = bool (*)(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
                                    MODEL_READ_REPORT& report);
// Turns the table line of slot 0's model (more fields, another code page).
using MODEL_TABLE_EDIT = std::function<std::string(const LIB_CORE& lib, const std::string& line, bool read)>;
// Reads each of files (in folder, which ends in "/") into lib's slot 0 with
// load and expects its line, edited when edit is given, to be the row of
// table, which has a row for every file and no other; noNotes expects no
// report note either. With QKL_TABLE_PRINT set it prints the rows as this
// build reads them instead, to make the table anew.
void ModelTableCheck(LIB_CORE& lib, const char* table, const std::string& folder, const std::vector<const char*>& files,
                     MODEL_TABLE_LOADER load, const MODEL_TABLE_EDIT& edit = nullptr, bool noNotes = false);

}  // namespace QKL
