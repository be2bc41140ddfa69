#include "engine/effects/LevelDetector.h"

#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace
{

constexpr int kPeriod48k = 72; // control period at 48 kHz

struct BankDeleter
{
    void operator()(LevelDetectorBank* bank) const { LevelDetectorBankFree(bank); }
};
using BankPtr = std::unique_ptr<LevelDetectorBank, BankDeleter>;

BankPtr MakeBank(int channels, int period)
{
    return BankPtr(LevelDetectorBankCreate(channels, period));
}

void FeedMono(LevelDetectorBank* bank, const std::vector<float>& x, size_t begin, size_t n)
{
    const float* channels[1] = {x.data() + begin};
    LevelDetectorBankFeed(bank, channels, n);
}

TEST(LevelDetector, SineMeasuresItsPeakWithoutRippleInPeakMode)
{
    // A sine of peak 0.5 at fs/48: 20 log10(0.5) = -6.0206 dB once a half-wave has completed.
    const std::vector<float> sine = testsig::Sine(48 * 200, 1000.0, 48000.0, 0.5f);
    BankPtr bank = MakeBank(1, kPeriod48k);
    ASSERT_TRUE(bank);
    for (size_t pos = 0; pos + kPeriod48k <= sine.size(); pos += kPeriod48k)
    {
        FeedMono(bank.get(), sine, pos, kPeriod48k);
        const float level = LevelDetectorBankLevel(bank.get());
        if (pos >= 48)
        {
            ASSERT_NEAR(level, -6.0206f, 2e-4f) << "at sample " << pos;
        }
    }
}

TEST(LevelDetector, MeanSquareModeReadsThreeDecibelsBelowThePeak)
{
    // Mean square of a sine is A^2 / 2: 20 log10(0.5) - 3.0103 = -9.0309 dB.
    const std::vector<float> sine = testsig::Sine(48 * 100, 1000.0, 48000.0, 0.5f);
    BankPtr bank = MakeBank(1, kPeriod48k);
    LevelDetectorBankSetRms(bank.get(), 1);
    for (size_t pos = 0; pos + kPeriod48k <= sine.size(); pos += kPeriod48k)
    {
        FeedMono(bank.get(), sine, pos, kPeriod48k);
        const float level = LevelDetectorBankLevel(bank.get());
        if (pos >= 8 * kPeriod48k)
        {
            ASSERT_NEAR(level, -9.0309f, 0.05f) << "at sample " << pos;
        }
    }
}

TEST(LevelDetector, StereoLevelIsTheLouderChannel)
{
    struct Case
    {
        float left, right, expectedDb;
    };
    const Case cases[] = {
        {0.5f, 0.0f, -6.0206f}, // a silent channel does not lower the level
        {0.1f, 0.5f, -6.0206f},
        {0.0f, 0.0f, -144.0f}, // silence reads the floor
    };
    for (const Case& c : cases)
    {
        const std::vector<float> left = testsig::Sine(4800, 1000.0, 48000.0, c.left);
        const std::vector<float> right = testsig::Sine(4800, 1000.0, 48000.0, c.right);
        BankPtr bank = MakeBank(2, kPeriod48k);
        const float* channels[2] = {left.data(), right.data()};
        LevelDetectorBankFeed(bank.get(), channels, left.size());
        EXPECT_NEAR(LevelDetectorBankLevel(bank.get()), c.expectedDb, 2e-4f);
    }
}

TEST(LevelDetector, LongRunIsCutOnlyOnceItIsOverThirtyThreePeriods)
{
    // Period 1: the longest run is 33 samples; a run is cut when it is already longer.
    LevelDetector d{};
    LevelDetectorInit(&d, 1);
    const std::vector<float> dc = testsig::Constant(40, 0.5f);
    LevelDetectorPeak(&d, dc.data(), 34);
    EXPECT_EQ(d.runLength, 34); // 33 + 1: the test is made before the sample is added
    EXPECT_EQ(d.slots[d.current].length, 0);

    LevelDetectorPeak(&d, dc.data(), 1);
    // The cut stores the run and opens a one-sample run of the other polarity at -x.
    EXPECT_EQ(d.runLength, 1);
    EXPECT_FLOAT_EQ(d.runValue, -0.5f);
    EXPECT_FLOAT_EQ(LevelDetectorPeakLevel(&d), 0.5f);

    LevelDetectorPeak(&d, dc.data(), 1);
    EXPECT_EQ(d.runLength, 1);
    EXPECT_FLOAT_EQ(d.runValue, 0.5f);
    EXPECT_FLOAT_EQ(LevelDetectorPeakLevel(&d), 0.5f);
}

TEST(LevelDetector, DcLevelStaysAtItsMagnitude)
{
    const std::vector<float> dc = testsig::Constant(48000, -0.25f);
    BankPtr bank = MakeBank(1, kPeriod48k);
    for (size_t pos = 0; pos < dc.size(); pos += 100)
    {
        FeedMono(bank.get(), dc, pos, 100);
        ASSERT_NEAR(LevelDetectorBankLevel(bank.get()), -12.0412f, 1e-3f) << pos;
    }
}

TEST(LevelDetector, SlotAdvancesOnlyWhenItSpansMoreThanAPeriod)
{
    LevelDetector d{};
    LevelDetectorInit(&d, 4);
    // Half-waves of exactly one period: the first leaves the slot at 4 samples (not more
    // than a period), the second takes it to 8 and moves on.
    const float x[] = {1, 1, 1, 1, -1, -1, -1, -1, 1};
    LevelDetectorPeak(&d, x, 5);
    EXPECT_EQ(d.current, 0);
    EXPECT_EQ(d.slots[0].length, 4);
    LevelDetectorPeak(&d, x + 5, 4);
    EXPECT_EQ(d.current, 1);
    EXPECT_EQ(d.slots[0].length, 8);
    EXPECT_EQ(d.slots[1].length, 0);
}

TEST(LevelDetector, LoudHalfWaveIsRememberedWhileTheWindowWalkReachesItsSlot)
{
    // Period 4, window 16. A loud half-wave of 3 samples, then quiet half-waves of 5 samples
    // (each closes a slot). After quiet wave j is stored the slots newer than the loud one
    // hold 5 (j - 1) samples; the walk includes the slot that crosses the window, so the loud
    // slot is read while 5 (j - 1) <= 16, that is up to j = 4.
    LevelDetector d{};
    LevelDetectorInit(&d, 4);
    std::vector<float> x = {1.0f, 1.0f, 1.0f};
    float sign = -1.0f;
    for (int j = 0; j < 7; ++j, sign = -sign)
        for (int i = 0; i < 5; ++i)
            x.push_back(0.1f * sign);
    LevelDetectorPeak(&d, x.data(), 3);
    EXPECT_FLOAT_EQ(LevelDetectorPeakLevel(&d), 1.0f); // a half-wave in progress counts at once
    for (int j = 1; j <= 6; ++j)
    {
        // Feeding wave j + 1's first sample stores wave j.
        const size_t end = 3 + 5 * static_cast<size_t>(j) + 1;
        const size_t begin = 3 + 5 * static_cast<size_t>(j - 1) + (j == 1 ? 0 : 1);
        LevelDetectorPeak(&d, x.data() + begin, end - begin);
        EXPECT_FLOAT_EQ(LevelDetectorPeakLevel(&d), j <= 4 ? 1.0f : 0.1f) << "after wave " << j;
    }
}

TEST(LevelDetector, MetersHoldExtremesUntilRead)
{
    BankPtr bank = MakeBank(1, kPeriod48k);
    EXPECT_FALSE(LevelDetectorBankTakeFresh(bank.get()));
    const std::vector<float> loud = testsig::Sine(4800, 1000.0, 48000.0, 0.5f);
    const std::vector<float> quiet = testsig::Sine(48000, 1000.0, 48000.0, 0.01f);
    FeedMono(bank.get(), loud, 0, loud.size());
    LevelDetectorBankLevel(bank.get());
    FeedMono(bank.get(), quiet, 0, quiet.size());
    LevelDetectorBankLevel(bank.get());
    EXPECT_TRUE(LevelDetectorBankTakeFresh(bank.get()));
    EXPECT_FALSE(LevelDetectorBankTakeFresh(bank.get()));
    EXPECT_NEAR(LevelDetectorBankTakeMax(bank.get()), -6.0206f, 1e-3f);
    EXPECT_NEAR(LevelDetectorBankTakeMin(bank.get()), -40.0f, 1e-3f); // 20 log10(0.01)
    // Read and reset: -144 and 0 until new levels arrive.
    EXPECT_FLOAT_EQ(LevelDetectorBankTakeMax(bank.get()), -144.0f);
    EXPECT_FLOAT_EQ(LevelDetectorBankTakeMin(bank.get()), 0.0f);
    // Silence (-144 dB) never enters the minimum meter.
    const std::vector<float> silence = testsig::Constant(4800, 0.0f);
    LevelDetectorBankReset(bank.get());
    FeedMono(bank.get(), silence, 0, silence.size());
    EXPECT_FLOAT_EQ(LevelDetectorBankLevel(bank.get()), -144.0f);
    EXPECT_FLOAT_EQ(LevelDetectorBankTakeMin(bank.get()), 0.0f);
}

TEST(LevelDetector, ResetForgetsThePastButKeepsTheSlotPosition)
{
    BankPtr bank = MakeBank(1, 4);
    const std::vector<float> loud = testsig::Sine(480, 1000.0, 48000.0, 0.9f);
    FeedMono(bank.get(), loud, 0, loud.size());
    const int slot = bank->detectors[0]->current;
    LevelDetectorBankReset(bank.get());
    EXPECT_FLOAT_EQ(LevelDetectorBankLevel(bank.get()), -144.0f);
    EXPECT_EQ(bank->detectors[0]->current, slot);
}

TEST(LevelDetector, LevelFollowsTheModeWhenThePeakIsHeld)
{
    // The bank reuses the level of a held peak; a switch to mean-square mode and back must not hand
    // back a level of the other mode. A steady sine holds its peak throughout.
    BankPtr bank = MakeBank(1, kPeriod48k);
    const std::vector<float> x = testsig::Sine(kPeriod48k * 40, 1000.0, 48000.0, 0.5f);
    const int modes[] = {0, 0, 1, 1, 0, 0};
    for (size_t step = 0; step < std::size(modes); ++step)
    {
        if (step == 0 || modes[step] != modes[step - 1])
            LevelDetectorBankSetRms(bank.get(), modes[step]);
        FeedMono(bank.get(), x, 0, x.size());
        const LevelDetector* d = bank->detectors[0];
        int count = 0;
        const float sum = LevelDetectorRmsLevel(d, &count);
        const float expected = modes[step] != 0 ? 10.0f * std::log10(sum / static_cast<float>(count))
                                                : 20.0f * std::log10(LevelDetectorPeakLevel(d));
        ASSERT_EQ(LevelDetectorBankLevel(bank.get()), expected) << "step " << step;
    }
}

} // namespace

