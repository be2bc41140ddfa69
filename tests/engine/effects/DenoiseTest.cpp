#include "engine/effects/Denoise.h"

#include "engine/base/AllocHooks.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Signals.h"
#include "tests/support/ToneLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct DenoiseDeleter
{
    void operator()(Denoise* d) const { DenoiseDestroy(d); }
};
using DenoisePtr = std::unique_ptr<Denoise, DenoiseDeleter>;

constexpr float kRate = 48000.0f;
constexpr int kHop = 128;     // 512 / 4 at 48 kHz
constexpr int kLatency = 640; // frame 512 + hop 128
// Uniform noise of peak sqrt(3) sigma has standard deviation sigma.
constexpr float kNoisePeak = 0.1f * 1.7320508f;

// Planar output and residual of a run.
struct Rendered
{
    std::vector<std::vector<float>> out;
    std::vector<std::vector<float>> residual;
};

// Processes every channel of in through d in calls of callSize samples.
Rendered Process(Denoise* d, const std::vector<std::vector<float>>& in, int callSize)
{
    const int channels = static_cast<int>(in.size());
    const int n = static_cast<int>(in[0].size());
    Rendered run;
    run.out.assign(channels, std::vector<float>(n));
    run.residual.assign(channels, std::vector<float>(n));
    for (int pos = 0; pos < n; pos += callSize)
    {
        const int len = std::min(callSize, n - pos);
        const float* ins[2];
        float* outs[2];
        float* res[2];
        for (int c = 0; c < channels; ++c)
        {
            ins[c] = in[c].data() + pos;
            outs[c] = run.out[c].data() + pos;
            res[c] = run.residual[c].data() + pos;
        }
        DenoiseProcess(d, ins, outs, res, len);
    }
    return run;
}

// Mean power per FFT bin of x[begin, end) between f0 and f1 Hz: Hann-windowed 4096-point
// transforms, half overlapping, averaged.
double BandPower(const std::vector<float>& x, int begin, int end, double f0, double f1)
{
    constexpr int kSize = 4096;
    RealFft* fft = RealFftCreate(0, kSize);
    std::vector<float> buf(2 * kSize);
    double sum = 0.0;
    int count = 0;
    const int b0 = static_cast<int>(std::ceil(f0 * kSize / kRate));
    const int b1 = static_cast<int>(std::floor(f1 * kSize / kRate));
    for (int start = begin; start + kSize <= end; start += kSize / 2)
    {
        for (int i = 0; i < kSize; ++i)
            buf[i] = x[start + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSize));
        RealFftForward(fft, buf.data());
        for (int k = b0; k <= b1; ++k)
            sum += double(buf[2 * k]) * buf[2 * k] + double(buf[2 * k + 1]) * buf[2 * k + 1];
        count += b1 - b0 + 1;
    }
    RealFftDestroy(fft);
    return sum / count;
}

double Db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

// Learns the given mono or stereo material with a timed learn of the default 0.5 s.
void Learn(Denoise* d, const std::vector<std::vector<float>>& material)
{
    DenoiseSetLearnMode(d, 1);
    Process(d, material, 256);
    ASSERT_EQ(d->learnArmed, 0) << "the learn did not complete";
}

struct CallbackCount
{
    int calls = 0;
    uint64_t atSample = 0;
    uint64_t clock = 0;
};

void CountCallback(void* user)
{
    CallbackCount* c = static_cast<CallbackCount*>(user);
    c->calls += 1;
    c->atSample = c->clock;
}

} // namespace

TEST(Denoise, LatencyFollowsTheNearestStandardRate)
{
    struct Case
    {
        float rate;
        int latency; // frame + hop, frame from the rate table
    };
    const Case cases[] = {{8000.0f, 160},  {11025.0f, 160},  {44100.0f, 640},  {48000.0f, 640},
                          {50000.0f, 640}, {96000.0f, 1280}, {192000.0f, 2560}};
    for (const Case& c : cases)
    {
        DenoisePtr d(DenoiseCreate(c.rate, 1));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(DenoiseLatency(d.get()), c.latency) << c.rate;
    }
}

TEST(Denoise, CreateCutsChannelsToTwoAndFailsCleanlyWhenMemoryIsShort)
{
    DenoisePtr d(DenoiseCreate(kRate, 5));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numChannels, 2);
    // Every allocation in turn fails: creation returns null and gives back all it got.
    for (int n = 0; n < 100; ++n)
    {
        AllocCounter counter;
        counter.failAfter(n);
        Denoise* partial = DenoiseCreate(kRate, 2);
        const int succeeded = std::min(n, counter.allocations());
        if (partial != nullptr)
        {
            DenoiseDestroy(partial);
            break;
        }
        EXPECT_EQ(counter.frees(), succeeded) << "failing after " << n << " allocations";
    }
}

