// The chain allocates nothing on the audio thread. The allocation counter is checked first, so a
// zero count below means "no allocation", not "no hook".
#include "engine/effects/HumBuzz.h"
#include "engine/effects/RestFx.h"
#include "engine/effects/RestGate.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/RestFxTestAccess.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Allocated pointers escape here so the compiler cannot drop the allocations.
void* volatile gSink;
} // namespace

TEST(HeapAllocCounter, CountsNewMallocAndVectorGrowthOnItsThreadOnly)
{
    HeapAllocCounter counter;
    auto boxed = std::make_unique<int>(7);
    gSink = boxed.get();
    void* raw = std::malloc(64);
    gSink = raw;
    std::vector<float> grown(1000);
    gSink = grown.data();
    const long seen = counter.count();
    std::free(raw);
    EXPECT_GE(seen, 3); // one each: operator new, malloc, the vector's buffer
    counter.pause();
    auto unseen = std::make_unique<double>(1.0);
    gSink = unseen.get();
    EXPECT_EQ(counter.count(), seen);
}

TEST(RestFx, BlockRoutinesAllocateNothingWhileParametersChange)
{
    RestFx fx(48000.0f, 2);
    const size_t frames = 512;
    std::vector<float> left(frames), right(frames);
    float* channels[2] = {left.data(), right.data()};
    testsig::NoiseStream noise{1};
    auto refill = [&](float amplitude)
    {
        for (size_t i = 0; i < frames; ++i)
            left[i] = right[i] = noise.Next(amplitude);
    };
    // One call before counting: the first call prepares the chain.
    refill(0.5f);
    fx.Process(channels, channels, frames);

    HeapAllocCounter counter;
    for (int call = 0; call < 4000; ++call)
    {
        refill(call % 40 < 20 ? 0.5f : 0.002f);
        // Every switch and setting the product drives, toggled while audio runs, so every command,
        // cross-fade and hand-off runs many times over.
        switch (call % 50)
        {
        case 1:
            fx.GetGate()->onParam.SetPending((call / 50) % 2 == 0 ? 1.0f : 0.0f);
            break;
        case 7:
            fx.GetParam(kRestFxGateMon)->SetPending((call / 100) % 2 == 0 ? 1.0f : 0.0f);
            break;
        case 13:
            fx.GetParam(kRestFxGain)->SetPending((float)(call % 24) - 12.0f);
            break;
        case 19:
            fx.GetParam(kRestFxGateLook)->SetPending((float)(call % 4));
            break;
        case 23:
            fx.GetParam(kRestFxGateKnee)->SetPending((float)(call % 3));
            break;
        case 29:
            fx.GetParam(kRestFxGateMonGain)->SetPending((float)(call % 12));
            break;
        case 31:
            fx.GetParam(kRestFxEnable)->SetPending((call / 150) % 2 == 0 ? 0.0f : 1.0f);
            break;
        case 37:
            fx.GetBypassDelayParam()->SetPending((float)(call % 240));
            break;
        case 41:
            fx.GetParam(kRestFxMonGain)->SetPending((float)(call % 7));
            break;
        default:
            break;
        }
        fx.Process(channels, channels, call % 3 == 0 ? frames : frames - 61 * (call % 5));
    }
    EXPECT_EQ(counter.count(), 0);
}

