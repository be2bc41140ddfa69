#pragma once

// Ten second-order sections at the hum fundamental and its harmonics 2 to 10, of which the first
// `harmonics` are active. Mode 0 runs the active ones as notches in series (the others bypassed);
// mode 1 sums ten band-passes (the inactive ones at output gain 0): the hum itself. Every change
// ramps inside its section when interpolated. Audio thread only after creation; no allocation.

#include "engine/dsp/EqObjInterp.h"

#include <cstdint>

constexpr int kHumFilterBankSections = 10;
constexpr int kHumFilterBankMaxChannels = 2;
constexpr int kHumFilterBankChunk = 512; // samples of the extraction buffers

enum HumFilterBankMode
{
    HumBankNotch = 0,
    HumBankExtract = 1
};

struct HumFilterBank
{
    float sampleRate;                              // Hz
    int numChannels;                               // 1..2
    EqObjInterp* sections[kHumFilterBankSections]; // section i at (i + 1) x fundamental, owned
    float* scratch[kHumFilterBankMaxChannels];     // extract mode: one section's output, owned
    float* sum[kHumFilterBankMaxChannels];         // extract mode: the sections' sum, owned
    float fundamental;                             // Hz
    float width;                                   // octaves, every section
    int harmonics;                                 // active sections, 1..10
    int mode;                                      // HumBankNotch or HumBankExtract
    int disabled;                                  // 1 while hum removal is off
};

// Allocates a bank of numChannels (clamped to 1..2) at sampleRate (Hz) in mode (0 notch, any other
// value extract): 60 Hz, width 0.1 octave, 1 harmonic, enabled, every setting applied at once.
// Null when any allocation fails (nothing held).
HumFilterBank* HumFilterBankCreate(float sampleRate, int numChannels, int mode);
// Frees the sections, the buffers and the record; null does nothing.
void HumFilterBankDestroy(HumFilterBank* bank);
// Frees the sections and the buffers only.
void HumFilterBankFree(HumFilterBank* bank);

// Hands the current settings to every section, ramped when interpolate.
void HumFilterBankUpdate(HumFilterBank* bank, bool interpolate);
// Fundamental in Hz, then an update.
void HumFilterBankSetFreq(HumFilterBank* bank, float freq, bool interpolate);
// Width in octaves for every section, then an update.
void HumFilterBankSetWidth(HumFilterBank* bank, float width, bool interpolate);
// Active section count (clamped to 1..10), then an update.
void HumFilterBankSetHarmonics(HumFilterBank* bank, int harmonics, bool interpolate);
// Disabled (hum removal off: notches bypassed, band-passes at gain 0) or not, then an update.
void HumFilterBankSetDisabled(HumFilterBank* bank, bool disabled, bool interpolate);
// The design parameters of section i (0..9) for the current settings.
EqParams HumHarmonicParams(const HumFilterBank* bank, int i);
// Ramp length in samples of every section's later changes.
void HumFilterBankSetRampLength(HumFilterBank* bank, uint64_t n);
// Audio thread. Notches in series (mode 0) or the band-pass sum (mode 1) over n samples of every
// channel (any length); in place allowed.
void HumFilterBankProcess(HumFilterBank* bank, const float* const* in, float* const* out, int n);
// Ends every section's ramp with its held changes applied and zeroes the states.
void HumFilterBankReset(HumFilterBank* bank);
