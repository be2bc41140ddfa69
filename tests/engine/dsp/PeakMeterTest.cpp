#include "engine/dsp/PeakMeter.h"
#include "engine/dsp/Biquad.h"
#include "engine/dsp/PeakFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

TEST(PeakMeter, HoldsLargestMagnitudeAndZeroesResidues)
{
    PeakMeter meter;
    PeakMeterInit(&meter, 1);
    float x[3] = {0.5f, -0.75f, 1e-12f};
    float* ch[1] = {x};
    PeakMeterProcess(&meter, ch, 3);
    EXPECT_EQ(x[0], 0.5f);
    EXPECT_EQ(x[2], 0.0f); // below 1e-10: an exact zero leaves the meter
    EXPECT_EQ(PeakMeterReadMax(&meter), 0.75f);
    EXPECT_EQ(PeakMeterReadMax(&meter), 0.0f); // the read reset it
}

TEST(PeakMeter, VectorScanEqualsAPlainScanForEveryLength)
{
    // Lengths around the four-sample stride, with values on both sides of the 1e-10 threshold, a NaN and
    // negative zeros: peak and zeroed samples must equal a sample-by-sample scan with the double test.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const float specials[] = {1e-10f, -1e-10f, 9.9999e-11f, 1.0000001e-10f, -0.0f,
                              std::numeric_limits<float>::quiet_NaN(), 1e-38f, -2.0f};
    for (int n = 0; n <= 19; ++n)
    {
        std::vector<float> x(n), expected(n);
        for (int i = 0; i < n; ++i)
            x[i] = (i % 3 == 0) ? specials[(i + n) % 8] : uniform(rng) * ((i % 2) ? 1.0f : 1e-9f);
        float expectedPeak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float a = std::fabs(x[i]);
            expectedPeak = a > expectedPeak ? a : expectedPeak;
            expected[i] = static_cast<double>(a) < 1e-10 ? 0.0f : x[i];
        }
        PeakMeter meter;
        PeakMeterInit(&meter, 1);
        float* ch[1] = {x.data()};
        PeakMeterProcess(&meter, ch, n);
        EXPECT_EQ(PeakMeterReadMax(&meter), expectedPeak) << n;
        for (int i = 0; i < n; ++i)
        {
            if (std::isnan(expected[i]))
                EXPECT_TRUE(std::isnan(x[i])) << n << " " << i;
            else
                EXPECT_EQ(std::memcmp(&x[i], &expected[i], sizeof(float)), 0) << n << " " << i;
        }
    }
    // Blocks without residues but for a single one (or none, or a NaN) at every position: the one
    // residue is found wherever it lies, and nothing else changes.
    for (int n = 1; n <= 40; ++n)
        for (int at = -1; at < n; ++at)
            for (const float odd : {9.9999e-11f, -0.0f, std::numeric_limits<float>::quiet_NaN()})
            {
                std::vector<float> x(n);
                for (int i = 0; i < n; ++i)
                    x[i] = uniform(rng) > 0.0f ? 0.5f + 0.01f * i : -1e-9f * (i + 1);
                if (at >= 0)
                    x[at] = odd;
                std::vector<float> expected = x;
                if (at >= 0 && !std::isnan(odd))
                    expected[at] = 0.0f;
                PeakMeter meter;
                PeakMeterInit(&meter, 1);
                float* ch[1] = {x.data()};
                PeakMeterProcess(&meter, ch, n);
                for (int i = 0; i < n; ++i)
                {
                    if (i == at && std::isnan(odd))
                        continue;
                    ASSERT_EQ(std::memcmp(&x[i], &expected[i], sizeof(float)), 0)
                        << n << " " << at << " " << i;
                }
            }
}

TEST(PeakMeter, TakesPerChannelAndReportsFreshness)
{
    PeakMeter* meter = PeakMeterCreate(12); // more than 8 channels keeps 8
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->numChannels, 8);
    float a[2] = {0.1f, -0.2f}, b[2] = {0.9f, 0.3f};
    float* ch[8] = {a, b, a, a, a, a, a, a};
    EXPECT_FALSE(PeakMeterTakeFresh(meter));
    PeakMeterProcess(meter, ch, 2);
    EXPECT_TRUE(PeakMeterTakeFresh(meter));
    EXPECT_FALSE(PeakMeterTakeFresh(meter));
    EXPECT_EQ(PeakMeterTake(meter, 1), 0.9f);
    EXPECT_EQ(PeakMeterTake(meter, 1), 0.0f);
    EXPECT_EQ(PeakMeterTake(meter, 0), 0.2f);
    EXPECT_EQ(PeakMeterTake(meter, 8), 0.0f); // out of range
    EXPECT_EQ(PeakMeterTake(meter, -1), 0.0f);
    PeakMeterReset(meter);
    EXPECT_EQ(PeakMeterReadMax(meter), 0.0f);
    PeakMeterDestroy(meter);
}

TEST(PeakFollower, ImpulseDecaysByItsCoefficient)
{
    PeakFollower f;
    PeakFollowerInit(&f, 48000.0f, 0.01f);
    EXPECT_EQ(f.coef, static_cast<float>(OnePoleCoef(48000.0f, 100.0f))); // cut-off 1 / 0.01 s
    const float x[4] = {1, 0, 0, 0};
    float y[4];
    PeakFollowerProcess(&f, x, y, 4);
    const double c = f.coef;
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_EQ(y[1], static_cast<float>(c));
    EXPECT_EQ(y[2], static_cast<float>(c * c));
    EXPECT_EQ(y[3], static_cast<float>(c * c * c));

    // A larger sample lifts the envelope at once; a zero decay time holds nothing.
    PeakFollowerSetTime(&f, 0.0f);
    const float z[2] = {-2.0f, 0.0f};
    PeakFollowerProcess(&f, z, y, 2);
    EXPECT_EQ(y[0], 2.0f);
    EXPECT_EQ(y[1], 0.0f);
}