TEST(RestFx, SectionsAllocateNothingWhileEverySwitchToggles)
{
    // Every section, stage and monitor switch, the module settings, a noise learn and the analyser tap,
    // changed while audio runs over thousands of blocks; the hum module runs 10 harmonics.
    RestFx fx(48000.0f, 2);
    fx.GetHum()->GetParam(HumBuzz::ParamHarmonics)->SetPending(10.0f);
    fx.GetHum()->GetParam(HumBuzz::ParamHumEnable)->SetPending(1.0f);
    fx.GetHum()->GetParam(HumBuzz::ParamBuzzEnable)->SetPending(1.0f);
    fx.GetParam(kRestFxNoiseLearnTime)->SetPending(0.0f);
    fx.SetSpectrumTap(true, true);
    const size_t frames = 512;
    std::vector<float> left(frames), right(frames);
    float* channels[2] = {left.data(), right.data()};
    testsig::NoiseStream noise{1};
    auto refill = [&](int call)
    {
        const float amplitude = call % 40 < 20 ? 0.5f : 0.002f;
        for (size_t i = 0; i < frames; ++i)
            left[i] = right[i] = noise.Next(amplitude);
        left[call % frames] = 0.95f; // a click now and then
    };
    refill(0);
    fx.Process(channels, channels, frames);

    const int switches[] = {kRestFxHumEnable,
                            kRestFxHumMon,
                            kRestFxClickSectionEnable,
                            kRestFxClickSectionMon,
                            kRestFxClickEnable,
                            kRestFxCrackEnable,
                            kRestFxNoiseSectionEnable,
                            kRestFxNoiseSectionMon,
                            kRestFxNoiseLearn,
                            kRestFxGateMon,
                            kRestFxEnable,
                            kRestFxOnsetBypass,
                            kRestFxNoiseAutoAttack};
    constexpr int numSwitches = (int)(sizeof(switches) / sizeof(switches[0]));
    int allRan = 0;
    HeapAllocCounter counter;
    for (int call = 0; call < 6000; ++call)
    {
        refill(call);
        if (call % 7 == 0)
        {
            // Each switch flips every numSwitches x 7 calls, at its own phase.
            const int s = (call / 7) % numSwitches;
            const bool on = ((call / 7) / numSwitches) % 2 == 0;
            fx.GetParam(switches[s])->SetPending(on ? 1.0f : 0.0f);
        }
        if (call % 11 == 0)
        {
            fx.GetParam(kRestFxClickSectionGain)->SetPending((float)(call % 24) - 12.0f);
            fx.GetParam(kRestFxNoiseSectionMonGain)->SetPending((float)(call % 12) - 6.0f);
            fx.GetParam(kRestFxFloorLFirst + call % 31)->SetPending(-(float)(call % 100));
            fx.GetParam(kRestFxThrScaleFirst + call % 11)->SetPending((float)(call % 3) * 0.5f);
            fx.GetParam(kRestFxNoiseKnee)->SetPending((float)(call % 3));
            fx.GetHum()->GetParam(HumBuzz::ParamHumFreq)->SetPending(call % 2 == 0 ? 50.0f : 60.0f);
        }
        if (call % 500 == 250)
            fx.SetSpectrumTap(true, call % 1000 < 500);
        fx.Process(channels, channels, call % 3 == 0 ? frames : frames - 61 * (call % 5));
        allRan += RestFxTestAccess::chainOn(fx) && RestFxTestAccess::humOn(fx) &&
                  RestFxTestAccess::clickSectionOn(fx) && RestFxTestAccess::clickOn(fx) &&
                  RestFxTestAccess::crackOn(fx) && RestFxTestAccess::noiseOn(fx);
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(allRan, 100); // every section and stage ran together for a good part of the run
}

TEST(RestFx, ShortMemoryGivesAChainThatPassesAudioThrough)
{
    // Fail each allocation of the construction in turn, up to the first complete build: every
    // shorter build reports itself invalid, passes the input through untouched and frees what it got
    // (the sanitizer build checks the freeing).
    AudioChannels input =
        MakeAudio(2, 1500, [](int c, size_t i) { return 0.25f * (float)((i * 7 + c) % 11) - 1.2f; });
    AllocCounter counter;
    for (int allowed = 0; allowed < 1000; ++allowed)
    {
        counter.failAfter(allowed);
        RestFx fx(48000.0f, 2);
        counter.failAfter(-1);
        if (fx.IsValid())
        {
            EXPECT_GT(allowed, 10); // the chain takes dozens of allocations
            return;
        }
        fx.GetParam(kRestFxGain)->SetPending(6.0f);
        fx.GetParam(kRestFxEnable)->SetPending(0.0f);
        AudioChannels output = OfflineRender(fx, input, 512);
        ASSERT_EQ(output, input) << allowed;
        float a, b;
        EXPECT_FALSE(fx.ReadOutputMeter(&a, &b));
        FxEvent events[4];
        int count = 4;
        fx.PopGateEvents(events, &count, 0);
        EXPECT_EQ(count, 0);
    }
    ADD_FAILURE() << "the chain never built";
}
