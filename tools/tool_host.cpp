/*
 * Holds one library object for the process and reads log lines and messages from the platform's
 * recorded state.
 */
#include "tools/tool_host.h"

#include <memory>

#include "core/native/platform_record.h"

namespace ToolHost {

namespace {
std::unique_ptr<QKL::LIB_CORE> library;
}

QKL::LIB_CORE* LibraryFresh() {
    // The old library goes before the reset, and pointers from earlier calls die with it.
    library.reset();
    PlatformRecord::Reset();
    library.reset(new QKL::LIB_CORE());
    library->ScratchBuffersAllocate();
    // Drops lines logged during construction and allocation.
    PlatformRecord::State().Log.clear();
    return library.get();
}

std::vector<std::string> LogLines() { return PlatformRecord::State().Log; }
std::vector<std::string> Messages() { return PlatformRecord::State().Messages; }

int Run(int argc, char** argv, int (*body)(int, char**)) { return body(argc, argv); }

}  // namespace ToolHost
