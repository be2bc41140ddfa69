#pragma once

#include "engine/fx/FxParam.h"
#include "engine/fx/InterpFx.h"

#include <cstddef>

// The buzz comb: a feedback comb filter whose delay is one period of the buzz fundamental, so one
// filter acts on DC, the fundamental and every harmonic. Mode 0 removes the buzz (notches at every
// harmonic, unity gain half-way between them), mode 1 extracts it (unity gain at every harmonic).
// Frequency, width and bypass changes while audio runs are ramped over 10 ms; a frequency change
// fades the comb out, moves the delay and fades it in again.
class DeBuzzFx final : public InterpFx
{
public:
    enum Mode
    {
        ModeRemove = 0,
        ModeExtract = 1
    };

    // Parameters in the order of the effect's parameter list.
    enum ParamIndex
    {
        ParamBypass,
        ParamFreq,
        ParamWidth,
        NumParams
    };

    static constexpr int maxChannels = 4; // one ring per channel

    // The three coefficients: e = x + feedback d, y = (tapGain d + e) outScale, d the ring's value
    // one period back.
    struct Coefs
    {
        float feedback;
        float tapGain;
        float outScale;
    };

    // Builds the comb for numChannels (clamped to 1..4) at sampleRate (Hz) in mode (0 remove, any
    // other value extract): active, tuned to 60 Hz, 10 Hz wide, rings zeroed. When memory is short
    // IsValid() is false and the comb passes its input (remove) or outputs silence (extract).
    DeBuzzFx(float sampleRate, int numChannels, int mode);
    // Frees the rings.
    ~DeBuzzFx() override;

    // Zeroes every ring; indices, period and coefficients stay.
    void ClearState() override;
    // The coefficients land on the ramp's targets, also when a reset cuts the ramp short.
    void RampEnded() override;
    // The comb with its coefficients stepping towards their ramp targets (audio thread).
    void ProcessRamping(const float* const* in, float* const* out, size_t n) override;
    // The comb, or while bypassed the input (remove) or silence (extract) (audio thread).
    void ProcessSteady(const float* const* in, float* const* out, size_t n) override;

    // The target coefficients for the current parameter values.
    Coefs ComputeCoefs() const;
    // Starts a ramp to ComputeCoefs() when interpolation is active, else takes it at once.
    void SetCoefsToTargets();
    // Starts a ramp to the given coefficients when interpolation is active and the ramp length is not
    // 0, else takes them at once.
    void RampCoefsTo(const Coefs& target);
    // Moves the delay to the current frequency's period at once.
    void ApplyPeriod();
    // Whether every allocation of the constructor succeeded.
    bool IsValid() const { return valid; }
    // A parameter by its index in the list, null outside 0..NumParams-1.
    FxParam* GetParam(int index);

    int period;                // comb delay in samples
    int maxPeriod;             // the period of the lowest frequency (20 Hz)
    float* rings[maxChannels]; // one ring per channel, ringSize floats each, owned
    int ringSize;              // the smallest power of two not below maxPeriod
    int ringMask;              // ringSize - 1
    int writeIndex;            // ring position written by the next sample
    int readIndex;             // ring position read by the next sample: writeIndex - period, masked
    int mode;                  // ModeRemove or ModeExtract
    int bypassed;              // 1 while the bypass is in effect (the comb does not run)
    int numChannels;           // channels processed
    bool valid;                // every allocation succeeded
    float feedback;            // feedback coefficient of the delayed ring value
    float feedbackStep;        // per-sample increment during a ramp
    float targetFeedback;      // feedback at the end of the running ramp
    float tapGain;             // output coefficient of the delayed ring value
    float tapGainStep;         // per-sample increment during a ramp
    float targetTapGain;       // tapGain at the end of the running ramp
    float outScale;            // output gain
    float outScaleStep;        // per-sample increment during a ramp
    float targetOutScale;      // outScale at the end of the running ramp
    FxParam bypassParam;       // 0 or 1, not applied at construction
    FxParam freqParam;         // Hz, 20..200
    FxParam widthParam;        // Hz, 1..100
};

// Comb delay in samples for a fundamental of frequency Hz: sampleRate / frequency rounded to the
// nearest whole sample (in single precision), at least 1.
int DeBuzzPeriod(float sampleRate, float frequency);

// The comb's decay over `power` samples for a notch width in Hz: (1 - 2 sin(w / 2))^power with
// w = pi width / sampleRate, rounded to single precision.
float CombFeedback(float width, float sampleRate, int power);

// The commands the callbacks queue; they run on the audio thread between ramps.
// Starts the ramp to the bypass (pass or silence) or comb coefficients.
void DeBuzzFxStartBypassFade(InterpFx* effect);
// After the bypass ramp: the bypass flag follows the bypass parameter.
void DeBuzzFxFinishBypassFade(InterpFx* effect);
// Ramps feedback and tap gain to 0, so the comb's delay can move unheard.
void DeBuzzFxFadeOut(InterpFx* effect);
// Moves the delay to the new period.
void DeBuzzFxSetPeriod(InterpFx* effect);
// Ramps the coefficients back in, to those of the new period.
void DeBuzzFxFadeIn(InterpFx* effect);
