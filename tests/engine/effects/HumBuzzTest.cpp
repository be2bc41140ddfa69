#include "engine/effects/HumBuzz.h"

#include "tests/support/AllocCounter.h"
#include "tests/support/Signals.h"
#include "tests/support/ToneLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;

// One channel's processed and residual outputs.
struct Outputs
{
    std::vector<float> processed;
    std::vector<float> residual;
};

// Processes x[from, to) in calls of callSize, in place on the processed output (which holds the
// input there before the call), as the chain calls the module.
void Render(HumBuzz& fx, const std::vector<float>& x, Outputs& y, size_t from, size_t to,
            size_t callSize = 256)
{
    if (y.processed.size() != x.size())
    {
        y.processed.assign(x.size(), 0.0f);
        y.residual.assign(x.size(), 0.0f);
    }
    std::copy(x.begin() + (long)from, x.begin() + (long)to, y.processed.begin() + (long)from);
    for (size_t pos = from; pos < to; pos += callSize)
    {
        float* out[2] = {y.processed.data() + pos, y.residual.data() + pos};
        const float* in[1] = {out[0]};
        fx.Process(in, out, std::min(callSize, to - pos));
    }
}

Outputs RenderAll(HumBuzz& fx, const std::vector<float>& x, size_t callSize = 256)
{
    Outputs y;
    Render(fx, x, y, 0, x.size(), callSize);
    return y;
}

void SetNow(HumBuzz& fx, int param, float value)
{
    fx.GetParam(param)->Set(value);
}

// Every setting the module has, applied before processing.
void SwitchEverythingOn(HumBuzz& fx)
{
    SetNow(fx, HumBuzz::ParamHumEnable, 1.0f);
    SetNow(fx, HumBuzz::ParamHumFreq, 50.0f);
    SetNow(fx, HumBuzz::ParamHarmonics, 3.0f);
    SetNow(fx, HumBuzz::ParamBuzzEnable, 1.0f);
    SetNow(fx, HumBuzz::ParamBuzzFreq, 60.0f);
    SetNow(fx, HumBuzz::ParamLowpassEnable, 1.0f);
    SetNow(fx, HumBuzz::ParamHighpassEnable, 1.0f);
}

TEST(HumBuzz, NotchesTheHumHarmonicsItIsSetTo)
{
    struct Case
    {
        float harmonics;
        double freq;
        bool notched;
    };
    const Case cases[] = {
        {3.0f, 50.0, true},   {3.0f, 100.0, true},   {3.0f, 150.0, true},
        {3.0f, 200.0, false}, {3.0f, 1000.0, false}, // 200 Hz: 0.05 dB from the 150 Hz notch's skirt
        {2.9f, 100.0, true},  {2.9f, 150.0, false},  // truncated to 2 harmonics
    };
    for (const Case& c : cases)
    {
        HumBuzz fx(kRate, 1);
        ASSERT_TRUE(fx.IsValid());
        SetNow(fx, HumBuzz::ParamHumEnable, 1.0f);
        SetNow(fx, HumBuzz::ParamHumFreq, 50.0f);
        SetNow(fx, HumBuzz::ParamHarmonics, c.harmonics);
        const std::vector<float> x = testsig::Sine(48000, c.freq, kRate, 0.5f);
        const Outputs y = RenderAll(fx, x);
        // From 0.6 s: the 3.5 Hz wide notch at 50 Hz has settled by more than 50 dB.
        const double gain = testsig::ToneGainDb(x, y.processed, c.freq, kRate, 28800);
        if (c.notched)
            EXPECT_LE(gain, -50.0) << c.harmonics << " " << c.freq;
        else
            EXPECT_NEAR(gain, 0.0, 0.1) << c.harmonics << " " << c.freq;
    }
}

// The sum of tones at (k + shift) x f0 for k = 1..count, amplitude 0.02 each, phases spread.
std::vector<float> ToneSeries(int n, double f0, double shift, int count)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int k = 1; k <= count; ++k)
        x = testsig::Mix(x, testsig::Sine(n, (k + shift) * f0, kRate, 0.02f, 0.7 * k));
    return x;
}

double Rms(const std::vector<float>& x, size_t begin, size_t end)
{
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(end - begin));
}

