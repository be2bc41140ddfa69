/*
 * Checks DelayLine by feeding it counting ramps, so that each output value tells which input
 * sample it came from. The tests read the ring size, step and delay fields directly, and compare
 * sample ticks with block processing.
 */
#include "engine/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Owns one delay line for a test's scope. A copy would destroy the same p twice, so pass it by
// reference.
struct Line
{
    DelayLine* p;
    Line(int maxDelay, float delay) : p(DelayLineCreate(maxDelay, delay)) {}
    ~Line() { DelayLineDestroy(p); }
};
} // namespace

TEST(DelayLine, DelaysByTheRoundedWholeSamples)
{
    Line line(64, 64.0f);
    ASSERT_NE(line.p, nullptr);
    EXPECT_EQ(line.p->size, 128); // 64 + 2 rounded up
    // Two hundred ticks pass the end of the 128-sample ring, so wrapping is covered too. The first
    // input, 1, comes out at i = 64.
    for (int i = 0; i < 200; ++i)
    {
        const float y = DelayLineTick(line.p, static_cast<float>(i + 1));
        ASSERT_EQ(y, i < 64 ? 0.0f : static_cast<float>(i + 1 - 64)) << i;
    }

    struct Case
    {
        float requested;
        int used;
    };
    // Halves round up, and negative requests become 0.
    const Case cases[] = {
        {2.5f, 3}, {2.49f, 2}, {0.0f, 0}, {-3.0f, 0}, {1000.0f, 64}, // limited to the maximum
    };
    for (const Case c : cases)
    {
        line.p->setDelayNow(line.p, c.requested);
        EXPECT_EQ(line.p->intDelay, c.used) << c.requested;
        EXPECT_EQ(line.p->frac, 0.0f);
    }
}

TEST(DelayLine, ZeroDelayReturnsTheInputAndReadPeeksAhead)
{
    Line line(8, 0.0f);
    EXPECT_EQ(line.p->size, 16);
    EXPECT_EQ(DelayLineTick(line.p, 5.0f), 5.0f);
    // The ring keeps its contents, so the 5 written before this change can still be read.
    line.p->setDelayNow(line.p, 2.0f);
    DelayLineTick(line.p, 6.0f);
    EXPECT_EQ(line.p->read(line.p), 5.0f); // what the next tick at delay 2 returns
    EXPECT_EQ(DelayLineTick(line.p, 7.0f), 5.0f);

    Line tiny(0, 3.0f); // maximum below 1: a ring of 4, delay limited to 0
    EXPECT_EQ(tiny.p->size, 4);
    EXPECT_EQ(DelayLineTick(tiny.p, 9.0f), 9.0f);
}

TEST(DelayLine, RampInterpolatesAndProcessMatchesTicks)
{
    auto make = [](Line& line)
    {
        // Must precede setDelay, which derives the step from it: (8 - 4) / 4 = 1.
        line.p->rampLength = 4;
        line.p->setDelay(line.p, 8.0f); // from 4 to 8 in steps of 1 sample
    };
    Line a(16, 4.0f), b(16, 4.0f);
    make(a);
    make(b);
    EXPECT_EQ(a.p->step, 1.0f);
    std::vector<float> in(40), byTick(40), byBlock(40);
    for (int i = 0; i < 40; ++i)
        in[i] = static_cast<float>(i + 1);
    for (int i = 0; i < 40; ++i)
        byTick[i] = DelayLineTick(a.p, in[i]);
    // The cut at 3 falls inside the 4-sample ramp, so the ramp's progress has to carry over
    // between calls.
    DelayLineProcess(b.p, in.data(), byBlock.data(), 3);
    DelayLineProcess(b.p, in.data() + 3, byBlock.data() + 3, 37);
    EXPECT_EQ(byTick, byBlock);
    EXPECT_EQ(a.p->delay, 8.0f);
    EXPECT_EQ(byTick[39], in[39 - 8]);
}

TEST(DelayLine, ClearZeroesTheRingAndNextPow2Rounds)
{
    Line line(4, 1.0f);
    DelayLineTick(line.p, 1.0f);
    DelayLineClear(line.p);
    EXPECT_EQ(line.p->writePos, 0);
    // Without the clear, a delay of 1 would return the earlier 1.0 here.
    EXPECT_EQ(DelayLineTick(line.p, 2.0f), 0.0f);

    struct Case
    {
        int n, p;
    };
    for (const Case c : {Case{-4, 1}, Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{1025, 2048}})
    {
        EXPECT_EQ(DelayLineNextPow2(c.n), c.p) << c.n;
        EXPECT_EQ(NextPow2(c.n), c.p) << c.n;
    }
}
