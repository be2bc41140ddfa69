#include "engine/effects/CrackRemover.h"

#include "engine/effects/CrackRemoverTaps.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/EnginePtrs.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct RemoverDeleter
{
    void operator()(CrackRemover* r) const { CrackRemoverDestroy(r); }
};
using RemoverPtr = std::unique_ptr<CrackRemover, RemoverDeleter>;
struct BankDeleter
{
    void operator()(CrackRemoverBank* b) const { CrackRemoverBankDestroy(b); }
};
using BankPtr = std::unique_ptr<CrackRemoverBank, BankDeleter>;
constexpr float kRate = 48000.0f;
constexpr int kLatency48k = 144; // 2 x 12 ramp + 120 lookahead

struct Rendered
{
    std::vector<float> out;
    std::vector<float> residual;
};

Rendered Process(CrackRemover* r, const std::vector<float>& in, int callSize = 256)
{
    Rendered run{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(callSize))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(callSize), in.size() - pos));
        CrackRemoverProcessBlock(r, in.data() + pos, run.out.data() + pos, run.residual.data() + pos, n);
    }
    return run;
}

// Events of one queue by type.
struct EventCounts
{
    int crackle = 0;
    int onset = 0;
    int other = 0;
};

EventCounts DrainEvents(EventFifo* fifo, int queue)
{
    EventCounts counts;
    FxEvent events[256];
    for (;;)
    {
        int count = 256;
        EventFifoPop(fifo, queue, events, &count);
        if (count == 0)
            return counts;
        for (int i = 0; i < count; ++i)
        {
            if (events[i].type == FxEventCrackle)
                ++counts.crackle;
            else if (events[i].type == FxEventCrackleOnset)
                ++counts.onset;
            else
                ++counts.other;
        }
    }
}

// Energy of the second difference of x over [begin, end): what the detector sees of high frequencies.
double SecondDifferenceEnergy(const std::vector<float>& x, int begin, int end)
{
    double sum = 0.0;
    for (int i = std::max(begin, 2); i < end; ++i)
    {
        const double d = double(x[i]) - 2.0 * x[i - 1] + x[i - 2];
        sum += d * d;
    }
    return sum;
}

// A 1 kHz sine with an 8-sample burst of alternating +-0.3 at burstAt.
std::vector<float> SineWithBurst(int n, int burstAt)
{
    std::vector<float> x = testsig::Sine(n, 1000.0, kRate, 0.3f);
    for (int i = 0; i < 8; ++i)
        x[burstAt + i] += (i % 2 == 0) ? 0.3f : -0.3f;
    return x;
}

// |H(f)| of a FIR at f Hz, in double precision.
double FirGain(const CrackRateRow& row, double f)
{
    double re = 0.0;
    double im = 0.0;
    for (int k = 0; k < row.taps; ++k)
    {
        const double w = -2.0 * M_PI * f * k / row.sampleRate;
        re += row.coef[k] * std::cos(w);
        im += row.coef[k] * std::sin(w);
    }
    return std::hypot(re, im);
}

} // namespace

TEST(CrackRemover, RateIndexPicksTheNearestRateWithTiesToTheLower)
{
    struct Case
    {
        float rate;
        int row;
    };
    const Case cases[] = {{0.0f, 0},     {8000.0f, 0},   {11025.0f, 0},  {12000.0f, 0}, // 12000: a tie
                          {12001.0f, 1}, {44100.0f, 4},  {46050.0f, 4},  {46051.0f, 5},
                          {50000.0f, 5}, {192000.0f, 9}, {300000.0f, 9}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CrackRateIndex(c.rate), c.row) << c.rate;
}

