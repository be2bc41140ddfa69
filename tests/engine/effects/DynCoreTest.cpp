#include "engine/effects/DynCore.h"

#include "tests/support/EnginePtrs.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kPeriod = 72; // control period at 48 kHz

// The gate's core: expander (curve ratio 1 / user ratio), peak detection.
CorePtr MakeGateCore(float threshold, float userRatio, float attackMs, float releaseMs, float gainDb = 0.0f)
{
    CorePtr core(DynCoreCreate(48000.0f, 1, kPeriod, nullptr));
    LevelDetectorBankSetRms(core->bank, 0);
    DynCoreSetThreshold(core.get(), threshold);
    DynCoreSetRatio(core.get(), 1.0f / userRatio);
    DynCoreSetGain(core.get(), gainDb);
    DynCoreSetAttack(core.get(), attackMs);
    DynCoreSetRelease(core.get(), releaseMs);
    return core;
}

// Feeds and gains one control period of x starting at pos (in place on a copy); returns the copy.
std::vector<float> RunPeriod(DynCore* core, const std::vector<float>& x, size_t pos)
{
    std::vector<float> piece(x.begin() + static_cast<long>(pos),
                             x.begin() + static_cast<long>(pos) + kPeriod);
    const float* in[1] = {piece.data()};
    LevelDetectorBankFeed(core->bank, in, kPeriod);
    float* out[1] = {piece.data()};
    DynCoreApply(core, out, kPeriod);
    return piece;
}

TEST(DynCore, ControlPeriodIsOneAndAHalfMillisecondsOfWholeSamples)
{
    struct Case
    {
        float rate;
        int period;
    };
    const Case cases[] = {{48000.0f, 72}, {44100.0f, 66}, {96000.0f, 144}, {192000.0f, 288}, {22050.0f, 33}};
    for (const Case& c : cases)
        EXPECT_EQ(DynControlPeriod(c.rate), c.period) << c.rate;
    EXPECT_EQ(DynControlPeriod(0.0f), 1);
    // Rates whose int conversion would be undefined give the smallest period.
    for (const float bad : {std::nanf(""), INFINITY, 1e30f})
        EXPECT_EQ(DynControlPeriod(bad), 1) << bad;
}

TEST(DynCore, TimeCoefficientCoversEightyFivePercentPerTimeConstant)
{
    CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f);
    // 0.15^(1.5 ms / t).
    struct Case
    {
        float ms;
        double expected;
    };
    const Case cases[] = {{0.1f, std::pow(0.15, 15.0)}, {30.0f, 0.90952}, {2000.0f, std::pow(0.15, 0.00075)}};
    for (const Case& c : cases)
        EXPECT_NEAR(DynCoreTimeCoef(core.get(), c.ms), c.expected, 2e-5 * c.expected + 1e-12) << c.ms;
    EXPECT_EQ(DynCoreTimeCoef(core.get(), 0.0f), 0.0f);
}

TEST(DynCore, GainConvergesToTheStaticCurve)
{
    struct Case
    {
        float peak; // sine peak in, or 0 for digital silence
        float userRatio, gainDb;
        float expectedGain;
    };
    const Case cases[] = {
        {0.01f, 2.5f, 0.0f, 0.17783f},  // -40 dB: 1.5 x -10 dB = -15 dB
        {0.1f, 2.5f, 0.0f, 1.0f},       // -20 dB: above the threshold
        {0.01f, 1.0f, -6.0f, 0.50119f}, // ratio 1: the output gain at every level
        {0.0f, 2.5f, 0.0f, 6.3096e-8f}, // silence: the change is floored at -144 dB
    };
    for (const Case& c : cases)
    {
        CorePtr core = MakeGateCore(-30.0f, c.userRatio, 2.0f, 5.0f, c.gainDb);
        const std::vector<float> x = testsig::Sine(kPeriod * 400, 1000.0, 48000.0, c.peak);
        for (size_t pos = 0; pos < x.size(); pos += kPeriod)
            RunPeriod(core.get(), x, pos);
        EXPECT_NEAR(core->currentGain, c.expectedGain, 1e-3f * c.expectedGain) << c.peak;
        EXPECT_TRUE(std::isfinite(core->currentGain));
    }
}

