#include "engine/effects/DynCFx.h"

#include "tests/support/OfflineRender.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Renders x through fx in place in 256-sample calls, from sample `from` to `to`.
void Render(DynCFx& fx, std::vector<float>& x, size_t from, size_t to)
{
    for (size_t pos = from; pos < to; pos += 256)
    {
        float* p[1] = {x.data() + pos};
        fx.Process(p, p, std::min<size_t>(256, to - pos));
    }
}

TEST(DynCFx, ExpandsBelowThresholdWithItsDefaults)
{
    struct Case
    {
        float peak, ratio, gainDb, expectedGain;
    };
    const Case cases[] = {
        {0.01f, 2.5f, 0.0f, 0.17783f}, // -40 dB: 1.5 x -10 dB = -15 dB
        {0.1f, 2.5f, 0.0f, 1.0f},      // -20 dB: above the threshold
        {0.01f, 1.0f, 6.0f, 1.99526f}, // ratio 1: the output gain at every level
    };
    for (const Case& c : cases)
    {
        DynCFx fx(48000.0f, 1);
        ASSERT_TRUE(fx.IsValid());
        EXPECT_TRUE(fx.IsOn());
        fx.ratioParam.Set(c.ratio);
        fx.gainParam.Set(c.gainDb);
        std::vector<float> x = testsig::Sine(48000, 1000.0, 48000.0, c.peak);
        Render(fx, x, 0, x.size());
        EXPECT_NEAR(testsig::PeakAbs(x, 24000) / c.peak, c.expectedGain, 2e-3f * c.expectedGain) << c.ratio;
    }
}

TEST(DynCFx, KeyModeSevenFreezesTheLevelWhileAudioFlows)
{
    DynCFx fx(48000.0f, 1);
    std::vector<float> x = testsig::Sine(48000, 1000.0, 48000.0, 0.01f);
    const std::vector<float> loud = testsig::Sine(24000, 1000.0, 48000.0, 0.5f);
    std::copy(loud.begin(), loud.end(), x.begin() + 24000);
    Render(fx, x, 0, 23808);
    float low = 0.0f, high = 0.0f;
    ASSERT_TRUE(fx.ReadLevelMeter(&low, &high));
    fx.keyModeParam.SetPending(7.0f); // taken at the next call, before the loud part
    Render(fx, x, 23808, x.size());
    // The detectors were not fed, so the gain stays where the quiet sine left it.
    EXPECT_FALSE(fx.ReadLevelMeter(&low, &high));
    EXPECT_NEAR(testsig::PeakAbs(x, 30000) / 0.5f, 0.17783f, 1e-3f);
}

TEST(DynCFx, ListenPlaysTheKeyAndSwitchingOffPlaysTheInput)
{
    struct Case
    {
        int param;
        float value;
    };
    // Either switch ends in a steady state whose output is the input itself: listening plays
    // the key (the input in key mode 0), and off passes the input through.
    const Case cases[] = {{DynCFx::ParamListen, 1.0f}, {DynCFx::ParamOn, 0.0f}};
    for (const Case& c : cases)
    {
        DynCFx fx(48000.0f, 1);
        const std::vector<float> input = testsig::Sine(9600, 1000.0, 48000.0, 0.01f);
        std::vector<float> x = input;
        Render(fx, x, 0, 4096);
        fx.GetParam(c.param)->SetPending(c.value);
        Render(fx, x, 4096, x.size());
        // 192 samples of cross-fade from 4096 on, then the input bit for bit.
        EXPECT_EQ(std::vector<float>(x.begin() + 4096 + 192, x.end()),
                  std::vector<float>(input.begin() + 4096 + 192, input.end()))
            << "parameter " << c.param;
        EXPECT_NE(x[4096 + 100], input[4096 + 100]);
    }
}

