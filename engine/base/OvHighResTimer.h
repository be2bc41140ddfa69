// A high-resolution stopwatch on the steady clock (ticks are nanoseconds) that feeds
// a RunningStats of the measured durations in seconds. One owner uses it at a time.
#pragma once

#include "engine/base/RunningStats.h"

#include <cstdint>
#include <ctime>

// Told when a measured duration exceeds the timer's threshold (on the measuring thread).
class OvHighResTimerListener
{
public:
    virtual ~OvHighResTimerListener() = default;
    // Called with the elapsed time and the threshold, both in seconds.
    virtual void timerThresholdExceeded(double elapsedSec, double thresholdSec) = 0;
};

struct OvHighResTimer
{
    RunningStats stats;               // measured durations in seconds
    int64_t startTicks;               // counter value of the last start; 0 = never started
    double thresholdSec;              // durations above this notify the listener
    OvHighResTimerListener* listener; // null = none
};

// Clears stats, startTicks and listener; thresholdSec is left as it is.
void OvHighResTimerInit(OvHighResTimer* timer);
// Remembers the current counter as the start; audio-thread safe.
void OvHighResTimerStart(OvHighResTimer* timer);
// Adds the seconds since the last start to the stats (nothing when never started) and notifies the
// listener when they exceed the threshold; the start stays. Audio-thread safe.
void OvHighResTimerStop(OvHighResTimer* timer);
// Like OvHighResTimerStop, measuring from startTicks the caller kept (for example in a local
// variable before waiting for a lock, so two waiters never share one start); 0 adds nothing.
void OvHighResTimerStopFrom(OvHighResTimer* timer, int64_t startTicks);
// At log level 5 or higher logs "<name> count N min A max B avg C ms"; null name prints "".
void OvHighResTimerPrintStats(const OvHighResTimer* timer, const char* name);
// The current counter in ticks (nanoseconds of the monotonic clock the steady clock reads; never 0 in
// practice). Inline: the effect context reads it twice per host block.
inline int64_t OvHighResTimerTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + static_cast<int64_t>(now.tv_nsec);
}
// Counter ticks per second (1e9).
inline int64_t OvHighResTimerTickRate()
{
    return 1000000000;
}
// Converts ticks to seconds.
inline double OvHighResTimerToSeconds(int64_t ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(OvHighResTimerTickRate());
}
