/*
 * Runs timers owned by the application object inside the fixture's event loop, waiting with
 * RunUntil for ticks that must come and with HoldsWhileRunning for ticks that must not.
 */
#include "VclFixture.h"
#include "vcl/ExtCtrls.h"

#include <gtest/gtest.h>

namespace {

using Timer = VclFixture;

// How close to a thousand ticks a second it comes is bench/TimerBench's to measure.
TEST_F(Timer, AOneMillisecondTimerTicksForItsOwnerUntilDisabled)
{
    auto* timer = new TTimer(app.get());
    timer->Enabled = false;
    timer->Interval = 1;
    int ticks = 0;
    TObject* sender = nullptr;
    timer->OnTimer = [&](TObject* s) {
        ++ticks;
        sender = s;
    };
    timer->Enabled = true;
    EXPECT_TRUE(RunUntil([&] { return ticks >= 50; }));
    EXPECT_EQ(sender, timer);

    timer->Enabled = false;
    // Taken after disabling, so one late tick within the next 50 ms breaks the equality.
    const int stopped = ticks;
    EXPECT_TRUE(HoldsWhileRunning([&] { return ticks == stopped; }, 50));
}

TEST_F(Timer, IntervalZeroDoesNotFire)
{
    auto* timer = new TTimer(app.get());
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    timer->Interval = 0;
    EXPECT_TRUE(HoldsWhileRunning([&] { return ticks == 0; }, 30));
    // Enabled is left alone here: a new interval is enough to start the ticks.
    timer->Interval = 5;
    EXPECT_TRUE(RunUntil([&] { return ticks > 0; }));
}

} // namespace
