// The restoration context across threads: host automation, display reads and audio at once, and
// effect re-creation while the audio thread runs.
#include "plugin/OvRestC.h"

#include "engine/effects/RestFx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

OvfxContext* makeContext(OvRestC& context, float rate)
{
    auto* ctx = static_cast<OvRestContext*>(context.newContext());
    ctx->sampleRate = rate;
    ctx->productId = kProductIdTarvex;
    return ctx;
}

// Runs 256-sample stereo blocks of a quiet sine through context until stop is raised; counts the
// blocks and whether every output sample stayed finite.
struct AudioThread
{
    explicit AudioThread(OvfxC& context)
        : thread(
              [this, &context]
              {
                  std::vector<float> left(256), right(256);
                  float* channels[2] = {left.data(), right.data()};
                  size_t t = 0;
                  while (!stop.load(std::memory_order_relaxed))
                  {
                      for (size_t i = 0; i < left.size(); ++i, ++t)
                          left[i] = right[i] = 0.1f * std::sin(0.05f * (float)t);
                      context.process(channels, channels, left.size());
                      for (size_t i = 0; i < left.size(); ++i)
                          finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
                      blocks.fetch_add(1, std::memory_order_relaxed);
                  }
              })
    {
    }
    ~AudioThread() { join(); }
    void join()
    {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }
    // Waits until n more blocks ran (so the other threads really overlap with audio).
    void waitBlocks(int n)
    {
        const int target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    bool finite = true; // audio thread only until joined
    std::thread thread;
};

TEST(OvRestCThreads, HostAutomationDisplayReadsAndAudioShareTheRows)
{
    // One thread sets the host rows as a host's automation does (the host parameter's setValue is
    // the row's SetNormalized), one reads them as the host and the editor do, one processes audio.
    OvRestC context;
    ASSERT_TRUE(context.createEffect(makeContext(context, 48000.0f)));
    AudioThread audio(context);
    std::atomic<bool> stop{false};
    std::thread reader(
        [&]
        {
            char text[kParamTextSize];
            float sum = 0.0f;
            while (!stop.load(std::memory_order_relaxed))
                for (int r = kRowFirstHost; r < OvRestC::kNumRows; ++r)
                {
                    sum += context.getRow(r)->GetNormalized();
                    context.getRow(r)->GetText(text);
                }
            EXPECT_TRUE(std::isfinite(sum));
        });
    std::thread automation(
        [&]
        {
            for (int i = 0; i < 3000; ++i)
                for (int r = kRowFirstHost; r < OvRestC::kNumRows; ++r)
                    context.getRow(r)->SetNormalized((float)((i * 7 + r) % 11) / 10.0f);
        });
    automation.join();
    audio.waitBlocks(4);
    stop.store(true);
    reader.join();
    audio.join();
    EXPECT_TRUE(audio.finite);
    // The last values set stand: i = 2999 gives (20993 + r) % 11 / 10.
    for (int r = kRowFirstHost; r < OvRestC::kNumRows; ++r)
    {
        FxUIParam* row = context.getRow(r);
        EXPECT_EQ(row->GetValue(), row->Denormalize((float)((2999 * 7 + r) % 11) / 10.0f)) << r;
    }
}

TEST(OvRestCThreads, EffectIsRebuiltSafelyWhileAudioRuns)
{
    // The host changes the sample rate back and forth while its audio thread keeps processing: every
    // block runs through the old effect, no effect, or the new one, never through a deleted one (the
    // sanitizer builds see any use after free or race).
    OvRestC context;
    ASSERT_TRUE(context.createEffect(makeContext(context, 48000.0f)));
    AudioThread audio(context);
    for (int i = 0; i < 60; ++i)
    {
        audio.waitBlocks(1);
        context.deleteEffect();
        ASSERT_TRUE(context.createEffect(makeContext(context, i % 2 == 0 ? 44100.0f : 48000.0f)));
        context.getRow(kRowGateLook)->SetValue((float)(i % 4)); // a latency row: recomputeLatency runs too
    }
    audio.waitBlocks(2);
    audio.join();
    EXPECT_TRUE(audio.finite);
    ASSERT_NE(context.getContext(), nullptr);
    EXPECT_EQ(context.getContext()->sampleRate, 48000.0f); // i = 59 built the last effect at 48 kHz
}

} // namespace
