/*
 * Turns differences between clock readings into seconds, collects them in running statistics and
 * reports long ones to an optional listener.
 */
#include "engine/base/OvHighResTimer.h"

#include "engine/base/OvLog.h"


void OvHighResTimerInit(OvHighResTimer* timer)
{
    RunningStatsClear(&timer->stats);
    timer->startTicks = 0;
    timer->listener = nullptr;
}

void OvHighResTimerStart(OvHighResTimer* timer)
{
    timer->startTicks = OvHighResTimerTicks();
}

void OvHighResTimerStop(OvHighResTimer* timer)
{
    OvHighResTimerStopFrom(timer, timer->startTicks);
}

void OvHighResTimerStopFrom(OvHighResTimer* timer, int64_t startTicks)
{
    // Without this check, a timer never started would record the clock's whole reading as one
    // duration.
    if (startTicks == 0)
        return;
    const double elapsed = OvHighResTimerToSeconds(OvHighResTimerTicks() - startTicks);
    RunningStatsAdd(&timer->stats, elapsed);
    // The listener is tested first, so thresholdSec, which init leaves unset, is not read until
    // one is attached.
    if (timer->listener != nullptr && elapsed > timer->thresholdSec)
        timer->listener->timerThresholdExceeded(elapsed, timer->thresholdSec);
}

void OvHighResTimerPrintStats(const OvHighResTimer* timer, const char* name)
{
    // OvLogDetailed does not test the level itself.
    if (OvLogGetLevel() < OvLogLevelDetailed)
        return;
    const RunningStats* stats = &timer->stats;
    // Seconds become milliseconds here: 0.0025 prints as 2.5.
    OvLogDetailed("OvHighResTimer", "%s count %lld min %g max %g avg %g ms", name != nullptr ? name : "",
                  (long long)RunningStatsCount(stats), RunningStatsMin(stats) * 1000.0,
                  RunningStatsMax(stats) * 1000.0, RunningStatsMean(stats) * 1000.0);
}
