/*
 * The timer adds durations to its running statistics, measured either from its own stored start or
 * from a tick value the caller passes, and reports long ones to an optional listener. Most
 * duration tests pass a start placed in the past, which gives a known minimum length without
 * waiting. The last test captures the log to check when the statistics are printed and in what
 * form.
 */
#include "engine/base/OvHighResTimer.h"

#include "engine/base/OvLog.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct RecordingListener : OvHighResTimerListener
{
    int calls = 0;
    double elapsed = 0, threshold = 0;
    void timerThresholdExceeded(double elapsedSec, double thresholdSec) override
    {
        ++calls;
        elapsed = elapsedSec;
        threshold = thresholdSec;
    }
};

OvHighResTimer freshTimer(double thresholdSec)
{
    OvHighResTimer timer;
    // The threshold may be set before Init because Init keeps it. A listener has to be attached
    // after Init, which resets that pointer to null.
    timer.thresholdSec = thresholdSec;
    OvHighResTimerInit(&timer);
    return timer;
}
} // namespace

TEST(OvHighResTimer, StopBeforeAnyStartAddsNothing)
{
    OvHighResTimer timer = freshTimer(0);
    OvHighResTimerStop(&timer);
    EXPECT_EQ(RunningStatsCount(&timer.stats), 0);
    // A start of 0 means "never started", so the caller's zero is ignored just like the timer's
    // own zero after Init.
    OvHighResTimerStopFrom(&timer, 0);
    EXPECT_EQ(RunningStatsCount(&timer.stats), 0);
}

TEST(OvHighResTimer, MeasuresSecondsFromTheStartEachStop)
{
    OvHighResTimer timer = freshTimer(0);
    OvHighResTimerStart(&timer);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    OvHighResTimerStop(&timer);
    OvHighResTimerStop(&timer); // measures from the same start again
    EXPECT_EQ(RunningStatsCount(&timer.stats), 2);
    // The sleep lasts at least 2 ms, and the second stop, measured from the same start, can only
    // be longer.
    EXPECT_GE(RunningStatsMin(&timer.stats), 0.002);
    EXPECT_LT(RunningStatsMin(&timer.stats), 10.0); // seconds, not ticks
    EXPECT_GE(RunningStatsMax(&timer.stats), RunningStatsMin(&timer.stats));
}

TEST(OvHighResTimer, StopFromMeasuresFromTheCallersStart)
{
    OvHighResTimer timer = freshTimer(0);
    const int64_t start = OvHighResTimerTicks() - OvHighResTimerTickRate(); // one second ago
    OvHighResTimerStopFrom(&timer, start);
    EXPECT_GE(RunningStatsMin(&timer.stats), 1.0);
    EXPECT_EQ(timer.startTicks, 0); // the timer's own start is not used or changed
}

TEST(OvHighResTimer, ListenerHearsOnlyDurationsAboveTheThreshold)
{
    RecordingListener listener;
    OvHighResTimer timer = freshTimer(0.5);
    timer.listener = &listener;
    const int64_t now = OvHighResTimerTicks();
    // Time that passes after now was read adds to the 0.1 s, so about 0.4 s of delay is tolerated
    // before this would cross the threshold.
    OvHighResTimerStopFrom(&timer, now - OvHighResTimerTickRate() / 10); // 0.1 s: below
    EXPECT_EQ(listener.calls, 0);
    OvHighResTimerStopFrom(&timer, now - OvHighResTimerTickRate()); // 1 s: above
    EXPECT_EQ(listener.calls, 1);
    EXPECT_GE(listener.elapsed, 1.0);
    EXPECT_EQ(listener.threshold, 0.5);
}

TEST(OvHighResTimer, InitKeepsTheThreshold)
{
    RecordingListener listener;
    OvHighResTimer timer = freshTimer(0.25);
    timer.listener = &listener;
    // Starting makes startTicks non-zero, so the zero checked below must come from the second
    // Init.
    OvHighResTimerStart(&timer);
    OvHighResTimerInit(&timer);
    EXPECT_EQ(timer.thresholdSec, 0.25);
    EXPECT_EQ(timer.startTicks, 0);
    EXPECT_EQ(timer.listener, nullptr);
}

TEST(OvHighResTimer, TicksConvertAtTheTickRate)
{
    EXPECT_EQ(OvHighResTimerTickRate(), 1000000000); // nanoseconds of the steady clock
    EXPECT_DOUBLE_EQ(OvHighResTimerToSeconds(1500000000), 1.5);
    const int64_t a = OvHighResTimerTicks();
    const int64_t b = OvHighResTimerTicks();
    EXPECT_GT(a, 0);
    // Equality is allowed because two quick reads may return the same tick; a steady clock never
    // runs backwards.
    EXPECT_GE(b, a);
}

TEST(OvHighResTimer, PrintStatsLogsOnlyAtDetailedLevel)
{
    OvHighResTimer timer = freshTimer(0);
    {
        LogCapture capture(OvLogLevelDebug, 0x04);
        OvHighResTimerPrintStats(&timer, "block");
        EXPECT_TRUE(capture.lines().empty());
    }
    {
        LogCapture capture(OvLogLevelDetailed, 0x04);
        OvHighResTimerPrintStats(&timer, "block");
        // A null name prints as empty text, which leaves the two spaces before "count" in the
        // second line.
        OvHighResTimerPrintStats(&timer, nullptr);
        const std::vector<std::string> lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u);
        // With no samples the minimum, maximum and average all print as 0.
        EXPECT_EQ(lines[0], "OvHighResTimer block count 0 min 0 max 0 avg 0 ms");
        EXPECT_EQ(lines[1], "OvHighResTimer  count 0 min 0 max 0 avg 0 ms");
        EXPECT_EQ(capture.levels()[0], OvLogLevelDetailed);
    }
    {
        // 2 ms and 4 ms give min 2, max 4, mean 3 in milliseconds.
        RunningStatsAdd(&timer.stats, 0.002);
        RunningStatsAdd(&timer.stats, 0.004);
        // With 0x00 in place of 0x04, the captured line comes without the leading
        // "OvHighResTimer".
        LogCapture capture(OvLogLevelDetailed, 0x00);
        OvHighResTimerPrintStats(&timer, "lock");
        EXPECT_EQ(capture.lines().at(0), "lock count 2 min 2 max 4 avg 3 ms");
    }
}
