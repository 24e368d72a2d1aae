#include "core/native/platform_record.h"

#include "core/platform.h"

namespace PlatformRecord {

STATE& State() {
    static STATE state;
    return state;
}

void Reset() { State() = STATE{}; }

}  // namespace PlatformRecord

namespace QKL::Platform {

uint32 TimeGet() { return PlatformRecord::State().Milliseconds; }

bool PerformanceFrequencyGet(int64* countsPerSecond) {
    *countsPerSecond = PlatformRecord::State().CounterFrequency;
    return PlatformRecord::State().HasCounter;
}

int64 PerformanceCounterGet() { return PlatformRecord::State().Counter; }

void LogLineAppend(const char* line) { PlatformRecord::State().Log.emplace_back(line); }

void MessageOk(const char* text) { PlatformRecord::State().Messages.emplace_back(text); }

bool ModelRenderCreate(int32 slot) {
    PlatformRecord::State().RenderRecords.insert(slot);
    return true;
}

void ModelRenderRelease(int32 slot) { PlatformRecord::State().RenderRecords.erase(slot); }

}  // namespace QKL::Platform