TEST(HumBuzz, BuzzCombRemovesAWholeHarmonicSeriesAndPassesWhatLiesBetween)
{
    // 40 harmonics of 50 Hz (up to 2 kHz) through the module with the buzz step on. The comb's
    // period is 960 samples, so every harmonic falls on a zero of 1 - z^-960: the processed output
    // holds nothing of them once the comb has settled, and the residual (the extract comb) carries
    // them at unity. Tones half-way between harmonics pass the remove comb at unity and reach the
    // residual at (1 - c) / (1 + c), with c = (1 - 2 sin(pi width / 48000 / 2))^960: -10.334 dB
    // for a 10 Hz width (c = 0.53338), -1.406 dB for 40 Hz (c = 0.08074). The stretches measured
    // are whole periods of 25 Hz (1920 samples), over which the tones are orthogonal, so each one
    // is measured alone.
    struct Case
    {
        float width;
        double betweenResidualDb;
    };
    const Case cases[] = {{10.0f, -10.334}, {40.0f, -1.406}};
    const int n = 72000;
    const size_t begin = 28800, end = 28800 + 20 * 1920; // from 0.6 s (c^30 is below 1e-8): settled
    for (const Case& c : cases)
    {
        for (double shift : {0.0, 0.5})
        {
            SCOPED_TRACE(testing::Message() << c.width << " Hz width, tones at (k + " << shift << ") x 50 Hz");
            HumBuzz fx(kRate, 1);
            SetNow(fx, HumBuzz::ParamResidual, 1.0f);
            SetNow(fx, HumBuzz::ParamBuzzEnable, 1.0f);
            SetNow(fx, HumBuzz::ParamBuzzFreq, 50.0f);
            SetNow(fx, HumBuzz::ParamBuzzWidth, c.width);
            const std::vector<float> x = ToneSeries(n, 50.0, shift, 40);
            const Outputs y = RenderAll(fx, x);
            if (shift == 0.0)
            {
                EXPECT_LT(20.0 * std::log10(Rms(y.processed, begin, end) / Rms(x, begin, end)), -80.0);
                for (int k = 1; k <= 40; ++k)
                    EXPECT_NEAR(testsig::ToneGainDb(x, y.residual, 50.0 * k, kRate, (int)begin, (int)end), 0.0, 0.01)
                        << "harmonic " << k;
            }
            else
            {
                for (int k = 1; k <= 40; ++k)
                {
                    const double f = 50.0 * (k + 0.5);
                    EXPECT_NEAR(testsig::ToneGainDb(x, y.processed, f, kRate, (int)begin, (int)end), 0.0, 0.01) << f;
                    EXPECT_NEAR(testsig::ToneGainDb(x, y.residual, f, kRate, (int)begin, (int)end),
                                c.betweenResidualDb, 0.01)
                        << f;
                }
            }
        }
    }
}

