#pragma once

// A multichannel cascade of second-order sections in double precision: samples enter and leave as
// floats, coefficients and section states are doubles. One coefficient set serves every channel;
// each channel has its own states. Audio thread only after creation; no allocation, no locks.

#include "engine/effects/BandLimitDesigns.h"

// The most channels a cascade filters.
constexpr int kSosCascadeMaxChannels = 8;

struct SosCascade
{
    int numChannels;                        // 1..8
    int maxSections;                        // sections allocated (at least 1)
    int activeSections;                     // sections run, at most maxSections
    double gain;                            // linear, after the last section
    double* coefs;                          // (b1, b2, a1, a2) per section, maxSections sections
    double* states[kSosCascadeMaxChannels]; // per channel (w1, w2) per section
};

// Allocates a cascade of numChannels (clamped to 1..8) channels and maxSections (at least 1)
// sections, all zero: every section active, gain 0 (silent) until a set is loaded. Null when
// allocation fails (nothing held).
SosCascade* SosCascadeCreate(int numChannels, int maxSections);
// Initialises caller memory as SosCascadeCreate does; false (nothing held) when allocation fails.
bool SosCascadeInit(SosCascade* cascade, int numChannels, int maxSections);
// Frees the arrays and the record; null does nothing.
void SosCascadeDestroy(SosCascade* cascade);
// Frees the arrays only.
void SosCascadeFree(SosCascade* cascade);

// Takes a double-precision set's sections (at most maxSections) and gain, and zeroes every state.
void SosCascadeLoad(SosCascade* cascade, const SosCoefSet* set);
// Takes a single-precision set's sections and gain, and zeroes every state.
void SosCascadeLoadAlt(SosCascade* cascade, const SosCoefSetSingle* set);
// activeSections := n limited to 0..maxSections.
void SosCascadeSetSections(SosCascade* cascade, int n);
// Zeroes every channel's states.
void SosCascadeClear(SosCascade* cascade);
// Audio thread. Filters n samples of every channel through the active sections, times the gain;
// in place allowed; n <= 0 does nothing.
void SosCascadeProcess(SosCascade* cascade, const float* const* in, float* const* out, int n);