TEST(DynCFx, LookaheadDelaysTheProcessedSignal)
{
    DynCFx fx(48000.0f, 1);
    fx.lookaheadParam.Set(5.0f);   // 240 samples at 48 kHz
    fx.thresholdParam.Set(-72.0f); // nothing is gated: the output is the delayed input
    const std::vector<float> input = testsig::Noise(4800, 0.5f, 9);
    std::vector<float> x = input;
    Render(fx, x, 0, x.size());
    // Above the threshold the curve gives 0 dB of change up to float rounding.
    for (size_t i = 240; i < x.size(); ++i)
        ASSERT_NEAR(x[i], input[i - 240], 1e-6f) << i;
    EXPECT_EQ(testsig::PeakAbs(x, 0, 240), 0.0f);
}

} // namespace

namespace
{

TEST(DynCFx, KeyFilterModesDetectOnTheFilteredKey)
{
    // A loud 100 Hz tone well outside the key filter's band (1 kHz, one octave): detected
    // directly (mode 0) it holds the gate open; through the filter (mode 1) it reads far below
    // the threshold and the gate closes.
    struct Case
    {
        float keyMode;
        bool open;
    };
    for (const Case& c : {Case{0.0f, true}, Case{1.0f, false}})
    {
        DynCFx fx(48000.0f, 1);
        fx.keyModeParam.Set(c.keyMode);
        fx.thresholdParam.Set(-20.0f);
        std::vector<float> x = testsig::Sine(48000, 100.0, 48000.0, 0.3f);
        Render(fx, x, 0, x.size());
        const float gain = testsig::PeakAbs(x, 24000) / 0.3f;
        if (c.open)
            EXPECT_NEAR(gain, 1.0f, 1e-3f);
        else
            EXPECT_LT(gain, 0.5f);
    }
}

TEST(DynCFx, KeyFilterDesignedOnceMatchesOneDesignPerSetting)
{
    // The key filter takes a frequency and width change at its next use, in one design; the
    // reference designs it after each of the two settings. Changes
    // before preparing land at once, changes while prepared interpolate (one at a call start, one
    // landing mid-way through a running interpolation); the outputs agree bit for bit.
    struct Change
    {
        size_t at;
        float freqHz, width;
    };
    const Change changes[] = {
        {0, 300.0f, 0.5f}, {4096, 2000.0f, 2.0f}, {4224, 150.0f, 0.2f}, {12032, 800.0f, 1.0f}};
    const std::vector<float> input = testsig::Mix(testsig::Sine(128 * 188, 150.0, 48000.0, 0.2f),
                                                  testsig::Sine(128 * 188, 1800.0, 48000.0, 0.05f));
    // The reference: the key filter designed at once for the settings as they stand, ramped when the
    // effect interpolates, as each callback once did.
    auto designNow = [](DynCFx& fx)
    {
        const EqParams params = {fx.GetSampleRate(), fx.keyFilterFreqParam.value,
                                 fx.keyFilterWidthParam.value, 0.0f, 1.0f};
        EqObjInterpSetParams(fx.keyFilter, params, fx.IsInterpActive());
        fx.keyFilterDirty = false;
    };
    auto run = [&](bool designEach)
    {
        DynCFx fx(48000.0f, 1);
        fx.keyModeParam.Set(1.0f);
        fx.thresholdParam.Set(-25.0f);
        std::vector<float> x = input;
        for (size_t pos = 0; pos < x.size(); pos += 128)
        {
            for (const Change& c : changes)
                if (c.at == pos)
                {
                    fx.keyFilterFreqParam.Set(c.freqHz);
                    if (designEach)
                        designNow(fx);
                    fx.keyFilterWidthParam.Set(c.width);
                    if (designEach)
                        designNow(fx);
                }
            if (pos == 0)
                fx.SetPrepared(true);
            float* p[1] = {x.data() + pos};
            fx.Process(p, p, 128);
        }
        return x;
    };
    const std::vector<float> once = run(false);
    EXPECT_EQ(once, run(true));
    // The filter did shape the key: the output is not the input.
    EXPECT_NE(once, input);
}

} // namespace