TEST(HumBuzz, WithEveryStepOffTheInputPassesAndTheResidualIsExactZeros)
{
    for (bool residualOn : {false, true})
    {
        HumBuzz fx(kRate, 1);
        const std::vector<float> x = testsig::Noise(12000, 0.5f, 5);
        Outputs y;
        Render(fx, x, y, 0, 2000);
        if (residualOn)
            fx.GetParam(HumBuzz::ParamResidual)->SetPending(1.0f);
        Render(fx, x, y, 2000, 12000);
        EXPECT_EQ(fx.residualOn, residualOn);
        EXPECT_EQ(y.processed, x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(y.residual[i], 0.0f) << residualOn << " " << i;
    }
}

TEST(HumBuzz, ProcessedOutputDoesNotDependOnTheResidualSwitch)
{
    // "Dalmo gain" -6 dB with every step on: bit for bit the same processed output with the
    // residual off, on from the start, or switched on while playing; and 6 dB down from 0 dB.
    const std::vector<float> x =
        testsig::Mix(testsig::Noise(24000, 0.3f, 9), testsig::Sine(24000, 60.0, kRate, 0.3f));
    std::vector<std::vector<float>> outputs;
    for (int variant = 0; variant < 4; ++variant)
    {
        HumBuzz fx(kRate, 1);
        SwitchEverythingOn(fx);
        SetNow(fx, HumBuzz::ParamGain, variant == 3 ? 0.0f : -6.0f);
        if (variant == 1)
            SetNow(fx, HumBuzz::ParamResidual, 1.0f);
        Outputs y;
        Render(fx, x, y, 0, 5000);
        if (variant == 2)
            fx.GetParam(HumBuzz::ParamResidual)->SetPending(1.0f);
        Render(fx, x, y, 5000, x.size());
        EXPECT_EQ(fx.residualOn, variant == 1 || variant == 2);
        outputs.push_back(y.processed);
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
    const float factor = std::pow(10.0f, -6.0f / 20.0f);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(outputs[0][i], outputs[3][i] * factor, 1e-6f) << i;
}

TEST(HumBuzz, ResidualCarriesTheBandAboveTheLowpassAtTheMonitorGain)
{
    HumBuzz fx(kRate, 1);
    SetNow(fx, HumBuzz::ParamLowpassEnable, 1.0f); // 8000 Hz by default
    SetNow(fx, HumBuzz::ParamMonGain, 6.0f);
    SetNow(fx, HumBuzz::ParamResidual, 1.0f);
    const std::vector<float> x =
        testsig::Mix(testsig::Sine(48000, 12000.0, kRate, 0.25f), testsig::Sine(48000, 1000.0, kRate, 0.25f));
    const Outputs y = RenderAll(fx, x);
    EXPECT_NEAR(testsig::ToneAmplitude(y.residual, 12000.0, kRate, 24000) / 0.25, std::pow(10.0, 6.0 / 20.0),
                0.03);
    EXPECT_LE(20.0 * std::log10(testsig::ToneAmplitude(y.residual, 1000.0, kRate, 24000) / 0.25), -80.0);
    EXPECT_LE(20.0 * std::log10(testsig::ToneAmplitude(y.processed, 12000.0, kRate, 24000) / 0.25), -85.0);
    EXPECT_NEAR(testsig::ToneAmplitude(y.processed, 1000.0, kRate, 24000) / 0.25, 1.0, 0.012); // 0.1 dB
}

TEST(HumBuzz, ResidualSwitchFadesOverTenMillisecondsWhilePlaying)
{
    HumBuzz fx(kRate, 1);
    SetNow(fx, HumBuzz::ParamHumEnable, 1.0f);
    const std::vector<float> x = testsig::Sine(12000, 60.0, kRate, 0.5f);
    Outputs y;
    Render(fx, x, y, 0, 2048);
    EXPECT_EQ(testsig::PeakAbs(y.residual, 0, 2048), 0.0f);
    fx.GetParam(HumBuzz::ParamResidual)->SetPending(1.0f);
    Render(fx, x, y, 2048, 2048 + 100, 100);
    EXPECT_EQ(fx.rampLeft, 380u); // 480-sample fade
    EXPECT_FALSE(fx.residualOn);
    Render(fx, x, y, 2148, 6000);
    EXPECT_TRUE(fx.residualOn);
    EXPECT_GT(testsig::PeakAbs(y.residual, 4000, 6000), 0.1f); // the extracted hum
    fx.GetParam(HumBuzz::ParamResidual)->SetPending(0.0f);
    Render(fx, x, y, 6000, 12000);
    EXPECT_FALSE(fx.residualOn);
    EXPECT_GT(testsig::PeakAbs(y.residual, 6000, 6240), 0.0f); // fading out
    for (size_t i = 6480; i < x.size(); ++i)
        ASSERT_EQ(y.residual[i], 0.0f) << i;
}

TEST(HumBuzz, OneCallEqualsManySmallCallsWhileSettingsChange)
{
    const std::vector<float> x =
        testsig::Mix(testsig::Noise(30000, 0.3f, 15), testsig::Sine(30000, 50.0, kRate, 0.3f));
    // Changes at fixed samples, handed over as the parameter rows do.
    const std::vector<std::function<void(HumBuzz&)>> changes = {
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamResidual)->SetPending(1.0f); },
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamHumEnable)->SetPending(1.0f); },
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamBuzzEnable)->SetPending(1.0f); },
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamLowpassEnable)->SetPending(1.0f); },
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamBuzzFreq)->SetPending(50.0f); },
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamHarmonics)->SetPending(5.0f); },
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamHighpassEnable)->SetPending(1.0f); },
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamGain)->SetPending(-3.0f); },
        [](HumBuzz& fx) { fx.GetParam(HumBuzz::ParamResidual)->SetPending(0.0f); },
    };
    Outputs reference;
    for (size_t callSize : {30000, 1, 37, 256, 700})
    {
        HumBuzz fx(kRate, 1);
        Outputs y;
        size_t from = 0;
        for (const auto& change : changes)
        {
            Render(fx, x, y, from, from + 3000, callSize);
            change(fx);
            from += 3000;
        }
        Render(fx, x, y, from, x.size(), callSize);
        if (reference.processed.empty())
        {
            reference = y;
            continue;
        }
        EXPECT_EQ(y.processed, reference.processed) << callSize;
        EXPECT_EQ(y.residual, reference.residual) << callSize;
    }
}

