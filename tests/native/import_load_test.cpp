// The importers' own entry points (Model3_MqoLoad and the rest), called
// directly as a game may: each does what Model3_Load does around its reader.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "tests/native/lib_fixture.h"
#include "tools/import_write.h"
#include "tools/qkp_write.h"
#include "tools/rok_write.h"

namespace {

using namespace QKL;

const char MqoSquare[] =
    "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nObject \"a\" {\r\n\tvertex 4 {\r\n\t\t0 0 0\r\n\t\t10 0 0\r\n"
    "\t\t10 10 0\r\n\t\t0 10 0\r\n\t}\r\n\tface 1 {\r\n\t\t4 V(0 1 2 3)\r\n\t}\r\n}\r\nEof\r\n";
const char DxfFace[] = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
                       "12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n";

struct DIRECT_CASE {
    const char* Name;
    const char* Extension;
    std::function<std::vector<uint8>()> File;                   // a file the call reads
    std::function<bool(LIB_CORE&, int32, const char*)> Load;  // the direct call; true when read
};

std::vector<uint8> Bytes(const std::string& text) { return std::vector<uint8>(text.begin(), text.end()); }

std::vector<DIRECT_CASE> DirectCases() {
    return {
        {"Model3_MqoLoad", "mqo", [] { return Bytes(MqoSquare); },
         [](LIB_CORE& lib, int32 slot, const char* path) { return lib.Model3_MqoLoad(slot, path); }},
        {"Model3_DxfLoad", "dxf", [] { return Bytes(DxfFace); },
         [](LIB_CORE& lib, int32 slot, const char* path) { return lib.Model3_DxfLoad(slot, path); }},
        {"Model3_RokLoad", "rok", [] { return Bytes(ROK_Write(ROK_SampleCube())); },
         [](LIB_CORE& lib, int32 slot, const char* path) { return lib.Model3_RokLoad(slot, path); }},
        {"Model3_LwoLoad", "lwo", [] { return LWO_Write(LWO_SampleGrid(2)); },
         [](LIB_CORE& lib, int32 slot, const char* path) { return lib.Model3_LwoLoad(slot, path); }},
        {"Model3_MxLoad", "mx", [] { return MX_Write(MX_SampleQuad()); },
         [](LIB_CORE& lib, int32 slot, const char* path) {
             lib.Model3_MxLoad(slot, path);
             return lib.Models[slot] && lib.Models[slot]->FaceCount > 0;
         }},
    };
}

class DirectLoad : public LIB_FIXTURE {
protected:
    std::string Write(const DIRECT_CASE& c) {
        const std::string path = testing::TempDir() + "direct_load_" + c.Extension + "." + c.Extension;
        EXPECT_TRUE(FileBytesWrite(path.c_str(), c.File()));
        return path;
    }
};

// A file that does not open leaves the slot empty, not holding the model it
// held before; the .x call too.
TEST_F(DirectLoad, AFileThatDoesNotOpenLeavesTheSlotEmpty) {
    std::vector<DIRECT_CASE> cases = DirectCases();
    cases.push_back({"Model3_XLoad", "lwo", [] { return LWO_Write(LWO_SampleGrid(2)); },
                     [](LIB_CORE& lib, int32 slot, const char* path) { return lib.Model3_XLoad(slot, path) == 1; }});
    for (const DIRECT_CASE& c : cases) {
        const std::string path = Write(c);
        // The slot first holds a model of the kind's own.
        const DIRECT_CASE& first = c.Name == std::string("Model3_XLoad") ? cases[3] : c;
        ASSERT_TRUE(first.Load(*lib, 5, path.c_str())) << c.Name;
        ASSERT_GT(lib->Models[5]->FaceCount, 0) << c.Name;
        EXPECT_FALSE(c.Load(*lib, 5, (path + ".missing").c_str())) << c.Name;
        ASSERT_NE(lib->Models[5], nullptr) << c.Name;
        EXPECT_EQ(lib->Models[5]->FaceCount, 0) << c.Name;
        EXPECT_EQ(lib->Models[5]->PositionCount, 0) << c.Name;
        EXPECT_NE(lib->Models[5]->FileName, path) << c.Name;  // a new record's name
    }
}

// Loading blocks the loop: the time it took is not played as frames.
TEST_F(DirectLoad, TheFrameClockRestartsAfterTheLoad) {
    auto noUpdate = [] {};
    for (const DIRECT_CASE& c : DirectCases()) {
        const std::string path = Write(c);
        lib->FrameStep(+noUpdate, nullptr);
        PlatformRecord::State().Milliseconds += 3000;  // the file took three seconds
        c.Load(*lib, 1, path.c_str());
        PlatformRecord::State().Milliseconds += 10;
        lib->FrameStep(+noUpdate, nullptr);
        EXPECT_LT(lib->FrameTicks, 1.0f) << c.Name;
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// The process's address space capped extra bytes above what it uses now.
bool AddressSpaceCap(std::size_t extra) {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
    const rlimit limit{cap, cap};
    return pages != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}

// In a death-test child: a face line far longer than any polygon kept, read
// with 16 MiB to spare beside the file. Exits 0 when the document was read,
// the face dropped and noted.
[[noreturn]] void LongFaceLineWithMemoryCapped(const std::string& path) {
    PlatformRecord::Reset();
    LIB_CORE lib;
    lib.Setting.PolygonMax = 1000;
    if (!lib.ScratchBuffersAllocate()) std::_Exit(2);
    if (!AddressSpaceCap(16u << 20)) std::_Exit(3);
    const bool read = lib.Model3_MqoLoad(0, path.c_str());
    bool noted = false;
    for (const std::string& line : PlatformRecord::State().Log) noted |= line.find("4096") != std::string::npos;
    std::_Exit(read && lib.Models[0] && lib.Models[0]->FaceCount == 1 && noted ? 0 : 1);
}

// In a death-test child: the address space capped 32 MiB above what the
// process uses, then the direct load of a file whose record needs more. Exits
// 0 when the file was refused for memory (logged) and the slot freed.
[[noreturn]] void DirectLoadWithMemoryCapped(const DIRECT_CASE& c, const std::string& path) {
    PlatformRecord::Reset();
    LIB_CORE lib;
    lib.Setting.PolygonMax = 1000000;
    if (!lib.ScratchBuffersAllocate()) std::_Exit(2);
    if (!AddressSpaceCap(32u << 20)) std::_Exit(3);
    const bool read = c.Load(lib, 0, path.c_str());
    bool logged = false;
    for (const std::string& line : PlatformRecord::State().Log)
        logged |= line == path + ": メモリを確保できませんでした。";
    std::_Exit(!read && lib.Models[0] == nullptr && logged ? 0 : 1);
}
#endif

// Out of memory in a direct call is a logged refusal, as in Model3_Load, not
// an exception that ends the game: a Metasequoia file and a LightWave file
// of 1.5 million vertices, whose records take far more than 32 MiB.
TEST(DirectLoadMemory, AnAllocationThatFailsRefusesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#else
    const int32 vertices = 1500000;
    std::string mqo = "Metasequoia Document\r\nFormat Text Ver 1.0\r\nObject \"a\" {\r\n\tvertex " +
                      std::to_string(vertices) + " {\r\n";
    mqo.reserve(mqo.size() + 6u * vertices + 64);
    for (int32 i = 0; i < vertices; ++i) mqo += "0 0 0\n";
    mqo += "\t}\r\n}\r\nEof\r\n";
    LWO_DESC lwo = LWO_SampleGrid(1);
    lwo.Points.resize(static_cast<std::size_t>(vertices), vec3{1, 2, 3});
    const std::vector<DIRECT_CASE> all = DirectCases();
    const struct {
        const DIRECT_CASE& Case;
        std::vector<uint8> File;
    } cases[] = {{all[0], Bytes(mqo)}, {all[3], LWO_Write(lwo)}};
    for (const auto& c : cases) {
        const std::string path = testing::TempDir() + "direct_load_huge." + c.Case.Extension;
        ASSERT_TRUE(FileBytesWrite(path.c_str(), c.File));
        EXPECT_EXIT(DirectLoadWithMemoryCapped(c.Case, path), ::testing::ExitedWithCode(0), "") << c.Case.Name;
        std::remove(path.c_str());
    }
#endif
}

// A face line of three million corners (6 MB) is dropped as it is read, at
// no cost beyond the file: its corners were once all built first (16 bytes
// each) and only then found too many. A triangle after it is kept.
TEST(DirectLoadMemory, AFaceLineTooLongToKeepCostsNoListOfItsCorners) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#else
    const int32 corners = 3000000;
    std::string mqo = "Metasequoia Document\r\nFormat Text Ver 1.0\r\nObject \"a\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n"
                      "\t\t1 0 0\r\n\t\t0 1 0\r\n\t}\r\n\tface 2 {\r\n\t\t" + std::to_string(corners) + " V(";
    mqo.reserve(mqo.size() + 2u * corners + 128);
    for (int32 i = 0; i < corners; ++i) mqo += "0 ";
    mqo += ")\r\n\t\t3 V(0 1 2)\r\n\t}\r\n}\r\nEof\r\n";
    const std::string path = testing::TempDir() + "direct_load_long_face.mqo";
    ASSERT_TRUE(FileBytesWrite(path.c_str(), Bytes(mqo)));
    EXPECT_EXIT(LongFaceLineWithMemoryCapped(path), ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
#endif
}

}  // namespace
