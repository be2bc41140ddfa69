#pragma once

// The two steep sections of a band limit, a low-pass and a high-pass: each a crossfader over the
// coefficient sets of the first band-limit design, taking the set of the tabulated cutoff nearest
// to the cutoff asked for, with its switch. The band limiter runs the pair in series, its residual
// side by side; what a section switched off does is theirs (BandLimitFilter.h, BandLimitResidual.h).
// Audio thread only after creation; no allocation, no locks.

#include "engine/effects/BandLimitDesigns.h"
#include "engine/effects/SosCrossfader.h"

// Which section of the pair.
enum BandLimitSide
{
    BandLimitLowpass = 0,
    BandLimitHighpass = 1,
};

struct BandLimitSection
{
    SosCrossfader* fader; // owned
    float freq;           // cutoff in Hz, as last set
    int index;            // tabulated cutoff in use (-1 after a reload until set again)
    int on;               // 1 while the section is switched on
};

struct BandLimitPair
{
    float sampleRate; // Hz
    BandLimitSection lowpass;
    BandLimitSection highpass;
};

// Initialises caller memory: two crossfaders of numChannels (1..8) at sampleRate (Hz), both
// switched off, both at the index of 0 Hz, 10 ms crossfades. False (nothing held) when allocation
// fails.
bool BandLimitPairInit(BandLimitPair* pair, int numChannels, float sampleRate);
// Frees both crossfaders; the record stays.
void BandLimitPairFree(BandLimitPair* pair);

// The section of one side.
BandLimitSection* BandLimitPairSection(BandLimitPair* pair, BandLimitSide side);
// The coefficient sets of one side, one per tabulated cutoff (null when the design has none).
const SosCoefSet* BandLimitPairSets(BandLimitSide side);

// Cutoff of one side in Hz: stored; the nearest tabulated cutoff's set is taken (crossfaded when
// interpolate) when the index changes and the section is on.
void BandLimitPairSetFreq(BandLimitPair* pair, BandLimitSide side, float freq, bool interpolate);
// Zeroes both sections' states; sets and pending changes stay.
void BandLimitPairReset(BandLimitPair* pair);
// Crossfade length in samples for both sections.
void BandLimitPairSetLength(BandLimitPair* pair, int n);
