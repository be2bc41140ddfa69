#pragma once

// Two section cascades and a crossfade between them: the unit that takes a coefficient set. A new
// set is loaded into the idle cascade, which fades in while the one in use fades out; a set asked
// for during a crossfade waits for its end (the last one asked for wins). Audio thread only after
// creation; no allocation, no locks.

#include "engine/dsp/GainRamp.h"
#include "engine/effects/BandLimitDesigns.h"
#include "engine/effects/SosCascade.h"

#include <cstdint>

// The most channels a crossfader filters, and the longest chunk it processes at once.
constexpr int kSosCrossfaderMaxChannels = 8;
constexpr int kSosCrossfaderChunk = 1024;

struct SosCrossfader
{
    int numChannels;                           // 1..8
    int maxSections;                           // size of both cascades
    SosCascade* current;                       // the cascade heard
    SosCascade* next;                          // takes the new set during a crossfade
    GainRamp* fadeOut;                         // on current during a crossfade, 1 to 0
    GainRamp* fadeIn;                          // on next during a crossfade, 0 to 1
    int length;                                // crossfade length in samples
    int64_t samplesLeft;                       // samples left in the running crossfade, 0 when none
    const SosCoefSet* pendingSet;              // the set last asked for, when in double precision
    const SosCoefSetSingle* pendingSingle;     // the set last asked for, when in single precision
    bool interpolate;                          // crossfade the pending change (else apply at once)
    bool changePending;                        // a change waits to be applied
    bool doublePrecisionSet;                   // pendingSet (true) or pendingSingle (false) is the one
    float* scratch[kSosCrossfaderMaxChannels]; // per channel kSosCrossfaderChunk floats
};

// Allocates a crossfader of numChannels (clamped to 1..8) channels with two cascades of maxSections
// sections, crossfade length 512, passing its input (SosPassThrough loaded at once). Null when any
// allocation fails (nothing held).
SosCrossfader* SosCrossfaderCreate(int numChannels, int maxSections);
// Initialises caller memory as SosCrossfaderCreate does; false (nothing held) when allocation fails.
bool SosCrossfaderInit(SosCrossfader* fader, int numChannels, int maxSections);
// Frees the cascades, ramps, scratch buffers and the record; null does nothing.
void SosCrossfaderDestroy(SosCrossfader* fader);
// Frees everything but the record.
void SosCrossfaderFree(SosCrossfader* fader);

// Asks for a double-precision set (not copied: keep it alive), crossfaded when interpolate, else at
// once; starts it now unless a crossfade runs.
void SosCrossfaderSetCoefs(SosCrossfader* fader, const SosCoefSet* set, bool interpolate);
// Asks for SosPassThrough (y = x) as SosCrossfaderSetCoefs does.
void SosCrossfaderSetPassThrough(SosCrossfader* fader, bool interpolate);
// Starts the pending change unless a crossfade runs or nothing is pending. Called by the setters
// and at the start of every processed chunk.
void SosCrossfaderApply(SosCrossfader* fader);
// Crossfade length in samples (negative taken as 0, which makes changes immediate) for the
// crossfader and both ramps, from the next crossfade on.
void SosCrossfaderSetLength(SosCrossfader* fader, int n);
// Zeroes both cascades' states; sets, pending changes and ramps stay.
void SosCrossfaderClear(SosCrossfader* fader);
// Whether the pass-through is in use with no change pending and no crossfade running.
bool SosCrossfaderIsPassThrough(const SosCrossfader* fader);
// Audio thread. Filters n samples of every channel (any length, in chunks of at most 1024); in
// place allowed. A pass-through crossfader copies (nothing when in place).
void SosCrossfaderProcess(SosCrossfader* fader, const float* const* in, float* const* out, int n);
