#include "engine/effects/DeBuzzFx.h"

#include "tests/support/AllocCounter.h"
#include "tests/support/Signals.h"
#include "tests/support/ToneLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;

// Processes x[from, to) in place (one channel) in calls of callSize.
void Render(DeBuzzFx& fx, std::vector<float>& x, size_t from, size_t to, size_t callSize = 256)
{
    for (size_t pos = from; pos < to; pos += callSize)
    {
        float* p[1] = {x.data() + pos};
        fx.Process(p, p, std::min(callSize, to - pos));
    }
}

std::vector<float> Impulse(size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

void ExpectCoefsEqual(const DeBuzzFx& a, const DeBuzzFx::Coefs& b)
{
    EXPECT_FLOAT_EQ(a.feedback, b.feedback);
    EXPECT_FLOAT_EQ(a.tapGain, b.tapGain);
    EXPECT_FLOAT_EQ(a.outScale, b.outScale);
}

TEST(DeBuzzFx, PeriodAndRingFollowSampleRateAndFrequency)
{
    struct Case
    {
        float sampleRate, freq;
        int period, maxPeriod, ringSize;
    };
    const Case cases[] = {
        {48000.0f, 60.0f, 800, 2400, 4096},
        {44100.0f, 60.0f, 735, 2205, 4096},
        {48000.0f, 20.0f, 2400, 2400, 4096},
        {96000.0f, 200.0f, 480, 4800, 8192},
        // 40970 / 20 = 2048.5 rounds up to 2049: the ring must hold it, so it is 4096, not 2048.
        {40970.0f, 20.0f, 2049, 2049, 4096},
    };
    for (const Case& c : cases)
    {
        DeBuzzFx fx(c.sampleRate, 1, DeBuzzFx::ModeRemove);
        ASSERT_TRUE(fx.IsValid());
        fx.freqParam.Set(c.freq);
        EXPECT_EQ(fx.period, c.period) << c.sampleRate << " " << c.freq;
        EXPECT_EQ(fx.maxPeriod, c.maxPeriod) << c.sampleRate;
        EXPECT_EQ(fx.ringSize, c.ringSize) << c.sampleRate;
        // Before playback the coefficients follow the new period at once.
        ExpectCoefsEqual(fx, fx.ComputeCoefs());
    }
}

TEST(DeBuzzFx, CombDelayIsTheWholePeriodAtEveryRate)
{
    // At 20 Hz the remove mode's impulse response is outScale at 0 and outScale (c - 1) one period
    // later; a ring shorter than the period would bring that echo in after a single sample.
    for (float rate : {40970.0f, 44100.0f, 48000.0f, 8000.0f, 22050.0f, 176400.0f})
    {
        DeBuzzFx fx(rate, 1, DeBuzzFx::ModeRemove);
        fx.freqParam.Set(20.0f);
        const int period = DeBuzzPeriod(rate, 20.0f);
        std::vector<float> y = Impulse((size_t)period + 10);
        Render(fx, y, 0, y.size());
        EXPECT_FLOAT_EQ(y[0], fx.outScale) << rate;
        EXPECT_EQ(testsig::PeakAbs(y, 1, period), 0.0f) << rate;
        EXPECT_FLOAT_EQ(y[(size_t)period], fx.outScale * (fx.feedback - 1.0f)) << rate;
    }
}

TEST(DeBuzzFx, ImpulseResponsesAtSixtyHertz)
{
    // c = (1 - 2 sin(pi 10 / 48000 / 2))^800 = 0.59228; remove:
    // outScale (1 + c) / 2, then outScale (c - 1) c^(k-1) each period; extract: (1 - c) c^k.
    struct Case
    {
        int mode;
        float at0, at800, at1600;
    };
    const Case cases[] = {
        {DeBuzzFx::ModeRemove, 0.79614f, -0.32460f, -0.19226f},
        {DeBuzzFx::ModeExtract, 0.40772f, 0.24148f, 0.14303f},
    };
    for (const Case& c : cases)
    {
        DeBuzzFx fx(kRate, 1, c.mode);
        EXPECT_EQ(fx.period, 800);
        EXPECT_NEAR(fx.feedback, 0.59228f, 5e-6f);
        std::vector<float> y = Impulse(2000);
        Render(fx, y, 0, y.size());
        EXPECT_NEAR(y[0], c.at0, 5e-6f) << c.mode;
        EXPECT_NEAR(y[800], c.at800, 5e-6f) << c.mode;
        EXPECT_NEAR(y[1600], c.at1600, 5e-6f) << c.mode;
        EXPECT_EQ(testsig::PeakAbs(y, 1, 800), 0.0f);
        EXPECT_EQ(testsig::PeakAbs(y, 801, 1600), 0.0f);
    }
    // Width 40 Hz: c = 0.12281, outScale 0.56140.
    DeBuzzFx wide(kRate, 1, DeBuzzFx::ModeRemove);
    wide.widthParam.Set(40.0f);
    EXPECT_NEAR(wide.feedback, 0.12281f, 5e-6f);
    EXPECT_NEAR(wide.outScale, 0.56140f, 5e-6f);
}

TEST(DeBuzzFx, RemoveModePassesTonesHalfWayBetweenHarmonicsAndNotchesTheHarmonics)
{
    struct Case
    {
        double freq;
        double gainLow, gainHigh; // linear
    };
    // Half-way (90 Hz, 150 Hz) the response is (1 + c) / 2 x 2 / (1 + c) = 1; the coefficients
    // are single precision, so within 1e-6.
    const Case cases[] = {{90.0, 1.0 - 1e-6, 1.0 + 1e-6},
                          {150.0, 1.0 - 1e-6, 1.0 + 1e-6},
                          {60.0, 0.0, 1e-4},
                          {180.0, 0.0, 1e-4}};
    for (const Case& c : cases)
    {
        DeBuzzFx fx(kRate, 1, DeBuzzFx::ModeRemove);
        const std::vector<float> x = testsig::Sine(48000, c.freq, kRate, 0.5f);
        std::vector<float> y = x;
        Render(fx, y, 0, y.size());
        // After 36000 samples (45 periods) c^45 is below 1e-10: settled.
        const double gain = testsig::ToneAmplitude(y, c.freq, kRate, 36000) / 0.5;
        EXPECT_GE(gain, c.gainLow) << c.freq;
        EXPECT_LE(gain, c.gainHigh) << c.freq;
    }
}

TEST(DeBuzzFx, BypassIsNotAppliedAtConstructionAndRampsInWhilePlaying)
{
    for (int mode : {DeBuzzFx::ModeRemove, DeBuzzFx::ModeExtract})
    {
        DeBuzzFx fx(kRate, 1, mode);
        EXPECT_EQ(fx.bypassed, 0); // active until a bypass value arrives
        const std::vector<float> x = testsig::Noise(4000, 0.5f, 17);
        std::vector<float> y = x;
        Render(fx, y, 0, 1024);
        fx.bypassParam.SetPending(1.0f);
        Render(fx, y, 1024, 1024 + 240);
        EXPECT_EQ(fx.rampLeft, 240u); // 10 ms ramp, the comb still runs
        EXPECT_EQ(fx.bypassed, 0);
        Render(fx, y, 1264, 1504);
        EXPECT_EQ(fx.rampLeft, 0u);
        Render(fx, y, 1504, 4000);
        EXPECT_EQ(fx.bypassed, 1);
        // Remove mode passes the input unchanged, extract mode outputs exact zeros.
        for (size_t i = 1600; i < x.size(); ++i)
            ASSERT_EQ(y[i], mode == DeBuzzFx::ModeRemove ? x[i] : 0.0f) << mode << " " << i;
    }
}

TEST(DeBuzzFx, FrequencyChangeWhilePlayingFadesOutMovesTheDelayAndFadesIn)
{
    DeBuzzFx fx(kRate, 1, DeBuzzFx::ModeRemove);
    std::vector<float> x = testsig::Noise(6000, 0.5f, 19);
    Render(fx, x, 0, 512);
    const float outScale = fx.outScale;
    fx.freqParam.SetPending(120.0f);
    Render(fx, x, 512, 512 + 480);
    // After the fade-out: the comb is silent (y = outScale x) and the delay has not moved yet.
    EXPECT_NEAR(fx.feedback, 0.0f, 1e-6f);
    EXPECT_NEAR(fx.tapGain, 0.0f, 1e-6f);
    EXPECT_EQ(fx.outScale, outScale);
    EXPECT_EQ(fx.period, 800);
    Render(fx, x, 992, 993, 1);
    EXPECT_EQ(fx.period, 400);
    Render(fx, x, 993, 6000);
    EXPECT_FALSE(fx.rampLeft > 0 || fx.commands.count > 0);
    // The coefficients end where a comb built for 120 Hz has them: the width stays 10 Hz, it does
    // not grow with the frequency.
    DeBuzzFx fresh(kRate, 1, DeBuzzFx::ModeRemove);
    fresh.freqParam.Set(120.0f);
    ExpectCoefsEqual(fx, fresh.ComputeCoefs());
    EXPECT_NE(fx.feedback, 0.59228f);
}

TEST(DeBuzzFx, NotchesKeepTheSetWidthAfterAFrequencyChangeWhilePlaying)
{
    // The width is set in Hz, and the comb's decay over one period sets it: after the delay moves to
    // another period the coefficients must be those of the new period, or a 10 Hz width would give
    // notches about twice as wide at 120 Hz (c kept for 800 samples now spans 400) and narrower ones
    // at 45 Hz. Tones 5 Hz either side of a harmonic lie on the -3 dB edges of a 10 Hz notch: from
    // H = (1 + c) / 2 (1 - z^-P) / (1 - c z^-P) with c for the new period, -2.96 dB at 120 Hz and
    // -2.67 dB at 45 Hz (the 10 Hz is close to the -3 dB width while it is small against the
    // fundamental); the 800-sample coefficients would give -6.80 and -1.75 dB.
    struct Case
    {
        float freq;
        double lowDb, highDb;
    };
    const Case cases[] = {{120.0f, -3.3, -2.6}, {45.0f, -3.3, -2.4}};
    for (const Case& c : cases)
        for (double offset : {-5.0, 5.0})
        {
            const double tone = c.freq + offset;
            DeBuzzFx fx(kRate, 1, DeBuzzFx::ModeRemove);
            std::vector<float> warm = testsig::Noise(4000, 0.5f, 47);
            Render(fx, warm, 0, 512);
            fx.freqParam.SetPending(c.freq);
            Render(fx, warm, 512, 4000); // both 10 ms ramps of the change are over
            ASSERT_EQ(fx.period, DeBuzzPeriod(kRate, c.freq));
            const std::vector<float> x = testsig::Sine(96000, tone, kRate, 0.5f);
            std::vector<float> y = x;
            Render(fx, y, 0, y.size());
            // After 48000 samples the comb's memory of the noise is below 1e-9 (c^45 at 45 Hz).
            const double gainDb = testsig::ToneGainDb(x, y, tone, kRate, 48000);
            EXPECT_GE(gainDb, c.lowDb) << c.freq << " Hz, tone " << tone;
            EXPECT_LE(gainDb, c.highDb) << c.freq << " Hz, tone " << tone;
        }
}

TEST(DeBuzzFx, WidthWaitsForAFrequencyChangeArrivingWithIt)
{
    DeBuzzFx fx(kRate, 1, DeBuzzFx::ModeRemove);
    std::vector<float> x = testsig::Noise(4000, 0.5f, 23);
    Render(fx, x, 0, 512);
    fx.freqParam.SetPending(100.0f);
    fx.widthParam.SetPending(30.0f);
    Render(fx, x, 512, 1500);
    EXPECT_EQ(fx.widthParam.value, 10.0f); // still pending during the two frequency ramps
    Render(fx, x, 1500, 4000);
    EXPECT_EQ(fx.widthParam.value, 30.0f);
    EXPECT_EQ(fx.period, 480);
    DeBuzzFx fresh(kRate, 1, DeBuzzFx::ModeRemove);
    fresh.freqParam.Set(100.0f);
    fresh.widthParam.Set(30.0f);
    ExpectCoefsEqual(fx, fresh.ComputeCoefs());
}

TEST(DeBuzzFx, WidthChangeAloneRampsTheCoefficientsWithoutFadingOut)
{
    DeBuzzFx fx(kRate, 1, DeBuzzFx::ModeRemove);
    std::vector<float> x = testsig::Noise(2000, 0.5f, 29);
    Render(fx, x, 0, 512);
    const float before = fx.feedback;
    fx.widthParam.SetPending(40.0f);
    Render(fx, x, 512, 512 + 240);
    // Half-way the feedback is half-way between the two widths' values, never near 0.
    EXPECT_NEAR(fx.feedback, (before + 0.12281f) / 2.0f, 1e-4f);
    Render(fx, x, 752, 2000);
    EXPECT_NEAR(fx.feedback, 0.12281f, 5e-6f);
}

TEST(DeBuzzFx, ResetMidRampLandsOnTheTargets)
{
    DeBuzzFx fx(kRate, 1, DeBuzzFx::ModeRemove);
    std::vector<float> x = testsig::Noise(1000, 0.5f, 31);
    Render(fx, x, 0, 512);
    fx.widthParam.SetPending(40.0f);
    Render(fx, x, 512, 612);
    fx.Reset();
    ExpectCoefsEqual(fx, fx.ComputeCoefs());
}

TEST(DeBuzzFx, AfterClearStateTheFirstPeriodIsTheScaledInput)
{
    DeBuzzFx fx(kRate, 1, DeBuzzFx::ModeRemove);
    std::vector<float> x = testsig::Noise(3000, 0.5f, 37);
    Render(fx, x, 0, 3000);
    fx.ClearState();
    const std::vector<float> input = testsig::Noise(800, 0.5f, 41);
    std::vector<float> y = input;
    Render(fx, y, 0, 800);
    for (size_t i = 0; i < 800; ++i)
        ASSERT_EQ(y[i], (input[i] + 0.0f) * fx.outScale) << i;
}

TEST(DeBuzzFx, SteadyCombMatchesTheSampleLoopAcrossRingWrapsAndCalls)
{
    // Periods from 2 samples (400 Hz rate, 200 Hz buzz: the sample loop alone) through 4 and 5 (the
    // shortest four-sample steps) to 2400 (48 kHz at 20 Hz, ring 4096), one to four channels.
    struct Case
    {
        float rate;
        float freq;
        int channels;
        int mode;
    };
    const Case cases[] = {
        {48000.0f, 60.0f, 2, DeBuzzFx::ModeRemove}, {44100.0f, 197.0f, 1, DeBuzzFx::ModeExtract},
        {48000.0f, 20.0f, 4, DeBuzzFx::ModeRemove}, {400.0f, 200.0f, 2, DeBuzzFx::ModeRemove},
        {800.0f, 200.0f, 3, DeBuzzFx::ModeExtract}, {1000.0f, 200.0f, 1, DeBuzzFx::ModeRemove},
    };
    const size_t lengths[] = {1, 3, 7, 256, 127, 2, 1000, 5, 333};
    for (const Case& c : cases)
        for (bool inPlace : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz rate, " << c.freq << " Hz, " << c.channels
                                            << " channels, " << (inPlace ? "in place" : "out of place"));
            DeBuzzFx fx(c.rate, c.channels, c.mode);
            fx.freqParam.Set(c.freq);
            fx.widthParam.Set(30.0f);
            ASSERT_EQ(fx.period, DeBuzzPeriod(c.rate, c.freq));
            // The sample loop on rings of its own.
            std::vector<std::vector<float>> rings(c.channels, std::vector<float>(fx.ringSize, 0.0f));
            int r = fx.readIndex, w = fx.writeIndex;
            uint32_t seed = 51;
            for (int call = 0; call < 40; ++call)
            {
                const size_t n = lengths[call % 9];
                std::vector<float> x[4], y[4], ref[4];
                const float* in[4];
                float* out[4];
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    x[ch] = testsig::Noise(static_cast<int>(n), 0.5f, seed++);
                    y[ch].assign(n, 9.0f);
                    in[ch] = x[ch].data();
                    out[ch] = inPlace ? x[ch].data() : y[ch].data();
                    ref[ch].resize(n);
                    int rc = r, wc = w;
                    for (size_t i = 0; i < n; ++i)
                    {
                        const float d = rings[ch][rc];
                        const float e = x[ch][i] + fx.feedback * d;
                        rings[ch][wc] = e;
                        ref[ch][i] = (fx.tapGain * d + e) * fx.outScale;
                        rc = (rc + 1) & fx.ringMask;
                        wc = (wc + 1) & fx.ringMask;
                    }
                }
                r = (r + static_cast<int>(n)) & fx.ringMask;
                w = (w + static_cast<int>(n)) & fx.ringMask;
                fx.Process(in, out, n);
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ(std::vector<float>(out[ch], out[ch] + n), ref[ch])
                        << "call " << call << ", channel " << ch;
            }
            EXPECT_EQ(fx.readIndex, r);
            EXPECT_EQ(fx.writeIndex, w);
        }
}

TEST(DeBuzzFx, ShortMemoryGivesACombThatPassesTheInputOrSilence)
{
    AllocCounter counter;
    counter.setFailing(true);
    DeBuzzFx remover(kRate, 1, DeBuzzFx::ModeRemove);
    DeBuzzFx extractor(kRate, 1, DeBuzzFx::ModeExtract);
    counter.setFailing(false);
    EXPECT_FALSE(remover.IsValid());
    EXPECT_FALSE(extractor.IsValid());
    const std::vector<float> x = testsig::Noise(1000, 0.5f, 43);
    std::vector<float> y = x, z = x;
    remover.widthParam.SetPending(50.0f);
    remover.bypassParam.SetPending(1.0f);
    Render(remover, y, 0, 1000);
    Render(extractor, z, 0, 1000);
    EXPECT_EQ(y, x);
    EXPECT_EQ(testsig::PeakAbs(z), 0.0f);
}

} // namespace
