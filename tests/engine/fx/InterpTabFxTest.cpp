/*
 * Checks that registered records are gathered by address when a ramp starts, that ending the ramp
 * moves only first-table values to their targets and empties the tables, and that a full table
 * refuses more.
 */
#include "engine/fx/InterpTabFx.h"

#include <gtest/gtest.h>

namespace
{
// The processing overrides are empty, so only the base class's ramp hooks can change a record
// here.
class TableFx : public InterpTabFx
{
public:
    TableFx() : InterpTabFx(48000.0f, 1, 1, "TableFx", 4) {}
    void ProcessRamping(const float* const*, float* const*, size_t) override {}
    void ProcessSteady(const float* const*, float* const*, size_t) override {}
};
} // namespace

TEST(InterpTabFx, GathersAtRampStartAndLandsFirstTableOnTargets)
{
    TableFx fx;
    // Initialisers run target, current, kind: gain starts at 0.25 and heads for 1.
    InterpTabValue gain{1.0f, 0.25f, 7};
    InterpTabValue freq{2.0f, 0.5f, 8};
    InterpTabPair pair{3.0f, 0.75f, 9, 0.125f};
    ASSERT_TRUE(fx.RegisterFirst(&gain));
    ASSERT_TRUE(fx.RegisterSecond(&freq));
    ASSERT_TRUE(fx.RegisterThird(&pair));

    fx.RampStarting();
    ASSERT_EQ(fx.gatheredFirstCount, 1);
    EXPECT_EQ(fx.gatheredFirst[0].current, &gain.current);
    EXPECT_EQ(fx.gatheredFirst[0].kind, 7);
    EXPECT_EQ(fx.gatheredSecond[0].current, &freq.current);
    EXPECT_EQ(fx.gatheredThird[0].second, &pair.second);
    EXPECT_EQ(fx.gatheredThird[0].kind, 9);

    fx.RampEnded();
    EXPECT_EQ(gain.current, 1.0f); // first table lands on its target
    EXPECT_EQ(freq.current, 0.5f); // the others are the ramp loop's business
    EXPECT_EQ(fx.firstCount + fx.secondCount + fx.thirdCount, 0);
}

TEST(InterpTabFx, FullTableRefusesMoreRecords)
{
    TableFx fx;
    InterpTabValue values[5] = {};
    // Four matches the last constructor argument in TableFx; change both together.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(fx.RegisterFirst(&values[i]));
    EXPECT_FALSE(fx.RegisterFirst(&values[4]));
}