TEST(Denoise, AnchorBinsAndDefaultCurves)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    // round(2048 x 20 x 2^k / 48000), the octaves from 20 Hz to 20 kHz.
    const int expected[kDenoiseNumAnchors] = {1, 2, 3, 7, 14, 27, 54, 107, 214, 428, 853};
    for (int k = 0; k < kDenoiseNumAnchors; ++k)
        EXPECT_EQ(d->anchorBins[k], expected[k]) << k;
    DenoiseUpdateCurves(d.get());
    for (int k = 0; k < d->numBins; k += 97)
    {
        EXPECT_NEAR(d->thresholdCurve.perBin[k], 7.943282f, 1e-5f) << k; // 10^(9 / 10)
        EXPECT_NEAR(d->amountCurve.perBin[k], 0.0630957f, 1e-6f) << k;   // 10^(-24 / 20)
        EXPECT_NEAR(d->attackCurve.perBin[k], 0.2666667f, 1e-6f) << k;   // (1 / 375 s) / 10 ms
        EXPECT_NEAR(d->releaseCurve.perBin[k], 0.0266667f, 1e-6f) << k;  // (1 / 375 s) / 100 ms
    }
}

TEST(Denoise, CurvePointsInterpolateBetweenAnchors)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    DenoiseSetAmount(d.get(), 20.0f);
    DenoiseSetAmountPoint(d.get(), 5, 2.0f);  // 40 dB at anchor 5 (bin 27)
    DenoiseSetAmountPoint(d.get(), 11, 9.0f); // ignored
    DenoiseUpdateCurves(d.get());
    const float* amount = d->amountCurve.perBin;
    EXPECT_NEAR(amount[27], 0.01f, 1e-6f);
    EXPECT_NEAR(amount[14], 0.1f, 1e-6f);
    EXPECT_NEAR(amount[54], 0.1f, 1e-6f);
    // Halfway between bins 27 and 54 (40.5 is not a bin: 41 is 14/27 of the way back up).
    EXPECT_NEAR(amount[41], 0.01f + 14.0f / 27.0f * 0.09f, 1e-6f);
    EXPECT_EQ(d->amountCurve.dirty, 0);
}

