#include "engine/dsp/OnsetDetector.h"

#include "tests/support/AllocCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct OnsetDeleter
{
    void operator()(OnsetDetector* detector) const { OnsetDetectorDestroy(detector); }
};
using OnsetPtr = std::unique_ptr<OnsetDetector, OnsetDeleter>;

// Records every callback.
struct OnsetLog
{
    std::vector<int64_t> positions;
    std::vector<float> levels;

    static void Record(void* user, int64_t position, float level)
    {
        auto* log = static_cast<OnsetLog*>(user);
        log->positions.push_back(position);
        log->levels.push_back(level);
    }
};

OnsetPtr MakeDetector(OnsetLog& log, float sampleRate = 48000.0f)
{
    OnsetPtr detector(OnsetDetectorCreate(sampleRate));
    if (detector)
        OnsetDetectorAttach(detector.get(), &OnsetLog::Record, &log);
    return detector;
}

// Runs x through the detector in blocks cycling through the given lengths.
void RunBlocks(OnsetDetector* detector, const std::vector<float>& x, const std::vector<int>& blocks)
{
    size_t at = 0;
    for (size_t b = 0; at < x.size(); ++b)
    {
        const int n = std::min<int>(blocks[b % blocks.size()], static_cast<int>(x.size() - at));
        const float* channel = x.data() + at;
        OnsetDetectorProcess(detector, &channel, n);
        at += static_cast<size_t>(n);
    }
}

// Tone bursts at -20 dBFS, each 100 ms long, every 500 ms, after 200 ms of silence.
std::vector<float> Bursts(int count)
{
    const int n = 9600 + count * 24000;
    std::vector<float> x(n, 0.0f);
    const std::vector<float> tone = testsig::Sine(4800, 440.0, 48000.0, 0.1f);
    for (int b = 0; b < count; ++b)
        std::copy(tone.begin(), tone.end(), x.begin() + 9600 + b * 24000);
    return x;
}

} // namespace

TEST(OnsetDetector, CreatesWithTheDefaults)
{
    OnsetLog log;
    OnsetPtr detector = MakeDetector(log);
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(detector->numChannels, 1);
    EXPECT_EQ(detector->position, 0);
    EXPECT_EQ(detector->on, 0);
    EXPECT_NEAR(detector->onRatio, 2.8183829f, 1e-6f);   // 10^(9/20)
    EXPECT_NEAR(detector->offRatio, 0.89125094f, 1e-6f); // 10^(-1/20)
    EXPECT_NEAR(detector->minLevel, 0.01f, 1e-9f);       // 10^(-40/20)
    EXPECT_EQ(detector->params.refSmoothSec, 0.1f);
}

TEST(OnsetDetector, DcStepFiresOnceAtItsFirstSample)
{
    // The envelope jumps to 0.5 at once while the reference starts near 0; the low-pass then
    // settles on 0.5 (its step response overshoots by a few percent, less than 1 dB), so the
    // state stays on and no second onset follows.
    OnsetLog log;
    OnsetPtr detector = MakeDetector(log);
    ASSERT_NE(detector, nullptr);
    RunBlocks(detector.get(), std::vector<float>(48000, 0.5f), {48000});
    ASSERT_EQ(log.positions.size(), 1u);
    EXPECT_EQ(log.positions[0], 0);
    EXPECT_NEAR(log.levels[0], 0.01f, 1e-9f); // the minimum level, not the envelope
    EXPECT_EQ(detector->on, 1);
    EXPECT_EQ(detector->position, 48000);
}

TEST(OnsetDetector, SilenceAndLowLevelsNeverFire)
{
    struct Case
    {
        const char* what;
        std::vector<float> x;
    };
    const Case cases[] = {
        {"silence", std::vector<float>(96000, 0.0f)},
        {"noise below -40 dBFS", testsig::Noise(96000, 0.009f, 3)},
        {"step below -40 dBFS", std::vector<float>(96000, 0.0099f)},
    };
    for (const Case& c : cases)
    {
        OnsetLog log;
        OnsetPtr detector = MakeDetector(log);
        ASSERT_NE(detector, nullptr);
        RunBlocks(detector.get(), c.x, {4096});
        EXPECT_TRUE(log.positions.empty()) << c.what;
    }
}

TEST(OnsetDetector, BurstsFireAtTheSamePositionsInAnyBlockSplit)
{
    const std::vector<float> x = Bursts(4);
    OnsetLog whole;
    OnsetPtr reference = MakeDetector(whole);
    ASSERT_NE(reference, nullptr);
    RunBlocks(reference.get(), x, {static_cast<int>(x.size())}); // one call, cut into 512-sample chunks inside
    ASSERT_EQ(whole.positions.size(), 4u);
    for (int b = 0; b < 4; ++b)
    {
        // The first sample of the tone above 0.01: 0.1 sin(2 pi 440 i / 48000) > 0.01 from i = 2.
        EXPECT_EQ(whole.positions[b], 9600 + b * 24000 + 2) << b;
    }

    const std::vector<std::vector<int>> splits = {{1}, {37, 511}, {512}, {513, 2000, 7}};
    for (const std::vector<int>& split : splits)
    {
        OnsetLog log;
        OnsetPtr detector = MakeDetector(log);
        ASSERT_NE(detector, nullptr);
        RunBlocks(detector.get(), x, split);
        EXPECT_EQ(log.positions, whole.positions) << split[0];
    }
}

