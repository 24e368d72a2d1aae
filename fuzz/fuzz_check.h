// How a fuzz entry reports a broken invariant. libFuzzer keeps an input only
// when the run crashes, so by default the report aborts; the native smoke
// tests install a handler that records a test failure instead, so the first
// broken invariant does not end the test binary and hide every later result.
#pragma once
#include <cstdlib>

namespace QKL {

using FUZZ_BROKEN = void (*)(const char* entry, const char* invariant);

// The handler of this process; null = abort.
inline FUZZ_BROKEN& FuzzBrokenHandler() {
    static FUZZ_BROKEN handler = nullptr;
    return handler;
}

inline void FuzzBroken(const char* entry, const char* invariant) {
    if (FUZZ_BROKEN handler = FuzzBrokenHandler()) handler(entry, invariant);
    else std::abort();
}

}  // namespace QKL

// Reports a broken invariant and leaves the entry: past it the record may
// not be safe to walk any further.
#define QKL_FUZZ_CHECK(condition)                       \
    do {                                                \
        if (!(condition)) {                             \
            ::QKL::FuzzBroken(__func__, #condition);    \
            return 0;                                   \
        }                                               \
    } while (0)
