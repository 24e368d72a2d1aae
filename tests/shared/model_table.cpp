/*
 * Turns loaded models into one-line summaries and holds them against the rows of a stored table.
 * ModelTableCheck drives it: it reads the table, loads each file into slot 0, builds the line,
 * lets the caller edit it, then either prints it as a new row or compares it with the row of the
 * same name. Lines are compared as text with single spaces, so the writer and the reader of rows
 * must agree on how tabs and spaces convert.
 */
#include "tests/shared/model_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/file_bytes.h"
#include "core/lib_core.h"
#include "core/platform.h"
#include "tools/sha256.h"

namespace QKL {

std::string ModelTableLine(const MODEL3* model, bool read, const std::string& refusal) {
    if (!read || !model) return "0 " + refusal;
    const MODEL3& m = *model;
    SHA256 digest;
    // The digest covers the raw float bytes, so a change in a single bit of a position shows.
    if (m.PositionCount > 0) digest.Add(m.Positions.get(), static_cast<std::size_t>(m.PositionCount) * sizeof(vec3));
    return "1 " + std::to_string(m.PositionCount) + " " + std::to_string(m.FaceCount) + " " +
           std::to_string(m.MaterialCount) + " " + std::to_string(m.ColorCount) + " " + std::to_string(m.UvCount) +
           " " + std::to_string(m.TextureCount) + " " + digest.HexFinish();
}

std::vector<MODEL_TABLE_ROW> ModelTableRead(const std::string& path) {
    std::vector<MODEL_TABLE_ROW> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A table saved with CRLF keeps its '\r' where the stream does not translate line ends,
        // and no row would then compare equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        MODEL_TABLE_ROW row{line.substr(0, tab), line.substr(tab + 1)};
        for (char& c : row.Line)
            if (c == '\t') c = ' ';
        rows.push_back(row);
    }
    return rows;
}

const MODEL_TABLE_ROW* ModelTableFind(const std::vector<MODEL_TABLE_ROW>& rows, const std::string& file) {
    // The pointer aims into rows, so it holds only while that vector lives unchanged.
    for (const MODEL_TABLE_ROW& row : rows)
        if (row.File == file) return &row;
    return nullptr;
}

std::string ModelTableRowText(const std::string& file, const std::string& line, bool read) {
    std::string tabbed = line;
    // For a refused file only the first space becomes a tab: "0 bad header" gives the fields "0"
    // and "bad header".
    for (std::size_t i = 0, spaces = 0; i < tabbed.size() && (read || spaces < 1); ++i)
        if (tabbed[i] == ' ') tabbed[i] = '\t', ++spaces;
    return file + "\t" + tabbed;
}

const std::vector<const char*>& ModelTableXFiles() {
    static const std::vector<const char*> files = {
        "assimp_kwxport/kwxport_test_cubewithvcolors.x",
        "assimp_test/test.x",
        "assimp_test_cube_binary.x",
        "assimp_test_cube_compressed.x",
        "blitz3d_ladders/ladders.X",
        "blitz3d_totem/totem.x",
        "dxsdk_tiger/tiger.x",
    };
    return files;
}

void ModelTableCheck(LIB_CORE& lib, const char* table, const std::string& folder, const std::vector<const char*>& files,
                     MODEL_TABLE_LOADER load, const MODEL_TABLE_EDIT& edit, bool noNotes) {
    const std::vector<MODEL_TABLE_ROW> rows = ModelTableRead(table);
    const bool print = std::getenv("QKL_TABLE_PRINT") != nullptr;
    if (!print) {
        // Equal counts, with a row found for each distinct name below, leave no room for stale
        // rows.
        ASSERT_EQ(rows.size(), files.size());
    }
    for (const char* name : files) {
        const std::string path = folder + name;
        FILE_BYTES bytes;
        ASSERT_TRUE(FileBytesRead(path.c_str(), bytes)) << name;
        MODEL_READ_REPORT report;
        const bool read = load(lib, 0, bytes.Data, bytes.Size, path.c_str(), report);
        std::string line = ModelTableLine(lib.Models[0].get(), read, report.Refusal);
        if (edit) line = edit(lib, line, read);
        // Released before the print branch, so both ways through the loop free the bytes.
        Platform::FileRelease(bytes);
        if (print) {
            std::printf("%s\n", ModelTableRowText(name, line, read).c_str());
            continue;
        }
        const MODEL_TABLE_ROW* row = ModelTableFind(rows, name);
        // An EXPECT, so one missing row does not stop the remaining files from being checked.
        EXPECT_NE(row, nullptr) << name;
        if (row) {
            EXPECT_EQ(line, row->Line) << name;
        }
        if (noNotes) {
            EXPECT_TRUE(report.Notes.empty()) << name;
        }
    }
}

}  // namespace QKL
