#include "engine/dsp/Biquad.h"
#include "engine/dsp/SafeMath.h"
#include "tests/engine/dsp/BiquadTestUtil.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

} // namespace

TEST(SafeMath, DegenerateOperandsGiveFixedValues)
{
    EXPECT_EQ(SafeDiv(1.0, 0.0), 1e10);
    EXPECT_EQ(SafeDiv(0.0, 0.0), 1e10); // a >= 0 takes the positive value
    EXPECT_EQ(SafeDiv(-2.0, 0.0), -1e10);
    EXPECT_EQ(SafeDiv(6.0, 3.0), 2.0);
    EXPECT_EQ(SafeLog(0.0), -1e10);
    EXPECT_EQ(SafeLog(-1.0), -1e10);
    EXPECT_DOUBLE_EQ(SafeLog(M_E), 1.0);
    EXPECT_EQ(SafeSqrt(-4.0), 0.0);
    EXPECT_EQ(SafeSqrt(9.0), 3.0);
    EXPECT_DOUBLE_EQ(SafeTan(M_PI / 4.0), 1.0);
}

TEST(OnePoleCoef, MatchesCheckValuesAndIsMinus3dBAtCutoff)
{
    EXPECT_EQ(OnePoleCoef(48000.0f, 0.0f), 1.0);
    EXPECT_NEAR(OnePoleCoef(48000.0f, 24000.0f), 3.0 - std::sqrt(8.0), 1e-12); // c = -1: 3 - sqrt 8
    EXPECT_NEAR(OnePoleCoef(48000.0f, 1000.0f), 0.877469412, 1e-9);

    // (1 - p) / (1 - p z^-1) at the cut-off is 1/sqrt 2, -3.0103 dB.
    const double p = OnePoleCoef(44100.0f, 3000.0f);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * 3000.0 / 44100.0);
    EXPECT_NEAR(20.0 * std::log10(std::abs((1.0 - p) / (1.0 - p * z1))), -3.0103, 1e-4);
}

TEST(BiquadDesign, PeakHasExactGainAtCentreAndIsFlatAtTheEnds)
{
    struct Case
    {
        float fs, f, bw, gainDb, outGain;
    };
    const Case cases[] = {
        {48000, 1000, 1.0f, 6.0f, 1.0f},
        {48000, 100, 2.0f, -12.0f, 0.5f},
        {44100, 15000, 3.0f, 9.0f, 1.0f}, // width reduced to keep the upper edge at Nyquist
        {96000, 5000, 0.1f, 18.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.f);
        const BiquadCoefs k = BiquadDesignPeak(c.fs, c.f, c.bw, c.gainDb, c.outGain);
        const double og = 20.0 * std::log10(c.outGain);
        EXPECT_NEAR(BiquadGainDb(k, c.fs, c.f), c.gainDb + og, 1e-6);
        EXPECT_NEAR(BiquadGainDb(k, c.fs, 0.0), og, 1e-6);
        EXPECT_NEAR(BiquadGainDb(k, c.fs, c.fs / 2.0), og, 1e-6);
    }
    // 0 dB is flat at outGain at every frequency.
    const BiquadCoefs flat = BiquadDesignPeak(48000, 2000, 1.0f, 0.0f, 0.25f);
    for (double f : {10.0, 2000.0, 7000.0, 23000.0})
        EXPECT_NEAR(std::abs(BiquadResponse(flat, 48000, f)), 0.25, 1e-12);
}

