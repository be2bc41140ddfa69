#include "engine/fx/Fx.h"

#include "engine/fx/FxParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr int paramCount = 64; // a long scan, so hand-offs land before, inside and after it

// A direct Fx with many parameters whose callbacks publish the value taken, and which is busy on
// every other call, so values also wait for their owner and are looked at again.
class ScannedFx : public Fx
{
public:
    ScannedFx() : Fx(48000.0f, 0, 0, "ScannedFx")
    {
        for (FxParam& p : values)
            p.Init(this, "p", 0.0f, 1.0e6f, 0.0f, &Taken, false);
    }
    void ProcessBlock(const float* const*, float* const*, size_t) override { busy = !busy; }
    bool IsIdle() override { return !busy; }
    static void Taken(FxParam* param, void* owner)
    {
        ScannedFx* fx = static_cast<ScannedFx*>(static_cast<Fx*>(owner));
        fx->seen[param - fx->values].store(param->value, std::memory_order_release);
    }

    FxParam values[paramCount];
    std::atomic<float> seen[paramCount] = {};
    bool busy = false; // audio thread only
};

// Hands rounds of values to the effect while the audio thread processes it without pause; each
// round waits until the audio thread has taken every value of the round. A hand-off the scan missed
// would never be taken and the round would time out.
void runRounds(int rounds, int paramsPerRound)
{
    ScannedFx fx;
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            while (!stop.load(std::memory_order_relaxed))
                fx.Process(nullptr, nullptr, 0);
        });

    bool allTaken = true;
    int lostRound = 0;
    for (int round = 1; round <= rounds && allTaken; ++round)
    {
        const float value = static_cast<float>(round); // new every round, so every take calls back
        const int first = (round * 7) % paramCount;    // a different stretch of the list each round
        for (int k = 0; k < paramsPerRound; ++k)
            fx.values[(first + k) % paramCount].SetPending(value);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int k = 0; k < paramsPerRound && allTaken; ++k)
            while (fx.seen[(first + k) % paramCount].load(std::memory_order_acquire) != value)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    allTaken = false;
                    lostRound = round;
                    break;
                }
                std::this_thread::yield();
            }
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(allTaken) << "a hand-off of round " << lostRound << " was never taken";
    for (const FxParam& p : fx.values)
        EXPECT_EQ(p.pendingFlag.load(), 0);
}
} // namespace

TEST(FxProcessThreads, SingleHandOffsRacingTheScanAreNeverLost)
{
    runRounds(20000, 1);
}

TEST(FxProcessThreads, BurstsOfHandOffsRacingTheScanAreNeverLost)
{
    runRounds(2000, paramCount);
}