TEST(DynCore, ReleaseApproachesTheTargetGeometrically)
{
    // Step from peak 0.5 to 0.001 with release 30 ms: target 10^(-45/20) (level -60 dB,
    // 1.5 x -30 dB), and each update covers the distance by the factor 0.15^(1.5/30) = 0.9095.
    CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 30.0f);
    std::vector<float> x = testsig::Sine(kPeriod * 100, 1000.0, 48000.0, 0.5f);
    const std::vector<float> quiet = testsig::Sine(kPeriod * 80, 1000.0, 48000.0, 0.001f);
    x.insert(x.end(), quiet.begin(), quiet.end());
    const double target = std::pow(10.0, -45.0 / 20.0);
    std::vector<double> gains;
    for (size_t pos = 0; pos < x.size(); pos += kPeriod)
    {
        RunPeriod(core.get(), x, pos);
        gains.push_back(core->currentGain);
    }
    ASSERT_NEAR(gains[99], 1.0, 1e-6);
    // The loud half-waves leave the four-period window within six updates.
    for (size_t k = 106; k < 140; ++k)
        EXPECT_NEAR((gains[k] - target) / (gains[k - 1] - target), 0.90952, 1e-4) << k;
}

TEST(DynCore, GainRampsLinearlyAcrossThePeriodAfterEachUpdate)
{
    // DC of 1 through the core shows the applied gain: the update at the end of each period
    // ramps the gain linearly across the next period, so the gain at a sample depends only
    // on the samples before it.
    CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f);
    const std::vector<float> quiet = testsig::Constant(kPeriod * 20, 0.003f); // -50 dB
    std::vector<float> probe(kPeriod);
    std::vector<float> gains; // the gain computed at the end of each period
    for (int k = 0; k < 20; ++k)
    {
        const float* in[1] = {quiet.data() + k * kPeriod};
        LevelDetectorBankFeed(core->bank, in, kPeriod);
        std::fill(probe.begin(), probe.end(), 1.0f);
        float* out[1] = {probe.data()};
        DynCoreApply(core.get(), out, kPeriod);
        if (k >= 2)
        {
            const float from = gains[static_cast<size_t>(k - 2)], to = gains[static_cast<size_t>(k - 1)];
            for (int i = 0; i < kPeriod; i += 7)
                ASSERT_NEAR(probe[static_cast<size_t>(i)], from + (to - from) * i / kPeriod, 1e-5f)
                    << "period " << k << " sample " << i;
        }
        gains.push_back(core->currentGain);
    }
    EXPECT_LT(gains.back(), 0.1f); // the gate closed: -50 dB in, 1.5 x -20 dB = -30 dB
}

TEST(DynCore, FirstPeriodAfterResetUpdatesTwice)
{
    // Right after a reset an update runs before any audio and another at the end of a whole
    // first period, with the same level: gain = t + (1 - t) c^2 for release coefficient c.
    CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 30.0f);
    DynCoreReset(core.get());
    const std::vector<float> x = testsig::Constant(kPeriod, 0.001f); // -60 dB: target 10^(-45/20)
    RunPeriod(core.get(), x, 0);
    const double t = std::pow(10.0, -45.0 / 20.0);
    const double c = core->releaseCoef;
    EXPECT_NEAR(core->currentGain, t + (1.0 - t) * c * c, 1e-6);
    EXPECT_EQ(DynCoreSamplesToUpdate(core.get()), static_cast<uint64_t>(kPeriod));
}

TEST(DynCore, CallEndingInsideAPeriodLeavesTheRemainder)
{
    CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f);
    std::vector<float> x(100, 0.1f);
    float* out[1] = {x.data()};
    DynCoreApply(core.get(), out, 100); // update at once, then 72, then 28 into the next period
    EXPECT_EQ(DynCoreSamplesToUpdate(core.get()), 44u);
    DynCoreApply(core.get(), out, 44);
    EXPECT_EQ(DynCoreSamplesToUpdate(core.get()), 72u);
}