TEST(BiquadDesign, ShelvesReachGainAtTheirEndAndHalfAtTheCorner)
{
    // Low shelf +12 dB: +12 at DC, +6 at the corner, 0 at Nyquist; the high shelf mirrors it.
    const BiquadCoefs ls = BiquadDesignLowShelf(48000, 500, 12.0f, 1.0f);
    EXPECT_NEAR(BiquadGainDb(ls, 48000, 0.0), 12.0, 1e-6);
    EXPECT_NEAR(BiquadGainDb(ls, 48000, 500.0), 6.0, 1e-6);
    EXPECT_NEAR(BiquadGainDb(ls, 48000, 24000.0), 0.0, 1e-6);

    const BiquadCoefs hs = BiquadDesignHighShelf(44100, 8000, -9.0f, 1.0f);
    EXPECT_NEAR(BiquadGainDb(hs, 44100, 0.0), 0.0, 1e-6);
    EXPECT_NEAR(BiquadGainDb(hs, 44100, 8000.0), -4.5, 1e-6);
    EXPECT_NEAR(BiquadGainDb(hs, 44100, 22050.0), -9.0, 1e-6);

    // The resonant shelves keep the half gain at the corner for any Q.
    const BiquadCoefs rs = BiquadDesignResHighShelf(48000, 3000, 10.0f, 2.5f, 0.5f);
    EXPECT_NEAR(BiquadGainDb(rs, 48000, 3000.0), 5.0 + 20.0 * std::log10(0.5), 1e-6);

    // At 0 dB the shelf is flat at outGain (u is exactly 1).
    const BiquadCoefs flat = BiquadDesignShelf(48000, 1000, 0.0f, 0.9f, 0.7f, false);
    for (double f : {0.0, 300.0, 1000.0, 24000.0})
        EXPECT_NEAR(std::abs(BiquadResponse(flat, 48000, f)), 0.7f, 1e-9);
}

TEST(BiquadDesign, ShelfCornerAboveLimitIsDesignedAtTheLimit)
{
    // 0.9999 pi at 48 kHz is 23997.6 Hz; anything above designs the same section.
    const BiquadCoefs atLimit = BiquadDesignLowShelf(48000, 23997.6f, 6.0f, 1.0f);
    ExpectCoefsNear(BiquadDesignLowShelf(48000, 30000.0f, 6.0f, 1.0f), atLimit, 1e-4);
    ExpectCoefsEq(BiquadDesignLowShelf(48000, 30000.0f, 6.0f, 1.0f),
                  BiquadDesignLowShelf(48000, 24000.0f, 6.0f, 1.0f));
}

TEST(BiquadDesign, VintageShelfClampsQAndMovesItsCorner)
{
    EXPECT_FLOAT_EQ(BreakpointTableLookup(&VintShelfCornerTable, 1.0f), 0.66f);
    // Q outside [0.70710677, 1.4142135] behaves as the nearest bound.
    ExpectCoefsEq(BiquadDesignVintLowShelf(48000, 200, 8.0f, 0.3f, 1.0f),
                  BiquadDesignVintLowShelf(48000, 200, 8.0f, 0.70710677f, 1.0f));
    ExpectCoefsEq(BiquadDesignVintHighShelf(48000, 5000, -6.0f, 4.0f, 1.0f),
                  BiquadDesignVintHighShelf(48000, 5000, -6.0f, 1.4142135f, 1.0f));
    // Shelf gains at the ends are those of any shelf.
    const BiquadCoefs vl = BiquadDesignVintLowShelf(48000, 200, 8.0f, 1.0f, 1.0f);
    EXPECT_NEAR(BiquadGainDb(vl, 48000, 0.0), 8.0, 1e-6);
    EXPECT_NEAR(BiquadGainDb(vl, 48000, 24000.0), 0.0, 1e-6);
    const BiquadCoefs vh = BiquadDesignVintHighShelf(48000, 5000, -6.0f, 1.2f, 1.0f);
    EXPECT_NEAR(BiquadGainDb(vh, 48000, 0.0), 0.0, 1e-6);
    EXPECT_NEAR(BiquadGainDb(vh, 48000, 24000.0), -6.0, 1e-6);
}

