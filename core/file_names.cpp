/*
 * Splits path strings at their last dot and compares extensions; opening files and changing
 * directory are handed on to Platform.
 */
#include "core/file_names.h"

#include <cstdio>
#include <cstring>

#include "core/platform.h"

namespace QKL {

// A dot that opens the path does not count: ".x" gives null, while "a.x" gives the dot at index 1.
static const char* LastDot(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot && dot != path ? dot : nullptr;
}

std::string FileExtension(const char* path) {
    const char* dot = path ? LastDot(path) : nullptr;
    if (!dot) return "";
    std::string extension(dot + 1);
    if (extension.size() > 255) extension.resize(255);
    return extension;
}

std::string FileStem(const char* path) {
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    return dot ? std::string(path, static_cast<std::size_t>(dot - path)) : std::string();
}

bool FileExists(const char* path) {
    return Platform::FileOpenable(path);
}

bool DirectoryChange(const char* path) { return path && Platform::DirectoryChange(path); }

bool FileExtensionIs(const char* path, const char* extension) {
    const std::string ext = FileExtension(path);
    // Equal lengths let the loop index both strings with the same i.
    if (ext.size() != std::strlen(extension)) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char a = ext[i], b = extension[i];
        // Folded by hand for ASCII only, so the locale has no effect and bytes above 127 compare
        // unchanged.
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

}  // namespace QKL