TEST(Denoise, KneeLawsAreReadAtOnePointZeroOneX)
{
    struct Case
    {
        int knee;
        float x;
        float gain;
    };
    const Case cases[] = {
        {1, 0.5f, 0.495f}, // 1 - 1.01 x
        {0, 0.0f, 1.0f},   // every law is 1 at 0
        {1, 0.0f, 1.0f},
        {2, 0.0f, 1.0f},
        {0, 0.25f, 1.0f - std::sqrt(0.2525f)}, // 1 - sqrt(1.01 x), between table points
        {2, 0.5f, std::sqrt(0.495f)},
        {0, 1.0f, 0.0f}, // 0 from x = 100/101 on
        {2, 0.995f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(UniformTableLookup(&NoiseKneeTables[c.knee], c.x), c.gain, 2e-3f) << c.knee << " " << c.x;
    DenoisePtr d(DenoiseCreate(kRate, 1));
    DenoiseSetKnee(d.get(), 7);
    EXPECT_EQ(d->kneeTable, &NoiseKneeTables[2]);
    DenoiseSetKnee(d.get(), -1);
    EXPECT_EQ(d->kneeTable, &NoiseKneeTables[0]);
}

TEST(Denoise, WindowNamesCompareOnTheirFirstEightCharacters)
{
    struct Case
    {
        const char* name;
        bool made;
    };
    const Case cases[] = {{"rectangular", true}, {"rectangu", true}, {"triangular", true},
                          {"hanning", true},     {"hann", false},    {"rect", false},
                          {"", false},           {"blackman", false}};
    for (const Case& c : cases)
    {
        float* w = WindowCreateNamed(c.name, 8);
        EXPECT_EQ(w != nullptr, c.made) << c.name;
        MemFree(w);
    }
    EXPECT_EQ(WindowCreateNamed(nullptr, 8), nullptr);

    float* hanning = WindowCreateNamed("hanning", 7);
    float* sym = WindowCreateHannSym(7);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(hanning[i], sym[i]) << i;
    EXPECT_FLOAT_EQ(sym[3], 1.0f); // (1 - cos(2 pi 4 / 8)) / 2: the middle of an odd window
    MemFree(hanning);
    MemFree(sym);

    float* odd = WindowCreateTriangle(5);
    const float oddExpected[5] = {1.0f / 3, 2.0f / 3, 1.0f, 2.0f / 3, 1.0f / 3}; // 2 (i + 1) / 6
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(odd[i], oddExpected[i]) << i;
    float* even = WindowCreateTriangle(4);
    const float evenExpected[4] = {0.25f, 0.75f, 0.75f, 0.25f}; // (2 (i + 1) - 1) / 4
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(even[i], evenExpected[i]) << i;
    MemFree(odd);
    MemFree(even);
}

TEST(Denoise, FullAmountPassesTheDcBlockedInputDelayed)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    DenoiseSetAmount(d.get(), 0.0f); // gain floor 1
    DenoiseSetAutoAttack(d.get(), 0);
    const int n = 48000;
    std::vector<float> x = testsig::Mix(testsig::Sine(n, 440.0, kRate, 0.4f), testsig::Noise(n, 0.1f, 3));
    for (float& v : x)
        v += 0.2f; // a DC offset for the blocker to remove
    const Rendered run = Process(d.get(), {x}, 300);

    // The reference: the same DC blocker over the input, delayed by frame + hop.
    std::vector<float> blocked(n);
    double state = 0.0;
    FirstOrderProcess(x.data(), blocked.data(), n, &d->dcCoefs, &state);
    // Silence until the latency has passed (up to the spread of the first frames' gains).
    for (int i = 0; i < kLatency; ++i)
        ASSERT_LT(std::fabs(run.out[0][i]), 1e-6f) << i;
    const float peak = testsig::PeakAbs(blocked, n / 2);
    float worst = 0.0f;
    float worstResidual = 0.0f;
    for (int i = n / 2; i < n; ++i) // settled: the gains have risen from 0 to 1
    {
        worst = std::max(worst, std::fabs(run.out[0][i] - blocked[i - kLatency]));
        worstResidual = std::max(worstResidual, std::fabs(run.residual[0][i]));
    }
    EXPECT_LT(worst, 0.0025f * peak);
    EXPECT_LT(worstResidual, 0.0025f * peak);
}

TEST(Denoise, OutputDoesNotDependOnTheCallSize)
{
    const int n = 9000;
    const std::vector<float> x = testsig::Noise(n, 0.3f, 9);
    DenoisePtr a(DenoiseCreate(kRate, 1));
    DenoisePtr b(DenoiseCreate(kRate, 1));
    const Rendered one = Process(a.get(), {x}, n);
    const Rendered pieces = Process(b.get(), {x}, 77);
    EXPECT_EQ(one.out[0], pieces.out[0]);
    EXPECT_EQ(one.residual[0], pieces.residual[0]);
}

// The gain rule runs 8 (AVX2), 4 (SSE2) or 1 bin at a time; each width must give the same output to
// the bit, for every gain law, over material that takes every branch: bins below, at and above the
// noise, silent bins over an empty profile (the digital silence at the start) and level jumps.
TEST(Denoise, EveryGainLoopWidthGivesTheSameOutput)
{
    const int n = 24000;
    std::vector<float> speech = testsig::Mix(testsig::Sine(n, 700.0, kRate, 0.4f), testsig::Noise(n, 0.05f, 11));
    for (int i = 0; i < n; ++i)
        if ((i / 3000) % 2 == 0)
            speech[i] *= 0.02f; // bursts and pauses
    std::fill(speech.begin(), speech.begin() + 2000, 0.0f);
    const std::vector<std::vector<float>> in = {speech, testsig::Noise(n, 0.08f, 12)};
    std::vector<int> widths = {1, 4};
    if (DenoiseWidestGainLanes() == 8)
        widths.push_back(8);
    for (int knee = 0; knee < kDenoiseKneeCount; ++knee)
    {
        std::vector<Rendered> runs;
        for (int lanes : widths)
        {
            DenoisePtr d(DenoiseCreate(kRate, 2));
            d->gainLanes = lanes;
            DenoiseSetKnee(d.get(), knee);
            for (int ch = 0; ch < 2; ++ch)
                for (int band = 0; band < kDenoiseNumBands; ++band)
                    DenoiseSetFloor(d.get(), ch, band, -50.0f + static_cast<float>(band % 7) * 4.0f);
            runs.push_back(Process(d.get(), in, 500));
        }
        for (size_t w = 1; w < runs.size(); ++w)
        {
            EXPECT_EQ(runs[w].out, runs[0].out) << "knee " << knee << " lanes " << widths[w];
            EXPECT_EQ(runs[w].residual, runs[0].residual) << "knee " << knee << " lanes " << widths[w];
        }
    }
}

TEST(Denoise, LearnedWhiteNoiseIsRemovedWhileASineStays)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    const int learnLength = 36000;
    Learn(d.get(), {testsig::Noise(learnLength, kNoisePeak, 5)});
    DenoiseSetAmount(d.get(), 40.0f); // the chain's default

    const int n = 96000;
    const std::vector<float> noise = testsig::Noise(n, kNoisePeak, 6);
    const Rendered quiet = Process(d.get(), {noise}, 512);
    const double drop = Db(BandPower(quiet.out[0], n / 2, n, 2000.0, 10000.0) /
                           BandPower(noise, n / 2 - kLatency, n - kLatency, 2000.0, 10000.0));
    EXPECT_LT(drop, -35.0);

    const std::vector<float> sine = testsig::Sine(n, 1000.0, kRate, 0.5f);
    const std::vector<float> mixed = testsig::Mix(sine, testsig::Noise(n, kNoisePeak, 7));
    const Rendered tone = Process(d.get(), {mixed}, 512);
    const double sineChange = Db(BandPower(tone.out[0], n / 2, n, 950.0, 1050.0) /
                                 BandPower(sine, n / 2 - kLatency, n - kLatency, 950.0, 1050.0));
    EXPECT_NEAR(sineChange, 0.0, 1.0);
}

