#include "engine/dsp/RealFft.h"

#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace
{

struct FftDeleter
{
    void operator()(RealFft* fft) const { RealFftDestroy(fft); }
};
using FftPtr = std::unique_ptr<RealFft, FftDeleter>;

constexpr int kPacked = 1;
constexpr int kComplex = 0;

// X[k] of the full complex layout, or of the packed layout (k = 0..N/2 only).
std::complex<double> Bin(const std::vector<float>& spectrum, int packed, size_t n, size_t k)
{
    if (!packed)
        return {spectrum[2 * k], spectrum[2 * k + 1]};
    if (k == 0)
        return {spectrum[0], 0.0};
    if (n >= 2 && k == n / 2)
        return {spectrum[1], 0.0};
    return {spectrum[2 * k], spectrum[2 * k + 1]};
}

// The definition, in double: X[k] = sum x[m] e^(-j 2 pi k m / N).
std::vector<std::complex<double>> NaiveDft(const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (size_t m = 0; m < n; ++m)
        {
            const double angle = -2.0 * M_PI * static_cast<double>((k * m) % n) / static_cast<double>(n);
            sum += static_cast<double>(x[m]) * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

// The forward transform of x in the given layout.
std::vector<float> Forward(int packed, const std::vector<float>& x)
{
    FftPtr fft(RealFftCreate(packed, x.size()));
    EXPECT_NE(fft, nullptr);
    std::vector<float> buffer(packed ? x.size() : 2 * x.size(), 0.0f);
    std::copy(x.begin(), x.end(), buffer.begin());
    if (fft)
        RealFftForward(fft.get(), buffer.data());
    return buffer;
}

} // namespace

TEST(RealFft, CreateRefusesSizesThatAreNotPowersOfTwo)
{
    LogCapture log;
    for (size_t n : {size_t{0}, size_t{3}, size_t{6}, size_t{1000}, size_t{12288}, kRealFftMaxSize * 2})
    {
        log.clear();
        EXPECT_EQ(RealFftCreate(kComplex, n), nullptr) << n;
        EXPECT_TRUE(log.contains("RealFftCreate")) << n;
    }
    for (size_t n : {size_t{1}, size_t{2}, size_t{4}, size_t{8}, size_t{131072}})
    {
        FftPtr fft(RealFftCreate(kPacked, n));
        ASSERT_NE(fft, nullptr) << n;
        EXPECT_EQ(fft->size, n);
        EXPECT_EQ(fft->packed, 1);
    }
}

TEST(RealFft, CreateFailsCleanlyWhenMemoryIsShort)
{
    AllocCounter counter;
    for (int allowed = 0; allowed < 3; ++allowed) // record, work buffer, transform record
    {
        counter.reset();
        counter.failAfter(allowed);
        EXPECT_EQ(RealFftCreate(kComplex, 1024), nullptr) << allowed;
        counter.failAfter(-1);
        EXPECT_EQ(counter.frees(), allowed); // the allocations that succeeded are given back
    }
}

TEST(RealFft, ImpulseConstantCosineAndSineGiveTheirBins)
{
    for (int packed : {kPacked, kComplex})
        for (size_t n : {size_t{2}, size_t{4}, size_t{8}, size_t{16}, size_t{256}})
        {
            SCOPED_TRACE(testing::Message() << "n " << n << " packed " << packed);
            const size_t bins = packed ? n / 2 + 1 : n;
            // A unit impulse at 0: X[k] = 1 for every k (packed [1, 1, 1, 0, 1, 0, ...]).
            std::vector<float> x(n, 0.0f);
            x[0] = 1.0f;
            std::vector<float> spectrum = Forward(packed, x);
            for (size_t k = 0; k < bins; ++k)
            {
                EXPECT_NEAR(Bin(spectrum, packed, n, k).real(), 1.0, 1e-6) << k;
                EXPECT_NEAR(Bin(spectrum, packed, n, k).imag(), 0.0, 1e-6) << k;
            }
            // A constant 1: X[0] = N, every other bin 0.
            spectrum = Forward(packed, std::vector<float>(n, 1.0f));
            for (size_t k = 0; k < bins; ++k)
                EXPECT_NEAR(std::abs(Bin(spectrum, packed, n, k) - (k == 0 ? double(n) : 0.0)), 0.0, 1e-4) << k;
            if (n < 4)
                continue; // one period over N = 2 samples is the Nyquist term
            // cos(2 pi m / N): Re X[1] = N/2 (and Re X[N - 1] = N/2 in the full layout);
            // sin(2 pi m / N): Im X[1] = -N/2 (and Im X[N - 1] = N/2).
            std::vector<float> c(n), s(n);
            for (size_t m = 0; m < n; ++m)
            {
                c[m] = static_cast<float>(std::cos(2.0 * M_PI * double(m) / double(n)));
                s[m] = static_cast<float>(std::sin(2.0 * M_PI * double(m) / double(n)));
            }
            const std::vector<float> cs = Forward(packed, c), ss = Forward(packed, s);
            const double half = double(n) / 2.0;
            for (size_t k = 0; k < bins; ++k)
            {
                const bool first = k == 1, mirror = !packed && k == n - 1;
                EXPECT_NEAR(std::abs(Bin(cs, packed, n, k) - std::complex<double>(first || mirror ? half : 0.0, 0.0)),
                            0.0, 1e-4)
                    << k;
                const double im = first ? -half : (mirror ? half : 0.0);
                EXPECT_NEAR(std::abs(Bin(ss, packed, n, k) - std::complex<double>(0.0, im)), 0.0, 1e-4) << k;
            }
        }
}

TEST(RealFft, RandomInputMatchesANaiveDft)
{
    // Error measured against the largest bin's magnitude: a per-bin relative error means nothing for
    // bins near zero.
    uint32_t seed = 11;
    for (int packed : {kPacked, kComplex})
        for (size_t n = 8; n <= 1024; n *= 2)
        {
            SCOPED_TRACE(testing::Message() << "n " << n << " packed " << packed);
            const std::vector<float> x = testsig::Noise(static_cast<int>(n), 1.0f, ++seed);
            const std::vector<std::complex<double>> expected = NaiveDft(x);
            double largest = 0.0;
            for (const auto& v : expected)
                largest = std::max(largest, std::abs(v));
            const std::vector<float> spectrum = Forward(packed, x);
            const size_t bins = packed ? n / 2 + 1 : n;
            double worst = 0.0;
            for (size_t k = 0; k < bins; ++k)
                worst = std::max(worst, std::abs(Bin(spectrum, packed, n, k) - expected[k]));
            EXPECT_LE(worst, 1e-5 * largest);
        }
}

TEST(RealFft, ForwardThenInverseReturnsTheInputInBothLayouts)
{
    for (int packed : {kPacked, kComplex})
        for (size_t n : {size_t{1}, size_t{2}, size_t{4}, size_t{8}, size_t{32768}, size_t{131072}})
        {
            SCOPED_TRACE(testing::Message() << "n " << n << " packed " << packed);
            FftPtr fft(RealFftCreate(packed, n));
            ASSERT_NE(fft, nullptr);
            const std::vector<float> x = testsig::Noise(static_cast<int>(n), 1.0f, 5);
            // One float past an aligned start: the caller's alignment must not matter.
            std::vector<float> storage((packed ? n : 2 * n) + 1, 0.0f);
            float* buffer = storage.data() + 1;
            std::copy(x.begin(), x.end(), buffer);
            RealFftForward(fft.get(), buffer);
            RealFftInverse(fft.get(), buffer);
            double worst = 0.0;
            for (size_t i = 0; i < n; ++i)
                worst = std::max(worst, std::fabs(double(buffer[i]) - double(x[i])));
            EXPECT_LE(worst, 1e-5); // float rounding over log2 N butterfly stages, inputs within +-1
        }
}

TEST(RealFft, ComplexInverseIgnoresTheUpperHalf)
{
    for (size_t n : {size_t{4}, size_t{64}})
    {
        FftPtr fft(RealFftCreate(kComplex, n));
        ASSERT_NE(fft, nullptr);
        std::vector<float> spectrum = Forward(kComplex, testsig::Noise(static_cast<int>(n), 1.0f, 9));
        std::vector<float> spoiled = spectrum;
        for (size_t k = n / 2 + 1; k < n; ++k)
            spoiled[2 * k] = spoiled[2 * k + 1] = std::numeric_limits<float>::quiet_NaN();
        RealFftInverse(fft.get(), spectrum.data());
        RealFftInverse(fft.get(), spoiled.data());
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(spoiled[i], spectrum[i]) << n << " " << i;
    }
}

TEST(RealFft, SizeOneTouchesOnlyItsOwnFloats)
{
    // Exactly sized heap buffers, so a read or write past them shows under AddressSanitizer.
    FftPtr packed(RealFftCreate(kPacked, 1));
    ASSERT_NE(packed, nullptr);
    std::unique_ptr<float[]> one(new float[1]{0.75f});
    RealFftForward(packed.get(), one.get());
    EXPECT_EQ(one[0], 0.75f); // X[0] = x0
    RealFftInverse(packed.get(), one.get());
    EXPECT_EQ(one[0], 0.75f);
    std::unique_ptr<float[]> half(new float[1]);
    RealFftPackedToHalfComplex(one.get(), half.get(), 1);
    RealFftPackFromHalfComplex(half.get(), one.get(), 1);
    EXPECT_EQ(one[0], 0.75f);

    FftPtr complex(RealFftCreate(kComplex, 1));
    ASSERT_NE(complex, nullptr);
    std::unique_ptr<float[]> two(new float[2]{-0.5f, 3.0f});
    RealFftForward(complex.get(), two.get());
    EXPECT_EQ(two[0], -0.5f);
    EXPECT_EQ(two[1], 0.0f); // X[0] is real
    RealFftInverse(complex.get(), two.get());
    EXPECT_EQ(two[0], -0.5f);
}

TEST(RealFft, HelpersConvertBetweenHalfComplexAndTheLayouts)
{
    // N = 8, half-complex h = [Re X0, Re X1, Re X2, Re X3, Re X4, -Im X1, -Im X2, -Im X3].
    const float h[8] = {10, 1, 2, 3, 40, -5, -6, -7};
    float packed[8], full[16], back[8];
    RealFftPackFromHalfComplex(h, packed, 8);
    const float expectedPacked[8] = {10, 40, 1, 5, 2, 6, 3, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(packed[i], expectedPacked[i]) << i;
    RealFftPackedToHalfComplex(packed, back, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back[i], h[i]) << i;
    RealFftExpandFull(h, full, 8);
    const float expectedFull[16] = {10, 0, 1, 5, 2, 6, 3, 7, 40, 0, 3, -7, 2, -6, 1, -5};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(full[i], expectedFull[i]) << i;
    RealFftComplexToHalfComplex(full, back, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back[i], h[i]) << i;
    // The mirror alone writes only the upper half: values 5..7 from 3..1, X0 and X4 as they were.
    for (int i = 10; i < 16; ++i)
        full[i] = 99.0f;
    ComplexMirrorUpper(full, 8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(full[i], expectedFull[i]) << i;
}

TEST(RealFft, CeilLog2CountsTheBitsOfNMinusOne)
{
    struct Case
    {
        size_t n;
        int bits;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {1024, 10}, {1025, 11}, {131072, 17}};
    for (const Case& c : cases)
        EXPECT_EQ(CeilLog2(c.n), c.bits) << c.n;
}

TEST(RealFft, TransformsAllocateNothing)
{
    for (int packed : {kPacked, kComplex})
    {
        FftPtr fft(RealFftCreate(packed, 4096));
        ASSERT_NE(fft, nullptr);
        std::vector<float> buffer = testsig::Noise(2 * 4096, 0.5f, 3);
        HeapAllocCounter heap;
        RealFftForward(fft.get(), buffer.data());
        RealFftInverse(fft.get(), buffer.data());
        EXPECT_EQ(heap.count(), 0);
    }
}

// The transform's own buffers, as the noise reducer and the analyser use them: frames shorter than N
// written into the time buffer, whose zero padding must survive every forward and inverse, give the
// lower half of RealFftForward's full layout and RealFftInverse's samples times N, to the bit.
TEST(RealFft, OwnBuffersKeepThePaddingAndMatchTheLayouts)
{
    for (size_t n : {size_t{1}, size_t{2}, size_t{4}, size_t{8}, size_t{512}})
    {
        const size_t frame = n >= 8 ? n / 4 : n; // a zero-padded frame where there is room for one
        FftPtr own(RealFftCreate(kComplex, n));
        FftPtr reference(RealFftCreate(kComplex, n));
        ASSERT_NE(own, nullptr);
        ASSERT_NE(reference, nullptr);
        for (uint32_t seed : {1u, 2u})
        {
            const std::vector<float> x = testsig::Noise(static_cast<int>(frame), 0.5f, seed);
            float* time = RealFftTimeBuffer(own.get());
            std::copy(x.begin(), x.end(), time);
            RealFftExecuteForward(own.get());
            for (size_t i = frame; i < n; ++i)
                ASSERT_EQ(time[i], 0.0f) << n << " " << i;

            std::vector<float> full(2 * n, 0.0f);
            std::copy(x.begin(), x.end(), full.begin());
            RealFftForward(reference.get(), full.data());
            const float* spectrum = RealFftSpectrumBuffer(own.get());
            const size_t values = n >= 2 ? n + 2 : 2;
            for (size_t i = 0; i < values; ++i)
                EXPECT_EQ(spectrum[i], full[i]) << n << " " << i;

            RealFftExecuteInverse(own.get());
            RealFftInverse(reference.get(), full.data());
            const float* result = RealFftResultBuffer(own.get());
            const float scale = 1.0f / static_cast<float>(n);
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(result[i] * scale, full[i]) << n << " " << i;
        }
    }
}