TEST(CrackRemover, RepairTapsShareOneLowPassResponse)
{
    // The 44.1 kHz set as the Dolph-Chebyshev design gives it, first half, to five places.
    const float example[20] = {0.00556f, 0.00438f, 0.00597f, 0.00783f, 0.00994f, 0.01229f, 0.01486f,
                               0.01761f, 0.02050f, 0.02347f, 0.02646f, 0.02942f, 0.03227f, 0.03494f,
                               0.03738f, 0.03952f, 0.04130f, 0.04268f, 0.04362f, 0.04410f};
    const CrackRateRow& row441 = kCrackRateTable[4];
    ASSERT_EQ(row441.taps, 40);
    for (int k = 0; k < 20; ++k)
        EXPECT_NEAR(row441.coef[k], example[k], 5e-5f) << k;

    const int taps[kCrackRateCount] = {6, 14, 20, 30, 40, 44, 80, 86, 156, 170};
    for (int r = 0; r < kCrackRateCount; ++r)
    {
        const CrackRateRow& row = kCrackRateTable[r];
        EXPECT_EQ(row.taps, taps[r]);
        double sum = 0.0;
        for (int k = 0; k < row.taps; ++k)
        {
            sum += row.coef[k];
            EXPECT_EQ(row.coef[k], row.coef[row.taps - 1 - k])
                << row.sampleRate << " tap " << k; // linear phase
        }
        EXPECT_NEAR(sum, 0.988, 1e-5) << row.sampleRate;
        if (row.sampleRate < 32000.0f)
            continue; // too few taps to reject 2 kHz
        EXPECT_NEAR(FirGain(row, 500.0), 0.83, 0.02) << row.sampleRate;
        EXPECT_NEAR(FirGain(row, 1000.0), 0.47, 0.03) << row.sampleRate;
        for (double f = 2000.0; f <= row.sampleRate / 2.0; f += 25.0)
            ASSERT_LT(FirGain(row, f), 0.01) << row.sampleRate << " at " << f << " Hz";
    }
}

TEST(CrackRemover, LatencyAndRingSize)
{
    struct Case
    {
        float rate;
        int latency; // 2 round(0.25 ms) + round(2.5 ms)
    };
    // 85400 Hz: 2 x 21 + 214 = 256, a power of two.
    const Case cases[] = {{44100.0f, 132}, {48000.0f, 144}, {96000.0f, 288}, {8000.0f, 24}, {85400.0f, 256}};
    for (const Case& c : cases)
    {
        RemoverPtr r(CrackRemoverCreate(c.rate));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(CrackRemoverLatency(r.get()), c.latency) << c.rate;
        EXPECT_GT(r->ringSize, c.latency) << c.rate; // the output tap never reads the sample just written
    }
    RemoverPtr r(CrackRemoverCreate(kRate));
    EXPECT_EQ(r->repairDelay, 122); // 144 - 44 / 2
    EXPECT_EQ(r->holdLength, 1200);
}

TEST(CrackRemover, SteadyToneComesOutExactlyDelayed)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 85400.0f})
    {
        RemoverPtr r(CrackRemoverCreate(rate));
        FifoPtr fifo(EventFifoCreate(rate, 1, 1600));
        CrackRemoverSetFifo(r.get(), fifo.get(), 0);
        const int n = static_cast<int>(rate);
        const std::vector<float> x = testsig::Sine(n, 1000.0, rate, 0.5f);
        const Rendered run = Process(r.get(), x, 300);
        const int latency = CrackRemoverLatency(r.get());
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ(run.out[i], i >= latency ? x[i - latency] : 0.0f) << rate << " sample " << i;
            ASSERT_EQ(run.residual[i], 0.0f) << rate << " sample " << i;
        }
        EXPECT_EQ(DrainEvents(fifo.get(), 0).crackle, 0) << rate;
    }
}

TEST(CrackRemover, BurstOnASineIsRepaired)
{
    RemoverPtr r(CrackRemoverCreate(kRate));
    FifoPtr fifo(EventFifoCreate(kRate, 1, 1600));
    CrackRemoverSetFifo(r.get(), fifo.get(), 0);
    const int n = 48000;
    const int burstAt = 30000;
    const std::vector<float> x = SineWithBurst(n, burstAt);
    const Rendered run = Process(r.get(), x);

    // Around the burst at the output (it arrives latency samples late) the high frequencies of
    // the output are at least 20 dB below those of the delayed input.
    const int begin = burstAt + kLatency48k - 8;
    const int end = burstAt + kLatency48k + 24;
    std::vector<float> delayed(n, 0.0f);
    for (int i = kLatency48k; i < n; ++i)
        delayed[i] = x[i - kLatency48k];
    const double before = SecondDifferenceEnergy(delayed, begin, end);
    const double after = SecondDifferenceEnergy(run.out, begin, end);
    EXPECT_LT(10.0 * std::log10(after / before), -20.0);

    // The residual is what was removed, and nothing away from the burst.
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ(run.residual[i], delayed[i] - run.out[i]) << i;
        if (i < begin - 40 || i > end + 100)
        {
            ASSERT_EQ(run.residual[i], 0.0f) << i;
        }
    }
    const EventCounts events = DrainEvents(fifo.get(), 0);
    EXPECT_EQ(events.crackle, 1);
    EXPECT_LE(events.onset, 1); // the sine's own start
    EXPECT_EQ(events.other, 0);
}