TEST(Denoise, TimedLearnCallsBackOnceAtItsLastFrame)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    CallbackCount count;
    DenoiseSetLearnCallback(d.get(), &CountCallback, &count);
    DenoiseSetLearnMode(d.get(), 1);

    // Digital silence first: armed, never triggered.
    const std::vector<float> silence(kHop * 100, 0.0f);
    Process(d.get(), {silence}, kHop);
    EXPECT_EQ(d->learning, 0);
    EXPECT_EQ(d->learnArmed, 1);

    // Then noise from a hop boundary, one hop per call: the frame after the first noisy hop
    // triggers and is the first learned frame; round(0.5 x 48000 / 128) = 188 frames in all.
    const std::vector<float> noise = testsig::Noise(kHop, kNoisePeak, 11);
    int completedAtCall = 0;
    for (int call = 1; call <= 400; ++call)
    {
        Process(d.get(), {noise}, kHop);
        if (count.calls == 1 && completedAtCall == 0)
            completedAtCall = call;
    }
    EXPECT_EQ(count.calls, 1);
    EXPECT_EQ(completedAtCall, 188);
    EXPECT_EQ(d->learnArmed, 0);
    EXPECT_EQ(d->learning, 0);
}

TEST(Denoise, WhiteNoiseLearnsItsLevelInEveryBand)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    Learn(d.get(), {testsig::Noise(36000, kNoisePeak, 13)});
    // A bin's mean power is sigma^2 times the window's sum of squares; in normalised dB that is
    // 10 log10(0.01 x sum w^2) - 42.144, about -39.3 dB.
    double sumSquares = 0.0;
    for (int i = 0; i < d->frame; ++i)
        sumSquares += double(d->analysisWindow[i]) * d->analysisWindow[i];
    const double expected = Db(0.01 * sumSquares) - d->specScaleDb;
    EXPECT_NEAR(expected, -39.3, 0.05);
    for (int band = 0; band < kDenoiseNumBands; ++band)
    {
        const double tolerance = d->bandPoints[0][band].x > 130.0f ? 1.0 : 2.0;
        EXPECT_NEAR(DenoiseGetFloor(d.get(), 0, band), expected, tolerance) << band;
    }
}

TEST(Denoise, StereoLearnWithASilentChannelStaysFinite)
{
    DenoisePtr d(DenoiseCreate(kRate, 2));
    const int n = 36000;
    const std::vector<float> silent(n, 0.0f);
    Learn(d.get(), {testsig::Noise(n, kNoisePeak, 17), silent});
    for (int band = 0; band < kDenoiseNumBands; ++band)
    {
        EXPECT_TRUE(std::isfinite(DenoiseGetFloor(d.get(), 0, band))) << band;
        EXPECT_EQ(DenoiseGetFloor(d.get(), 1, band), kDenoiseFloorMinDb) << band;
    }
    for (int i = 0; i < d->numBins; ++i)
        ASSERT_TRUE(std::isfinite(d->noiseProfile[1][i]) && d->noiseProfile[1][i] > 0.0f) << i;
    const Rendered run = Process(d.get(), {testsig::Noise(n, 0.3f, 18), testsig::Noise(n, 0.3f, 19)}, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(run.out[c][i]) && std::isfinite(run.residual[c][i])) << c << " " << i;
}

