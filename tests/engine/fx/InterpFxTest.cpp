#include "engine/fx/InterpFx.h"

#include "engine/base/OvLog.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using Events = std::vector<std::string>;

// Runs one call of n samples through fx on a mono buffer whose samples count up from start, so
// recorded offsets and the output can be checked.
std::vector<float> run(RecordingFx& fx, size_t n, float start = 0.0f)
{
    std::vector<float> in(n), out(n, -1.0f);
    std::iota(in.begin(), in.end(), start);
    const float* inPtr = in.data();
    float* outPtr = out.data();
    fx.Process(&inPtr, &outPtr, n);
    return out;
}

// A mono RecordingFx that has processed its first (empty) call, so changes queue and ramp.
struct PreparedFx : RecordingFx
{
    explicit PreparedFx(size_t rampLength) : RecordingFx(48000.0f, 1, 1)
    {
        SetRampLength(rampLength);
        Process(nullptr, nullptr, 0);
        take();
    }
};
} // namespace

TEST(InterpFx, RampSpansCallsAndEndsExactly)
{
    PreparedFx fx(1000);
    fx.QueueCommand(&RecordingFx::CommandA);
    EXPECT_TRUE(fx.take().empty()); // queued, not run
    EXPECT_FALSE(fx.IsIdle());
    run(fx, 256);
    EXPECT_EQ(fx.take(), (Events{"Command A", "RampStarting", "Ramping 256"}));
    run(fx, 256);
    run(fx, 256);
    EXPECT_EQ(fx.take(), (Events{"Ramping 256", "Ramping 256"}));
    EXPECT_FALSE(fx.IsIdle());
    run(fx, 256);
    // 1000 - 3 x 256 = 232 ramped samples remain, then 24 steady ones.
    EXPECT_EQ(fx.take(), (Events{"Ramping 232", "RampEnded", "Steady 24"}));
    EXPECT_TRUE(fx.IsIdle());
    EXPECT_EQ(fx.samplesProcessed, 1024u);
}

TEST(InterpFx, PiecesAdvanceThroughTheBuffer)
{
    PreparedFx fx(100);
    fx.recordOffsets = true;
    fx.QueueCommand(&RecordingFx::CommandA);
    const std::vector<float> out = run(fx, 256);
    EXPECT_EQ(fx.take(),
              (Events{"Command A", "RampStarting", "Ramping 100 @0", "RampEnded", "Steady 156 @100"}));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], static_cast<float>(i)); // every sample passed through once, in place
}

TEST(InterpFx, OneCommandPerPassEachRampFinishingFirst)
{
    PreparedFx fx(100);
    fx.QueueCommand(&RecordingFx::CommandA);
    fx.QueueCommand(&RecordingFx::CommandB);
    run(fx, 256);
    // Two ramps of 100 then 56 steady samples: 100 + 100 + 56 = 256.
    EXPECT_EQ(fx.take(), (Events{"Command A", "RampStarting", "Ramping 100", "RampEnded", "Command B",
                                 "RampStarting", "Ramping 100", "RampEnded", "Steady 56"}));
}

TEST(InterpFx, CommandsWaitForTheNextCallWhenSamplesRunOut)
{
    PreparedFx fx(200);
    fx.QueueCommand(&RecordingFx::CommandA);
    fx.QueueCommand(&RecordingFx::CommandB);
    run(fx, 150);
    EXPECT_EQ(fx.take(), (Events{"Command A", "RampStarting", "Ramping 150"}));
    run(fx, 150);
    EXPECT_EQ(fx.take(), (Events{"Ramping 50", "RampEnded", "Command B", "RampStarting", "Ramping 100"}));
}

TEST(InterpFx, BeforeTheFirstBlockCommandsRunAtOnceWithoutRamps)
{
    RecordingFx fx(48000.0f, 1, 1);
    fx.SetRampLength(1000);
    fx.take();
    fx.QueueCommand(&RecordingFx::CommandA);
    EXPECT_EQ(fx.take(), (Events{"Command A"})); // StartRamp did nothing
    EXPECT_EQ(fx.rampLeft, 0u);
    EXPECT_TRUE(fx.IsIdle());
}

