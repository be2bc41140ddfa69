#include "engine/dsp/EventFifo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

struct FifoDeleter
{
    void operator()(EventFifo* f) const { EventFifoDestroy(f); }
};
using FifoPtr = std::unique_ptr<EventFifo, FifoDeleter>;

int PopAll(EventFifo* fifo, int queue, std::vector<FxEvent>* out, int want = 200)
{
    out->assign(static_cast<size_t>(want > 0 ? want : 1), FxEvent{});
    int count = want;
    EventFifoPop(fifo, queue, out->data(), &count);
    out->resize(static_cast<size_t>(count));
    return count;
}

TEST(EventFifo, FullQueueDropsNewEventsUntilDrained)
{
    FifoPtr fifo(EventFifoCreate(48000.0f, 1, 4));
    ASSERT_TRUE(fifo);
    for (int i = 0; i < 5; ++i)
        EventFifoPush(fifo.get(), 0, FxEventLevel, static_cast<float>(i));
    std::vector<FxEvent> events;
    int count = 2;
    events.resize(2);
    EventFifoPop(fifo.get(), 0, events.data(), &count);
    ASSERT_EQ(count, 2);
    EventFifoPush(fifo.get(), 0, FxEventLevel, 10.0f);
    EventFifoPush(fifo.get(), 0, FxEventLevel, 11.0f);
    ASSERT_EQ(PopAll(fifo.get(), 0, &events), 4);
    // The fifth push found the queue full; the two after the pop fit.
    const float expected[] = {2.0f, 3.0f, 10.0f, 11.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(events[static_cast<size_t>(i)].value, expected[i]);
}

TEST(EventFifo, PopMovesWhatIsThereAndIgnoresBadRequests)
{
    FifoPtr fifo(EventFifoCreate(48000.0f, 2, 16));
    for (int i = 0; i < 7; ++i)
        EventFifoPush(fifo.get(), 1, FxEventGateGain, -1.0f);
    std::vector<FxEvent> events;
    struct Case
    {
        int queue, want, expected;
    };
    const Case bad[] = {{8, 200, 0}, {-1, 200, 0}, {2, 200, 0}, {1, 0, 0}, {1, -3, 0}};
    for (const Case& c : bad)
        EXPECT_EQ(PopAll(fifo.get(), c.queue, &events, c.want), c.expected) << c.queue << " " << c.want;
    EXPECT_EQ(PopAll(fifo.get(), 0, &events), 0);
    EXPECT_EQ(PopAll(fifo.get(), 1, &events), 7);
    // A push to a queue that does not exist is ignored rather than written anywhere.
    EventFifoPush(fifo.get(), 5, FxEventLevel, 0.0f);
    EventFifoPush(fifo.get(), -1, FxEventLevel, 0.0f);
    EXPECT_EQ(PopAll(fifo.get(), 0, &events) + PopAll(fifo.get(), 1, &events), 0);
}

TEST(EventFifo, EventsAreStampedWithTheClockInSeconds)
{
    FifoPtr fifo(EventFifoCreate(48000.0f, 1, 8));
    EventFifoAdvance(fifo.get(), 48000);
    EventFifoPush(fifo.get(), 0, FxEventLevel, -20.0f);
    // Four hours of samples: beyond 2^24 a float cannot hold the clock itself; the time in
    // seconds is a double and keeps every sample.
    const uint64_t fourHours = 48000ull * 3600 * 4 + 288;
    EventFifoAdvance(fifo.get(), fourHours - 48000);
    EventFifoPush(fifo.get(), 0, FxEventGateGain, 0.0f);
    EventFifoResetClock(fifo.get());
    EventFifoPush(fifo.get(), 0, FxEventClear, 0.0f);
    std::vector<FxEvent> events;
    ASSERT_EQ(PopAll(fifo.get(), 0, &events), 3);
    EXPECT_EQ(events[0].time, 1.0f);
    EXPECT_EQ(events[0].type, FxEventLevel);
    EXPECT_DOUBLE_EQ(events[1].time, 14400.006);
    EXPECT_EQ(events[2].time, 0.0f);
}

TEST(EventFifo, EventsSixMillisecondsApartStayApartAfterMonths)
{
    // 60 days at 48 kHz, then two events 288 samples (6 ms) apart: a float time would have steps of
    // 0.5 s there; the difference must come out as 6 ms.
    FifoPtr fifo(EventFifoCreate(48000.0f, 1, 8));
    EventFifoAdvance(fifo.get(), 48000ull * 86400 * 60);
    EventFifoPush(fifo.get(), 0, FxEventLevel, 0.0f);
    EventFifoAdvance(fifo.get(), 288);
    EventFifoPush(fifo.get(), 0, FxEventLevel, 0.0f);
    std::vector<FxEvent> events;
    ASSERT_EQ(PopAll(fifo.get(), 0, &events), 2);
    EXPECT_NEAR(events[1].time - events[0].time, 0.006, 1e-9);
}

TEST(EventFifo, CreateClampsQueuesAndRejectsBadSettings)
{
    FifoPtr many(EventFifoCreate(44100.0f, 12, 4));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->numQueues, 8);
    EXPECT_EQ(EventFifoCreate(0.0f, 1, 4), nullptr);
    EXPECT_EQ(EventFifoCreate(48000.0f, 1, 0), nullptr);
}

} // namespace