TEST(OnsetDetector, ChannelsAreSummedNotAveraged)
{
    // Two channels of 0.006 each: 0.012 together is above the 0.01 minimum, each alone is not.
    OnsetLog log;
    OnsetPtr detector = MakeDetector(log);
    ASSERT_NE(detector, nullptr);
    detector->numChannels = 2;
    const std::vector<float> a(2000, 0.006f), b(2000, 0.006f);
    const float* in[2] = {a.data(), b.data()};
    OnsetDetectorProcess(detector.get(), in, 2000);
    ASSERT_EQ(log.positions.size(), 1u);
    EXPECT_EQ(log.positions[0], 0);
    EXPECT_EQ(a[0], 0.006f); // the inputs are left alone
}

TEST(OnsetDetector, PositionsCountBeyondThirtyTwoBits)
{
    // Twelve hours at 48 kHz are past 2^31 samples: the position keeps counting.
    OnsetLog log;
    OnsetPtr detector = MakeDetector(log);
    ASSERT_NE(detector, nullptr);
    const int64_t start = (int64_t{1} << 32) + 5;
    detector->position = start;
    std::vector<float> x(1000, 0.0f);
    std::fill(x.begin() + 100, x.end(), 0.5f);
    RunBlocks(detector.get(), x, {1000});
    ASSERT_EQ(log.positions.size(), 1u);
    EXPECT_EQ(log.positions[0], start + 100);
}

TEST(OnsetDetector, ParamsChangeThresholdsAndKeepTheState)
{
    OnsetLog log;
    OnsetPtr detector = MakeDetector(log);
    ASSERT_NE(detector, nullptr);
    RunBlocks(detector.get(), std::vector<float>(1000, 0.5f), {1000});
    OnsetParams params = kOnsetDefaultParams;
    params.onDb = 12.0f; // as the crackle remover sets "Onset thresh"
    OnsetDetectorSetParams(detector.get(), params);
    EXPECT_NEAR(detector->onRatio, 3.9810717f, 1e-6f); // 10^(12/20)
    EXPECT_EQ(detector->on, 1);
    EXPECT_EQ(detector->position, 1000);
    EXPECT_GT(detector->follower->env, 0.4);
}

TEST(OnsetDetector, CreateFailsCleanlyWhenMemoryIsShort)
{
    AllocCounter counter;
    for (int allowed = 0; allowed < 4; ++allowed) // record, follower, two buffers
    {
        counter.reset();
        counter.failAfter(allowed);
        EXPECT_EQ(OnsetDetectorCreate(48000.0f), nullptr) << allowed;
        counter.failAfter(-1);
        EXPECT_EQ(counter.frees(), allowed) << allowed;
    }
}

TEST(OnsetDetector, OnsetsMatchThePlainStateLoop)
{
    // Settings that switch on and off often (a low on-threshold, an off-threshold close to the
    // reference) over clicks, tone bursts and silence in blocks of awkward lengths: every onset at
    // the position the one-sample loop over the same envelope and reference gives.
    OnsetLog log;
    OnsetPtr detector = MakeDetector(log);
    ASSERT_NE(detector, nullptr);
    OnsetParams params = kOnsetDefaultParams;
    params.onDb = 1.0f;
    params.offDb = -0.2f;
    params.minLevelDb = -60.0f;
    params.peakDecaySec = 0.005f;
    OnsetDetectorSetParams(detector.get(), params);

    std::vector<float> x = testsig::Noise(96000, 0.002f, 12);
    testsig::NoiseStream stream;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float u = stream.Next(1.0f);
        if (u > 0.998f)
            x[i] = stream.Next(0.9f);
        else if (u < -0.9995f)
            for (size_t k = 0; k < 400 && i + k < x.size(); ++k)
                x[i + k] += 0.3f * std::sin(0.07f * static_cast<float>(k));
    }
    std::fill(x.begin() + 40000, x.begin() + 50000, 0.0f);

    // The plain loop: the peak envelope, its low-pass and the state, sample by sample.
    std::vector<float> envelope(x.size()), reference(x.size());
    double env = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        env *= static_cast<double>(detector->follower->coef);
        const double a = std::fabs(static_cast<double>(x[i]));
        env = a > env ? a : env;
        envelope[i] = static_cast<float>(env);
    }
    BiquadState refState{0.0, 0.0};
    BiquadProcess(envelope.data(), reference.data(), static_cast<int>(x.size()), &detector->refCoefs, &refState);
    std::vector<int64_t> expected;
    int on = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float e = envelope[i], r = reference[i];
        int next = on;
        if (e > detector->minLevel && e > r * detector->onRatio)
            next = 1;
        else if (e < r * detector->offRatio)
            next = 0;
        if (next && !on)
            expected.push_back(static_cast<int64_t>(i));
        on = next;
    }

    RunBlocks(detector.get(), x, {1, 3, 600, 4, 5, 512, 513, 2, 77});
    EXPECT_GT(expected.size(), 50u);
    EXPECT_EQ(log.positions, expected);
    EXPECT_EQ(detector->on, on);
    EXPECT_EQ(detector->position, static_cast<int64_t>(x.size()));
}
