/*
 * Drives a set of per-channel delay lines as one unit, so that one setting reaches each channel.
 * Creation builds the pointer array first and then the lines; teardown runs the other way round. A
 * delay change is only recorded in the lines here, as a pending request.
 */
#include "engine/dsp/MultiFadeDelay.h"

#include "engine/base/AllocHooks.h"

MultiFadeDelay* MultiFadeDelayCreate(int numChannels, int maxDelay, int room)
{
    return MemCreateRecord(MultiFadeDelayInit, numChannels, maxDelay, room);
}

bool MultiFadeDelayInit(MultiFadeDelay* delay, int numChannels, int maxDelay, int room)
{
    // An empty record comes first, so a failed array allocation leaves nothing to free; zero or
    // negative channels succeed with this state.
    delay->numChannels = 0;
    delay->lines = nullptr;
    if (numChannels <= 0)
        return true;
    delay->lines =
        static_cast<FadeDelay**>(MemAllocZeroed(static_cast<size_t>(numChannels) * sizeof(FadeDelay*)));
    if (delay->lines == nullptr)
        return false;
    // Set before the lines exist, because the cleanup after a failed line loops up to this count;
    // entries not reached yet are null from the zeroed allocation.
    delay->numChannels = numChannels;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        delay->lines[ch] = FadeDelayCreate(maxDelay, room);
        if (delay->lines[ch] == nullptr)
        {
            MultiFadeDelayFree(delay);
            return false;
        }
    }
    return true;
}

void MultiFadeDelayDestroy(MultiFadeDelay* delay)
{
    MemDestroyRecord(delay, MultiFadeDelayFree);
}

void MultiFadeDelayFree(MultiFadeDelay* delay)
{
    if (delay->lines != nullptr)
        for (int ch = 0; ch < delay->numChannels; ++ch)
            FadeDelayDestroy(delay->lines[ch]);
    MemFree(delay->lines);
    delay->lines = nullptr;
    delay->numChannels = 0;
}

void MultiFadeDelaySetDelay(MultiFadeDelay* delay, size_t d, bool faded)
{
    for (int ch = 0; ch < delay->numChannels; ++ch)
    {
        FadeDelay* line = delay->lines[ch];
        // A later call overwrites a request that is still pending.
        line->requestedDelay = FadeDelayClampDelay(line, d);
        line->fadeRequested = faded;
        line->pending = true;
    }
}

void MultiFadeDelaySetFadeLength(MultiFadeDelay* delay, size_t n)
{
    for (int ch = 0; ch < delay->numChannels; ++ch)
        FadeDelaySetFadeLength(delay->lines[ch], n);
}

void MultiFadeDelayClear(MultiFadeDelay* delay)
{
    for (int ch = 0; ch < delay->numChannels; ++ch)
        FadeDelayClear(delay->lines[ch]);
}
