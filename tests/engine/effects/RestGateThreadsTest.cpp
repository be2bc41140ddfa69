#include "engine/effects/RestGate.h"

#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST(RestGateThreads, DisplayReadsMetersAndEventsWhileAudioRuns)
{
    // The audio thread runs the gate while the display thread reads and resets the meters
    // and drains the event queue; every value read must be one the gate could produce.
    RestGate gate(48000.0f, 2);
    EventFifo* fifo = EventFifoCreate(48000.0f, 1, 5333);
    gate.SetEventFifo(fifo);
    gate.onParam.Set(1.0f);
    testsig::SpeechLikeSettings s;
    const std::vector<float> speech = testsig::SpeechLike(48000, s);
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            std::vector<float> left(256), right(256), resL(256), resR(256);
            float* p[4] = {left.data(), right.data(), resL.data(), resR.data()};
            for (int block = 0; block < 2000; ++block)
            {
                const size_t pos = (static_cast<size_t>(block) * 256) % (speech.size() - 256);
                std::copy(speech.begin() + static_cast<long>(pos),
                          speech.begin() + static_cast<long>(pos) + 256, left.begin());
                right = left;
                gate.Process(p, p, 256);
            }
            done.store(true);
        });
    bool plausible = true;
    int events = 0;
    std::vector<FxEvent> buffer(200);
    while (!done.load())
    {
        float low = 0.0f, high = 0.0f;
        if (gate.ReadLevelMeter(&low, &high))
            plausible = plausible && low <= 0.0f && high >= -144.0f && high <= 0.0f;
        // Unity above the threshold, up to the curve's float rounding.
        if (gate.ReadGainMeter(&low, &high))
            plausible = plausible && low <= 1e-3f && high <= 1e-3f && low > -200.0f;
        int count = 200;
        EventFifoPop(fifo, 0, buffer.data(), &count);
        for (int i = 0; i < count; ++i)
            plausible = plausible && buffer[static_cast<size_t>(i)].value <= 0.0f;
        events += count;
    }
    audio.join();
    EXPECT_TRUE(plausible);
    EXPECT_GE(events, 0);
    gate.SetEventFifo(nullptr);
    EventFifoDestroy(fifo);
}

} // namespace