TEST(Denoise, ManualLearnEndsOneFrameAfterLearnModeGoesOff)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    CallbackCount count;
    DenoiseSetLearnCallback(d.get(), &CountCallback, &count);
    DenoiseSetLearnTime(d.get(), 1, 0.0f);
    DenoiseSetLearnMode(d.get(), 1);
    const std::vector<float> noise = testsig::Noise(kHop, kNoisePeak, 23);
    for (int call = 0; call < 600; ++call) // far beyond any timed learn
        Process(d.get(), {noise}, kHop);
    EXPECT_EQ(count.calls, 0);
    EXPECT_EQ(d->learnFrames, 600);

    DenoiseSetLearnMode(d.get(), 0); // stopping: the next frame is still learned
    EXPECT_EQ(d->learning, 1);
    Process(d.get(), {noise}, kHop);
    EXPECT_EQ(count.calls, 1);
    EXPECT_EQ(d->learnFrames, 601);
    EXPECT_EQ(d->learning, 0);
    EXPECT_GT(DenoiseGetFloor(d.get(), 0, 20), -60.0f);
}

TEST(Denoise, AbandonedTimedLearnKeepsFloorsAndProfile)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    CallbackCount count;
    DenoiseSetLearnCallback(d.get(), &CountCallback, &count);
    for (int band = 0; band < kDenoiseNumBands; ++band)
        DenoiseSetFloor(d.get(), 0, band, -70.0f);
    DenoiseApplyFloors(d.get());
    const std::vector<float> before(d->noiseProfile[0], d->noiseProfile[0] + d->numBins);

    DenoiseSetLearnMode(d.get(), 1);
    const std::vector<float> noise = testsig::Noise(kHop * 50, kNoisePeak, 29);
    Process(d.get(), {noise}, kHop);
    ASSERT_EQ(d->learning, 1);
    DenoiseSetLearnMode(d.get(), 0);
    Process(d.get(), {noise}, kHop);
    EXPECT_EQ(count.calls, 0);
    EXPECT_EQ(d->learning, 0);
    EXPECT_EQ(DenoiseGetFloor(d.get(), 0, 12), -70.0f);
    EXPECT_EQ(std::vector<float>(d->noiseProfile[0], d->noiseProfile[0] + d->numBins), before);
}

TEST(Denoise, FloorsBuildTheProfile)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    for (int band = 0; band < kDenoiseNumBands; ++band)
        DenoiseSetFloor(d.get(), 0, band, -60.0f);
    DenoiseSetFloor(d.get(), 1, 0, 0.0f); // a channel it does not have: ignored
    EXPECT_EQ(DenoiseGetFloor(d.get(), 1, 0), kDenoiseFloorMinDb);
    const std::vector<float> silence(64, 0.0f);
    Process(d.get(), {silence}, 64); // the block applies the floors
    EXPECT_EQ(d->floorsDirty, 0);
    const float flat = std::pow(10.0f, (d->specScaleDb - 60.0f) / 10.0f);
    for (int i = 0; i < d->numBins; ++i)
        ASSERT_NEAR(d->noiseProfile[0][i], flat, flat * 1e-4f) << i;

    // Band 0 alone: only bins below the second band (25.2 Hz, bin 1.07) change; bin 1 (23.4 Hz)
    // lies between 20 and 25.2 Hz and is interpolated in dB.
    DenoiseSetFloor(d.get(), 0, 0, -40.0f);
    DenoiseApplyFloors(d.get());
    EXPECT_NEAR(Db(d->noiseProfile[0][0]) - d->specScaleDb, -40.0, 1e-3);
    const double bin1Hz = 48000.0 / 2048.0;
    const double t = (bin1Hz - d->bandPoints[0][0].x) / (d->bandPoints[0][1].x - d->bandPoints[0][0].x);
    EXPECT_NEAR(Db(d->noiseProfile[0][1]) - d->specScaleDb, -40.0 - 20.0 * t, 1e-3);
    EXPECT_NEAR(d->noiseProfile[0][2], flat, flat * 1e-4f);
}