TEST(DynCore, AlignedGridPutsTheNextUpdateOnATimelineMultipleOfThePeriod)
{
    // A core part-way through a period (28 samples in, as above) told where the timeline stands:
    // its next update comes 1 to 72 samples on, at the first multiple of 72 after the position,
    // negative positions (a host's pre-roll) included.
    struct Case
    {
        int64_t position;
        uint64_t toUpdate;
    };
    const Case cases[] = {{0, 72},   {1, 71},  {71, 1},  {72, 72},    {73, 71}, {-1, 1},
                          {-72, 72}, {-73, 1}, {28, 44}, {480037, 59}}; // 28 + 44 = 72: already on the grid;
                                                                        // 480037 = 6667 x 72 + 13
    for (const Case& c : cases)
    {
        CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f);
        std::vector<float> x(100, 0.1f);
        float* out[1] = {x.data()};
        DynCoreApply(core.get(), out, 100);
        const float gain = core->currentGain;
        DynCoreAlignToTimeline(core.get(), c.position);
        EXPECT_EQ(DynCoreSamplesToUpdate(core.get()), c.toUpdate) << c.position;
        EXPECT_EQ((c.position + (int64_t)c.toUpdate) % kPeriod, 0) << c.position;
        EXPECT_EQ(core->currentGain, gain) << "the gain carries on";
    }
    // Right after a reset the update due at once already lies on the grid at a multiple; elsewhere
    // the first update waits for the grid.
    CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f);
    DynCoreReset(core.get());
    DynCoreAlignToTimeline(core.get(), 144);
    EXPECT_EQ(DynCoreSamplesToUpdate(core.get()), 0u);
    DynCoreAlignToTimeline(core.get(), 150);
    EXPECT_EQ(DynCoreSamplesToUpdate(core.get()), 66u);
}

TEST(DynCore, GainMetersReadAndResetWithoutOutputGain)
{
    CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f, -6.0f);
    EXPECT_FALSE(DynCoreTakeFresh(core.get()));
    const std::vector<float> x = testsig::Sine(kPeriod * 200, 1000.0, 48000.0, 0.01f);
    for (size_t pos = 0; pos < x.size(); pos += kPeriod)
        RunPeriod(core.get(), x, pos);
    EXPECT_TRUE(DynCoreTakeFresh(core.get()));
    EXPECT_FALSE(DynCoreTakeFresh(core.get()));
    float minDb = 0.0f, maxDb = 0.0f;
    DynCoreReadGainMeter(core.get(), &minDb, &maxDb);
    EXPECT_NEAR(minDb, -15.0f, 0.01f);
    EXPECT_GT(maxDb, minDb); // the gain fell from 1 at the start
    // Settled: both meters read the curve's -15 dB at -40 dB in; the -6 dB output gain is
    // divided out.
    for (size_t pos = 0; pos < x.size(); pos += kPeriod)
        RunPeriod(core.get(), x, pos);
    DynCoreReadGainMeter(core.get(), &minDb, &maxDb);
    EXPECT_NEAR(minDb, -15.0f, 0.01f);
    EXPECT_NEAR(maxDb, -15.0f, 0.01f);
    DynCoreReadGainMeter(core.get(), &minDb, &maxDb);
    EXPECT_FLOAT_EQ(minDb, 0.0f);    // reset value 1
    EXPECT_FLOAT_EQ(maxDb, -200.0f); // reset value 1e-10
}