TEST(BiquadDesign, PeakAndVintageShelfResponsesMatchAnIndependentDesign)
{
    // Expected gains in dB computed with scipy 1.10 (signal.freqz, signal.freqs), not from this code:
    // - the peak as the cookbook peaking EQ with A = 10^(dB/40) and alpha = sin w sinh(ln 2 / 2 bw
    //   w / sin w), its bandwidth first limited to 2 log2(pi / w) octaves (the upper band edge at
    //   Nyquist: 1.111632 octaves for 15 kHz at 44.1 kHz, 2.526069 for 10 kHz at 48 kHz, where 2.4
    //   is below the limit and stays);
    // - the vintage shelf as the analog shelf (s^2 + v/Qn s + v^2) / (s^2 + u/Qd s + u^2) with
    //   u = G^(-1/4), v = G^(1/4) (the coefficients reversed for the high shelf), evaluated at
    //   s = j tan(W/2) / tan(Wc/2) for the corner f x m (high) or f / m (low), m from the corner
    //   table at Q, and Qn, Qd from Q +- |dB| times the constants 0.032944, 0.063333 (up) and
    //   0.027222, 0.0115 (down) weighted by r = (Q - 0.7071) / 0.7071; boost: Qn up, Qd down, cut:
    //   the reverse; each Q at least 0.5 (the last case's Qd 0.474 is raised to 0.5).
    struct Case
    {
        const char* what;
        std::function<BiquadCoefs()> design;
        float fs;
        std::vector<double> freqs, gainsDb;
    };
    const Case cases[] = {
        {"peak 15 kHz, 3 oct limited", [] { return BiquadDesignPeak(44100, 15000, 3.0f, 9.0f, 1.0f); }, 44100,
         {9000, 12000, 18000, 21000}, {4.9719324, 7.5191782, 6.6188702, 0.9281438}},
        {"peak 10 kHz, 2.4 oct", [] { return BiquadDesignPeak(48000, 10000, 2.4f, -6.0f, 1.0f); }, 48000,
         {5000, 8000, 14000}, {-4.1487348, -5.7318865, -5.1259797}},
        {"peak 10 kHz, 3 oct limited", [] { return BiquadDesignPeak(48000, 10000, 3.0f, -6.0f, 1.0f); }, 48000,
         {5000, 8000, 14000}, {-4.3228388, -5.7663426, -5.2266501}},
        {"vint LS 200 Hz +12 Q 1", [] { return BiquadDesignVintLowShelf(48000, 200, 12.0f, 1.0f, 1.0f); }, 48000,
         {100, 200, 400}, {11.7710733, 8.9076929, -2.9049218}},
        {"vint HS 5 kHz -9 Q 1.3", [] { return BiquadDesignVintHighShelf(48000, 5000, -9.0f, 1.3f, 1.0f); },
         48000, {2500, 5000, 10000}, {4.1245139, -7.1161034, -9.3546750}},
        {"vint LS 100 Hz -15 Q 0.7071",
         [] { return BiquadDesignVintLowShelf(44100, 100, -15.0f, 0.70710677f, 1.0f); }, 44100, {50, 100, 200},
         {-13.7695840, -10.4635980, -1.9935626}},
        {"vint HS 8 kHz +18 Q 1.4142",
         [] { return BiquadDesignVintHighShelf(96000, 8000, 18.0f, 1.4142135f, 1.0f); }, 96000,
         {4000, 8000, 16000}, {-7.2061638, 11.7721876, 18.4208262}},
        {"vint LS 1 kHz +24 Q 0.8", [] { return BiquadDesignVintLowShelf(48000, 1000, 24.0f, 0.8f, 1.0f); },
         48000, {500, 1000, 2000}, {21.4282223, 16.2048774, 5.6674478}},
    };
    for (const Case& c : cases)
    {
        const BiquadCoefs k = c.design();
        for (size_t i = 0; i < c.freqs.size(); ++i)
            EXPECT_NEAR(BiquadGainDb(k, c.fs, c.freqs[i]), c.gainsDb[i], 1e-5) << c.what << " at " << c.freqs[i];
    }
}

TEST(BiquadDesign, LowAndHighPassHaveUnityTimesGainInTheirPassband)
{
    const BiquadCoefs lp = BiquadDesignLowpass(48000, 1000, 0.5f);
    EXPECT_NEAR(std::abs(BiquadResponse(lp, 48000, 0.0)), 0.5, 1e-12);
    EXPECT_NEAR(std::abs(BiquadResponse(lp, 48000, 24000.0)), 0.0, 1e-12); // zero at Nyquist
    EXPECT_EQ(lp.b2, 0.0);

    const BiquadCoefs lp2 = BiquadDesignLowpass2(48000, 1000, 2.0f);
    EXPECT_NEAR(std::abs(BiquadResponse(lp2, 48000, 0.0)), 2.0, 1e-12);
    EXPECT_NEAR(std::abs(BiquadResponse(lp2, 48000, 24000.0)), 0.0, 1e-12);

    const BiquadCoefs hp = BiquadDesignHighpass(48000, 80, 1.0f);
    EXPECT_NEAR(std::abs(BiquadResponse(hp, 48000, 24000.0)), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(BiquadResponse(hp, 48000, 0.0)), 0.0, 1e-12);

    const FirstOrderCoefs fo = FirstOrderDesignHighpass(48000, 200, 0.8f);
    EXPECT_NEAR(FirstOrderGain(fo, 48000, 24000.0), 0.8f, 1e-12);
    EXPECT_NEAR(FirstOrderGain(fo, 48000, 0.0), 0.0, 1e-12);
}

