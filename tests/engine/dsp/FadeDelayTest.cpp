#include "engine/dsp/FadeDelay.h"
#include "engine/dsp/MultiFadeDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// 1, 2, 3, ...: every output sample names the input sample it came from.
std::vector<float> Ramp(int n, int first = 1)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>(first + i);
    return v;
}

std::vector<float> RunPieces(FadeDelay* line, const std::vector<float>& in, const std::vector<int>& pieces)
{
    std::vector<float> out(in.size());
    size_t at = 0;
    for (int piece : pieces)
    {
        FadeDelayProcess(line, in.data() + at, out.data() + at, piece);
        at += static_cast<size_t>(piece);
    }
    return out;
}

struct Line
{
    FadeDelay* p;
    explicit Line(int maxDelay) : p(FadeDelayCreate(maxDelay)) {}
    ~Line() { FadeDelayDestroy(p); }
};

} // namespace

TEST(FadeDelay, RingIsThePowerOfTwoAboveTheMaximum)
{
    struct Case
    {
        int maxDelay, keptMax, size;
    };
    for (const Case c : {Case{1000, 1000, 1024}, Case{1024, 1024, 2048}, Case{0, 1, 2}, Case{-7, 1, 2}})
    {
        Line line(c.maxDelay);
        ASSERT_NE(line.p, nullptr);
        EXPECT_EQ(line.p->maxDelay, static_cast<size_t>(c.keptMax));
        EXPECT_EQ(line.p->size, c.size);
        EXPECT_EQ(line.p->mask, c.size - 1);
        EXPECT_EQ(line.p->fadeLength, 256u);
        EXPECT_EQ(line.p->delay, 0u);
    }
}

TEST(FadeDelay, FadeFromZeroTo100MatchesItsSampleTable)
{
    Line line(1000);
    const std::vector<float> in = Ramp(1000);
    FadeDelaySetDelayFaded(line.p, 100);
    const std::vector<float> out = RunPieces(line.p, in, {1000});

    // Fade-out of the undelayed input: gain 1 - i/256 (steps of 2^-8 are exact).
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], in[i] * (1.0f - i / 256.0f)) << i;
    // The ring was zeroed at the middle: 100 silent samples, then the input 100
    // late with the gain (j - 256)/256 it was written with, then at full gain.
    for (int i = 256; i < 1000; ++i)
    {
        const int j = i - 100;
        const float written = j < 256 ? 0.0f : (j < 512 ? in[j] * ((j - 256) / 256.0f) : in[j]);
        ASSERT_EQ(out[i], written) << i;
    }
    EXPECT_EQ(line.p->delay, 100u);
    EXPECT_EQ(line.p->fadeLeft, 0u);
}

TEST(FadeDelay, FadeFrom100To50MatchesItsSampleTable)
{
    Line line(1000);
    FadeDelaySetDelay(line.p, 100); // no fade requested yet: a jump
    const std::vector<float> warm = Ramp(300);
    RunPieces(line.p, warm, {300});
    EXPECT_EQ(line.p->delay, 100u);

    const std::vector<float> in = Ramp(700, 301); // input sample k is k + 301
    FadeDelaySetDelayFaded(line.p, 50);
    const std::vector<float> out = RunPieces(line.p, in, {700});
    for (int k = 0; k < 256; ++k) // the old 100-sample delay fading out
        ASSERT_EQ(out[k], (301 + k - 100) * (1.0f - k / 256.0f)) << k;
    for (int k = 256; k < 512; ++k) // the 50-sample delay fading in from 0
        ASSERT_EQ(out[k], (301 + k - 50) * ((k - 256) / 256.0f)) << k;
    for (int k = 512; k < 700; ++k)
        ASSERT_EQ(out[k], static_cast<float>(301 + k - 50)) << k;
}

TEST(FadeDelay, ResultDoesNotDependOnBlockCutsOrInPlace)
{
    const std::vector<float> in = Ramp(1000);
    struct Change
    {
        size_t from, to;
    };
    for (const Change c : {Change{0, 100}, Change{100, 50}, Change{40, 0}})
    {
        SCOPED_TRACE(c.to);
        auto run = [&](const std::vector<int>& pieces, bool inPlace)
        {
            Line line(1000);
            FadeDelaySetDelay(line.p, c.from);
            FadeDelaySetFadeLength(line.p, 200);
            std::vector<float> warm(150, 0.5f);
            FadeDelayProcess(line.p, warm.data(), warm.data(), 150);
            FadeDelaySetDelayFaded(line.p, c.to);
            if (!inPlace)
                return RunPieces(line.p, in, pieces);
            std::vector<float> buf = in;
            size_t at = 0;
            for (int piece : pieces)
            {
                FadeDelayProcess(line.p, buf.data() + at, buf.data() + at, piece);
                at += static_cast<size_t>(piece);
            }
            return buf;
        };
        const std::vector<float> whole = run({1000}, false);
        EXPECT_EQ(run({333, 333, 334}, false), whole);
        EXPECT_EQ(run({200, 1, 199, 600}, false), whole); // cuts exactly at the middle of the fade
        EXPECT_EQ(run({1000}, true), whole);
        EXPECT_EQ(run({333, 333, 334}, true), whole);
    }
}