TEST(InterpFx, FirstCallTakesEveryPendingValueAndRunsTheirCommandsBeforePrepare)
{
    RecordingFx fx(48000.0f, 1, 1);
    fx.SetRampLength(1000);
    fx.take();
    fx.paramA.SetPending(3.0f);
    fx.paramB.SetPending(4.0f);
    run(fx, 256);
    EXPECT_EQ(fx.take(), (Events{"A=3", "Command A", "B=4", "Command B", "Prepare 1", "Steady 256"}));
}

TEST(InterpFx, PendingValuesWaitWhileTheOwnerIsBusy)
{
    PreparedFx fx(1000);
    fx.paramA.SetPending(3.0f);
    fx.paramB.SetPending(4.0f);
    run(fx, 256);
    // A's callback queued a command, so the effect was busy when B's turn came.
    EXPECT_EQ(fx.take(), (Events{"A=3", "Command A", "RampStarting", "Ramping 256"}));
    EXPECT_EQ(fx.paramB.pendingFlag.load(), 1);
    for (int call = 0; call < 3; ++call)
        run(fx, 256);
    // The third of these calls ended the ramp inside it; B waits for a call that starts idle.
    EXPECT_EQ(fx.take(), (Events{"Ramping 256", "Ramping 256", "Ramping 232", "RampEnded", "Steady 24"}));
    EXPECT_EQ(fx.paramB.value, 0.0f);
    run(fx, 256);
    EXPECT_EQ(fx.take(), (Events{"B=4", "Command B", "RampStarting", "Ramping 256"}));
}

TEST(InterpFx, ResetFlushesRampAndQueueThenUnprepares)
{
    PreparedFx fx(1000);
    fx.QueueCommand(&RecordingFx::CommandA);
    run(fx, 256); // the ramp runs
    fx.QueueCommand(&RecordingFx::CommandB);
    fx.QueueCommand(&RecordingFx::CommandC);
    fx.take();
    fx.Reset();
    // RampEnded once; both commands in order, without ramps; then the reset proper.
    EXPECT_EQ(fx.take(), (Events{"Reset", "RampEnded", "Command B", "Command C", "Prepare 0", "ClearState"}));
    EXPECT_TRUE(fx.IsIdle());
    EXPECT_FALSE(fx.IsPrepared());
    EXPECT_EQ(fx.rampLeft, 0u);
    EXPECT_EQ(fx.commands.count, 0u);
    EXPECT_EQ(fx.samplesProcessed, 0u);
    EXPECT_TRUE(fx.interpEnabled); // restored after the flush
    run(fx, 64);
    EXPECT_EQ(fx.take(), (Events{"Prepare 1", "Steady 64"}));
}

TEST(InterpFx, ResetWhileIdleCallsNoRampEnded)
{
    PreparedFx fx(10);
    fx.Reset();
    EXPECT_EQ(fx.take(), (Events{"Reset", "Prepare 0", "ClearState"}));
}

TEST(InterpFx, ZeroLengthRampCompletesAtOnce)
{
    PreparedFx fx(0);
    fx.QueueCommand(&RecordingFx::CommandA);
    fx.QueueCommand(&RecordingFx::CommandB);
    run(fx, 256);
    EXPECT_EQ(fx.take(), (Events{"Command A", "RampStarting", "RampEnded", "Command B", "RampStarting",
                                 "RampEnded", "Steady 256"}));
    EXPECT_TRUE(fx.IsIdle());
    EXPECT_FALSE(fx.rampStartPending);
}

TEST(InterpFx, QueueRunsCommandsInPushOrder)
{
    LogCapture capture(OvLogLevelDebug, 0x04);
    PreparedFx fx(0);
    fx.commandsStartRamps = false;
    const FxCommand order[] = {&RecordingFx::CommandA, &RecordingFx::CommandB, &RecordingFx::CommandC,
                               &RecordingFx::CommandB, &RecordingFx::CommandA};
    for (FxCommand c : order)
        fx.QueueCommand(c);
    EXPECT_EQ(fx.commands.capacity, InterpFx::kCommandCapacity); // fixed: it never grows
    EXPECT_TRUE(capture.lines().empty());
    run(fx, 32);
    EXPECT_EQ(fx.take(),
              (Events{"Command A", "Command B", "Command C", "Command B", "Command A", "Steady 32"}));
}

