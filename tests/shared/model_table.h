// The regression tables of real model files: one line of counts and a
// digest of the positions per file, the same in the native and the Windows
// test builds, so a change in what a reader makes of a file shows as a diff.
#pragma once
#include <string>
#include <vector>

#include "model/model3.h"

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

}  // namespace QKL