TEST(FadeDelay, SteadyDelayIsExactAcrossRingWrapsAndCalls)
{
    // A 100-sample maximum gives a 128-sample ring; calls of 1 to 315 samples wrap it at every phase.
    // Steady output is the input `delay` samples earlier, silence before it (the ring starts zeroed).
    const std::vector<float> in = Ramp(1000);
    const std::vector<int> pieces = {1, 127, 128, 129, 300, 315};
    for (const size_t delay : {size_t{1}, size_t{37}, size_t{64}, size_t{100}})
    {
        SCOPED_TRACE(delay);
        std::vector<float> expected(in.size(), 0.0f);
        for (size_t i = delay; i < in.size(); ++i)
            expected[i] = in[i - delay];
        // The ring after the calls as the sample-by-sample loop leaves it (write, then read the
        // sample delay back, both indices on), so a later change of delay reads the right past.
        std::vector<float> ring(128, 0.0f);
        size_t w = 0;
        for (const float x : in)
            ring[w++ & 127] = x;
        Line line(100);
        FadeDelaySetDelay(line.p, delay);
        EXPECT_EQ(RunPieces(line.p, in, pieces), expected);
        EXPECT_EQ(std::vector<float>(line.p->buffer, line.p->buffer + 128), ring);
        EXPECT_EQ(line.p->writeIndex, w & 127);
        EXPECT_EQ(line.p->readIndex, (w - delay) & 127);
        Line inPlace(100);
        FadeDelaySetDelay(inPlace.p, delay);
        std::vector<float> buf = in;
        size_t at = 0;
        for (int piece : pieces)
        {
            FadeDelayProcess(inPlace.p, buf.data() + at, buf.data() + at, piece);
            at += static_cast<size_t>(piece);
        }
        EXPECT_EQ(buf, expected);
        EXPECT_EQ(std::vector<float>(inPlace.p->buffer, inPlace.p->buffer + 128), ring);
    }
}

TEST(FadeDelay, JumpsWithoutFadeAndClearsEqualRequests)
{
    Line line(1000);
    const std::vector<float> in = Ramp(20);

    // A faded request with fade length 0 is a jump at the start of the next call.
    FadeDelaySetFadeLength(line.p, 0);
    FadeDelaySetDelayFaded(line.p, 5);
    std::vector<float> out = RunPieces(line.p, in, {20});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], i < 5 ? 0.0f : in[i - 5]) << i;

    // A request equal to the delay in force only clears the request.
    FadeDelaySetFadeLength(line.p, 256);
    FadeDelaySetDelayFaded(line.p, 5);
    FadeDelayApplyPending(line.p);
    EXPECT_FALSE(line.p->pending);
    EXPECT_EQ(line.p->fadeLeft, 0u);

    // A jump back from delay 0 starts from silence, not from what the ring held before.
    FadeDelaySetFadeLength(line.p, 0);
    FadeDelaySetDelay(line.p, 0);
    RunPieces(line.p, std::vector<float>(50, 9.0f), {50});
    FadeDelaySetDelay(line.p, 5);
    out = RunPieces(line.p, in, {20});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], i < 5 ? 0.0f : in[i - 5]) << i;

    // Requests above the maximum are limited to it.
    FadeDelaySetDelay(line.p, 5000);
    EXPECT_EQ(line.p->requestedDelay, 1000u);
}

TEST(FadeDelay, FadeLengthChangedDuringFadeStillLandsWithGainAtMostOne)
{
    struct Case
    {
        size_t newLength;
    };
    for (const Case c : {Case{64}, Case{1000}, Case{0}})
    {
        SCOPED_TRACE(c.newLength);
        Line line(1000);
        FadeDelaySetDelayFaded(line.p, 100);
        const std::vector<float> ones(2000, 1.0f);
        std::vector<float> out(2000);
        FadeDelayProcess(line.p, ones.data(), out.data(), 100); // a quarter into the fade
        FadeDelaySetFadeLength(line.p, c.newLength);
        FadeDelayProcess(line.p, ones.data() + 100, out.data() + 100, 1900);
        for (int i = 0; i < 2000; ++i)
            ASSERT_LE(out[i], 1.0f) << i;
        EXPECT_EQ(line.p->delay, 100u);
        EXPECT_EQ(line.p->fadeLeft, 0u);
        EXPECT_EQ(out[1999], 1.0f);
    }
}

