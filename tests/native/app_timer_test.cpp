// The application clock's commands, on the high-resolution counter and on the
// millisecond fallback.
#include <gtest/gtest.h>

#include "core/app_timer.h"
#include "core/native/platform_record.h"

namespace {

using namespace QKL;

// Runs each test twice, once on the high-resolution counter and once on the millisecond clock,
// with the platform record standing in for both. SetUp resets that record before it picks the
// clock, so the choice survives the reset. Pass moves both clocks together, and the tests read the
// outcome through the timer's commands, so one set of expected values serves both parameters.
class AppTimer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        PlatformRecord::Reset();
        PlatformRecord::State().HasCounter = GetParam();
    }
    // Moves whichever clock the timer reads by this many seconds.
    void Pass(double seconds) {
        auto& s = PlatformRecord::State();
        // Both casts truncate, so steps should be whole milliseconds: 0.25 s adds exactly 250.
        s.Counter += static_cast<int64>(seconds * s.CounterFrequency);
        s.Milliseconds += static_cast<uint32>(seconds * 1000);
    }
};

TEST_P(AppTimer, StopExcludesStoppedTimeFromApplicationTime) {
    APP_TIMER timer;
    Pass(10);
    EXPECT_EQ(timer.Command(TimerReset), 0.0f);
    Pass(2);
    EXPECT_FLOAT_EQ(timer.Command(TimerAppTime), 2.0f);
    timer.Command(TimerStop);
    Pass(5);
    EXPECT_FLOAT_EQ(timer.Command(TimerAppTime), 2.0f);   // frozen at the stop time
    EXPECT_FLOAT_EQ(timer.Command(TimerAbsolute), 17.0f);  // absolute always reads the clock
    timer.Command(TimerStop);                              // a second stop changes nothing
    timer.Command(TimerStart);
    Pass(1);
    // 2 + 1: the 5 stopped seconds are left out. Had the second stop taken a new stop time, they
    // would count and this would read 8.
    EXPECT_FLOAT_EQ(timer.Command(TimerAppTime), 3.0f);
}

TEST_P(AppTimer, AdvanceStepsTheStoppedClockByATenth) {
    APP_TIMER timer;
    Pass(1);
    timer.Command(TimerReset);
    timer.Command(TimerStop);
    timer.Command(TimerAdvance);
    timer.Command(TimerAdvance);
    // No time passes after the reset, so the 0.2 comes from the two advances alone.
    EXPECT_FLOAT_EQ(timer.Command(TimerAppTime), 0.2f);
}

TEST_P(AppTimer, ElapsedMeasuresSinceTheLastElapsedCall) {
    APP_TIMER timer;
    timer.Command(TimerReset);
    Pass(0.5);
    EXPECT_FLOAT_EQ(timer.Command(TimerElapsed), 0.5f);
    EXPECT_EQ(timer.Command(TimerElapsed), 0.0f);
    Pass(0.25);
    EXPECT_FLOAT_EQ(timer.Command(TimerElapsed), 0.25f);
}

TEST_P(AppTimer, UnknownCommandGivesMinusOne) {
    APP_TIMER timer;
    EXPECT_EQ(timer.Command(7), -1.0f);
    EXPECT_EQ(timer.Command(-1), -1.0f);
}

INSTANTIATE_TEST_SUITE_P(Clocks, AppTimer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Counter" : "Milliseconds"; });

}  // namespace
