/*
 * Answers the platform's clock calls from one process-wide STATE and records log lines and
 * messages there. The clock stands still until a test changes it, and records stay until Reset()
 * replaces the whole state.
 */
#include "tests/native/fake_platform.h"

#include "core/platform.h"

namespace FakePlatform {

STATE& State() {
    static STATE state;
    return state;
}

void Reset() { State() = STATE{}; }

}  // namespace FakePlatform

namespace QKL::Platform {

uint32 TimeGet() { return FakePlatform::State().Milliseconds; }

bool PerformanceFrequencyGet(int64* countsPerSecond) {
    *countsPerSecond = FakePlatform::State().CounterFrequency;
    return FakePlatform::State().HasCounter;
}

int64 PerformanceCounterGet() { return FakePlatform::State().Counter; }

void LogLineAppend(const char* line) { FakePlatform::State().Log.emplace_back(line); }

void MessageOk(const char* text) { FakePlatform::State().Messages.emplace_back(text); }

}  // namespace QKL::Platform
