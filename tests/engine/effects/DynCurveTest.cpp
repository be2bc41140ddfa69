#include "engine/effects/DynCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The gate's expander curve for a user ratio s: the core's curve ratio is 1/s.
DynCurve ExpanderCurve(float userRatio, float threshold, float knee, float gain = 0.0f)
{
    DynCurve curve{};
    DynCurveBuild(DynCurveSettings{0, 1.0f / userRatio, threshold, gain, knee}, &curve);
    return curve;
}

// Gain change in dB the core derives from the curve, floored at -144 dB.
float Change(const DynCurve& curve, float level)
{
    const float change = DynCurveEval(&curve, level) - level;
    return change < -144.0f ? -144.0f : change;
}

TEST(DynCurve, GateCurveMatchesReferencePoints)
{
    // Reference values worked out in double precision from the arc construction
    // (tangent length K along each segment, circle through both tangent points).
    struct Case
    {
        float ratio, threshold, knee, level, change;
    };
    const Case cases[] = {
        {50.0f, -40.0f, 12.0f, -40.0f, -8.7726f}, // Soft, at the threshold
        {50.0f, -40.0f, 6.0f, -40.0f, -4.3863f},  // Medium
        {50.0f, -40.0f, 0.0f, -40.0f, 0.0f},      // Hard
        {50.0f, -40.0f, 12.0f, -38.0f, -3.2421f}, {50.0f, -40.0f, 12.0f, -35.0f, -0.7045f},
        {50.0f, -40.0f, 12.0f, -45.0f, -144.0f}, // 49 x -5 dB, floored
        {2.5f, -30.0f, 12.0f, -40.0f, -15.0f},   // below every knee: 1.5 x -10 dB
        {2.5f, -30.0f, 6.0f, -40.0f, -15.0f},     {2.5f, -30.0f, 0.0f, -40.0f, -15.0f},
        {2.5f, -30.0f, 0.0f, -20.0f, 0.0f}, // above the threshold: unity
    };
    for (const Case& c : cases)
    {
        const DynCurve curve = ExpanderCurve(c.ratio, c.threshold, c.knee);
        EXPECT_NEAR(Change(curve, c.level), c.change, 1e-3f)
            << "ratio " << c.ratio << " knee " << c.knee << " level " << c.level;
    }
}

TEST(DynCurve, SoftKneeSpansTangentLengthsAndJoinsSmoothly)
{
    const DynCurve curve = ExpanderCurve(2.5f, -30.0f, 12.0f);
    // 12 / sqrt(1 + 2.5^2) below and 12 / sqrt 2 above the threshold.
    EXPECT_NEAR(curve.lowerKnee.x, -30.0f - 4.4567f, 1e-3f);
    EXPECT_NEAR(curve.upperKnee.x, -30.0f + 8.4853f, 1e-3f);
    // Continuous at both knee points and slopes 2.5 and 1 on either side.
    const float h = 1e-2f;
    for (float x : {curve.lowerKnee.x, curve.upperKnee.x})
    {
        EXPECT_NEAR(DynCurveEval(&curve, x - 1e-4f), DynCurveEval(&curve, x + 1e-4f), 1e-3f);
    }
    const float lowSlopeOut =
        (DynCurveEval(&curve, curve.lowerKnee.x - h) - DynCurveEval(&curve, curve.lowerKnee.x - 2 * h)) / h;
    const float lowSlopeIn =
        (DynCurveEval(&curve, curve.lowerKnee.x + 2 * h) - DynCurveEval(&curve, curve.lowerKnee.x + h)) / h;
    EXPECT_NEAR(lowSlopeOut, 2.5f, 1e-2f);
    EXPECT_NEAR(lowSlopeIn, 2.5f, 0.15f); // the arc starts tangent to the lower segment
    const float highSlopeIn =
        (DynCurveEval(&curve, curve.upperKnee.x - h) - DynCurveEval(&curve, curve.upperKnee.x - 2 * h)) / h;
    EXPECT_NEAR(highSlopeIn, 1.0f, 0.05f);
}

TEST(DynCurve, RatioOneIsAStraightLineWithOutputGain)
{
    const DynCurve curve = ExpanderCurve(1.0f, -30.0f, 12.0f, -6.0f);
    for (float x : {-120.0f, -36.0f, -30.0f, -24.0f, 0.0f})
        EXPECT_NEAR(DynCurveEval(&curve, x), x - 6.0f, 1e-4f) << x;
}

TEST(DynCurve, HardKneeSwitchesSegmentsAtTheThreshold)
{
    const DynCurve curve = ExpanderCurve(2.5f, -30.0f, 0.0f, 3.0f);
    // Below: T + G + s (x - T); at and above: x + G.
    EXPECT_FLOAT_EQ(DynCurveEval(&curve, -31.0f), -30.0f + 3.0f - 2.5f);
    EXPECT_FLOAT_EQ(DynCurveEval(&curve, -30.0f), -27.0f);
    EXPECT_FLOAT_EQ(DynCurveEval(&curve, -10.0f), -7.0f);
}

TEST(DynCurve, CompressorUsesMakeupOffsetOnlyWhenAsked)
{
    // Ratio 4 above -20 dB: makeup (1/4 - 1) x -20 = +15 dB at the threshold.
    DynCurve plain{};
    DynCurveBuild(DynCurveSettings{0, 4.0f, -20.0f, 0.0f, 0.0f}, &plain);
    DynCurve made{};
    DynCurveBuild(DynCurveSettings{1, 4.0f, -20.0f, 0.0f, 0.0f}, &made);
    EXPECT_FLOAT_EQ(DynCurveEval(&plain, 0.0f), -15.0f); // -20 + 20 / 4
    EXPECT_FLOAT_EQ(DynCurveEval(&made, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(DynCurveEval(&plain, -40.0f), -40.0f);
}

} // namespace
