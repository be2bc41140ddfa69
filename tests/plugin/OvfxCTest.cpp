#include "plugin/OvfxC.h"

#include "engine/fx/Fx.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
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

} // namespace