TEST(BiquadDesign, DegenerateRequestsGiveFixedSets)
{
    const BiquadCoefs zero = {0, 0, 0, 0, 0};
    const BiquadCoefs gain = {0.5, 0, 0, 0, 0};
    struct Case
    {
        const char* what;
        BiquadCoefs got;
        BiquadCoefs expected;
    };
    const Case cases[] = {
        {"lowpass at Nyquist", BiquadDesignLowpass(48000, 24000, 0.5f), gain},
        {"lowpass above Nyquist", BiquadDesignLowpass(48000, 30000, 0.5f), gain},
        {"lowpass2 at Nyquist", BiquadDesignLowpass2(48000, 24000, 0.5f), gain},
        {"lowpass at 0 Hz", BiquadDesignLowpass(48000, 0, 0.5f), zero},
        {"lowpass below 0 Hz", BiquadDesignLowpass(48000, -10, 0.5f), zero},
        {"lowpass2 at 0 Hz", BiquadDesignLowpass2(48000, 0, 0.5f), zero},
        {"highpass at 0 Hz", BiquadDesignHighpass(48000, 0, 0.5f), gain},
        {"highpass below 0 Hz", BiquadDesignHighpass(48000, -5, 0.5f), gain},
        {"peak at 0 Hz", BiquadDesignPeak(48000, 0, 1.0f, 6.0f, 0.5f), BiquadPassThrough},
        {"notch at 0 Hz", BiquadDesignNotch(48000, 0, 1.0f, 0.5f), BiquadPassThrough},
        {"bandpass at 0 Hz", BiquadDesignBandpass(48000, 0, 1.0f, 0.5f), BiquadPassThrough},
        {"peak with fs 0", BiquadDesignPeak(0, 1000, 1.0f, 6.0f, 0.5f), BiquadPassThrough},
        {"unknown type", EqDesignBiquad(12, EqParams{48000, 1000, 1, 6, 0.5f}), BiquadPassThrough},
        {"negative type", EqDesignBiquad(-1, EqParams{48000, 1000, 1, 6, 0.5f}), BiquadPassThrough},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectCoefsEq(c.got, c.expected);
    }
    const FirstOrderCoefs fo = FirstOrderDesignHighpass(48000, 0, 0.5f);
    EXPECT_EQ(fo.b0, 0.5);
    EXPECT_EQ(fo.b1, 0.0);
    EXPECT_EQ(fo.a1, 0.0);
}

TEST(BiquadDesign, NotchAndBandpassWidthsAreLimited)
{
    // A notch narrower than 1/1200 octave is designed at 1/1200 octave.
    ExpectCoefsEq(BiquadDesignNotch(48000, 1000, 0.0001f, 1.0f),
                  BiquadDesignNotch(48000, 1000, 0.00083333335f, 1.0f));
    EXPECT_LT(std::abs(BiquadResponse(BiquadDesignNotch(48000, 1000, 0.5f, 1.0f), 48000, 1000.0)), 1e-9);

    // Upper edge at Nyquist: r = pi / w, that is a width of 2 log2(pi / w) octaves.
    const float fs = 48000, f = 8000;
    const float limit = static_cast<float>(2.0 * std::log2(M_PI / (2.0 * M_PI * f / fs)));
    ExpectCoefsNear(BiquadDesignNotch(fs, f, 10.0f, 1.0f), BiquadDesignNotch(fs, f, limit, 1.0f), 1e-6);
    ExpectCoefsNear(BiquadDesignBandpass(fs, f, 10.0f, 1.0f), BiquadDesignBandpass(fs, f, limit, 1.0f), 1e-6);

    // The band-pass passes its centre with gain -outGain.
    const std::complex<double> h =
        BiquadResponse(BiquadDesignBandpass(48000, 2000, 1.0f, 0.5f), 48000, 2000.0);
    EXPECT_NEAR(h.real(), -0.5, 1e-9);
    EXPECT_NEAR(h.imag(), 0.0, 1e-9);
}

