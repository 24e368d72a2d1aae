// The frame loop's tick accounting, fade, pause counter and FPS meter, driven
// by a fake millisecond clock.
#include <gtest/gtest.h>

#include <vector>

#include "core/lib_core.h"
#include "core/native/platform_record.h"

namespace {

int Updates = 0;
void UpdateCount() { ++Updates; }

// Runs the library's own body of one idle pass of MainLoopRun.
struct LOOP_PROBE : QKL::LIB_CORE {
    using LIB_CORE::V_SyncStore;
    int Frame(QKL::uint32 milliseconds) {
        PlatformRecord::State().Milliseconds += milliseconds;
        Updates = 0;
        const int ticks = FrameStep(UpdateCount, nullptr);
        EXPECT_EQ(ticks, Updates);
        return Updates;
    }
};

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override { PlatformRecord::Reset(); }
};

TEST_F(FrameLoop, FramesOf25msAlternateOneAndTwoUpdates) {
    LOOP_PROBE loop;
    std::vector<int> updates;
    for (int i = 0; i < 6; ++i) updates.push_back(loop.Frame(25));
    EXPECT_EQ(updates, (std::vector<int>{1, 2, 1, 2, 1, 2}));
    EXPECT_FLOAT_EQ(loop.FrameTicks, 1.5f);
    EXPECT_EQ(loop.TickCarry, 0.0f);
}

TEST_F(FrameLoop, VSyncOffRunsOneUpdatePerFrameWhateverItsLength) {
    LOOP_PROBE loop;
    loop.V_SyncStore(0);
    for (QKL::uint32 ms : {1u, 16u, 100u, 2000u}) EXPECT_EQ(loop.Frame(ms), 1) << ms << " ms";
}

TEST_F(FrameLoop, StallOfTwoSecondsRunsExactlyFiveAndCarriesNothing) {
    LOOP_PROBE loop;
    EXPECT_EQ(loop.Frame(2000), 5);
    EXPECT_EQ(loop.TickCarry, 0.0f);
    EXPECT_EQ(loop.Frame(16), 0);  // 0.96 of a tick carried, not run
}

TEST_F(FrameLoop, ClockWrapCountsAsNoTime) {
    LOOP_PROBE loop;
    loop.LastFrameTime = 4294967290.0;  // just before the 32-bit millisecond counter wraps
    PlatformRecord::State().Milliseconds = 0;
    EXPECT_EQ(loop.Frame(5), 0);
    EXPECT_EQ(loop.FrameTicks, 0.0f);
    EXPECT_EQ(loop.LastFrameTime, 5.0);
    EXPECT_EQ(loop.Frame(50), 3);  // and counts normally afterwards
}

TEST_F(FrameLoop, FadeFromZeroReachesOneOnThe34thTickAndStops) {
    LOOP_PROBE loop;
    loop.FadeSpeed = 0.03f;
    int tick = 0;
    while (loop.FadeValue < 1.0f && tick < 100) {
        ++tick;
        loop.FadeStep();
    }
    EXPECT_EQ(tick, 34);
    EXPECT_EQ(loop.FadeValue, 1.0f);
    EXPECT_EQ(loop.FadeSpeed, 0.0f);
    loop.FadeStep();
    EXPECT_EQ(loop.FadeValue, 1.0f);
}

TEST_F(FrameLoop, FadeOutStopsAtZero) {
    LOOP_PROBE loop;
    loop.FadeValue = 0.05f;
    loop.FadeSpeed = -0.03f;
    loop.FadeStep();
    loop.FadeStep();
    EXPECT_EQ(loop.FadeValue, 0.0f);
    EXPECT_EQ(loop.FadeSpeed, 0.0f);
}

TEST_F(FrameLoop, VSyncTwoCountsAsOn) {
    LOOP_PROBE loop;
    PlatformRecord::State().Log.clear();
    loop.V_SyncStore(2);
    EXPECT_EQ(loop.V_SyncGet(), 2);
    ASSERT_EQ(PlatformRecord::State().Log.size(), 1u);
    EXPECT_EQ(PlatformRecord::State().Log[0], "垂直同期を待つ QK.V_SyncSet()");
    EXPECT_EQ(loop.Frame(50), 3);  // ticks follow real time
}

TEST_F(FrameLoop, VSyncSwitchResetsTheFrameTime) {
    LOOP_PROBE loop;
    PlatformRecord::State().Milliseconds = 5000;  // time spent blocked
    loop.V_SyncStore(0);
    loop.V_SyncStore(1);
    EXPECT_EQ(loop.Frame(25), 1);
}

TEST_F(FrameLoop, FpsFirstChangesMoreThanOneSecondAfterStart) {
    LOOP_PROBE loop;
    int frames = 0;
    while (PlatformRecord::State().Milliseconds < 1000) {
        loop.Frame(10);
        ++frames;
        EXPECT_EQ(loop.FPS_Get(), 0) << PlatformRecord::State().Milliseconds << " ms";
    }
    loop.Frame(10);  // 1.010 s
    EXPECT_EQ(loop.FPS_Get(), static_cast<int>((frames + 1) / 1.01f));
    EXPECT_EQ(loop.FPS_Counter, 0u);
}

TEST_F(FrameLoop, PauseIsNestedAndStopsTheApplicationClock) {
    LOOP_PROBE loop;
    loop.AppTimer(QKL::TimerReset);
    loop.PauseSet(true);  // count 1: the clock stops
    EXPECT_FALSE(loop.Active);
    PlatformRecord::State().Counter += 3000000;  // 3 s while paused
    loop.PauseSet(true);
    loop.PauseSet(false);
    EXPECT_FALSE(loop.Active);
    loop.PauseSet(false);
    EXPECT_TRUE(loop.Active);
    PlatformRecord::State().Counter += 500000;
    EXPECT_FLOAT_EQ(loop.AppTimer(QKL::TimerAppTime), 0.5f);
}

TEST_F(FrameLoop, FrameTimeResetKeepsBlockedTimeOutOfTicks) {
    LOOP_PROBE loop;
    loop.TickCarry = 0.5f;
    PlatformRecord::State().Milliseconds += 3000;  // a message box was open
    loop.FrameTimeReset();
    EXPECT_EQ(loop.Frame(10), 1);  // 0.5 carried + 0.6 measured, nothing of the 3 s
}

}  // namespace

namespace {

int Animations = 0;

// The body in its order: ticks (each with a fade step the fade level
// follows), then one animation update whatever the tick count, then the meter.
TEST_F(FrameLoop, EachFrameAnimatesOnceAfterItsTicksAndTheFadeLevelFollows) {
    LOOP_PROBE loop;
    loop.FadeSpeed = 0.25f;
    Animations = 0;
    PlatformRecord::State().Milliseconds += 50;  // three ticks
    const int ticks = loop.FrameStep(nullptr, [](QKL::LIB_CORE& lib) {
        ++Animations;
        EXPECT_EQ(lib.FadeLevel, 0.75f);  // the ticks ran first
        EXPECT_EQ(lib.FPS_Counter, 0u);   // the meter after
    });
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(Animations, 1);
    EXPECT_EQ(loop.FPS_Counter, 1u);
    loop.FrameStep(nullptr, [](QKL::LIB_CORE&) { ++Animations; });  // no tick owed: still one update
    EXPECT_EQ(Animations, 2);
}

}  // namespace
