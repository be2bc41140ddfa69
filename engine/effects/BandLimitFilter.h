#pragma once

// The band limiter: a steep high-pass and a steep low-pass, each switchable, whose coefficient sets
// come from the first band-limit design by nearest tabulated cutoff. Every change of cutoff or
// on/off state swaps the set, crossfaded when asked (while audio runs). Audio thread only after
// creation; no allocation, no locks.

#include "engine/effects/BandLimitPair.h"

struct BandLimitFilter
{
    int numChannels;        // 1..8
    BandLimitPair sections; // in series, high-pass first; a section switched off passes its input
};

// Allocates a band limiter of numChannels (clamped to 1..8) at sampleRate (Hz), both sections off
// (it passes its input), both indices 0, 10 ms crossfades. Null when any allocation fails.
BandLimitFilter* BandLimitFilterCreate(int numChannels, float sampleRate);
// Initialises caller memory as BandLimitFilterCreate does; false (nothing held) when allocation fails.
bool BandLimitFilterInit(BandLimitFilter* filter, int numChannels, float sampleRate);
// Frees both crossfaders and the record; null does nothing.
void BandLimitFilterDestroy(BandLimitFilter* filter);
// Frees both crossfaders only.
void BandLimitFilterFree(BandLimitFilter* filter);

// Audio thread. High-pass then low-pass over n samples of every channel; in place allowed. With
// both sections off the input is copied (nothing when in place).
void BandLimitFilterProcess(BandLimitFilter* filter, const float* const* in, float* const* out, int n);
// Whether both sections pass their input.
bool BandLimitFilterIsPassThrough(const BandLimitFilter* filter);

// Switches one section on (the set at its current index) or off (the pass-through). The cutoffs,
// the reset and the crossfade length are the pair's (BandLimitPairSetFreq and the others on
// sections).
void BandLimitFilterSetOn(BandLimitFilter* filter, BandLimitSide side, bool on, bool interpolate);
// Takes the designs again and reloads the sets of both stored frequencies at once.
void BandLimitFilterReload(BandLimitFilter* filter);
