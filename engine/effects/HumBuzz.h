#pragma once

#include "engine/dsp/GainRamp.h"
#include "engine/effects/BandLimitFilter.h"
#include "engine/effects/BandLimitResidual.h"
#include "engine/effects/DeBuzzFx.h"
#include "engine/effects/HumFilterBank.h"
#include "engine/fx/FxParam.h"
#include "engine/fx/InterpFx.h"

#include <cstddef>

// The hum and buzz remover: band limiting (a steep high-pass and low-pass), a bank of notches at
// the hum fundamental and its harmonics, a comb on the buzz fundamental and an output gain, each
// step switchable. Outputs 0..c-1 carry the processed signal; outputs c..2c-1 the residual, what
// the steps removed (band-limit residue, extracted hum and buzz) times a monitor gain, computed
// only while the residual switch is on. No latency. Every change while audio runs is ramped or
// crossfaded over 10 ms inside the object it concerns.
class HumBuzz final : public InterpFx
{
public:
    // Parameters in the order of the effect's parameter list.
    enum ParamIndex
    {
        ParamResidual,       // 0/1, set by the chain's monitor switch
        ParamHumEnable,      // 0/1
        ParamGain,           // dB, -12..12
        ParamMonGain,        // dB, -12..12
        ParamHumFreq,        // Hz, 20..200
        ParamHarmonics,      // 1..10, truncated
        ParamHumWidth,       // octaves, 0.05..0.2
        ParamBuzzEnable,     // 0/1
        ParamBuzzFreq,       // Hz, 20..200
        ParamBuzzWidth,      // Hz, 10..100
        ParamLowpassFreq,    // Hz, 20..20000
        ParamLowpassEnable,  // 0/1
        ParamHighpassFreq,   // Hz, 20..20000
        ParamHighpassEnable, // 0/1
        NumParams
    };

    static constexpr int maxChannels = 2;
    static constexpr size_t blockLength = 512; // the longest piece, and the work buffers' length

    // Builds the module for 1..2 channels (other counts are clamped) at sampleRate (Hz): every step
    // off, gains 0 dB, residual off. When memory is short IsValid() is false and the module passes
    // its input to the processed outputs and silence to the residual outputs.
    HumBuzz(float sampleRate, int numChannels);
    // Frees the banks, both combs, the band-limit objects, the ramps and the buffers.
    ~HumBuzz() override;

    // Clears the banks, the combs and the band-limit filters; gains, switches and settings stay.
    void ClearState() override;
    // Passes the ramp length on to the banks, the band-limit crossfades and the six gains.
    void RampLengthChanged(size_t n) override;
    // Both outputs while the residual switch fades (audio thread).
    void ProcessRamping(const float* const* in, float* const* out, size_t n) override;
    // The processed signal, and the residual when on (exact zeros when off) (audio thread).
    void ProcessSteady(const float* const* in, float* const* out, size_t n) override;

    // Whether every allocation of the constructor succeeded.
    bool IsValid() const { return valid; }
    // Channels the module was built for.
    int GetNumChannels() const { return numChannels; }
    // A parameter by its index in the list, null outside 0..NumParams-1.
    FxParam* GetParam(int index);

    bool residualOn;                 // the steady routine computes the residual
    bool valid;                      // every allocation succeeded
    int numChannels;                 // 1..2
    HumFilterBank* notchBank;        // mode 0, owned
    HumFilterBank* extractBank;      // mode 1, owned
    DeBuzzFx* buzzRemover;           // mode 0, owned
    DeBuzzFx* buzzExtractor;         // mode 1, owned
    BandLimitFilter* bandLimit;      // owned
    BandLimitResidual* bandResidual; // owned
    GainRamp* outputGain;            // the processed output's gain
    GainRamp* monGain;               // the residual's gain
    GainRamp* residueFeed;           // input to the band-limit residue during a residual fade
    GainRamp* humFeed;               // input to the hum extraction during a residual fade
    GainRamp* buzzFeed;              // input to the buzz extraction during a residual fade
    GainRamp* residualSwitch;        // the residual outputs' gain during a residual fade
    float* workA[maxChannels];       // the band-limited signal, blockLength floats each, owned
    float* workB[maxChannels];       // extraction scratch
    float* workC[maxChannels];       // the residual sum
    FxParam paramTable[NumParams];
};

// The commands of the residual switch; they run on the audio thread between ramps.
// Starts the residual fade: out, or in from silence with the extraction paths cleared.
void HumBuzzStartResidualFade(InterpFx* effect);
// After the fade: the steady routine computes the residual when the switch is on.
void HumBuzzFinishResidualFade(InterpFx* effect);
