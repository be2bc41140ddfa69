#include "engine/dsp/SpectAnalyzer.h"

#include "engine/dsp/HannWindow.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{

struct AnalyzerDeleter
{
    void operator()(SpectAnalyzer* analyzer) const { SpectAnalyzer::Delete(analyzer); }
};
using AnalyzerPtr = std::unique_ptr<SpectAnalyzer, AnalyzerDeleter>;

AnalyzerPtr Make(int size, int channels, bool monoSum = false, bool peakHold = false)
{
    SpectConfig config(size);
    config.monoSum = monoSum;
    config.peakHold = peakHold;
    return AnalyzerPtr(SpectAnalyzer::New(config, channels));
}

void FeedMono(SpectAnalyzer* analyzer, const std::vector<float>& x)
{
    const float* in[1] = {x.data()};
    analyzer->Feed(in, x.size());
}

// One row read, or an empty vector when nothing fresh arrived.
std::vector<float> ReadRow(SpectAnalyzer* analyzer)
{
    std::vector<float> row(static_cast<size_t>(analyzer->NumBins()));
    float* dst[2] = {row.data(), nullptr};
    return analyzer->Read(dst) ? row : std::vector<float>();
}

// The analyser's power of bin k for one frame, in double: |sum w[i] x[i] e^(-j 2 pi k i / N)|^2 (4 / N)^2.
double ExpectedPower(const std::vector<float>& frame, int k)
{
    const int n = static_cast<int>(frame.size());
    float* w = HannWindowCreate(n);
    std::complex<double> sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double(w[i]) * double(frame[i]) * std::polar(1.0, -2.0 * M_PI * double(k) * i / n);
    MemFree(w);
    return std::norm(sum) * (4.0 / n) * (4.0 / n);
}

} // namespace

TEST(SpectAnalyzer, RefusesSizesThatWouldOverrunOrNeverEnd)
{
    struct Case
    {
        const char* what;
        int frame, fft, overlap, channels;
    };
    const Case cases[] = {
        {"frame below 2", 1, 1, 1, 1},
        {"frame not a multiple of the overlap", 1024, 1024, 3, 1},
        {"overlap 0", 1024, 1024, 0, 1},
        {"fft smaller than the frame", 1024, 512, 2, 1},
        {"fft not a power of two", 1000, 1000, 2, 1},
        {"no channels", 1024, 1024, 2, 0},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        log.clear();
        SpectConfig config(c.frame);
        config.SetSizes(c.frame, c.fft);
        config.overlap = c.overlap;
        EXPECT_EQ(SpectAnalyzer::New(config, c.channels), nullptr) << c.what;
        EXPECT_TRUE(log.contains("SpectAnalyzer")) << c.what;
        // An analyser built in place anyway holds nothing and ignores every call.
        SpectAnalyzer refused(config, c.channels);
        EXPECT_FALSE(refused.IsValid()) << c.what;
        const std::vector<float> x(4096, 1.0f);
        const float* in[2] = {x.data(), x.data()};
        refused.Feed(in, x.size());
        refused.Analyze();
        refused.Reset();
        float* dst[2] = {nullptr, nullptr};
        EXPECT_FALSE(refused.Read(dst));
        EXPECT_EQ(refused.GetShape().numRows, 0);
    }
    SpectConfig padded(1000); // frame 1000 zero-padded into a 1024-point FFT is fine
    padded.SetSizes(1000, 1024);
    AnalyzerPtr ok(SpectAnalyzer::New(padded, 1));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->Hop(), 500u);
    EXPECT_EQ(ok->NumBins(), 513);
}

