#include "engine/base/RunningStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
RunningStats statsOf(const std::vector<double>& values)
{
    RunningStats stats;
    RunningStatsClear(&stats);
    for (double v : values)
        RunningStatsAdd(&stats, v);
    return stats;
}
} // namespace

TEST(RunningStats, SummarisesValues)
{
    struct Case
    {
        std::vector<double> values;
        double min, max, mean, stdDev;
    };
    const Case cases[] = {
        // 2, 4, 6: deviations -2, 0, 2 from the mean 4; variance 8/3.
        {{2, 4, 6}, 2, 6, 4, std::sqrt(8.0 / 3.0)},
        // The same spread on a large offset: the shifted sums keep the deviation exact.
        {{1e9 + 2, 1e9 + 4, 1e9 + 6}, 1e9 + 2, 1e9 + 6, 1e9 + 4, std::sqrt(8.0 / 3.0)},
        // Order does not matter for min and max; -1, -5, 3: mean -1, deviations 0, -4, 4.
        {{-1, -5, 3}, -5, 3, -1, std::sqrt(32.0 / 3.0)},
        {{7}, 7, 7, 7, 0},
    };
    for (const Case& c : cases)
    {
        const RunningStats stats = statsOf(c.values);
        EXPECT_EQ(RunningStatsCount(&stats), static_cast<int>(c.values.size()));
        EXPECT_EQ(RunningStatsMin(&stats), c.min);
        EXPECT_EQ(RunningStatsMax(&stats), c.max);
        EXPECT_DOUBLE_EQ(RunningStatsMean(&stats), c.mean);
        EXPECT_NEAR(RunningStatsStdDev(&stats), c.stdDev, 1e-12);
    }
}

TEST(RunningStats, AddReturnsTheNewCount)
{
    RunningStats stats;
    RunningStatsClear(&stats);
    EXPECT_EQ(RunningStatsAdd(&stats, 1.0), 1);
    EXPECT_EQ(RunningStatsAdd(&stats, 1.0), 2);
}

TEST(RunningStats, CountGoesPastTheIntRange)
{
    // One value per 32-sample block at 48 kHz reaches 2^31 values after about 16.6 days
    // (2^31 * 32 / 48000 s); the count, mean and deviation must go on past it.
    RunningStats stats = statsOf({4.0});
    stats.count = INT32_MAX;
    stats.sum = 4.0 * INT32_MAX;
    EXPECT_EQ(RunningStatsAdd(&stats, 4.0), int64_t{INT32_MAX} + 1);
    EXPECT_EQ(RunningStatsCount(&stats), int64_t{INT32_MAX} + 1);
    EXPECT_DOUBLE_EQ(RunningStatsMean(&stats), 4.0);
    EXPECT_EQ(RunningStatsStdDev(&stats), 0.0);
}

TEST(RunningStats, EmptyAccumulatorHasZeroMeanAndDeviation)
{
    const RunningStats stats = statsOf({});
    EXPECT_EQ(RunningStatsCount(&stats), 0);
    EXPECT_EQ(RunningStatsMean(&stats), 0.0);
    EXPECT_EQ(RunningStatsStdDev(&stats), 0.0);
}

TEST(RunningStats, DeviationNeverGoesNegativeOrNaN)
{
    // Values that do not divide evenly in binary: rounding of the shifted sums must not
    // give a variance below 0 (a NaN deviation).
    const RunningStats stats = statsOf({0.1, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3});
    const RunningStats same = statsOf({1e300, 1e300, 1e300});
    EXPECT_GE(RunningStatsStdDev(&stats), 0.0);
    EXPECT_FALSE(std::isnan(RunningStatsStdDev(&stats)));
    EXPECT_EQ(RunningStatsStdDev(&same), 0.0);
}

TEST(RunningStats, ClearStartsAfresh)
{
    RunningStats stats = statsOf({100, 200});
    RunningStatsClear(&stats);
    RunningStatsAdd(&stats, 5);
    EXPECT_EQ(RunningStatsMin(&stats), 5);
    EXPECT_EQ(RunningStatsMax(&stats), 5);
    EXPECT_EQ(RunningStatsMean(&stats), 5);
}