TEST(Denoise, ZeroPowerOverZeroProfileTakesTheLawAtZero)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    DenoiseSetAutoAttack(d.get(), 0);
    DenoiseUpdateCurves(d.get());
    // A profile of exact zeros over digital silence: every bin is 0 / 0.
    for (int i = 0; i < d->numBins; ++i)
        d->noiseProfile[0][i] = 0.0f;
    const std::vector<float> silence(kHop * 200, 0.0f);
    Process(d.get(), {silence}, kHop);
    for (int i = 0; i < d->numBins; ++i)
        ASSERT_NEAR(d->gain[0][i], 1.0f, 1e-3f) << i; // the law's value at 0, reached by the attack

    // With noise in the profile, silence is all noise: the amount curve decides.
    DenoiseApplyFloors(d.get());
    Process(d.get(), {silence}, kHop);
    for (int i = 0; i < 200; ++i)
        Process(d.get(), {silence}, kHop);
    EXPECT_NEAR(d->gain[0][100], d->amountCurve.perBin[100], 1e-3f);
}

TEST(Denoise, AutoAttackJumpsToTheTargetOnASuddenRise)
{
    DenoisePtr fast(DenoiseCreate(kRate, 1));
    DenoisePtr slow(DenoiseCreate(kRate, 1));
    DenoiseSetAutoAttack(slow.get(), 0);
    DenoiseSetAmount(fast.get(), 0.0f);
    DenoiseSetAmount(slow.get(), 0.0f);
    // A quiet stretch, then a hop 40 dB louder: the frame that sees it takes every rising gain
    // to its target at once, so the gain reaches 1 in one frame instead of rising at 0.27 a frame.
    std::vector<float> x = testsig::Noise(kHop * 20, 0.001f, 31);
    const std::vector<float> loud = testsig::Noise(kHop, 0.1f, 32);
    x.insert(x.end(), loud.begin(), loud.end());
    Process(fast.get(), {x}, kHop);
    Process(slow.get(), {x}, kHop);
    EXPECT_FLOAT_EQ(fast->gain[0][300], 1.0f);
    EXPECT_LT(slow->gain[0][300], 0.999f);
}

TEST(Denoise, AutoReleaseDropsToTheTargetOnceTheLevelHasFallen)
{
    // Floors far below the signal: loud noise keeps the gains near 1 (x about 1e-5), noise 60 dB
    // quieter lies under the profile raised by the 9 dB threshold (x = 1), so its target is the
    // amount floor, 10^(-24/20). Once the frames hold only quiet hops, the held, decaying energy of
    // the loud hops is still far above every recent hop (0.846^4 x 60 dB), so the automatic release
    // takes every falling gain to its target in that frame; without it the gain falls by 100 ms
    // releases, 2.7 % of the way a frame.
    const float floorGain = std::pow(10.0f, -24.0f / 20.0f);
    struct Case
    {
        int autoAttack;
        bool atTarget;
    };
    for (const Case c : {Case{1, true}, Case{0, false}})
    {
        DenoisePtr d(DenoiseCreate(kRate, 1));
        DenoiseSetAutoAttack(d.get(), c.autoAttack);
        for (int band = 0; band < kDenoiseNumBands; ++band)
            DenoiseSetFloor(d.get(), 0, band, -100.0f);
        std::vector<float> x = testsig::Noise(kHop * 200, 0.1f, 33);
        Process(d.get(), {x}, kHop);
        ASSERT_GT(d->gain[0][300], 0.99f);
        // Quiet hops, one per call: the fifth frame after the drop sees none of the loud ones.
        const std::vector<float> quiet = testsig::Noise(kHop * 5, 0.0001f, 34);
        Process(d.get(), {quiet}, kHop);
        if (c.atTarget)
        {
            EXPECT_NEAR(d->gain[0][300], floorGain, 1e-6f);
        }
        else
        {
            EXPECT_GT(d->gain[0][300], 0.8f);
        }
    }
}

