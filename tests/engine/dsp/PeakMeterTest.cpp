#include "engine/dsp/PeakMeter.h"
#include "engine/dsp/Biquad.h"
#include "engine/dsp/PeakFollower.h"

#include <gtest/gtest.h>

#include <cmath>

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