TEST(BiquadDesign, EqDesignBiquadDispatchesEveryCode)
{
    // Every code against the design it stands for: frequency 1200 Hz, width 1.1, gain 5 dB, output
    // gain 0.9; the plain shelves use the fixed slope 1/sqrt(2), the resonant ones the width.
    const EqParams p = {48000, 1200, 1.1f, 5.0f, 0.9f};
    struct Case
    {
        int code;
        BiquadCoefs expected;
    };
    const Case cases[] = {
        {EqTypeLopass, BiquadDesignLowpass(48000, 1200, 0.9f)},
        {EqTypeLopass2, BiquadDesignLowpass2(48000, 1200, 0.9f)},
        {EqTypeHipass, BiquadDesignHighpass(48000, 1200, 0.9f)},
        {EqTypePeak, BiquadDesignPeak(48000, 1200, 1.1f, 5.0f, 0.9f)},
        {EqTypeNotch, BiquadDesignNotch(48000, 1200, 1.1f, 0.9f)},
        {EqTypeBandpass, BiquadDesignBandpass(48000, 1200, 1.1f, 0.9f)},
        {EqTypeLoShelf, BiquadDesignShelf(48000, 1200, 5.0f, 0.70710677f, 0.9f, false)},
        {EqTypeHiShelf, BiquadDesignShelf(48000, 1200, 5.0f, 0.70710677f, 0.9f, true)},
        {EqTypeVintLoShelf, BiquadDesignVintShelf(48000, 1200, 5.0f, 1.1f, 0.9f, false)},
        {EqTypeVintHiShelf, BiquadDesignVintShelf(48000, 1200, 5.0f, 1.1f, 0.9f, true)},
        {EqTypeResLoShelf, BiquadDesignShelf(48000, 1200, 5.0f, 1.1f, 0.9f, false)},
        {EqTypeResHiShelf, BiquadDesignShelf(48000, 1200, 5.0f, 1.1f, 0.9f, true)},
    };
    bool covered[EqFilterTypeCount] = {};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        ExpectCoefsEq(EqDesignBiquad(c.code, p), c.expected);
        covered[c.code] = true;
    }
    // The table leaves no code below EqFilterTypeCount out.
    for (int code = 0; code < EqFilterTypeCount; ++code)
        EXPECT_TRUE(covered[code]) << code;

    // Every code but 1 has exactly one display name.
    int seen[EqFilterTypeCount] = {};
    for (const EqFilterTypeName& row : EqFilterTypeNames)
        ++seen[row.code];
    for (int code = 0; code < EqFilterTypeCount; ++code)
        EXPECT_EQ(seen[code], code == EqTypeLopass2 ? 0 : 1) << code;
    EXPECT_STREQ(EqFilterTypeNames[0].name, "P-metric");
}

TEST(BiquadLoops, DirectFormTwoMatchesTheDifferenceEquation)
{
    // y[n] = 0.5 x[n] + 0.25 x[n-1] - 0.1 x[n-2] + 0.3 y[n-1] - 0.2 y[n-2]
    const BiquadCoefs c = {0.5, 0.25, -0.1, -0.3, 0.2};
    const std::vector<float> x = testsig::Noise(64, 1.0f, 7);
    std::vector<float> y(64);
    BiquadState s = {0, 0};
    BiquadProcess(x.data(), y.data(), 64, &c, &s);
    double y1 = 0, y2 = 0, x1 = 0, x2 = 0;
    for (int i = 0; i < 64; ++i)
    {
        const double yi = 0.5 * x[i] + 0.25 * x1 - 0.1 * x2 + 0.3 * y1 - 0.2 * y2;
        EXPECT_NEAR(y[i], yi, 1e-6);
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = yi;
    }
}