TEST(SpectAnalyzer, FirstSetArrivesAfterHalfAFrameThenEveryHop)
{
    AnalyzerPtr analyzer = Make(1000, 1); // frame 1024, hop 512
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer->GetShape().fftSize, 1024);
    EXPECT_EQ(analyzer->GetShape().numRows, 1);
    const std::vector<float> x = testsig::Noise(512, 0.5f, 3);
    FeedMono(analyzer.get(), std::vector<float>(x.begin(), x.begin() + 511));
    EXPECT_TRUE(ReadRow(analyzer.get()).empty());
    FeedMono(analyzer.get(), std::vector<float>(1, x[511]));
    const std::vector<float> first = ReadRow(analyzer.get());
    ASSERT_FALSE(first.empty());
    // The ring held 512 zeros, then the 512 samples.
    std::vector<float> frame(1024, 0.0f);
    std::copy(x.begin(), x.end(), frame.begin() + 512);
    for (int k : {0, 1, 17, 300, 512})
        EXPECT_NEAR(first[k], ExpectedPower(frame, k), 1e-5 + 1e-4 * ExpectedPower(frame, k)) << k;
    EXPECT_TRUE(ReadRow(analyzer.get()).empty()); // read once
    FeedMono(analyzer.get(), std::vector<float>(511, 0.0f));
    EXPECT_TRUE(ReadRow(analyzer.get()).empty());
    FeedMono(analyzer.get(), std::vector<float>(1, 0.0f));
    EXPECT_FALSE(ReadRow(analyzer.get()).empty()); // the second analysis, after 1024 samples
}

TEST(SpectAnalyzer, DcAndSineGiveTheirScaledPowers)
{
    AnalyzerPtr analyzer = Make(1024, 1);
    ASSERT_NE(analyzer, nullptr);
    FeedMono(analyzer.get(), std::vector<float>(1024, 1.0f));
    const std::vector<float> dc = ReadRow(analyzer.get());
    ASSERT_FALSE(dc.empty());
    // Bin 0: (sum of the window x 4 / 1024)^2 = (512.5 x 4 / 1024)^2 = 4.00781.
    EXPECT_NEAR(dc[0], 4.0078125f, 1e-4f);
    // Bin 1 holds the window's own first side bin, (about 256 x 4 / 1024)^2: 0.999 with this window.
    EXPECT_NEAR(dc[1], ExpectedPower(std::vector<float>(1024, 1.0f), 1), 1e-4);
    EXPECT_NEAR(dc[1], 0.999f, 0.001f);
    for (int k = 3; k < 513; ++k)
        ASSERT_LT(dc[k], 1e-5f) << k;

    // A sinusoid of amplitude 0.5 at the centre of bin 64 reads about A^2 = 0.25 there
    // (precisely (0.5 x 512.5 / 2 x 4 / 1024)^2 = 0.2505).
    FeedMono(analyzer.get(), testsig::Sine(1024, 64.0 * 48000.0 / 1024.0, 48000.0, 0.5f));
    const std::vector<float> sine = ReadRow(analyzer.get());
    ASSERT_FALSE(sine.empty());
    EXPECT_NEAR(sine[64], 0.2505f, 0.001f);
    EXPECT_LT(sine[70], 1e-6f);
}

TEST(SpectAnalyzer, MonoSumAnalysesTheMeanAndSeparateChannelsGetARowEach)
{
    const std::vector<float> a = testsig::Noise(1024, 0.5f, 1), b = testsig::Sine(1024, 3000.0, 48000.0, 0.5f);
    std::vector<float> mean(1024);
    for (int i = 0; i < 1024; ++i)
        mean[i] = (a[i] + b[i]) * 0.5f;
    AnalyzerPtr summed = Make(1024, 2, true), single = Make(1024, 1), rows = Make(1024, 2);
    ASSERT_NE(summed, nullptr);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(summed->GetShape().numRows, 1);
    EXPECT_EQ(rows->GetShape().numRows, 2);
    const float* in[2] = {a.data(), b.data()};
    summed->Feed(in, 1024);
    rows->Feed(in, 1024);
    FeedMono(single.get(), mean);
    EXPECT_EQ(ReadRow(summed.get()), ReadRow(single.get()));

    std::vector<float> row0(513), row1(513);
    float* dst[2] = {row0.data(), row1.data()};
    ASSERT_TRUE(rows->Read(dst));
    FeedMono(single.get(), b);
    EXPECT_EQ(row1, ReadRow(single.get())); // row 1 is channel 1 alone
    FeedMono(single.get(), a);
    EXPECT_EQ(row0, ReadRow(single.get()));
}

