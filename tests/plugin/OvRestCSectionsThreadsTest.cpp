// The restoration context's section read-outs across threads: noise learns completing on the audio
// thread while the message thread takes the completion, reads the floors and the spectra and moves
// the analyser tap.
#include "plugin/OvRestC.h"

#include "engine/effects/RestFx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

// Builds the context's effect at rate with the hum and noise sections on, the shortest learn (50 ms)
// and learn mode on.
void buildLearningEffect(OvRestC& context, float rate)
{
    auto* ctx = static_cast<OvRestContext*>(context.newContext());
    ctx->sampleRate = rate;
    ctx->productId = kProductIdTarvex;
    ASSERT_TRUE(context.createEffect(ctx));
    context.getRow(3)->SetValue(1.0f);
    context.getRow(kRowGrisolEnable)->SetValue(1.0f);
    context.getRow(37)->SetValue(0.0f);
    context.getRow(kRowNoiseLearn)->SetValue(1.0f);
}

// Runs 512-sample stereo blocks of white noise through context on a thread of its own until
// destroyed, counting them.
class NoiseAudioThread
{
public:
    explicit NoiseAudioThread(OvfxC& context)
        : thread(
              [this, &context]
              {
                  std::vector<float> left(512), right(512);
                  float* channels[2] = {left.data(), right.data()};
                  uint32_t state = 1;
                  while (!stop.load(std::memory_order_relaxed))
                  {
                      for (size_t i = 0; i < left.size(); ++i)
                      {
                          state = state * 1664525u + 1013904223u;
                          left[i] = right[i] = 0.1f * ((float)(state >> 8) / 8388608.0f - 1.0f);
                      }
                      context.process(channels, channels, left.size());
                      blocks.fetch_add(1, std::memory_order_relaxed);
                  }
              })
    {
    }
    ~NoiseAudioThread()
    {
        stop.store(true);
        thread.join();
    }
    // Waits until n more blocks ran.
    void waitBlocks(int n)
    {
        const int target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread thread;
};

} // namespace

TEST(OvRestCSectionsThreads, LearnCompletionsAndSpectraAreTakenWhileAudioRuns)
{
    OvRestC context;
    buildLearningEffect(context, 48000.0f);
    NoiseAudioThread audio(context);
    // The message thread re-arms the learn whenever it has taken a completion, so learns keep
    // completing while it reads.
    std::vector<float> analyser(32768 / 2 + 1), noiseLeft(1025), noiseRight(1025);
    float* analyserRows[1] = {analyser.data()};
    float* noiseRows[2] = {noiseLeft.data(), noiseRight.data()};
    int completions = 0;
    for (int round = 0; round < 2000 && completions < 5; ++round)
    {
        context.dispatcher(OpSetAnalyserFlags, 1, round % 2, nullptr, nullptr);
        context.dispatcher(OpReadAnalyserSpectrum, 0, 0, analyserRows, nullptr);
        context.dispatcher(OpReadNoiseSpectrum1, 0, 0, noiseRows, nullptr);
        context.dispatcher(OpReadNoiseSpectrum3, 0, 0, noiseRows, nullptr);
        int complete = 0;
        context.dispatcher(OpTakeLearnComplete, 0, 0, &complete, nullptr);
        if (complete == 1)
        {
            ++completions;
            float floor = 0.0f;
            context.dispatcher(OpReadLearnedFloor, 10, 0, &floor, nullptr);
            EXPECT_GT(floor, -160.0f); // the floors were written before the flag
            // Off, then on again once the audio thread has taken the off (a pending value that is
            // overwritten before it is taken never reaches the engine).
            context.getRow(kRowNoiseLearn)->SetValue(0.0f);
            audio.waitBlocks(2);
            context.getRow(kRowNoiseLearn)->SetValue(1.0f);
        }
        audio.waitBlocks(2);
    }
    EXPECT_EQ(completions, 5);
}

TEST(OvRestCSectionsThreads, LearnCompletingWhileTheEffectIsRebuiltIsTakenFromTheFinishingChain)
{
    // The host re-creates the effect while its audio thread processes and noise learns complete: a
    // learn that completes in the block deleteEffect waits for finds the current effect already gone,
    // and must take its floors from the chain that is finishing the block.
    OvRestC context;
    buildLearningEffect(context, 48000.0f);
    int completions = 0;
    {
        NoiseAudioThread audio(context);
        // A 50 ms learn takes 2400 samples, so it completes in the fifth 512-sample block after it
        // was armed: waiting 0 to 7 blocks before the re-creation puts some of the swaps into that
        // block.
        for (int round = 0; round < 400; ++round)
        {
            audio.waitBlocks(round % 8);
            int complete = 0;
            context.dispatcher(OpTakeLearnComplete, 0, 0, &complete, nullptr);
            completions += complete;
            context.deleteEffect();
            buildLearningEffect(context, round % 2 == 0 ? 44100.0f : 48000.0f);
        }
    }
    EXPECT_GT(completions, 0); // learns did complete between the swaps
    for (int entry = 0; entry < kLearnedFloorCount; ++entry)
    {
        float floor = 0.0f;
        context.dispatcher(OpReadLearnedFloor, entry, 0, &floor, nullptr);
        EXPECT_TRUE(std::isfinite(floor) && floor > -160.0f) << entry << ": " << floor;
    }
}