TEST(HumBuzz, StereoChannelsAreProcessedAlike)
{
    HumBuzz fx(kRate, 2);
    SwitchEverythingOn(fx);
    SetNow(fx, HumBuzz::ParamResidual, 1.0f);
    const std::vector<float> x =
        testsig::Mix(testsig::Noise(6000, 0.3f, 3), testsig::Sine(6000, 50.0, kRate, 0.3f));
    std::vector<float> left = x, right = x, leftRes(x.size()), rightRes(x.size());
    for (size_t pos = 0; pos < x.size(); pos += 1000)
    {
        float* out[4] = {left.data() + pos, right.data() + pos, leftRes.data() + pos, rightRes.data() + pos};
        const float* in[2] = {out[0], out[1]};
        fx.Process(in, out, 1000);
    }
    EXPECT_EQ(left, right);
    EXPECT_EQ(leftRes, rightRes);
    HumBuzz mono(kRate, 1);
    SwitchEverythingOn(mono);
    SetNow(mono, HumBuzz::ParamResidual, 1.0f);
    const Outputs y = RenderAll(mono, x, 1000);
    EXPECT_EQ(y.processed, left);
    EXPECT_EQ(y.residual, leftRes);
}

TEST(HumBuzz, ProcessingAllocatesNothingWhileSettingsChange)
{
    HumBuzz fx(kRate, 2);
    const size_t frames = 512;
    std::vector<float> left = testsig::Noise((int)frames, 0.3f, 1), right = left, leftRes(frames),
                       rightRes(frames);
    float* out[4] = {left.data(), right.data(), leftRes.data(), rightRes.data()};
    const float* in[2] = {out[0], out[1]};
    fx.Process(in, out, frames); // the first call prepares the module

    HeapAllocCounter counter;
    for (int call = 0; call < 2000; ++call)
    {
        // Every parameter in turn, so every command, ramp and crossfade runs many times over.
        const int param = call % 70;
        if (param < HumBuzz::NumParams)
        {
            FxParam* p = fx.GetParam(param);
            p->SetPending((call / 70) % 2 == 0 ? p->max : p->min);
        }
        fx.Process(in, out, call % 3 == 0 ? frames : frames - 61 * (size_t)(call % 5));
    }
    EXPECT_EQ(counter.count(), 0);
}

TEST(HumBuzz, ShortMemoryGivesAModuleThatPassesAudioThrough)
{
    const std::vector<float> x = testsig::Noise(1500, 0.5f, 27);
    AllocCounter counter;
    for (int allowed = 0; allowed < 1000; ++allowed)
    {
        counter.failAfter(allowed);
        HumBuzz fx(kRate, 1);
        counter.failAfter(-1);
        if (fx.IsValid())
        {
            EXPECT_GT(allowed, 50); // banks, combs, band-limit filters, ramps and buffers
            return;
        }
        fx.GetParam(HumBuzz::ParamHumEnable)->SetPending(1.0f);
        fx.GetParam(HumBuzz::ParamResidual)->SetPending(1.0f);
        const Outputs y = RenderAll(fx, x, 500);
        ASSERT_EQ(y.processed, x) << allowed;
        ASSERT_EQ(testsig::PeakAbs(y.residual), 0.0f) << allowed;
    }
    ADD_FAILURE() << "no complete build within 1000 allocations";
}

} // namespace
