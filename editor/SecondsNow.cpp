/*
 * Returns the installed clock's value when one is set, otherwise the high-resolution tick count
 * divided by its rate.
 */
#include "editor/SecondsNow.h"

#include "engine/dsp/OvHighResTimer.h"

#include <atomic>

namespace
{
std::atomic<SecondsNowClock> gClock{nullptr};
} // namespace

double secondsNow()
{
    if (const SecondsNowClock clock = gClock.load(std::memory_order_acquire))
        return clock();
    const int64_t rate = OvHighResTimerTickRate();
    if (rate <= 0)
        return 0.0;
    // Converting before dividing keeps the fraction: 1500 ticks at rate 1000 give 1.5.
    return static_cast<double>(OvHighResTimerTicks()) / static_cast<double>(rate);
}

void setSecondsNowClock(SecondsNowClock clock)
{
    gClock.store(clock, std::memory_order_release);
}
