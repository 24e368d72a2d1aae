// How every tool answers a user who asks for help or gets it wrong: --help
// (or -h) prints the usage to standard output and succeeds; no arguments,
// or arguments the tool cannot use, print it to standard error and fail
// with status 2, so a script never mistakes a misuse for success.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ToolUsage {

inline bool HelpAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

// The usage for --help (status 0), else as the answer to a misuse (status 2).
inline int Print(const char* usage, bool asked) {
    std::fputs(usage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// A whole decimal number, nothing else.
inline bool Number(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return text[0] && end && !*end;
}

}  // namespace ToolUsage
