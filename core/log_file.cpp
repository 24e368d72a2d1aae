#include "core/log_file.h"

namespace QKL {

bool LOG_FILE::Open(const std::string& path) {
    Close();
    const std::string previous = path + ".1";
    // rename does not replace an existing file everywhere (Windows refuses).
    std::remove(previous.c_str());
    std::rename(path.c_str(), previous.c_str());
    File = std::fopen(path.c_str(), "wb");
    return File != nullptr;
}

void LOG_FILE::Write(const std::string& utf8Line) {
    if (!File) return;
    std::fwrite(utf8Line.data(), 1, utf8Line.size(), File);
    std::fputc('\n', File);
    std::fflush(File);
}

void LOG_FILE::Close() {
    if (File) std::fclose(File);
    File = nullptr;
}

}  // namespace QKL
