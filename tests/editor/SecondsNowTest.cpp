#include "editor/SecondsNow.h"

#include "engine/dsp/OvHighResTimer.h"

#include <gtest/gtest.h>

namespace
{
double fixedClock()
{
    return 42.5;
}
} // namespace

TEST(SecondsNow, ReadsTheSteadyClockUnlessATestClockIsSet)
{
    const double before = OvHighResTimerToSeconds(OvHighResTimerTicks());
    const double now = secondsNow();
    EXPECT_GE(now, before); // the same counter as OvHighResTimer
    EXPECT_GE(secondsNow(), now);

    setSecondsNowClock(&fixedClock);
    EXPECT_EQ(secondsNow(), 42.5);
    setSecondsNowClock(nullptr);
    EXPECT_GE(secondsNow(), now);
}