TEST(SpectAnalyzer, PeakHoldKeepsTheMaximumUntilRead)
{
    // Bin 64 tone for a frame, then a bin 200 tone for a frame without reading: with peak hold the
    // set keeps bin 64 from the analysis that still saw half of the first tone.
    const double fs = 48000.0;
    const std::vector<float> low = testsig::Sine(1024, 64.0 * fs / 1024.0, fs, 0.5f);
    const std::vector<float> high = testsig::Sine(1024, 200.0 * fs / 1024.0, fs, 0.5f);
    AnalyzerPtr hold = Make(1024, 1, false, true), plain = Make(1024, 1);
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(plain, nullptr);
    for (SpectAnalyzer* analyzer : {hold.get(), plain.get()})
    {
        FeedMono(analyzer, low);
        ASSERT_FALSE(ReadRow(analyzer).empty());
        FeedMono(analyzer, high); // two analyses, no read in between
    }
    const std::vector<float> held = ReadRow(hold.get()), last = ReadRow(plain.get());
    ASSERT_FALSE(held.empty());
    ASSERT_FALSE(last.empty());
    EXPECT_GT(held[64], 0.05f);  // a half frame of the first tone: about a quarter of 0.25
    EXPECT_LT(last[64], 1e-5f);  // the last analysis alone saw only the second tone
    EXPECT_NEAR(held[200], last[200], 1e-6f);
    for (int k = 0; k < 513; ++k)
        ASSERT_GE(held[k], last[k]) << k;
    // After the read the next analysis replaces the set.
    FeedMono(hold.get(), std::vector<float>(high.begin(), high.begin() + 512));
    const std::vector<float> next = ReadRow(hold.get());
    ASSERT_FALSE(next.empty());
    EXPECT_LT(next[64], 1e-5f);
}

TEST(SpectAnalyzer, ResetWithdrawsTheSpectrumUntilTheNextAnalysis)
{
    AnalyzerPtr analyzer = Make(1024, 1);
    ASSERT_NE(analyzer, nullptr);
    FeedMono(analyzer.get(), testsig::Noise(700, 0.5f, 2)); // an analysis at 512, 188 samples pending
    analyzer->Reset();
    EXPECT_TRUE(ReadRow(analyzer.get()).empty());
    FeedMono(analyzer.get(), std::vector<float>(511, 0.25f));
    EXPECT_TRUE(ReadRow(analyzer.get()).empty()); // the hop count started again
    FeedMono(analyzer.get(), std::vector<float>(1, 0.25f));
    const std::vector<float> row = ReadRow(analyzer.get());
    ASSERT_FALSE(row.empty());
    // Zeros then 512 samples of 0.25: the noise before the reset is gone.
    std::vector<float> frame(1024, 0.0f);
    std::fill(frame.begin() + 512, frame.end(), 0.25f);
    EXPECT_NEAR(row[0], ExpectedPower(frame, 0), 1e-4);
}

TEST(SpectAnalyzer, FeedAllocatesNothing)
{
    AnalyzerPtr analyzer = Make(32768, 2, true); // the chain's size at 44.1 and 48 kHz
    ASSERT_NE(analyzer, nullptr);
    const std::vector<float> x = testsig::Noise(40000, 0.5f, 6);
    const float* in[2] = {x.data(), x.data()};
    HeapAllocCounter heap;
    analyzer->Feed(in, x.size()); // two analyses
    analyzer->Reset();
    EXPECT_EQ(heap.count(), 0);
}

TEST(SpectAnalyzer, CreateFailsCleanlyWhenMemoryIsShort)
{
    AllocCounter counter;
    SpectConfig config(2048);
    // The object, power buffer, window, two rings, the FFT's three and the spectrum's three.
    for (int allowed = 0; allowed < 11; ++allowed)
    {
        counter.reset();
        counter.failAfter(allowed);
        EXPECT_EQ(SpectAnalyzer::New(config, 2), nullptr) << allowed;
        counter.failAfter(-1);
        EXPECT_EQ(counter.frees(), allowed) << allowed; // what was allocated is given back
    }
    counter.reset();
    AnalyzerPtr analyzer(SpectAnalyzer::New(config, 2));
    EXPECT_NE(analyzer, nullptr);
    analyzer.reset();
    EXPECT_EQ(counter.allocations(), counter.frees()); // everything given back
}