TEST(CrackRemover, CrossFadeIsCompleteARampBeforeTheBurstReachesTheOutputAndAShortBurstIsHeldOut)
{
    // On silence a burst starts the ramp-in the moment the detector, which runs 2f = 24 samples
    // ahead of the output, sees it; the ramp of f = 12 samples is therefore complete f samples
    // before the burst reaches the output, and from then on through the burst the output is the
    // repaired copy alone: the rate's low-pass over the input delayed by repairDelay (which the
    // output shows before the burst too, as the low-pass spreads it both ways). A burst the detector
    // loses before the ramp-in has finished (a lone sample at a 40 dB threshold, detected for about
    // 9 samples) is held out for f samples and the ramp-in's length beyond the ramp-in's end, so it
    // too is covered when it reaches the output; it ends the ramp-in early.
    struct Case
    {
        const char* what;
        std::vector<float> burst;
        float thresholdDb;
        CrackEnvState passedThrough; // the envelope state that shows which path the repair took
    };
    const Case cases[] = {
        {"8 samples at the default threshold", {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f}, 18.0f,
         CrackEnvHold},
        {"one sample at 40 dB", {0.5f}, 40.0f, CrackEnvRampInEnded},
    };
    const CrackRateRow& row = kCrackRateTable[CrackRateIndex(kRate)];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RemoverPtr r(CrackRemoverCreate(kRate));
        CrackRemoverSetThreshold(r.get(), c.thresholdDb);
        const int burstAt = 3000; // after the warm-up
        const int n = burstAt + 600;
        std::vector<float> x(n, 0.0f);
        std::copy(c.burst.begin(), c.burst.end(), x.begin() + burstAt);
        // One sample a call, to see the envelope's states on the way.
        std::vector<float> out(n), residual(n);
        bool passed = false;
        for (int i = 0; i < n; ++i)
        {
            CrackRemoverProcessBlock(r.get(), &x[i], &out[i], &residual[i], 1);
            passed = passed || r->envState == c.passedThrough;
        }
        EXPECT_TRUE(passed);
        EXPECT_EQ(r->envState, CrackEnvIdle); // back to the input afterwards
        const int latency = CrackRemoverLatency(r.get());
        const int repairDelay = r->repairDelay;
        const int arrives = burstAt + latency;
        for (int i = arrives - r->rampLength; i < arrives + static_cast<int>(c.burst.size()); ++i)
        {
            double repaired = 0.0;
            for (int k = 0; k < row.taps; ++k)
                if (i - repairDelay - k >= 0)
                    repaired += double(row.coef[k]) * x[i - repairDelay - k];
            EXPECT_NEAR(out[i], repaired, 1e-6) << "output sample " << i - arrives << " from the burst's arrival";
        }
        // Nothing is touched before the ramp-in or after the ramp-out.
        for (int i = 0; i < burstAt + 2 * r->rampLength; ++i)
            ASSERT_EQ(out[i], 0.0f) << i;
        for (int i = burstAt + latency + 200; i < n; ++i)
            ASSERT_EQ(out[i], 0.0f) << i;
    }
}

TEST(CrackRemover, TwoOnsetsInOneChunkGiveOneHoldFromTheLaterOne)
{
    // The onset detector reports onsets through the handler while a chunk's onset path runs, before
    // the chunk's samples are stepped; a second onset in the same chunk replaces the first.
    RemoverPtr r(CrackRemoverCreate(kRate));
    FifoPtr fifo(EventFifoCreate(kRate, 1, 1600));
    CrackRemoverSetFifo(r.get(), fifo.get(), 0);
    const std::vector<float> silence(2048, 0.0f);
    std::vector<float> out(2048);
    CrackRemoverProcessBlock(r.get(), silence.data(), out.data(), nullptr, 2048);
    ASSERT_EQ(r->samplesProcessed, 2048u);
    CrackRemoverOnset(r.get(), 2048 + 100, 0.01f);
    CrackRemoverOnset(r.get(), 2048 + 300, 0.01f);
    CrackRemoverProcess(r.get(), silence.data(), out.data(), nullptr, 512);
    const EventCounts events = DrainEvents(fifo.get(), 0);
    EXPECT_EQ(events.onset, 1);
    EXPECT_EQ(r->holdOn, 1);
    // The hold of 1200 samples began at chunk sample 300 and has counted down the 212 samples from
    // there to the chunk's end (from the first onset it would be 412).
    EXPECT_EQ(r->holdLeft, 1200 - 212);
    // It ends 1200 samples after the later onset.
    CrackRemoverProcessBlock(r.get(), silence.data(), out.data(), nullptr, 1200 - 212 - 1);
    EXPECT_EQ(r->holdOn, 1);
    CrackRemoverProcessBlock(r.get(), silence.data(), out.data(), nullptr, 1);
    EXPECT_EQ(r->holdOn, 0);
    EXPECT_EQ(DrainEvents(fifo.get(), 0).onset, 0);
}