TEST(Denoise, WhileLearningTheOutputIsTheUnprocessedDelayedInput)
{
    // Floors above the signal: processed, every bin would be cut to the amount floor (-24 dB). While
    // a learn runs the frames pass unchanged, so the output is the DC-blocked input delayed by
    // frame + hop, as with a gain floor of 1, and the output spectrum is the input's.
    DenoisePtr d(DenoiseCreate(kRate, 1));
    for (int band = 0; band < kDenoiseNumBands; ++band)
        DenoiseSetFloor(d.get(), 0, band, 0.0f);
    const int n = 48000;
    const std::vector<float> x = testsig::Mix(testsig::Sine(n, 440.0, kRate, 0.3f), testsig::Noise(n, 0.1f, 35));
    const int armedAt = 24000; // on a hop boundary
    const Rendered before = Process(d.get(), {std::vector<float>(x.begin(), x.begin() + armedAt)}, 256);
    DenoiseSetLearnTime(d.get(), 1, 0.0f); // manual: learns until switched off
    DenoiseSetLearnMode(d.get(), 1);
    const Rendered during = Process(d.get(), {std::vector<float>(x.begin() + armedAt, x.end())}, 256);
    ASSERT_EQ(d->learning, 1);

    std::vector<float> blocked(n);
    double state = 0.0;
    FirstOrderProcess(x.data(), blocked.data(), n, &d->dcCoefs, &state);
    const float peak = testsig::PeakAbs(blocked);
    // Processed before: far below the delayed input.
    double cut = 0.0, ref = 0.0;
    for (int i = armedAt - 8000; i < armedAt; ++i)
    {
        cut += double(before.out[0][i]) * before.out[0][i];
        ref += double(blocked[i - kLatency]) * blocked[i - kLatency];
    }
    EXPECT_LT(Db(cut / ref), -20.0);
    // Learning: the first frame learned is the one at the arming hop; from frame + hop samples on
    // the output holds only learned frames.
    float worst = 0.0f;
    for (int i = kLatency + kHop; i < n - armedAt; ++i)
        worst = std::max(worst, std::fabs(during.out[0][i] - blocked[armedAt + i - kLatency]));
    EXPECT_LT(worst, 0.0025f * peak);

    // The spectra hold maxima since their last read: read them once, then one learned frame later.
    std::vector<float> input(d->numBins), output(d->numBins);
    float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    DenoiseReadInput(d.get(), in);
    DenoiseReadOutput(d.get(), out);
    Process(d.get(), {testsig::Noise(kHop, 0.1f, 36)}, kHop);
    ASSERT_TRUE(DenoiseReadInput(d.get(), in));
    ASSERT_TRUE(DenoiseReadOutput(d.get(), out));
    EXPECT_EQ(output, input);
}

TEST(Denoise, ThresholdCurveDecidesWhatCountsAsNoise)
{
    // A tone at 1261.9 Hz (curve anchor 6) of amplitude 0.1: its peak bin reads -20 dB normalised,
    // 40 dB above flat floors of -60 dB. The threshold raises the profile per bin: at 9 dB the tone
    // is far above it and passes; at 45 dB (the scale, or point 6 at 5 x 9 dB) the profile covers
    // it and it is cut to the amount floor, -24 dB; point 3 (159 Hz) raises the threshold only
    // between 80 and 317 Hz and leaves the tone alone. A threshold of 34 dB puts the peak bin's
    // ratio at 0.25, where the soft law gives 1 - sqrt(1.01 x 0.25) = 0.4975 (-6.06 dB), and the
    // tone comes out close to that.
    const double toneHz = 20.0 * std::pow(1000.0, 0.6);
    struct Case
    {
        const char* what;
        float scaleDb;
        int point;
        float pointValue;
        double lowDb, highDb;
    };
    const Case cases[] = {
        {"9 dB", 9.0f, -1, 1.0f, -0.2, 0.05},
        {"45 dB", 45.0f, -1, 1.0f, -24.5, -23.5},
        {"9 dB, point 6 x 5", 9.0f, 6, 5.0f, -24.5, -23.5},
        {"9 dB, point 3 x 5", 9.0f, 3, 5.0f, -0.2, 0.05},
        {"34 dB", 34.0f, -1, 1.0f, -6.5, -5.6},
    };
    const int n = 48000;
    const std::vector<float> x = testsig::Sine(n, toneHz, kRate, 0.1f);
    for (const Case& c : cases)
    {
        DenoisePtr d(DenoiseCreate(kRate, 1));
        for (int band = 0; band < kDenoiseNumBands; ++band)
            DenoiseSetFloor(d.get(), 0, band, -60.0f);
        DenoiseSetThreshold(d.get(), c.scaleDb);
        if (c.point >= 0)
            DenoiseSetThresholdPoint(d.get(), c.point, c.pointValue);
        const Rendered run = Process(d.get(), {x}, 512);
        // From half a second: the gains have settled (attack 10 ms, release 100 ms).
        const double gainDb = 20.0 * std::log10(testsig::ToneAmplitude(run.out[0], toneHz, kRate, n / 2) / 0.1);
        EXPECT_GE(gainDb, c.lowDb) << c.what;
        EXPECT_LE(gainDb, c.highDb) << c.what;
    }
}

