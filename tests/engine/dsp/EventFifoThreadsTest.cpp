#include "engine/dsp/EventFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST(EventFifoThreads, ConsumerSeesEveryKeptRecordCompleteAndInOrder)
{
    // The producer posts a numbered stream into a small ring while the consumer drains it;
    // records are dropped when full, but every record that arrives is whole and in order.
    EventFifo* fifo = EventFifoCreate(48000.0f, 1, 64);
    ASSERT_NE(fifo, nullptr);
    constexpr int kEvents = 200000;
    std::atomic<bool> done{false};
    std::thread producer(
        [&]
        {
            for (int i = 0; i < kEvents; ++i)
            {
                EventFifoPush(fifo, 0, FxEventLevel, static_cast<float>(i));
                EventFifoAdvance(fifo, 1);
            }
            done.store(true);
        });
    float last = -1.0f;
    int received = 0;
    bool consistent = true;
    std::vector<FxEvent> buffer(200);
    for (;;)
    {
        const bool finished = done.load();
        int count = static_cast<int>(buffer.size());
        EventFifoPop(fifo, 0, buffer.data(), &count);
        for (int i = 0; i < count; ++i)
        {
            const FxEvent& e = buffer[static_cast<size_t>(i)];
            // The value is the clock at posting, so time and value must agree.
            consistent = consistent && e.value > last && e.type == FxEventLevel &&
                         e.time == static_cast<double>(e.value) / 48000.0;
            last = e.value;
        }
        received += count;
        if (finished && count == 0)
            break;
    }
    producer.join();
    EXPECT_TRUE(consistent);
    EXPECT_GT(received, 0);
    EXPECT_LE(received, kEvents);
    EventFifoDestroy(fifo);
}

} // namespace
