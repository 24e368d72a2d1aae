/*
 * Runs a clock that can be stopped and restarted, built on raw counts that become seconds only
 * when a value is returned. Now picks the count source on first use, and Command applies each
 * request to three marks: Base, LastElapsed and StopTime. Stopping freezes the count most commands
 * see, and starting moves Base forward so that application time carries on where it stopped.
 */
#include "core/app_timer.h"

#include "core/platform.h"

namespace QKL {

int64 APP_TIMER::Now() {
    if (!Initialised) {
        // The frequency is asked once; a machine without a counter counts ms.
        Initialised = true;
        int64 frequency = 0;
        // A frequency of zero counts as no counter, since Command divides by it.
        UsesCounter = Platform::PerformanceFrequencyGet(&frequency) && frequency > 0;
        Frequency = UsesCounter ? frequency : 1000;
    }
    return UsesCounter ? Platform::PerformanceCounterGet() : static_cast<int64>(Platform::TimeGet());
}

float APP_TIMER::Command(int32 command) {
    const int64 reading = Now();  // the first call also fixes the frequency
    // While stopped, every command but start and absolute sees the stop time.
    const int64 now = (StopTime != 0 && command != TimerStart && command != TimerAbsolute) ? StopTime : reading;
    const double frequency = static_cast<double>(Frequency);
    switch (command) {
        case TimerReset:
            Base = LastElapsed = now;
            StopTime = 0;
            Stopped = false;
            return 0.0f;
        case TimerStart:
            // Shifts Base by the length of the stop: with Base 0, a stop at 300 and a start at
            // 500, Base becomes 200, so a reading at 600 gives 400 counts.
            if (Stopped) Base += now - StopTime;
            StopTime = 0;
            LastElapsed = now;
            Stopped = false;
            return 0.0f;
        case TimerStop:
            if (!Stopped) {
                StopTime = LastElapsed = now;
                Stopped = true;
            }
            return 0.0f;
        case TimerAdvance:
            // Moves the frozen time itself, so a later start keeps the stepped time in the
            // application time.
            StopTime += Frequency / 10;
            return 0.0f;
        case TimerAbsolute:
            return static_cast<float>(static_cast<double>(now) / frequency);
        case TimerAppTime:
            return static_cast<float>(static_cast<double>(now - Base) / frequency);
        case TimerElapsed: {
            double elapsed = static_cast<double>(now - LastElapsed) / frequency;
            LastElapsed = now;
            return static_cast<float>(elapsed);
        }
        default:
            return -1.0f;
    }
}

}  // namespace QKL
