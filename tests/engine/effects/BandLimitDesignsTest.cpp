#include "engine/effects/BandLimitDesigns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{

// |H| in dB of a set at normalised frequency v = 2 f / sampleRate (1 = Nyquist).
double SetGainDb(const SosCoefSet& set, double v)
{
    const std::complex<double> z1 = std::polar(1.0, -M_PI * v);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = set.gain;
    for (int s = 0; s < set.numSections; ++s)
        h *=
            (1.0 + set.num[s][0] * z1 + set.num[s][1] * z2) / (1.0 + set.den[s][0] * z1 + set.den[s][1] * z2);
    return 20.0 * std::log10(std::abs(h));
}

const SosTable& Elliptic()
{
    return BandLimitDesigns[0].table;
}

TEST(BandLimitDesigns, TableIndexPicksTheNearestCutoff)
{
    struct Case
    {
        float freq, sampleRate;
        int expected;
    };
    const Case cases[] = {
        {8000.0f, 48000.0f, 128},  // a = 1/3: 8127 Hz is nearer than 7671 Hz
        {40.0f, 48000.0f, 36},     // exactly 2^3 x 5 Hz
        {8000.0f, 44100.0f, 129},  // 7911 Hz
        {40.0f, 44100.0f, 37},     // 38.9 Hz
        {5.0f, 48000.0f, 0},       // the first cutoff itself
        {1.0f, 48000.0f, 0},       // below the first cutoff
        {0.0f, 48000.0f, 0},       //
        {-50.0f, 48000.0f, 0},     //
        {NAN, 48000.0f, 0},        // a NaN goes to the bottom, not past the end
        {24000.0f, 48000.0f, 146}, // Nyquist: above the last cutoff (22988 Hz)
        {90000.0f, 48000.0f, 146}, //
        {22988.0f, 48000.0f, 146}, // the last cutoff
    };
    for (const Case& c : cases)
        EXPECT_EQ(BandLimitTableIndex(&Elliptic(), c.freq, c.sampleRate), c.expected)
            << c.freq << " " << c.sampleRate;
    // A frequency exactly half-way between two cutoffs picks the lower one.
    const float mid = (Elliptic().cutoffs[10] + Elliptic().cutoffs[11]) / 2.0f;
    EXPECT_EQ(BandLimitTableIndex(&Elliptic(), mid * 24000.0f, 48000.0f), 10);
}

TEST(BandLimitDesigns, DesignsAreOrderedWithFiveSectionsMost)
{
    EXPECT_STREQ(BandLimitDesigns[0].name, "60 dB/oct, 10th order elliptical");
    EXPECT_STREQ(BandLimitDesigns[3].name, "24 dB/oct, 4th order Butterworth");
    const int sections[kBandLimitDesignCount] = {5, 4, 3, 2};
    for (int d = 0; d < kBandLimitDesignCount; ++d)
    {
        EXPECT_EQ(BandLimitDesigns[d].table.maxSections, sections[d]);
        EXPECT_EQ(BandLimitDesigns[d].table.count, 147);
    }
    EXPECT_EQ(BandLimitMaxSections(), 5);
    // Cutoffs in semitone steps from 5 Hz at 48 kHz.
    for (int k = 0; k < kBandLimitCutoffCount; ++k)
        EXPECT_FLOAT_EQ(Elliptic().cutoffs[k], (float)(std::pow(2.0, k / 12.0) / 4800.0)) << k;
}

TEST(BandLimitDesigns, EllipticSetsMatchTheirDesignExamples)
{
    const SosCoefSet& low0 = Elliptic().lowpass[0];
    ASSERT_EQ(low0.numSections, 3);
    EXPECT_NEAR(low0.gain, 3.1605e-05, 5e-10);
    EXPECT_NEAR(low0.num[0][0], -1.9999971, 1e-7);
    EXPECT_NEAR(low0.num[0][1], 1.0, 1e-7);
    EXPECT_NEAR(low0.den[0][0], -1.9998638, 1e-7);
    EXPECT_NEAR(low0.den[0][1], 0.9998642, 1e-7);
    // The high-pass example at index 146: 3.4383e-05, matched within 0.1 % (scipy's design gives
    // 3.4366e-05, which meets the -0.1 dB at Nyquist exactly).
    const SosCoefSet& high146 = Elliptic().highpass[146];
    ASSERT_EQ(high146.numSections, 5);
    EXPECT_NEAR(high146.gain, 3.4383e-05, 3.4383e-08);
    // Section counts follow the orders 6, 8 and 10.
    for (int k = 0; k < kBandLimitCutoffCount; ++k)
    {
        const int expected = k < 16 ? 3 : (k < 32 ? 4 : 5);
        EXPECT_EQ(Elliptic().lowpass[k].numSections, expected) << k;
        EXPECT_EQ(Elliptic().highpass[k].numSections, expected) << k;
    }
}

TEST(BandLimitDesigns, EverySetKeepsItsRippleAndStopBand)
{
    // 0.1 dB ripple in the pass band, -0.1 dB at DC (low-pass) or Nyquist (high-pass), and at least
    // 90 dB down in the stop band, which begins at about 2.5, 1.56 and 1.24 times the cutoff for
    // orders 6, 8 and 10 (checked from 2 % beyond those factors).
    for (int k = 0; k < kBandLimitCutoffCount; ++k)
    {
        const double cutoff = Elliptic().cutoffs[k];
        const double factor = 1.02 * (k < 16 ? 2.5 : (k < 32 ? 1.56 : 1.24));
        const SosCoefSet& low = Elliptic().lowpass[k];
        const SosCoefSet& high = Elliptic().highpass[k];
        EXPECT_NEAR(SetGainDb(low, 0.0), -0.1, 1e-3) << k;
        EXPECT_NEAR(SetGainDb(high, 1.0), -0.1, 1e-3) << k;
        for (int i = 0; i <= 50; ++i)
        {
            const double inLow = cutoff * i / 50.0;
            const double inHigh = cutoff + (1.0 - cutoff) * i / 50.0;
            EXPECT_GT(SetGainDb(low, inLow), -0.101) << k << " " << inLow;
            EXPECT_LT(SetGainDb(low, inLow), 1e-6) << k << " " << inLow;
            EXPECT_GT(SetGainDb(high, inHigh), -0.101) << k << " " << inHigh;
            EXPECT_LT(SetGainDb(high, inHigh), 1e-6) << k << " " << inHigh;
            const double stopLow = cutoff * factor + (1.0 - cutoff * factor) * i / 50.0;
            if (stopLow < 1.0)
            {
                EXPECT_LT(SetGainDb(low, stopLow), -89.9) << k << " " << stopLow;
            }
            const double stopHigh = cutoff / factor * i / 50.0;
            EXPECT_LT(SetGainDb(high, stopHigh), -89.9) << k << " " << stopHigh;
        }
    }
}

} // namespace