TEST(CrackRemover, SilencePostsNothing)
{
    RemoverPtr r(CrackRemoverCreate(kRate));
    FifoPtr fifo(EventFifoCreate(kRate, 1, 1600));
    CrackRemoverSetFifo(r.get(), fifo.get(), 0);
    const Rendered run = Process(r.get(), std::vector<float>(48000, 0.0f));
    for (float v : run.out)
        ASSERT_EQ(v, 0.0f);
    const EventCounts events = DrainEvents(fifo.get(), 0);
    EXPECT_EQ(events.crackle + events.onset + events.other, 0);
}

TEST(CrackRemover, ResetDuringARepairLeavesTheOutputUnfiltered)
{
    RemoverPtr r(CrackRemoverCreate(kRate));
    const int burstAt = 30000;
    const std::vector<float> x = SineWithBurst(40000, burstAt);
    // Up to just after the detector has seen the burst (it sees the input 120 samples late).
    Process(r.get(), std::vector<float>(x.begin(), x.begin() + burstAt + 130));
    ASSERT_NE(r->envState, CrackEnvIdle);
    ASSERT_GT(r->envelope, 0.0f);

    CrackRemoverReset(r.get());
    EXPECT_EQ(r->envState, CrackEnvIdle);
    EXPECT_EQ(r->envelope, 0.0f);
    const std::vector<float> tone = testsig::Sine(4000, 1000.0, kRate, 0.3f);
    const Rendered run = Process(r.get(), tone);
    for (int i = kLatency48k; i < 4000; ++i)
        ASSERT_EQ(run.out[i], tone[i - kLatency48k]) << i;
}

TEST(CrackRemover, OnsetBypassLeavesBurstsAfterAnAttackAlone)
{
    // Silence, then a tone that starts an onset hold, with a burst 10 ms into it.
    const int step = 24000;
    std::vector<float> x(step, 0.0f);
    const std::vector<float> tone = SineWithBurst(24000, 480);
    x.insert(x.end(), tone.begin(), tone.end());
    for (int bypass : {1, 0})
    {
        RemoverPtr r(CrackRemoverCreate(kRate));
        FifoPtr fifo(EventFifoCreate(kRate, 1, 1600));
        CrackRemoverSetFifo(r.get(), fifo.get(), 0);
        CrackRemoverSetOnsetBypass(r.get(), bypass);
        const Rendered run = Process(r.get(), x);
        double removed = 0.0;
        for (float v : run.residual)
            removed += double(v) * v;
        const EventCounts events = DrainEvents(fifo.get(), 0);
        EXPECT_EQ(events.onset, 1) << bypass;
        EXPECT_GE(events.crackle, 1) << bypass; // posted even when left alone
        if (bypass)
        {
            EXPECT_EQ(removed, 0.0);
        }
        else
        {
            EXPECT_GT(removed, 0.0);
        }
    }
}

TEST(CrackRemover, SlowFollowerSlowsDownAfterTheWarmUp)
{
    RemoverPtr r(CrackRemoverCreate(kRate));
    const std::vector<float> x(256, 0.1f);
    std::vector<float> out(256);
    // 256-sample calls: 256 and 512 samples counted after two calls; the third ends the warm-up.
    for (int call = 1; call <= 3; ++call)
    {
        CrackRemoverProcessBlock(r.get(), x.data(), out.data(), nullptr, 256);
        EXPECT_EQ(r->slowCoef, call < 3 ? r->fastCoef : r->slowCoefFinal) << call;
    }
    CrackRemoverReset(r.get());
    EXPECT_EQ(r->slowCoef, r->fastCoef);
    EXPECT_EQ(r->warmup, 0u);
}

