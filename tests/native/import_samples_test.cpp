// Every real Metasequoia and DXF sample against the tables kept beside the
// tests: a change in what an importer makes of them shows up as a diff of
// those tables (counts, texture names, a digest of the positions, the reason
// a file is refused).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "model/model_read.h"
#include "tests/native/lib_fixture.h"
#include "tools/model_digest.h"

namespace {

using namespace QKL;

// Splits on tabs. Empty fields between tabs are kept, but nothing follows a trailing tab: "a\t\tb"
// gives three fields, "a\t" only one, so a row whose last column is empty comes out one field
// short.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) out.push_back(field);
    return out;
}

class ImportSamples : public LIB_FIXTURE {
protected:
    ImportSamples() : LIB_FIXTURE(65000) {}  // LibInit's default PolygonMax
    // Returns how many rows reached a reader. Rows skipped by a `continue` before that are not
    // counted, so the caller's expected number also catches a missing or shortened table.
    int TableCheck(const char* kind) {
        std::ifstream table(std::string(QKL_TEST_DATA "/") + kind + "_samples.tsv");
        EXPECT_TRUE(table.good()) << kind;
        std::string line;
        int checked = 0;
        while (std::getline(table, line)) {
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> f = Fields(line);
            EXPECT_EQ(f.size(), 9u) << line;
            // EXPECT_EQ records the failure and carries on, so this guard is what keeps f[0] to
            // f[8] within bounds.
            if (f.size() != 9) continue;
            const std::string path = std::string(QKL_SHARED_TESTDATA "/") + kind + "/" + f[0];
            FILE_BYTES bytes;
            EXPECT_TRUE(FileBytesRead(path.c_str(), bytes)) << path;
            const MODEL_KIND* reader = ModelKindFind(path.c_str());
            EXPECT_TRUE(reader && reader->Reader) << path;
            if (!reader || !reader->Reader) continue;
            MODEL_READ_REPORT report;
            const bool read = reader->Reader(*lib, 0, bytes.Data, bytes.Size, path.c_str(), report);
            // Counted before the outcome is compared, so files the table expects to be refused
            // count too.
            ++checked;
            EXPECT_EQ(read ? "1" : "0", f[1]) << f[0] << ": " << report.Refusal;
            // For a refused file only the reason in the last column is compared; the model columns
            // are not looked at.
            if (!read) {
                EXPECT_EQ(report.Refusal, f[8]) << f[0];
                continue;
            }
            const MODEL3& m = *lib->Models[0];
            EXPECT_EQ(std::to_string(m.PositionCount), f[2]) << f[0];
            EXPECT_EQ(std::to_string(m.UvCount), f[3]) << f[0];
            EXPECT_EQ(std::to_string(m.FaceCount), f[4]) << f[0];
            EXPECT_EQ(std::to_string(m.MaterialCount), f[5]) << f[0];
            std::string textures;
            // Starts at 1, so texture 0 never appears in the list. Two named files give
            // "a.bmp,b.bmp", and none gives "-".
            for (int32 t = 1; t < m.TextureCount; ++t)
                if (m.Textures[t].HasFile) textures += (textures.empty() ? "" : ",") + m.Textures[t].FileName;
            EXPECT_EQ(textures.empty() ? "-" : textures, f[6]) << f[0];
            EXPECT_EQ(PositionsDigest(m), f[7]) << f[0];
        }
        return checked;
    }
};

// The number is the count of usable rows in the table, so adding or removing a sample means
// changing it here as well.
TEST_F(ImportSamples, MetasequoiaFilesMatchTheirTable) { EXPECT_EQ(TableCheck("mqo"), 8); }

TEST_F(ImportSamples, DxfFilesMatchTheirTable) { EXPECT_EQ(TableCheck("dxf"), 6); }

}  // namespace
