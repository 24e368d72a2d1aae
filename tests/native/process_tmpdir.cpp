// Every test process writes its files in a folder of its own. ctest runs each
// case of this binary as a process of its own, many at once, and cases write
// fixtures under the same names (strip.QKB, cube.ROK, ...): in one shared
// folder a case could read the half-written file of another.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PROCESS_TMPDIR {
public:
    PROCESS_TMPDIR() {
        const char* base = std::getenv("TEST_TMPDIR");
        std::string root = base && base[0] ? base : "/tmp/";
        if (root.back() != '/') root += '/';
        const std::string folder = root + "process-" + std::to_string(getpid()) + "/";
        std::error_code error;
        std::filesystem::remove_all(folder, error);  // a folder left by an earlier process of the same id
        if (!std::filesystem::create_directories(folder, error)) return;
        // testing::TempDir() reads the variable at each call, after this runs.
        if (setenv("TEST_TMPDIR", folder.c_str(), 1) == 0) Folder = folder;
    }
    ~PROCESS_TMPDIR() {
        std::error_code error;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, error);
    }

private:
    std::string Folder;
};

const PROCESS_TMPDIR ProcessTmpdir;

}  // namespace
