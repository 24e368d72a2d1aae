// File-name helpers of the loaders. Paths are the platform's bytes (code
// page 932 on Windows); "." and "\\" never occur as trail bytes of a
// double-byte character before the extension dot is found from the end.
#pragma once
#include <string>

namespace QKL {

// Text after the last "." that is not the path's first character; empty
// when there is none. At most 255 bytes.
std::string FileExtension(const char* path);
// The path cut at its last "."; empty when it has none.
std::string FileStem(const char* path);
// True when the file opens for reading.
bool FileExists(const char* path);
// Changes the process's current directory; false when it cannot.
bool DirectoryChange(const char* path);
// The extension compared without regard to ASCII case.
bool FileExtensionIs(const char* path, const char* extension);

}  // namespace QKL