TEST(DynCore, CurveSettingsTakeEffectAtTheNextUpdateAsIfEachRebuiltAtOnce)
{
    // Preset changes of threshold, ratio, gain and knee between periods: the core that rebuilds its
    // curve once at the next update against one that rebuilds it after every setter, as the
    // setters once did. Same samples, bit for bit.
    struct Change
    {
        size_t period; // the change lands before this period
        float threshold, userRatio, gainDb, kneeDb;
    };
    const Change changes[] = {{5, -40.0f, 4.0f, 3.0f, 6.0f},
                              {40, -20.0f, 1.5f, -6.0f, 0.0f},
                              {41, -55.0f, 10.0f, 0.0f, 12.0f},
                              {90, -30.0f, 2.5f, 0.0f, 0.0f}};
    testsig::SpeechLikeSettings speech;
    const std::vector<float> x = testsig::SpeechLike(kPeriod * 120, speech);
    CorePtr once = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f);
    CorePtr eager = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f);
    DynCoreUpdateCurve(eager.get());
    for (size_t period = 0; period < 120; ++period)
    {
        for (const Change& c : changes)
            if (c.period == period)
            {
                DynCoreSetThreshold(once.get(), c.threshold);
                DynCoreSetRatio(once.get(), 1.0f / c.userRatio);
                DynCoreSetGain(once.get(), c.gainDb);
                DynCoreSetKnee(once.get(), c.kneeDb);
                EXPECT_TRUE(once->curveDirty);
                DynCoreSetThreshold(eager.get(), c.threshold);
                DynCoreUpdateCurve(eager.get());
                DynCoreSetRatio(eager.get(), 1.0f / c.userRatio);
                DynCoreUpdateCurve(eager.get());
                DynCoreSetGain(eager.get(), c.gainDb);
                DynCoreUpdateCurve(eager.get());
                DynCoreSetKnee(eager.get(), c.kneeDb);
                DynCoreUpdateCurve(eager.get());
            }
        ASSERT_EQ(RunPeriod(once.get(), x, period * kPeriod), RunPeriod(eager.get(), x, period * kPeriod))
            << "period " << period;
        EXPECT_FALSE(once->curveDirty);
    }
}

TEST(DynCore, EveryUpdateTargetsTheCurveAtItsLevel)
{
    // A level held over several updates reuses its target; a curve change in between must not. Each
    // update's target against the curve and power evaluated afresh at the update's level, on speech
    // (levels held while a peak stays in the window) with curve changes where the level is held.
    const std::vector<float> x = testsig::SpeechLike(kPeriod * 60, testsig::SpeechLikeSettings{});
    const std::vector<float> held = testsig::Constant(kPeriod * 20, 0.25f); // one level throughout
    CorePtr core = MakeGateCore(-30.0f, 2.5f, 2.0f, 5.0f);
    int reused = 0;
    float previous = NAN;
    for (size_t period = 0; period < 80; ++period)
    {
        const std::vector<float>& source = period < 60 ? x : held;
        const size_t pos = (period < 60 ? period : period - 60) * kPeriod;
        if (period == 65 || period == 70)
            DynCoreSetThreshold(core.get(), period == 65 ? -6.0f : -40.0f); // above, then below the level
        if (period == 75)
            DynCoreSetGain(core.get(), -3.0f);
        RunPeriod(core.get(), source, pos);
        float change = DynCurveEval(&core->curve, core->lastLevel) - core->lastLevel;
        change = change > kDynCoreGainFloorDb ? change : kDynCoreGainFloorDb;
        ASSERT_EQ(core->targetGain, std::pow(10.0f, change / 20.0f)) << "period " << period;
        ASSERT_EQ(core->lastGainChange, change) << "period " << period;
        reused += core->lastLevel == previous ? 1 : 0;
        previous = core->lastLevel;
    }
    EXPECT_GT(reused, 10); // the held levels were there to be reused
}