namespace
{

// Runs `run` over a 2-channel stream, once whole and once in pieces, out of
// place and in place, and checks every variant gives the same samples.
template <typename Run> void ExpectSplitAndInPlaceInvariant(Run run)
{
    const int n = 1000;
    const int pieces[] = {333, 333, 334};
    const std::vector<float> src[2] = {testsig::Noise(n, 1.0f, 1), testsig::Noise(n, 1.0f, 2)};

    std::vector<float> whole[2] = {std::vector<float>(n), std::vector<float>(n)};
    {
        const float* in[2] = {src[0].data(), src[1].data()};
        float* out[2] = {whole[0].data(), whole[1].data()};
        run(in, out, n, true);
    }
    std::vector<float> split[2] = {std::vector<float>(n), std::vector<float>(n)};
    {
        const float* in[2] = {src[0].data(), src[1].data()};
        float* out[2] = {split[0].data(), split[1].data()};
        bool first = true;
        for (int piece : pieces)
        {
            run(in, out, piece, first);
            first = false;
        }
        EXPECT_EQ(in[0], src[0].data() + n) << "input pointers advance past every piece";
        EXPECT_EQ(out[1], split[1].data() + n) << "output pointers advance past every piece";
    }
    std::vector<float> inPlace[2] = {src[0], src[1]};
    {
        float* buf[2] = {inPlace[0].data(), inPlace[1].data()};
        const float* in[2] = {buf[0], buf[1]};
        run(in, buf, n, true);
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(whole[ch], split[ch]) << "channel " << ch;
        EXPECT_EQ(whole[ch], inPlace[ch]) << "channel " << ch;
    }
}

} // namespace

TEST(BiquadLoops, MultiIsIndependentOfPiecesAndInPlace)
{
    const BiquadCoefs c = BiquadDesignPeak(48000, 1000, 1.0f, 6.0f, 1.0f);
    BiquadState states[2];
    ExpectSplitAndInPlaceInvariant(
        [&](const float** in, float** out, int n, bool first)
        {
            if (first)
                states[0] = states[1] = BiquadState{0, 0};
            BiquadProcessMulti(2, in, out, n, &c, states);
        });
}

TEST(BiquadLoops, InterpIsIndependentOfPiecesAndLandsOnTarget)
{
    const BiquadCoefs start = BiquadDesignLowShelf(48000, 200, -6.0f, 1.0f);
    const BiquadCoefs target = BiquadDesignLowShelf(48000, 300, -6.0f, 1.0f);
    const int n = 1000;
    const BiquadCoefs inc = {(target.b0 - start.b0) / n, (target.b1 - start.b1) / n,
                             (target.b2 - start.b2) / n, (target.a1 - start.a1) / n,
                             (target.a2 - start.a2) / n};
    BiquadCoefs c;
    BiquadState states[2];
    ExpectSplitAndInPlaceInvariant(
        [&](const float** in, float** out, int len, bool first)
        {
            if (first)
            {
                c = start;
                states[0] = states[1] = BiquadState{0, 0};
            }
            BiquadProcessInterp(2, in, out, len, &c, &inc, states);
        });
    // After N steps of (target - start) / N the stored set is the target.
    ExpectCoefsNear(c, target, 1e-12);
}

TEST(BiquadLoops, CrossfadeIsIndependentOfPiecesAndMixesByPosition)
{
    const BiquadCoefs oldC = BiquadDesignPeak(48000, 1000, 1.0f, 6.0f, 1.0f);
    const BiquadCoefs newC = BiquadDesignHighpass(48000, 500, 1.0f);
    BiquadState oldS[2], newS[2];
    float pos = 0.0f;
    ExpectSplitAndInPlaceInvariant(
        [&](const float** in, float** out, int n, bool first)
        {
            if (first)
            {
                pos = 0.0f;
                oldS[0] = oldS[1] = newS[0] = newS[1] = BiquadState{0, 0};
            }
            pos = BiquadProcessCrossfade(2, in, out, n, &oldC, oldS, &newC, newS, pos, 1.0f / 1024.0f);
        });
    EXPECT_EQ(pos, 1000.0f / 1024.0f); // 1000 exact steps of 2^-10

    // Plain gains 1 and 3 mixed from g = 0.25 in steps of 0.25: x (1 + 2 g).
    const BiquadCoefs one = BiquadPassThrough, three = {3, 0, 0, 0, 0};
    const float x[4] = {1, 1, 1, 1};
    float y[4];
    const float* in[1] = {x};
    float* out[1] = {y};
    BiquadState s1 = {0, 0}, s3 = {0, 0};
    EXPECT_EQ(BiquadProcessCrossfade(1, in, out, 4, &one, &s1, &three, &s3, 0.25f, 0.25f), 1.25f);
    EXPECT_FLOAT_EQ(y[0], 1.5f);
    EXPECT_FLOAT_EQ(y[1], 2.0f);
    EXPECT_FLOAT_EQ(y[2], 2.5f);
    EXPECT_FLOAT_EQ(y[3], 3.0f);
}

