#pragma once

// The band limiter: a steep high-pass and a steep low-pass, each switchable, whose coefficient sets
// come from the first band-limit design by nearest tabulated cutoff. Every change of cutoff or
// on/off state swaps the set, crossfaded when asked (while audio runs). Audio thread only after
// creation; no allocation, no locks.

#include "engine/effects/BandLimitDesigns.h"
#include "engine/effects/SosCrossfader.h"

struct BandLimitFilter
{
    float sampleRate;        // Hz
    int numChannels;         // 1..8
    const SosDesign* tables; // the designs; the first one supplies the sets
    float lowpassFreq;       // Hz, as last set
    int lowpassIndex;        // tabulated cutoff in use (-1 after a reload until set again)
    int lowpassOn;           // 1 while the low-pass is switched on
    float highpassFreq;      // Hz, as last set
    int highpassIndex;       // tabulated cutoff in use
    int highpassOn;          // 1 while the high-pass is switched on
    SosCrossfader* lowpass;  // owned
    SosCrossfader* highpass; // owned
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

// Low-pass cutoff in Hz: stored; the nearest tabulated cutoff's set is taken (crossfaded when
// interpolate) when the index changes and the low-pass is on.
void BandLimitFilterSetLowpassFreq(BandLimitFilter* filter, float freq, bool interpolate);
// High-pass cutoff in Hz, as BandLimitFilterSetLowpassFreq.
void BandLimitFilterSetHighpassFreq(BandLimitFilter* filter, float freq, bool interpolate);
// Switches the low-pass on (the set at the current index) or off (the pass-through).
void BandLimitFilterSetLowpassOn(BandLimitFilter* filter, bool on, bool interpolate);
// Switches the high-pass on or off, as BandLimitFilterSetLowpassOn.
void BandLimitFilterSetHighpassOn(BandLimitFilter* filter, bool on, bool interpolate);
// Audio thread. High-pass then low-pass over n samples of every channel; in place allowed. With
// both sections off the input is copied (nothing when in place).
void BandLimitFilterProcess(BandLimitFilter* filter, const float* const* in, float* const* out, int n);
// Whether both sections pass their input.
bool BandLimitFilterIsPassThrough(const BandLimitFilter* filter);
// Zeroes both sections' states; sets and pending changes stay.
void BandLimitFilterReset(BandLimitFilter* filter);
// Crossfade length in samples for both sections.
void BandLimitFilterSetLength(BandLimitFilter* filter, int n);
// Takes the designs again and reloads the sets of both stored frequencies at once.
void BandLimitFilterReload(BandLimitFilter* filter);
