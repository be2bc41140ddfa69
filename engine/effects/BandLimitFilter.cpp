/*
 * Runs audio through a highpass and then a lowpass section, both built on a coefficient
 * crossfader. Switching a side on loads the set at its current index, and switching it off loads a
 * pass-through. While both faders report pass-through, Process reduces to a copy.
 */
#include "engine/effects/BandLimitFilter.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <algorithm>
#include <cstring>

BandLimitFilter* BandLimitFilterCreate(int numChannels, float sampleRate)
{
    return MemCreateRecord(BandLimitFilterInit, numChannels, sampleRate);
}

bool BandLimitFilterInit(BandLimitFilter* filter, int numChannels, float sampleRate)
{
    std::memset(static_cast<void*>(filter), 0, sizeof(BandLimitFilter));
    filter->numChannels = std::clamp(numChannels, 1, kSosCrossfaderMaxChannels);
    return BandLimitPairInit(&filter->sections, filter->numChannels, sampleRate);
}

void BandLimitFilterDestroy(BandLimitFilter* filter)
{
    MemDestroyRecord(filter, BandLimitFilterFree);
}

void BandLimitFilterFree(BandLimitFilter* filter)
{
    BandLimitPairFree(&filter->sections);
}

void BandLimitFilterSetOn(BandLimitFilter* filter, BandLimitSide side, bool on, bool interpolate)
{
    BandLimitSection* section = BandLimitPairSection(&filter->sections, side);
    // The flag is stored even if no coefficients can be loaded, so it records the request, not
    // what the fader is running.
    section->on = on ? 1 : 0;
    const SosCoefSet* sets = BandLimitPairSets(side);
    // A negative index means that no set is selected; the side then passes the signal through
    // although it is on.
    if (on && sets != nullptr && section->index >= 0)
        SosCrossfaderSetCoefs(section->fader, &sets[section->index], interpolate);
    else
        SosCrossfaderSetPassThrough(section->fader, interpolate);
}

void BandLimitFilterProcess(BandLimitFilter* filter, const float* const* in, float* const* out, int n)
{
    if (n <= 0)
        return;
    if (BandLimitFilterIsPassThrough(filter))
    {
        MultiVecCopy(out, in, filter->numChannels, n);
        return;
    }
    // The first stage moves the signal from in to out and the second works in place on out, so no
    // scratch buffer is needed. The second must not read in, or the highpass result would be lost.
    SosCrossfaderProcess(filter->sections.highpass.fader, in, out, n);
    SosCrossfaderProcess(filter->sections.lowpass.fader, out, out, n);
}

bool BandLimitFilterIsPassThrough(const BandLimitFilter* filter)
{
    return SosCrossfaderIsPassThrough(filter->sections.lowpass.fader) &&
           SosCrossfaderIsPassThrough(filter->sections.highpass.fader);
}

void BandLimitFilterReload(BandLimitFilter* filter)
{
    BandLimitPair* sections = &filter->sections;
    // Both indices are marked as unselected before either frequency is applied again, so neither
    // side keeps an index from before the reload. The frequencies come from the sections
    // themselves, so the caller need not supply them.
    sections->lowpass.index = -1;
    sections->highpass.index = -1;
    BandLimitPairSetFreq(sections, BandLimitLowpass, sections->lowpass.freq, false);
    BandLimitPairSetFreq(sections, BandLimitHighpass, sections->highpass.freq, false);
}