TEST(BiquadLoops, SharedPointerArrayAdvancesOnce)
{
    std::vector<float> buf = testsig::Noise(100, 1.0f, 3);
    float* p[1] = {buf.data()};
    BiquadState s = {0, 0};
    BiquadProcessMulti(1, const_cast<const float**>(p), p, 40, &BiquadPassThrough, &s);
    EXPECT_EQ(p[0], buf.data() + 40);
}

TEST(BiquadLoops, FirstOrderIsIndependentOfPieces)
{
    const FirstOrderCoefs c = FirstOrderDesignHighpass(48000, 100, 1.0f);
    const std::vector<float> x = testsig::Noise(1000, 1.0f, 9);
    std::vector<float> whole(1000), split(1000);
    double s = 0;
    FirstOrderProcess(x.data(), whole.data(), 1000, &c, &s);
    s = 0;
    FirstOrderProcess(x.data(), split.data(), 333, &c, &s);
    FirstOrderProcess(x.data() + 333, split.data() + 333, 667, &c, &s);
    EXPECT_EQ(whole, split);
}

TEST(BiquadLoops, MultiMatchesSingleChannelRunsOnEveryChannel)
{
    // Three channels: one pair run side by side and a single tail channel.
    const BiquadCoefs c = BiquadDesignLowShelf(44100, 300, 9.0f, 0.8f);
    std::vector<float> src[3] = {testsig::Noise(500, 1.0f, 21), testsig::Noise(500, 1.0f, 22),
                                 testsig::Noise(500, 1.0f, 23)};
    std::vector<float> multi[3] = {src[0], src[1], src[2]};
    float* buf[3] = {multi[0].data(), multi[1].data(), multi[2].data()};
    const float* in[3] = {buf[0], buf[1], buf[2]};
    BiquadState states[3] = {{0.1, -0.2}, {0, 0}, {0.3, 0.3}};
    const BiquadState start[3] = {states[0], states[1], states[2]};
    BiquadProcessMulti(3, in, buf, 500, &c, states);
    for (int ch = 0; ch < 3; ++ch)
    {
        std::vector<float> single(500);
        BiquadState s = start[ch];
        BiquadProcess(src[ch].data(), single.data(), 500, &c, &s);
        EXPECT_EQ(multi[ch], single) << ch;
        EXPECT_EQ(states[ch].w1, s.w1);
        EXPECT_EQ(states[ch].w2, s.w2);
    }
}

namespace
{
// Bit patterns, so that -0 and +0 (equal as floats) count as different samples.
std::vector<uint32_t> Bits(const float* x, int n)
{
    std::vector<uint32_t> bits(static_cast<size_t>(n));
    std::memcpy(bits.data(), x, sizeof(float) * static_cast<size_t>(n));
    return bits;
}

// The plain loop of one section over one channel, as the engine has always run it.
void ReferenceSection(float* x, int n, const BiquadCoefs& c, BiquadState& s)
{
    for (int i = 0; i < n; ++i)
    {
        const double w = static_cast<double>(x[i]) - c.a1 * s.w1 - c.a2 * s.w2;
        x[i] = static_cast<float>(c.b0 * w + c.b1 * s.w1 + c.b2 * s.w2);
        s.w2 = s.w1;
        s.w1 = w;
    }
}
} // namespace

