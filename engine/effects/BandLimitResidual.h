#pragma once

// What the band limiter removes, for the hum module's monitor output: its low-pass half is the
// input low-passed at the band limiter's high-pass cutoff (what the high-pass removes), its
// high-pass half the input high-passed at the low-pass cutoff (what the low-pass removes). A half
// switched off keeps its set and fades its gain to 0. Audio thread only after creation; no
// allocation, no locks.

#include "engine/dsp/GainRamp.h"
#include "engine/effects/SosCrossfader.h"

// The most channels, and the longest chunk processed at once (the own buffers' length).
constexpr int kBandLimitResidualMaxChannels = 2;
constexpr int kBandLimitResidualChunk = 512;

struct BandLimitResidual
{
    float sampleRate;                          // Hz
    int numChannels;                           // 1..2
    int lowpassIndex;                          // tabulated cutoff of the low-pass half
    int lowpassOn;                             // 1 while the low-pass half is on
    int highpassIndex;                         // tabulated cutoff of the high-pass half
    int highpassOn;                            // 1 while the high-pass half is on
    SosCrossfader* lowpass;                    // owned
    SosCrossfader* highpass;                   // owned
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

// Low-pass half on (its set at lowpassIndex, gain ramped to 1) or off (gain ramped to 0, the set
// stays); ramps and crossfades only when interpolate.
void BandLimitResidualSetLowpassOn(BandLimitResidual* residual, bool on, bool interpolate);
// High-pass half on or off, as BandLimitResidualSetLowpassOn.
void BandLimitResidualSetHighpassOn(BandLimitResidual* residual, bool on, bool interpolate);
// Low-pass half cutoff in Hz (nearest tabulated one); a new index loads its set when the half is on.
void BandLimitResidualSetLowpassFreq(BandLimitResidual* residual, float freq, bool interpolate);
// High-pass half cutoff in Hz, as BandLimitResidualSetLowpassFreq.
void BandLimitResidualSetHighpassFreq(BandLimitResidual* residual, float freq, bool interpolate);
// Audio thread. out := lowpassGain x low-pass(in) + highpassGain x high-pass(in) over n samples (any
// length); in place allowed. Both gains at rest at 0 give exact zeros.
void BandLimitResidualProcess(BandLimitResidual* residual, const float* const* in, float* const* out, int n);
// Zeroes both halves' states; sets, pending changes and gains stay.
void BandLimitResidualReset(BandLimitResidual* residual);
// Crossfade length in samples for both halves (the gains keep their 128-sample ramps).
void BandLimitResidualSetLength(BandLimitResidual* residual, int n);
