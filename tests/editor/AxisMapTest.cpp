/*
 * Checks how an axis turns a value into a proportion: (x - low) / (high - low) when linear, the
 * same on logarithms when logarithmic, and one minus the result when inverted.
 */
#include "editor/AxisMap.h"

#include <gtest/gtest.h>

TEST(AxisMap, MapsLinearLogarithmicAndInvertedAxes)
{
    struct Case
    {
        float low, high;
        bool logScale, inverted;
        float x, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, false, false, 0.25f, 0.25f},
        {-48.0f, 0.0f, false, false, -12.0f, 0.75f},         // 36 of 48 dB
        {-48.0f, 0.0f, false, true, -12.0f, 0.25f},          // the same, inverted
        {20.0f, 20000.0f, true, false, 632.456f, 0.5f},      // geometric middle: sqrt(20 x 20000)
        {20.0f, 20000.0f, true, false, 200.0f, 1.0f / 3.0f}, // one decade of three
        {-24.0f, 0.0f, false, false, -36.0f, -0.5f},         // outside the axis: outside 0..1
    };
    for (const Case& c : cases)
    {
        AxisMap map;
        // The range goes first, because set() clears both flags.
        map.set(c.low, c.high);
        map.logScale = c.logScale;
        map.inverted = c.inverted;
        EXPECT_NEAR(map.toProportion(c.x), c.expected, 1e-5f) << c.low << ".." << c.high << " x " << c.x;
    }
}

TEST(AxisMap, SetMakesTheAxisLinearAndUpright)
{
    AxisMap map;
    // Both flags start as true so that the reset shows. With inverted left on, 1 on the axis 0..4
    // would give 0.75, not 0.25.
    map.logScale = true;
    map.inverted = true;
    map.set(0.0f, 4.0f);
    EXPECT_FALSE(map.logScale);
    EXPECT_FALSE(map.inverted);
    EXPECT_FLOAT_EQ(map.toProportion(1.0f), 0.25f);
}
