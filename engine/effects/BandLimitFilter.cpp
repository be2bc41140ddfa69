#include "engine/effects/BandLimitFilter.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <algorithm>
#include <cstring>

namespace
{

// Crossfade length: 10 ms.
int CrossfadeLength(float sampleRate)
{
    return static_cast<int>(sampleRate * 0.01f);
}

const SosTable* FirstTable(const BandLimitFilter* filter)
{
    return &filter->tables[0].table;
}

// Sets a section's cutoff: the set at the new index when it is on and the index moved.
void SetFreq(const BandLimitFilter* filter, SosCrossfader* fader, const SosCoefSet* sets, int on, float freq,
             int* index, bool interpolate)
{
    const int newIndex = BandLimitTableIndex(FirstTable(filter), freq, filter->sampleRate);
    if (newIndex == *index)
        return;
    *index = newIndex;
    if (on && sets != nullptr)
        SosCrossfaderSetCoefs(fader, &sets[newIndex], interpolate);
}

void SetOn(SosCrossfader* fader, const SosCoefSet* sets, int index, bool on, bool interpolate)
{
    if (on && sets != nullptr && index >= 0)
        SosCrossfaderSetCoefs(fader, &sets[index], interpolate);
    else
        SosCrossfaderSetPassThrough(fader, interpolate);
}

} // namespace

BandLimitFilter* BandLimitFilterCreate(int numChannels, float sampleRate)
{
    auto* filter = static_cast<BandLimitFilter*>(MemAlloc(sizeof(BandLimitFilter)));
    if (filter == nullptr)
        return nullptr;
    if (!BandLimitFilterInit(filter, numChannels, sampleRate))
    {
        MemFree(filter);
        return nullptr;
    }
    return filter;
}

bool BandLimitFilterInit(BandLimitFilter* filter, int numChannels, float sampleRate)
{
    std::memset(static_cast<void*>(filter), 0, sizeof(BandLimitFilter));
    filter->sampleRate = sampleRate;
    filter->numChannels = std::clamp(numChannels, 1, kSosCrossfaderMaxChannels);
    filter->tables = BandLimitDesigns;
    filter->lowpass = SosCrossfaderCreate(filter->numChannels, BandLimitMaxSections());
    filter->highpass = SosCrossfaderCreate(filter->numChannels, BandLimitMaxSections());
    if (filter->lowpass == nullptr || filter->highpass == nullptr)
    {
        BandLimitFilterFree(filter);
        return false;
    }
    BandLimitFilterSetLength(filter, CrossfadeLength(sampleRate));
    filter->lowpassIndex = BandLimitTableIndex(FirstTable(filter), 0.0f, sampleRate);
    filter->highpassIndex = BandLimitTableIndex(FirstTable(filter), 0.0f, sampleRate);
    return true;
}

void BandLimitFilterDestroy(BandLimitFilter* filter)
{
    if (filter == nullptr)
        return;
    BandLimitFilterFree(filter);
    MemFree(filter);
}

void BandLimitFilterFree(BandLimitFilter* filter)
{
    SosCrossfaderDestroy(filter->lowpass);
    SosCrossfaderDestroy(filter->highpass);
    filter->lowpass = filter->highpass = nullptr;
}

void BandLimitFilterSetLowpassFreq(BandLimitFilter* filter, float freq, bool interpolate)
{
    filter->lowpassFreq = freq;
    SetFreq(filter, filter->lowpass, FirstTable(filter)->lowpass, filter->lowpassOn, freq,
            &filter->lowpassIndex, interpolate);
}

void BandLimitFilterSetHighpassFreq(BandLimitFilter* filter, float freq, bool interpolate)
{
    filter->highpassFreq = freq;
    SetFreq(filter, filter->highpass, FirstTable(filter)->highpass, filter->highpassOn, freq,
            &filter->highpassIndex, interpolate);
}

void BandLimitFilterSetLowpassOn(BandLimitFilter* filter, bool on, bool interpolate)
{
    filter->lowpassOn = on ? 1 : 0;
    SetOn(filter->lowpass, FirstTable(filter)->lowpass, filter->lowpassIndex, on, interpolate);
}

void BandLimitFilterSetHighpassOn(BandLimitFilter* filter, bool on, bool interpolate)
{
    filter->highpassOn = on ? 1 : 0;
    SetOn(filter->highpass, FirstTable(filter)->highpass, filter->highpassIndex, on, interpolate);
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
    SosCrossfaderProcess(filter->highpass, in, out, n);
    SosCrossfaderProcess(filter->lowpass, out, out, n);
}

bool BandLimitFilterIsPassThrough(const BandLimitFilter* filter)
{
    return SosCrossfaderIsPassThrough(filter->lowpass) && SosCrossfaderIsPassThrough(filter->highpass);
}

void BandLimitFilterReset(BandLimitFilter* filter)
{
    SosCrossfaderClear(filter->lowpass);
    SosCrossfaderClear(filter->highpass);
}

void BandLimitFilterSetLength(BandLimitFilter* filter, int n)
{
    SosCrossfaderSetLength(filter->lowpass, n);
    SosCrossfaderSetLength(filter->highpass, n);
}

void BandLimitFilterReload(BandLimitFilter* filter)
{
    filter->tables = BandLimitDesigns;
    filter->lowpassIndex = -1;
    filter->highpassIndex = -1;
    BandLimitFilterSetLowpassFreq(filter, filter->lowpassFreq, false);
    BandLimitFilterSetHighpassFreq(filter, filter->highpassFreq, false);
}