TEST(InterpFx, FullQueueRunsTheNextCommandAtOnceWithoutAllocating)
{
    LogCapture capture(OvLogLevelDebug, 0x04);
    PreparedFx fx(100);
    fx.commandsStartRamps = false;
    AllocCounter counter; // the engine's hooks: a growing ring would allocate through them
    for (uint32_t i = 0; i < InterpFx::kCommandCapacity; ++i)
        fx.QueueCommand(&RecordingFx::CommandA);
    EXPECT_TRUE(fx.take().empty());
    fx.QueueCommand(&RecordingFx::CommandB); // the queue is full
    EXPECT_EQ(fx.take(), (Events{"Command B"}));
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_TRUE(capture.lines().empty());
    run(fx, 8);
    // Every queued command is still there, in order, and nothing was dropped for the one that ran.
    const Events events = fx.take();
    ASSERT_EQ(events.size(), InterpFx::kCommandCapacity + 1);
    EXPECT_EQ(events.back(), "Steady 8");
    EXPECT_EQ(std::count(events.begin(), events.end(), "Command A"), (long)InterpFx::kCommandCapacity);
}

TEST(InterpFx, CommandsRunAtOnceWhenTheQueueCouldNotBeAllocated)
{
    AllocCounter counter;
    counter.setFailing(true);
    RecordingFx fx(48000.0f, 1, 1);
    counter.setFailing(false);
    fx.SetRampLength(100);
    fx.Process(nullptr, nullptr, 0);
    fx.take();
    fx.commandsStartRamps = false;
    fx.QueueCommand(&RecordingFx::CommandA);
    EXPECT_EQ(fx.take(), (Events{"Command A"}));
    EXPECT_TRUE(fx.IsIdle());
}

TEST(InterpFx, SetRampLengthStoresStepAndTellsTheEffect)
{
    RecordingFx fx;
    fx.SetRampLength(480);
    EXPECT_EQ(fx.GetRampLength(), 480u);
    EXPECT_FLOAT_EQ(fx.rampStep, 1.0f / 480.0f);
    fx.SetRampLength(0);
    EXPECT_EQ(fx.rampStep, 0.0f);
    EXPECT_EQ(fx.take(), (Events{"RampLengthChanged 480", "RampLengthChanged 0"}));
}

TEST(InterpFx, FinishPendingLandsEverythingButStaysPrepared)
{
    PreparedFx fx(1000);
    fx.QueueCommand(&RecordingFx::CommandA);
    run(fx, 10);
    fx.QueueCommand(&RecordingFx::CommandB);
    fx.take();
    fx.FinishPending();
    EXPECT_EQ(fx.take(), (Events{"RampEnded", "Command B"}));
    EXPECT_TRUE(fx.IsPrepared());
    EXPECT_TRUE(fx.IsIdle());
    EXPECT_TRUE(fx.interpEnabled);
}

TEST(InterpFx, BlockModeAndRampsCutTogether)
{
    // A block-mode effect: block pieces of 256 and a 300-sample ramp inside them.
    RecordingFx fx(48000.0f, 1, 1);
    fx.blockMode = true;
    fx.SetBlockSize(256);
    fx.SetRampLength(300);
    run(fx, 0);
    fx.take();
    fx.QueueCommand(&RecordingFx::CommandA);
    run(fx, 600);
    // Blocks 256 | 256 | 88: the ramp takes 256 of the first and 44 of the second.
    EXPECT_EQ(fx.take(), (Events{"BlockStart", "Command A", "RampStarting", "Ramping 256", "BlockStart",
                                 "Ramping 44", "RampEnded", "Steady 212", "BlockStart", "Steady 88"}));
}

TEST(InterpFx, ProcessingAllocatesNothing)
{
    PreparedFx fx(100);
    fx.blockMode = true;
    fx.SetBlockSize(64);
    AllocCounter counter;
    for (int call = 0; call < 8; ++call)
    {
        // Hand-offs, queued commands (within the queue's room) and ramps across block pieces.
        fx.paramA.SetPending(static_cast<float>(call % 3));
        fx.QueueCommand(&RecordingFx::CommandC);
        run(fx, 200);
    }
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_EQ(counter.frees(), 0);
}
