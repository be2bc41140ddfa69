#include "engine/dsp/LookupTable.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(BreakpointTable, InterpolatesInsideAndHoldsEndValuesOutside)
{
    const BreakpointPoint pts[] = {{0.0f, 10.0f}, {1.0f, 20.0f}, {3.0f, 0.0f}, {4.0f, 4.0f}};
    const BreakpointTable t = {pts, 4};
    struct Case
    {
        float x, y;
    };
    const Case cases[] = {
        {-5.0f, 10.0f}, {0.0f, 10.0f}, {0.5f, 15.0f}, {1.0f, 20.0f}, // a point gives its own y
        {2.0f, 10.0f},  {3.5f, 2.0f},  {4.0f, 4.0f},  {9.0f, 4.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(BreakpointTableLookup(&t, c.x), c.y) << c.x;

    const BreakpointPoint one[] = {{2.0f, 7.0f}};
    const BreakpointTable single = {one, 1};
    EXPECT_EQ(BreakpointTableLookup(&single, -1.0f), 7.0f);
    EXPECT_EQ(BreakpointTableLookup(&single, 5.0f), 7.0f);
}

TEST(UniformTable, UsesSegmentOfXAndHoldsTheEnds)
{
    // Segments of width 0.5 from x0 = 1: [1, 1.5) base 0 slope 2, [1.5, 2) base 2 slope -1.
    const UniformSegment seg[] = {{0.0f, 2.0f}, {2.0f, -1.0f}};
    const UniformTable t = {1.0f, 2.0f, 2, 2.0f, seg};
    struct Case
    {
        float x, y;
    };
    const Case cases[] = {
        {1.0f, 0.0f},  {1.25f, 1.0f}, {1.5f, 2.0f},
        {1.75f, 1.5f}, {2.0f, 1.0f}, // at the end: last segment with fraction 1
        {7.0f, 1.0f},  {0.0f, 0.0f}, // below the start: first base
        {0.9f, 0.0f},                // just below the start is not extrapolated
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(UniformTableLookup(&t, c.x), c.y) << c.x;
    EXPECT_EQ(UniformTableLookup(&t, NAN), 0.0f);
    EXPECT_EQ(UniformTableLookup(&t, 1e30f), 1.0f);
}
