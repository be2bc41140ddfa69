#include "plugin/OvfxC.h"

#include "engine/fx/Fx.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingFx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

// An effect that takes at least the given time for every block.
class SlowFx : public Fx
{
public:
    explicit SlowFx(std::chrono::milliseconds blockTime) : Fx(48000.0f, 2, 2, "SlowFx"), blockTime(blockTime)
    {
    }
    void ProcessBlock(const float* const*, float* const*, size_t) override
    {
        std::this_thread::sleep_for(blockTime);
    }

private:
    std::chrono::milliseconds blockTime;
};

// A context that runs whatever effect it is given.
class TestContext : public OvfxC
{
public:
    TestContext() : OvfxC(0) {}
    bool createEffect(OvfxContext*) override { return false; }
    void run(Fx* fx) { installEffect(fx, newContext()); }
};

TEST(OvfxC, BlocksSlowerThanRealTimeCountAsOverruns)
{
    TestContext context;
    context.run(new SlowFx(std::chrono::milliseconds(12)));
    std::vector<float> left(480), right(480);
    float* channels[2] = {left.data(), right.data()};
    LogCapture log(5);
    context.process(channels, channels, 480); // 480 samples at 48 kHz: a 10 ms budget
    EXPECT_EQ(context.getNumOverruns(), 1);
    EXPECT_TRUE(log.contains("overrun detected: 480 samps took 1"))
        << (log.lines().empty() ? "" : log.lines()[0]);
    EXPECT_TRUE(log.contains("ms, expected < 10 ms"));
    context.process(channels, channels, 48000); // 12 ms for a 1 s budget
    EXPECT_EQ(context.getNumOverruns(), 1);
    EXPECT_EQ(RunningStatsCount(&context.getSizeStats()), 2);
    EXPECT_EQ(RunningStatsMax(&context.getSizeStats()), 48000.0);
}

TEST(OvfxC, EffectAlignsToTheTimelineWhereTheTransportStartsOrJumpsOnly)
{
    // Blocks in order, each with the position of a playing transport (or none) and whether the
    // effect is told to align before it.
    constexpr int64_t none = OvfxC::kNoTimelinePosition;
    struct Block
    {
        int64_t position;
        size_t n;
        bool aligns;
    };
    const Block blocks[] = {
        {none, 256, false}, // stopped, or no position
        {0, 256, true},     // the transport starts
        {256, 256, false},  // plays on
        {512, 100, false},  // in a shorter block
        {612, 0, false},    // an empty block changes nothing
        {612, 256, false},  //
        {5000, 256, true},  // a jump (locate)
        {none, 256, false}, // stopped
        {5256, 256, true},  // starts again, even where it stopped
        {-960, 256, true},  // a loop back into the pre-roll
        {-704, 256, false}, //
    };
    TestContext context;
    RecordingFx* fx = new RecordingFx();
    context.run(fx);
    std::vector<float> left(256), right(256);
    float* channels[2] = {left.data(), right.data()};
    for (const Block& b : blocks)
    {
        fx->take();
        context.processAt(channels, channels, b.n, b.position);
        const std::vector<std::string> events = fx->take();
        const bool aligned =
            !events.empty() && events.front() == "AlignToTimeline " + std::to_string(b.position);
        EXPECT_EQ(aligned, b.aligns) << b.position;
    }
    // A reset effect, and a new one, start their timing afresh: the next block aligns them although
    // it continues the last one.
    context.reset();
    fx->take();
    context.processAt(channels, channels, 256, -448);
    EXPECT_EQ(fx->take().front(), "AlignToTimeline -448");
    context.deleteEffect();
    RecordingFx* next = new RecordingFx();
    context.run(next);
    context.processAt(channels, channels, 256, -192);
    EXPECT_EQ(next->take().front(), "AlignToTimeline -192");
    // process() is a block without a position: the block after it aligns although its position
    // continues the one before.
    context.process(channels, channels, 256);
    next->take();
    context.processAt(channels, channels, 256, 64);
    EXPECT_EQ(next->take().front(), "AlignToTimeline 64");
}

} // namespace
