// The log kept on disk: every line the library logs, whole and in UTF-8,
// so a refused file or a missing texture can be read after the game closed
// (the log window cuts lines and forgets them with the process).
#pragma once
#include <cstdio>
#include <string>

namespace QKL {

class LOG_FILE {
public:
    LOG_FILE() = default;
    LOG_FILE(const LOG_FILE&) = delete;
    LOG_FILE& operator=(const LOG_FILE&) = delete;
    ~LOG_FILE() { Close(); }

    // A new file at path; the one an earlier run left there is kept as
    // path + ".1" (replacing an older ".1"). False when it cannot be created.
    bool Open(const std::string& path);
    // One line and its line end, flushed at once: a crash loses nothing logged.
    void Write(const std::string& utf8Line);
    void Close();
    bool IsOpen() const { return File != nullptr; }

private:
    std::FILE* File = nullptr;
};

}  // namespace QKL
