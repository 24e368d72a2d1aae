// DirectX .x files in the Windows build: the real files against the
// regression table the native build checks too (the library's own reader
// reads them all, the platform's loader is not asked), their textures found
// beside them, and every truncation refused (by the reader and by Wine's
// D3DX behind it) or read without a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/file_bytes.h"
#include "core/platform.h"
#include "import/x_read.h"
#include "tests/shared/model_table.h"
#include "tests/win/harness.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

const std::vector<const char*>& RealFiles = ModelTableXFiles();

// The table is UTF-8; this build's texts are code page 932.
std::string Utf8(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(932, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()))));
    std::string out(wide.size() * 3 + 1, '\0');
    out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], static_cast<int>(out.size()), nullptr, nullptr)));
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

std::string RealPath(const char* name) { return std::string(QKL_SHARED_TESTDATA "/x/") + name; }

class XImport : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    // Runs checks inside a booted library (the mesh loader needs the device).
    static void Booted(const std::function<void()>& checks) {
        Harness::Hooks().Setup = checks;
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

// QKL_TABLE_PRINT=1 prints the rows as this build reads them, to make the table anew.
TEST_F(XImport, RealFilesMatchTheRegressionTable) {
    Booted([] {
        // The reader's own: no note of a fallback to the platform's loader.
        ModelTableCheck(
            QK, QKL_TEST_DATA "/x_files.tsv", QKL_SHARED_TESTDATA "/x/", RealFiles, X_Load,
            [](const LIB_CORE&, const std::string& line, bool) { return Utf8(line); }, true);
    });
}

// Real files name their textures as C:\... and .\... paths: the ones beside
// the file are found by their base names.
TEST_F(XImport, TexturesBesideTheFileLoad) {
    Booted([] {
        for (const char* name : {"blitz3d_totem/totem.x", "assimp_kwxport/kwxport_test_cubewithvcolors.x",
                                 "dxsdk_tiger/tiger.x", "assimp_test/test.x", "blitz3d_ladders/ladders.X"}) {
            MODEL3* m = QK.Model3_Load(1, RealPath(name).c_str());
            ASSERT_NE(m, nullptr);
            int32 named = 0, loaded = 0;
            for (int32 t = 1; t < m->TextureCount; ++t) {
                if (!m->Textures[t].HasFile) continue;
                ++named;
                loaded += m->Textures[t].Width > 0 ? 1 : 0;
            }
            EXPECT_GT(m->FaceCount, 0) << name;
            EXPECT_GT(named, 0) << name;
            EXPECT_EQ(loaded, named) << name;
            // Materials naming one file hold one texture, referenced once by each.
            const MODEL3_RENDER& render = *QK.ModelRender[1];
            for (int32 t = 1; t < m->TextureCount; ++t) {
                if (!render.Textures[t]) continue;
                ULONG holders = 0;
                for (int32 u = 1; u < m->TextureCount; ++u) {
                    const bool sameFile = m->Textures[u].HasFile && m->Textures[u].FileName == m->Textures[t].FileName;
                    EXPECT_EQ(render.Textures[u] == render.Textures[t], sameFile) << name << " " << t << " " << u;
                    holders += render.Textures[u] == render.Textures[t] ? 1 : 0;
                }
                render.Textures[t]->AddRef();
                EXPECT_EQ(render.Textures[t]->Release(), holders) << name << " " << t;
            }
        }
    });
}

// Every prefix of the real text, binary and compressed files: D3DX refuses
// it or the reader makes a record of it, and nothing crashes.
TEST_F(XImport, EveryTruncationIsRefusedOrReadWithoutACrash) {
    Booted([] {
        const std::string folder = "truncated";
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const char* name : {"assimp_test_cube_binary.x", "assimp_test_cube_compressed.x", "assimp_test/test.x",
                                 "blitz3d_ladders/ladders.X", "assimp_kwxport/kwxport_test_cubewithvcolors.x"}) {
            std::ifstream in(RealPath(name), std::ios::binary);
            const std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_FALSE(bytes.empty()) << name;
            int32 read = 0, refused = 0;
            const std::string path = folder + "/cut.x";
            for (std::size_t length = 0; length < bytes.size(); ++length) {
                ASSERT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>(bytes.begin(), bytes.begin() + length)));
                MODEL_READ_REPORT report;
                const std::vector<uint8> cut(bytes.begin(), bytes.begin() + length);
                if (X_Load(QK, 0, cut.data(), cut.size(), path.c_str(), report)) {
                    ++read;
                    const MODEL3& m = *QK.Models[0];
                    for (int32 f = 0; f < m.FaceCount; ++f)
                        for (int32 k = 0; k < m.Faces[f].CornerCount; ++k)
                            ASSERT_LT(m.Faces[f].Corners[k].Position, m.PositionCount) << name << " " << length;
                } else {
                    ++refused;
                    ASSERT_FALSE(report.Refusal.empty());
                    ASSERT_EQ(QK.Models[0]->FaceCount, 0);
                }
            }
            std::printf("%s: %d prefixes read, %d refused\n", name, static_cast<int>(read), static_cast<int>(refused));
            EXPECT_GT(refused, 0) << name;
        }
        std::remove((folder + "/cut.x").c_str());
    });
}

// A file this reader refuses but Wine's D3DX reads (frames nested deeper
// than the reader follows, the templates Wine wants declared first): the
// platform's loader reads it, and the log says so.
TEST_F(XImport, AFileTheReaderRefusesGoesToThePlatformsLoader) {
    Booted([] {
        std::ifstream in(RealPath("assimp_kwxport/kwxport_test_cubewithvcolors.x"), std::ios::binary);
        const std::string real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t body = real.find("\nKeyValuePair");
        ASSERT_NE(body, std::string::npos);
        std::string text = real.substr(0, body + 1);
        for (int k = 0; k < 70; ++k) text += "Frame f" + std::to_string(k) + " {\n";
        text += "Mesh m {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n";
        for (int k = 0; k < 70; ++k) text += "}\n";
        const std::string path = "deep_frames.x";
        ASSERT_TRUE(FileBytesWrite(path.c_str(), std::vector<uint8>(text.begin(), text.end())));
        MODEL3* m = QK.Model3_Load(0, path.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->FaceCount, 1);
        EXPECT_EQ(m->PositionCount, 3);
        bool noted = false;
        // Both sides in this build's code page 932.
        for (const std::string& line : Harness::LogLines())
            noted |= line == "X deep_frames.x: プラットフォームのローダーで読みました (この読み込み部: Frame が読めません (3258 バイト目))";
        EXPECT_TRUE(noted);
        std::remove(path.c_str());
    });
}

}  // namespace