TEST(DynCore, FactorPassesEqualThePlainProducts)
{
    // The gate's factor passes (one pair for all samples, or a pair per sample, each also with the
    // output meter's pass folded in) against the plain product per sample and channel, bit for bit:
    // mono and stereo, lengths around the vector steps, in place and apart, inputs with -0, NaN,
    // infinities and tiny values, factors with -0 and one that leaves products below the meter's
    // threshold.
    const float specials[] = {-0.0f, NAN, INFINITY, -INFINITY, 1e-39f, -3.5f};
    const float factors[][2] = {{0.25f, 0.75f}, {1.0f, 0.0f}, {-0.0f, 1.0f}, {6.3e-8f, 0.9999999f}};
    auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
    };
    for (int channels : {1, 2})
        for (size_t n : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 37, 256})
            for (bool inPlace : {false, true})
                for (const auto& f : factors)
                {
                    std::vector<float> x[2], pairs(2 * n);
                    for (int c = 0; c < 2; ++c)
                    {
                        x[c] = testsig::Noise(static_cast<int>(n), 0.8f, static_cast<uint32_t>(7 + c));
                        for (size_t i = 0; i < n; i += 5)
                            x[c][i] = specials[(i / 5 + c) % std::size(specials)];
                    }
                    for (size_t i = 0; i < n; ++i)
                    {
                        pairs[2 * i] = i % 3 == 0 ? f[0] : 0.01f * static_cast<float>(i);
                        pairs[2 * i + 1] = i % 4 == 0 ? f[1] : -0.0f;
                    }
                    for (bool perSample : {false, true})
                    {
                        std::vector<float> gated[2], residual[2], expectGated[2], expectResidual[2];
                        const float* in[2];
                        float* g[2];
                        float* r[2];
                        for (int c = 0; c < 2; ++c)
                        {
                            gated[c] = inPlace ? x[c] : std::vector<float>(n, 9.0f);
                            residual[c].assign(n, 9.0f);
                            expectGated[c].resize(n);
                            expectResidual[c].resize(n);
                            for (size_t i = 0; i < n; ++i)
                            {
                                const float a = perSample ? pairs[2 * i] : f[0];
                                const float b = perSample ? pairs[2 * i + 1] : f[1];
                                expectGated[c][i] = a * x[c][i];
                                expectResidual[c][i] = b * x[c][i];
                            }
                            in[c] = inPlace ? gated[c].data() : x[c].data();
                            g[c] = gated[c].data();
                            r[c] = residual[c].data();
                        }
                        // The same pass with the output meter folded in, against the plain products
                        // metered afterwards.
                        std::vector<float> meteredGated[2] = {gated[0], gated[1]};
                        std::vector<float> meteredResidual[2] = {residual[0], residual[1]};
                        const float* meteredIn[2];
                        float* mg[2];
                        float* mr[2];
                        for (int c = 0; c < 2; ++c)
                        {
                            meteredIn[c] = inPlace ? meteredGated[c].data() : x[c].data();
                            mg[c] = meteredGated[c].data();
                            mr[c] = meteredResidual[c].data();
                        }
                        if (perSample)
                            DynCoreApplyFactors(channels, in, pairs.data(), g, r, n);
                        else
                            DynCoreApplyFactorPair(channels, in, f[0], f[1], g, r, n);
                        float peaks[2] = {0.3f, 0.0f}; // a peak from an earlier pass stays when higher
                        DynCoreApplyFactorsMetered(channels, meteredIn, perSample ? pairs.data() : nullptr,
                                                   f[0], f[1], mg, mr, n, peaks);
                        // Without a residual: the same gated samples and peaks, nothing else written.
                        std::vector<float> bareGated[2] = {x[0], x[1]};
                        float* bg[2] = {bareGated[0].data(), bareGated[1].data()};
                        const float* bareIn[2] = {bg[0], bg[1]};
                        float barePeaks[2] = {0.3f, 0.0f};
                        DynCoreApplyFactorsMetered(channels, bareIn, perSample ? pairs.data() : nullptr, f[0],
                                                   f[1], bg, nullptr, n, barePeaks);
                        const std::string where = std::to_string(channels) + " ch, n " + std::to_string(n) +
                                                  (inPlace ? " in place" : "") +
                                                  (perSample ? " per sample" : "");
                        for (int c = 0; c < channels; ++c)
                        {
                            ASSERT_TRUE(sameBits(gated[c], expectGated[c])) << where;
                            ASSERT_TRUE(sameBits(residual[c], expectResidual[c])) << where;
                            float peak = c == 0 ? 0.3f : 0.0f;
                            for (float& y : expectGated[c])
                            {
                                const float a = std::fabs(y);
                                peak = a > peak ? a : peak;
                                y = static_cast<double>(a) < 1e-10 ? 0.0f : y;
                            }
                            ASSERT_TRUE(sameBits(meteredGated[c], expectGated[c])) << where;
                            ASSERT_TRUE(sameBits(meteredResidual[c], expectResidual[c])) << where;
                            ASSERT_EQ(peaks[c], peak) << where;
                            ASSERT_TRUE(sameBits(bareGated[c], expectGated[c])) << where;
                            ASSERT_EQ(barePeaks[c], peak) << where;
                        }
                    }
                }
}

} // namespace
