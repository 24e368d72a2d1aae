// The pause-aware application clock. Counts come from the platform's
// high-resolution counter, or from TimeGet milliseconds where there is none.
#pragma once
#include "core/qk_types.h"

namespace QKL {

enum APP_TIMER_COMMAND : int32 {
    TimerReset = 0,
    TimerStart = 1,
    TimerStop = 2,
    TimerAdvance = 3,      // +0.1 s while stopped (single stepping)
    TimerAbsolute = 4,
    TimerAppTime = 5,      // seconds since reset, stopped time excluded
    TimerElapsed = 6,      // seconds since the previous TimerElapsed
};

class APP_TIMER {
public:
    // Seconds in single precision; -1 for an unknown command.
    float Command(int32 command);

private:
    int64 Now();
    bool Initialised = false;
    int64 Frequency = 1000;    // counts per second
    bool UsesCounter = false;  // false: counts are TimeGet milliseconds
    int64 Base = 0;
    int64 LastElapsed = 0;
    int64 StopTime = 0;        // 0: running
    bool Stopped = false;
};

}  // namespace QKL