TEST(CrackRemoverBank, ChannelsPostToTheirOwnQueues)
{
    BankPtr bank(CrackRemoverBankCreate(kRate, 2));
    ASSERT_NE(bank, nullptr);
    FifoPtr fifo(EventFifoCreate(kRate, 2, 1600));
    CrackRemoverBankSetFifo(bank.get(), fifo.get());
    CrackRemoverBankSetThreshold(bank.get(), 24.0f);
    EXPECT_EQ(bank->channels[1]->thresholdDb, 24.0f);
    EXPECT_FLOAT_EQ(bank->channels[1]->threshold, 15.848932f); // 10^(24 / 20)
    EXPECT_EQ(CrackRemoverBankLatency(bank.get()), kLatency48k);

    const int n = 48000;
    std::vector<float> left = testsig::Sine(n, 1000.0, kRate, 0.3f);
    std::vector<float> right = SineWithBurst(n, 30000);
    float* channels[2] = {left.data(), right.data()};
    for (int pos = 0; pos < n; pos += 1000) // in place, no residual
    {
        const float* in[2] = {channels[0] + pos, channels[1] + pos};
        float* out[2] = {channels[0] + pos, channels[1] + pos};
        CrackRemoverBankProcess(bank.get(), in, out, nullptr, 1000);
    }
    EXPECT_EQ(DrainEvents(fifo.get(), 0).crackle, 0);
    EXPECT_EQ(DrainEvents(fifo.get(), 1).crackle, 1);
}

TEST(CrackRemoverBank, CreateFailsCleanlyWhenMemoryIsShort)
{
    for (int n = 0; n < 60; ++n)
    {
        AllocCounter counter;
        counter.failAfter(n);
        CrackRemoverBank* bank = CrackRemoverBankCreate(kRate, 2);
        const int succeeded = std::min(n, counter.allocations());
        if (bank != nullptr)
        {
            CrackRemoverBankDestroy(bank);
            break;
        }
        EXPECT_EQ(counter.frees(), succeeded) << "failing after " << n << " allocations";
    }
}

TEST(CrackRemoverBank, ProcessingAllocatesNothing)
{
    BankPtr bank(CrackRemoverBankCreate(kRate, 2));
    FifoPtr fifo(EventFifoCreate(kRate, 2, 1600));
    CrackRemoverBankSetFifo(bank.get(), fifo.get());
    const std::vector<float> x = SineWithBurst(48000, 30000);
    std::vector<float> out0(1024), out1(1024), res0(1024), res1(1024);
    HeapAllocCounter counter;
    for (size_t pos = 0; pos + 1024 <= x.size(); pos += 1024)
    {
        const float* in[2] = {x.data() + pos, x.data() + pos};
        float* out[2] = {out0.data(), out1.data()};
        float* res[2] = {res0.data(), res1.data()};
        CrackRemoverBankProcess(bank.get(), in, out, res, 1024);
        CrackRemoverBankSetOnsetThresh(bank.get(), 12.0f);
    }
    CrackRemoverBankReset(bank.get());
    EXPECT_EQ(counter.count(), 0);
}

TEST(CrackRemover, OutsideRepairsTheOutputIsTheCrossFadeOfWeightZero)
{
    // Away from any repair the output is 0 x the repair path + 1 x the delayed input, bit for bit,
    // also where that is not the delayed input itself: a -0 input comes out as +0 (with a residual
    // of -0), and an infinite input makes the whole reach of the repair low-pass not a number.
    {
        RemoverPtr r(CrackRemoverCreate(kRate));
        const std::vector<float> x(3000, -0.0f);
        const Rendered run = Process(r.get(), x, 700);
        for (int i = 0; i < 3000; ++i)
        {
            ASSERT_FALSE(std::signbit(run.out[i])) << i;
            ASSERT_EQ(run.out[i], 0.0f) << i;
            ASSERT_EQ(std::signbit(run.residual[i]), i >= kLatency48k) << i;
        }
    }
    {
        RemoverPtr r(CrackRemoverCreate(kRate));
        std::vector<float> x = testsig::Sine(20000, 200.0, kRate, 0.3f);
        const int at = 9000;
        x[at] = INFINITY;
        const Rendered run = Process(r.get(), x, 512);
        const int first = at + r->repairDelay;
        const int last = first + r->repairTaps - 1; // the low-pass's reach on the output
        for (int i = kLatency48k; i < 20000; ++i)
        {
            if (i >= first && i <= last)
            {
                ASSERT_TRUE(std::isnan(run.out[i])) << i;
            }
            else
            {
                ASSERT_EQ(run.out[i], x[i - kLatency48k]) << i;
            }
        }
    }
}