TEST(Denoise, OctaveSmoothingKeepsALinearSpectrumAndDropsWhatLiesAboveTheTop)
{
    // Each bin becomes the mean of its neighbours under a Hann window centred on it and divided by
    // its sum, so a spectrum rising linearly comes out the same wherever the window fits; at the top
    // bin the half of the window above fftSize / 2 finds no bins (0.5 octave: 357 points at bin
    // 1024, its lower half weighing about a half). Bin 0 keeps its value.
    const int fftSize = 2048;
    const int bins = fftSize / 2 + 1;
    std::vector<float> p(bins), s(bins, -1.0f);
    for (int i = 0; i < bins; ++i)
        p[i] = static_cast<float>(i) + 7.0f;
    std::vector<float> window(SpectrumSmoothWindowLength(bins - 1, 0.5f));
    SpectrumSmoothOctave(p.data(), fftSize, 0.5f, s.data(), bins, window.data());
    EXPECT_EQ(s[0], p[0]);
    for (int i = 1; i + SpectrumSmoothWindowLength(i, 0.5f) / 2 <= bins - 1; ++i)
        ASSERT_NEAR(s[i], p[i], 2e-6f * p[i]) << i;
    EXPECT_NEAR(s[bins - 1] / p[bins - 1], 0.5, 0.1);
}

TEST(Denoise, LearnAllocatesNothingOnTheAudioThread)
{
    DenoisePtr d(DenoiseCreate(kRate, 2));
    CallbackCount count;
    DenoiseSetLearnCallback(d.get(), &CountCallback, &count);
    LogCapture log(5); // learn lines are noted, not written, on the audio thread
    const std::vector<float> noise = testsig::Noise(kHop, kNoisePeak, 37);
    const std::vector<std::vector<float>> block = {noise, noise};
    std::vector<float> out0(kHop), out1(kHop), res0(kHop), res1(kHop);
    const float* ins[2] = {block[0].data(), block[1].data()};
    float* outs[2] = {out0.data(), out1.data()};
    float* res[2] = {res0.data(), res1.data()};
    {
        HeapAllocCounter counter;
        // A timed learn to its end, then a manual one stopped by hand.
        DenoiseSetLearnMode(d.get(), 1);
        for (int call = 0; call < 200; ++call)
            DenoiseProcess(d.get(), ins, outs, res, kHop);
        DenoiseSetLearnTime(d.get(), 1, 0.0f);
        DenoiseSetLearnMode(d.get(), 1);
        for (int call = 0; call < 50; ++call)
            DenoiseProcess(d.get(), ins, outs, res, kHop);
        DenoiseSetLearnMode(d.get(), 0);
        for (int call = 0; call < 5; ++call)
            DenoiseProcess(d.get(), ins, outs, res, kHop);
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_EQ(count.calls, 2);
    EXPECT_FALSE(log.contains("learning complete"));
    DenoiseFlushLog(d.get());
    EXPECT_TRUE(log.contains("learning triggered"));
    EXPECT_TRUE(log.contains("learning complete"));
    EXPECT_TRUE(log.contains("learnMode 0 isLearning 1 manualMode 1 learnTimeSec 0.000"));
}

TEST(Denoise, SpectraHoldMaximaSinceTheLastRead)
{
    DenoisePtr d(DenoiseCreate(kRate, 1));
    std::vector<float> row(d->numBins);
    float* rows[1] = {row.data()};
    EXPECT_FALSE(DenoiseReadInput(d.get(), rows));
    const std::vector<float> loud = testsig::Sine(kHop * 8, 1000.0, kRate, 0.5f);
    Process(d.get(), {loud}, kHop);
    ASSERT_TRUE(DenoiseReadInput(d.get(), rows));
    EXPECT_FALSE(DenoiseReadInput(d.get(), rows));
    // 1 kHz is bin 42.7 of 2048 at 48 kHz; a sine of amplitude A reads about A^2 / 4 x 4 = A^2
    // times the window's gain squared at its bin centre (here half way off it: a little lower).
    EXPECT_GT(row[43], 0.05f);
    const float loudPeak = row[43];

    // After a read the rows start afresh: once the frames (four hops long) hold only silence, the
    // loud frames before the last read no longer show.
    const std::vector<float> quiet(kHop * 6, 0.0f);
    Process(d.get(), {quiet}, kHop);
    ASSERT_TRUE(DenoiseReadInput(d.get(), rows));
    EXPECT_GT(row[43], loudPeak * 0.01f); // the first quiet frames still held the sine's tail
    Process(d.get(), {quiet}, kHop);
    ASSERT_TRUE(DenoiseReadInput(d.get(), rows));
    EXPECT_LT(row[43], loudPeak * 1e-6f);

    SpectDataSize shape{};
    DenoiseGetShape(d.get(), &shape);
    EXPECT_EQ(shape.fftSize, 2048);
    EXPECT_EQ(shape.numRows, 1);
}