namespace
{

// The detector's rules one sample at a time, as plainly as they can be written: the oracle
// for the detector's faster scans.
struct PlainPeakDetector
{
    explicit PlainPeakDetector(int period) : period(period), window(4 * period), longest(33 * period) {}

    void Feed(float x)
    {
        const bool same = positive ? x >= 0.0f : x <= 0.0f;
        if (same && length <= longest)
        {
            const float magnitude = positive ? x : -x;
            peak = magnitude > peak ? magnitude : peak;
            ++length;
            return;
        }
        Store();
        positive = !positive;
        peak = positive ? x : -x;
        length = 1;
    }

    void Store()
    {
        if (peak > slots[current].value)
            slots[current].value = peak;
        slots[current].length += length;
        if (slots[current].length > period)
        {
            current = (current + 1) % 5;
            slots[current] = {0.0f, 0};
        }
    }

    float Level() const
    {
        float p = 0.0f;
        int total = 0;
        for (int i = 0, index = current; i < 5; ++i, index = (index + 4) % 5)
        {
            p = slots[index].value > p ? slots[index].value : p;
            total += slots[index].length;
            if (total > window)
                break;
        }
        return peak > p ? peak : p;
    }

    int period, window, longest;
    LevelDetectorSlot slots[5] = {};
    int current = 0;
    bool positive = true;
    float peak = 0.0f;
    int length = 0;
};

TEST(LevelDetector, FastScansMatchTheSampleBySampleRules)
{
    // Every kind of material, fed in ragged pieces: the level after each piece must equal the
    // plain walk's exactly.
    std::vector<std::vector<float>> signals;
    testsig::SpeechLikeSettings speech;
    signals.push_back(testsig::SpeechLike(48000, speech));
    signals.push_back(testsig::Noise(20000, 0.5f, 4));
    signals.push_back(testsig::Sine(20000, 30.0, 48000.0, 0.7f)); // half-waves longer than the window
    std::vector<float> mixed = testsig::Sine(30000, 5.0, 48000.0, 0.9f);
    for (size_t i = 0; i < mixed.size(); ++i)
    {
        if (i % 997 < 40)
            mixed[i] = 0.0f; // digital silence inside half-waves
        if (i % 4999 == 0)
            mixed[i] = std::nanf("");
        if (i >= 20000 && i < 24000)
            mixed[i] = 0.25f; // DC, cut for length
    }
    signals.push_back(mixed);
    for (size_t s = 0; s < signals.size(); ++s)
    {
        const std::vector<float>& x = signals[s];
        for (int period : {72, 8, 4, 1})
        {
            LevelDetector fast{};
            LevelDetectorInit(&fast, period);
            PlainPeakDetector plain(period);
            size_t pos = 0;
            for (size_t piece = 1; pos < x.size(); piece = piece * 7 % 300 + 1)
            {
                const size_t n = std::min(piece, x.size() - pos);
                LevelDetectorPeak(&fast, x.data() + pos, n);
                for (size_t i = 0; i < n; ++i)
                    plain.Feed(x[pos + i]);
                pos += n;
                ASSERT_EQ(LevelDetectorPeakLevel(&fast), plain.Level())
                    << "signal " << s << " period " << period << " at " << pos;
                // The slots themselves too: which one is current and what each has stored.
                ASSERT_EQ(fast.current, plain.current)
                    << "signal " << s << " period " << period << " at " << pos;
                for (int k = 0; k < 5; ++k)
                    ASSERT_EQ(fast.slots[k].length, plain.slots[k].length)
                        << "signal " << s << " period " << period << " at " << pos << " slot " << k;
            }
        }
    }
}

} // namespace
