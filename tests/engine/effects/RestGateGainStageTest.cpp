// The gate's gain stage on its own: DynCoreApplyGate over a core, its residual and its events.
#include "engine/effects/RestGate.h"

#include "tests/support/EnginePtrs.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int kPeriod = 72; // control period at 48 kHz

CorePtr MakeGateCore()
{
    CorePtr core(DynCoreCreate(48000.0f, 1, kPeriod, nullptr));
    LevelDetectorBankSetRms(core->bank, 0);
    DynCoreSetThreshold(core.get(), -30.0f);
    DynCoreSetRatio(core.get(), 1.0f / 2.5f);
    DynCoreSetAttack(core.get(), 2.0f);
    DynCoreSetRelease(core.get(), 5.0f);
    return core;
}

// Runs the core's gate stage the way the gate does: pieces cut at the next update, the
// detector fed with each piece first. Returns gated and residual output.
void RunGate(DynCore* core, const std::vector<float>& x, std::vector<float>* gated,
             std::vector<float>* residual)
{
    gated->assign(x.size(), 0.0f);
    residual->assign(x.size(), 0.0f);
    DynCoreForEachPiece(core, x.size(),
                        [&](uint64_t pos, uint64_t piece)
                        {
                            const float* in[1] = {x.data() + pos};
                            LevelDetectorBankFeed(core->bank, in, piece);
                            float* out[2] = {gated->data() + pos, residual->data() + pos};
                            DynCoreApplyGate(core, in, out, piece);
                        });
}

TEST(DynCoreApplyGate, GatedPlusResidualIsTheInput)
{
    CorePtr core = MakeGateCore();
    testsig::SpeechLikeSettings speech;
    const std::vector<float> x = testsig::SpeechLike(48000, speech);
    std::vector<float> gated, residual;
    RunGate(core.get(), x, &gated, &residual);
    // The two ramps start together and end on g and 1 - g; only float rounding of the two
    // steps separates their sum from 1.
    float worst = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(gated[i] + residual[i] - x[i]));
    EXPECT_LT(worst, 1e-6f);
    // The gate did work: in the pauses most of the signal went to the residual.
    EXPECT_LT(testsig::PeakAbs(gated, 20000, 33000), 0.2f * testsig::PeakAbs(x, 20000, 33000));
}

TEST(DynCoreApplyGate, PostsOneLevelAndGainPairEveryFourUpdates)
{
    CorePtr core = MakeGateCore();
    FifoPtr fifo(EventFifoCreate(48000.0f, 1, 5333));
    DynCoreSetEventFifo(core.get(), fifo.get());
    // 0.01 peak: -40 dB in, settling at -15 dB of gain.
    const std::vector<float> x = testsig::Sine(288 * 50, 1000.0, 48000.0, 0.01f);
    std::vector<float> gated, residual;
    RunGate(core.get(), x, &gated, &residual);
    std::vector<FxEvent> events(200);
    int count = 200;
    EventFifoPop(fifo.get(), 0, events.data(), &count);
    // 50 x 288 samples: 200 updates (the first at once after creation), so 50 pairs.
    ASSERT_EQ(count, 100);
    for (int k = 0; k < 50; ++k)
    {
        const FxEvent& level = events[static_cast<size_t>(2 * k)];
        const FxEvent& gain = events[static_cast<size_t>(2 * k + 1)];
        ASSERT_EQ(level.type, FxEventLevel);
        ASSERT_EQ(gain.type, FxEventGateGain);
        EXPECT_DOUBLE_EQ(level.time, k * 288 / 48000.0) << k;
        EXPECT_EQ(gain.time, level.time);
        if (k >= 10)
        {
            EXPECT_NEAR(level.value, -40.0f, 0.01f);
            EXPECT_NEAR(gain.value, -15.0f, 0.01f);
        }
    }
    EXPECT_EQ(fifo->sampleClock, 50u * 288u);
}

TEST(DynCoreApplyGate, GainEventReportsTheLowestGainCappedAtUnity)
{
    // Above the threshold with 0 dB gain the reset value 1 caps the minimum: value 0 dB; with
    // -6 dB of output gain the gain event reads about -6 dB.
    for (float gainDb : {0.0f, -6.0f})
    {
        CorePtr core = MakeGateCore();
        DynCoreSetGain(core.get(), gainDb);
        FifoPtr fifo(EventFifoCreate(48000.0f, 1, 5333));
        DynCoreSetEventFifo(core.get(), fifo.get());
        const std::vector<float> x = testsig::Sine(288 * 40, 1000.0, 48000.0, 0.5f);
        std::vector<float> gated, residual;
        RunGate(core.get(), x, &gated, &residual);
        std::vector<FxEvent> events(200);
        int count = 200;
        EventFifoPop(fifo.get(), 0, events.data(), &count);
        ASSERT_EQ(count, 80);
        EXPECT_NEAR(events[79].value, gainDb, 0.01f);
    }
}

TEST(DynCoreApplyGate, FullQueueDropsEventsWhileTheClockRunsOn)
{
    CorePtr core = MakeGateCore();
    FifoPtr fifo(EventFifoCreate(48000.0f, 1, 4));
    DynCoreSetEventFifo(core.get(), fifo.get());
    const std::vector<float> x = testsig::Sine(288 * 10, 1000.0, 48000.0, 0.1f);
    std::vector<float> gated, residual;
    RunGate(core.get(), x, &gated, &residual);
    std::vector<FxEvent> events(8);
    int count = 8;
    EventFifoPop(fifo.get(), 0, events.data(), &count);
    ASSERT_EQ(count, 4); // two pairs kept, eight dropped
    // After the display drained the queue, the next pair carries the time it was posted at.
    const std::vector<float> more = testsig::Sine(288, 1000.0, 48000.0, 0.1f);
    RunGate(core.get(), more, &gated, &residual);
    count = 8;
    EventFifoPop(fifo.get(), 0, events.data(), &count);
    ASSERT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(events[0].time, 10 * 288 / 48000.0);
}

} // namespace