TEST(FadeDelay, RequestDuringFadeWaitsForItsEnd)
{
    Line line(1000);
    FadeDelaySetFadeLength(line.p, 16);
    FadeDelaySetDelayFaded(line.p, 10);
    const std::vector<float> in = Ramp(100);
    std::vector<float> out(100);
    FadeDelayProcess(line.p, in.data(), out.data(), 8);
    FadeDelaySetDelay(line.p, 20);                               // still a faded request: fadeRequested stays
    FadeDelayProcess(line.p, in.data() + 8, out.data() + 8, 40); // fade ends at 32, the rest plain
    EXPECT_EQ(line.p->delay, 10u);
    EXPECT_TRUE(line.p->pending);
    FadeDelayProcess(line.p, in.data() + 48, out.data() + 48, 1);
    EXPECT_EQ(line.p->target, 20u);
    EXPECT_EQ(line.p->fadeLeft, 31u);
}

TEST(FadeDelay, SteadyWritesInPlaceGiveWhatProcessingGives)
{
    // A line with ring room for calls of 100 samples handed its calls in place against a plain line
    // processing the same calls: the views hold the plain output, the rings and indices agree, and a
    // faded change afterwards plays the same. Calls that wrap the ring at every phase, calls shorter
    // and longer than the delay, delays up to the maximum.
    const std::vector<float> in = Ramp(3000);
    const std::vector<size_t> calls = {100, 1, 37, 99, 64, 100, 3, 100, 77};
    for (const size_t delay : {size_t{1}, size_t{50}, size_t{240}})
    {
        SCOPED_TRACE(delay);
        FadeDelay* roomy = FadeDelayCreate(240, 100);
        Line plain(240);
        ASSERT_EQ(roomy->size, 512); // 240 + 100 + 1 samples at least
        FadeDelaySetDelay(roomy, delay);
        FadeDelaySetDelay(plain.p, delay);
        std::vector<float> warm(10, 0.5f), warmOut(10);
        FadeDelayProcess(roomy, warm.data(), warmOut.data(), 10); // takes the delay over
        FadeDelayProcess(plain.p, warm.data(), warmOut.data(), 10);
        size_t at = 0;
        for (size_t round = 0; at + 100 <= 2000; ++round)
        {
            const size_t n = calls[round % calls.size()];
            ASSERT_TRUE(FadeDelayCanWriteSteady(roomy, n));
            FadeDelayView view{};
            FadeDelayWriteSteady(roomy, in.data() + at, n, &view);
            std::vector<float> expected(n);
            FadeDelayProcess(plain.p, in.data() + at, expected.data(), static_cast<int>(n));
            std::vector<float> got(view.head, view.head + view.headLength);
            got.insert(got.end(), view.tail, view.tail + (n - view.headLength));
            ASSERT_EQ(got, expected) << "at " << at;
            ASSERT_EQ(roomy->writeIndex & 255, plain.p->writeIndex) << "at " << at;
            at += n;
        }
        EXPECT_FALSE(FadeDelayCanWriteSteady(roomy, 512 - delay + 1)); // no room besides the delay
        FadeDelaySetDelayFaded(roomy, 7);
        FadeDelaySetDelayFaded(plain.p, 7);
        EXPECT_FALSE(FadeDelayCanWriteSteady(roomy, 1)); // a change waits
        std::vector<float> a(1000), b(1000);
        FadeDelayProcess(roomy, in.data() + at, a.data(), 1000);
        FadeDelayProcess(plain.p, in.data() + at, b.data(), 1000);
        EXPECT_EQ(a, b);
        FadeDelayDestroy(roomy);
    }
}

TEST(MultiFadeDelay, AppliesOneRequestToEveryLineWithinItsMaximum)
{
    MultiFadeDelay* d = MultiFadeDelayCreate(2, 2000);
    ASSERT_NE(d, nullptr);
    MultiFadeDelaySetDelay(d, 5000, false);
    const std::vector<float> a = Ramp(3000), b = Ramp(3000, 10001);
    std::vector<float> oa(3000), ob(3000);
    const float* in[2] = {a.data(), b.data()};
    float* out[2] = {oa.data(), ob.data()};
    MultiFadeDelayProcess(d, in, out, 3000);
    EXPECT_EQ(d->lines[0]->delay, 2000u);
    EXPECT_EQ(d->lines[1]->delay, 2000u);
    EXPECT_EQ(oa[2000], a[0]);
    EXPECT_EQ(ob[2999], b[999]);
    EXPECT_EQ(ob[1999], 0.0f);

    MultiFadeDelaySetFadeLength(d, 32);
    EXPECT_EQ(d->lines[1]->fadeLength, 32u);
    MultiFadeDelayClear(d);
    EXPECT_EQ(d->lines[0]->buffer[5], 0.0f);
    MultiFadeDelayDestroy(d);
}