TEST(BiquadLoops, SeriesGivesTheSamplesOfSectionAfterSection)
{
    // Notches at gain 1 (b1 equal to a1), notches at another gain (b1 differs), peaks (b0 and b2
    // differ), a mix of them, and a set whose a1 and b1 are zeros of opposite sign fed -0 from
    // zero states: its first output is -0 only if b1 w1 is computed as -0 (not as a1 w1 = +0).
    auto notch = [](int s) { return BiquadDesignNotch(48000, 50.0f * (s + 1), 0.1f, 1.0f); };
    auto notchGain = [](int s) { return BiquadDesignNotch(44100, 60.0f * (s + 1), 0.2f, 0.7f); };
    auto peak = [](int s) { return BiquadDesignPeak(48000, 300.0f * (s + 1), 1.0f, 6.0f - s, 1.0f); };
    auto signedZeros = [](int s) { return BiquadCoefs{0.5 + 0.01 * s, -0.0, 0.25, 0.0, 0.3}; };
    auto mixed = [&](int s) { return s % 3 == 0 ? notch(s) : (s % 3 == 1 ? peak(s) : notchGain(s)); };
    struct Case
    {
        const char* name;
        std::function<BiquadCoefs(int)> design;
        int sections;
        int channels;
        bool negativeZeros = false; // -0 input from zero states
    };
    const Case cases[] = {
        {"notch", notch, 1, 2},
        {"notch", notch, 4, 2},
        {"notch", notch, 5, 1},
        {"notch", notch, 10, 2},
        {"notch", notch, 10, 1},
        {"notch", notch, 10, 3},
        {"notch gain", notchGain, 3, 2},
        {"notch gain", notchGain, 7, 1},
        {"peak", peak, 2, 2},
        {"peak", peak, 6, 3},
        {"signed zeros", signedZeros, 3, 2, true},
        {"mixed", mixed, 10, 2},
        {"mixed", mixed, 12, 1},
    };
    // Odd lengths across calls: a tail of one sample, single samples, runs longer than a block.
    const int calls[] = {1, 2, 3, 7, 64, 127, 513, 1, 30};
    for (const Case& c : cases)
        for (bool inPlace : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", " << c.sections << " sections, " << c.channels
                                            << " channels, " << (inPlace ? "in place" : "out of place"));
            std::vector<BiquadCoefs> coefs;
            std::vector<std::vector<BiquadState>> states, refStates;
            for (int s = 0; s < c.sections; ++s)
            {
                coefs.push_back(c.design(s));
                // Non-zero starting states, different per channel.
                std::vector<BiquadState> st;
                for (int ch = 0; ch < c.channels; ++ch)
                    st.push_back(c.negativeZeros ? BiquadState{0.0, 0.0}
                                                 : BiquadState{0.01 * (ch + 1) * (s + 1), -0.02 * (ch + 1)});
                states.push_back(st);
                refStates.push_back(st);
            }
            std::vector<const BiquadCoefs*> coefPtrs;
            std::vector<BiquadState*> statePtrs;
            for (int s = 0; s < c.sections; ++s)
            {
                coefPtrs.push_back(&coefs[s]);
                statePtrs.push_back(states[s].data());
            }
            uint32_t seed = 40;
            for (int n : calls)
            {
                std::vector<std::vector<float>> x, y, ref;
                std::vector<const float*> in;
                std::vector<float*> out;
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    x.push_back(c.negativeZeros ? std::vector<float>(static_cast<size_t>(n), -0.0f)
                                                : testsig::Noise(n, 0.8f, seed++));
                    y.push_back(std::vector<float>(static_cast<size_t>(n), 9.0f));
                    ref.push_back(x.back());
                }
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    in.push_back(x[ch].data());
                    out.push_back(inPlace ? x[ch].data() : y[ch].data());
                }
                BiquadProcessSeries(c.channels, in.data(), out.data(), n, coefPtrs.data(), statePtrs.data(),
                                    c.sections);
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    for (int s = 0; s < c.sections; ++s)
                        ReferenceSection(ref[ch].data(), n, coefs[s], refStates[s][ch]);
                    EXPECT_EQ(Bits(out[ch], n), Bits(ref[ch].data(), n))
                        << "channel " << ch << ", call of " << n;
                }
            }
            for (int s = 0; s < c.sections; ++s)
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    EXPECT_EQ(states[s][ch].w1, refStates[s][ch].w1);
                    EXPECT_EQ(states[s][ch].w2, refStates[s][ch].w2);
                }
        }
}

TEST(BiquadLoops, SeriesOfNoSectionCopiesAndNothingDoesNothing)
{
    std::vector<float> x = testsig::Noise(33, 1.0f, 5), y(33, 0.0f);
    const float* in[1] = {x.data()};
    float* out[1] = {y.data()};
    BiquadProcessSeries(1, in, out, 33, nullptr, nullptr, 0);
    EXPECT_EQ(y, x);
    const BiquadCoefs c = BiquadDesignNotch(48000, 50.0f, 0.1f, 1.0f);
    const BiquadCoefs* coefs[1] = {&c};
    BiquadState s = {0.5, 0.5};
    BiquadState* states[1] = {&s};
    std::vector<float> z(33, 3.0f);
    out[0] = z.data();
    BiquadProcessSeries(1, in, out, 0, coefs, states, 1);
    EXPECT_EQ(z, std::vector<float>(33, 3.0f));
    EXPECT_EQ(s.w1, 0.5);
    EXPECT_EQ(s.w2, 0.5);
}
