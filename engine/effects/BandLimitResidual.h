#pragma once

// What the band limiter removes, for the hum module's monitor output: its low-pass half is the
// input low-passed at the band limiter's high-pass cutoff (what the high-pass removes), its
// high-pass half the input high-passed at the low-pass cutoff (what the low-pass removes). A half
// switched off keeps its set and fades its gain to 0. Audio thread only after creation; no
// allocation, no locks.

#include "engine/dsp/GainRamp.h"
#include "engine/effects/BandLimitPair.h"

// The most channels, and the longest chunk processed at once (the own buffers' length).
constexpr int kBandLimitResidualMaxChannels = 2;
constexpr int kBandLimitResidualChunk = 512;

struct BandLimitResidual
{
    int numChannels;                           // 1..2
    BandLimitPair sections;                    // side by side, each behind its gain
    GainRamp* lowpassGain;                     // owned, 0 while the half is off, 128-sample ramps
    GainRamp* highpassGain;                    // owned
    float* own[kBandLimitResidualMaxChannels]; // per channel kBandLimitResidualChunk floats, owned
};

// Allocates a residual of numChannels (clamped to 1..2) at sampleRate (Hz): both halves off with
// their gains at 0 (it outputs silence), indices 0, 10 ms crossfades. Null when any allocation fails.
BandLimitResidual* BandLimitResidualCreate(int numChannels, float sampleRate);
// Initialises caller memory as BandLimitResidualCreate does; false (nothing held) when allocation fails.
bool BandLimitResidualInit(BandLimitResidual* residual, int numChannels, float sampleRate);
// Frees the crossfaders, ramps, buffers and the record; null does nothing.
void BandLimitResidualDestroy(BandLimitResidual* residual);
// Frees everything but the record.
void BandLimitResidualFree(BandLimitResidual* residual);

// Audio thread. out := lowpassGain x low-pass(in) + highpassGain x high-pass(in) over n samples (any
// length); in place allowed. Both gains at rest at 0 give exact zeros.
void BandLimitResidualProcess(BandLimitResidual* residual, const float* const* in, float* const* out, int n);

// One half on (its set at its index, gain ramped to 1) or off (gain ramped to 0, the set stays);
// ramps and crossfades only when interpolate. The cutoffs, the reset and the crossfade length are
// the pair's (BandLimitPairSetFreq and the others on sections; the gains keep their 128-sample
// ramps).
void BandLimitResidualSetOn(BandLimitResidual* residual, BandLimitSide side, bool on, bool interpolate);
