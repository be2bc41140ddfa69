// Running statistics of a measured quantity (block times, block sizes, lock waits).
// Sums are kept shifted by the first value, so a large common offset does not eat
// the precision of the standard deviation. One owner updates it at a time.
#pragma once

#include <cstdint>

struct RunningStats
{
    double min;
    double max;
    double sum;
    double first;        // the first value added, used as the shift
    double shiftedSum;   // sum of (value - first)
    double shiftedSumSq; // sum of (value - first)^2
    int64_t count;       // 64 bits: one value per host block for years of uptime never overflows
};

// Zeroes every field.
void RunningStatsClear(RunningStats* stats);
// Adds one value and returns the new count; audio-thread safe (no allocation, no lock). Inline: the
// effect context adds two values per host block.
inline int64_t RunningStatsAdd(RunningStats* stats, double x)
{
    if (stats->count == 0)
    {
        stats->first = x;
        stats->min = x;
        stats->max = x;
    }
    else
    {
        if (x < stats->min)
            stats->min = x;
        if (x > stats->max)
            stats->max = x;
    }
    stats->count += 1;
    stats->sum += x;
    const double shifted = x - stats->first;
    stats->shiftedSum += shifted;
    stats->shiftedSumSq += shifted * shifted;
    return stats->count;
}
// Number of values added.
int64_t RunningStatsCount(const RunningStats* stats);
// Smallest value added (0 when empty).
double RunningStatsMin(const RunningStats* stats);
// Largest value added (0 when empty).
double RunningStatsMax(const RunningStats* stats);
// Mean of the values; 0 when empty.
double RunningStatsMean(const RunningStats* stats);
// Population standard deviation; 0 when empty, and 0 when rounding makes the variance negative.
double RunningStatsStdDev(const RunningStats* stats);
