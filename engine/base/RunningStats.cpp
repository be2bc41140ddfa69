/*
 * Reads results out of the sums that RunningStatsAdd gathers; clearing also makes the next added
 * value the new shift.
 */
#include "engine/base/RunningStats.h"

#include <cmath>

void RunningStatsClear(RunningStats* stats)
{
    *stats = RunningStats{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0};
}

int64_t RunningStatsCount(const RunningStats* stats)
{
    return stats->count;
}

double RunningStatsMin(const RunningStats* stats)
{
    return stats->min;
}

double RunningStatsMax(const RunningStats* stats)
{
    return stats->max;
}

double RunningStatsMean(const RunningStats* stats)
{
    return stats->count <= 0 ? 0.0 : stats->sum / static_cast<double>(stats->count);
}

double RunningStatsStdDev(const RunningStats* stats)
{
    if (stats->count <= 0)
        return 0.0;
    const double n = static_cast<double>(stats->count);
    // Values 10 and 14 leave shifted sums 4 and 16: (16 - 4 * 4 / 2) / 2 = 4, a deviation of 2.
    const double variance = (stats->shiftedSumSq - stats->shiftedSum * stats->shiftedSum / n) / n;
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}
