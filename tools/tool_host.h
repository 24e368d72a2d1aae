// What the tools that load files (qkinfo, qkpmake) need from the platform
// they run on: a library object fresh for each file, the log lines and
// message boxes the file's load gave, and the program's start. Native: the
// recording platform. Windows: the real library booted once, with its log
// window and message boxes read back.
#pragma once
#include <string>
#include <vector>

#include "core/lib_core.h"

namespace ToolHost {

// The library with slot 0 free and the scratch buffers allocated; what was
// recorded before is forgotten.
QKL::LIB_CORE* LibraryFresh();
std::vector<std::string> LogLines();
std::vector<std::string> Messages();
// Runs the tool's body with the program's arguments, inside the library
// where it must boot first; its result is the exit status.
int Run(int argc, char** argv, int (*body)(int argc, char** argv));

}  // namespace ToolHost
