#pragma once

#include "engine/dsp/EqObjInterp.h"
#include "engine/dsp/GainRamp.h"
#include "engine/dsp/MultiFadeDelay.h"
#include "engine/effects/DynCore.h"
#include "engine/effects/LevelDetector.h"
#include "engine/fx/FxParam.h"
#include "engine/fx/InterpFx.h"

#include <cstddef>

// The dynamics processor: measures a key signal, maps its level through the static curve
// to a gain, smooths it and applies it to the audio delayed by the lookahead. Built as a
// downward expander. Switching it on or off, and the listen switch, cross-fade over the
// effect's ramp length (4 ms).
class DynCFx : public InterpFx
{
public:
    // Parameters in the order of the effect's parameter list.
    enum ParamIndex
    {
        ParamOn,
        ParamKnee,
        ParamThreshold,
        ParamRatio,
        ParamGain,
        ParamAttack,
        ParamRelease,
        ParamLookahead,
        ParamPeakMode,
        ParamKeyMode,
        ParamListen,
        ParamKeyFilterType,
        ParamKeyFilterFreq,
        ParamKeyFilterWidth,
        NumParams
    };

    static constexpr int maxChannels = 2;        // channels the effect is built for
    static constexpr size_t bufferLength = 1024; // samples per piece, and of each key and dry buffer
    static constexpr float maxLookaheadMs = 5.0f;
    // Samples per pass of a steady stretch (the factors of one pass live on the stack); the lookahead
    // lines have ring room for a pass, so a steady pass reads its delayed input in place.
    static constexpr size_t steadyPass = 1024;

    // Builds the effect for 1..2 channels (other counts are clamped): on, not listening, peak
    // detection, threshold -30 dB, ratio 2.5, knee 0, gain 0 dB, attack 2 ms, release 5 ms, no
    // lookahead. When memory is short, or the rate lies outside 1..768000 Hz (NaN included),
    // IsValid() is false and the effect passes audio through.
    DynCFx(float sampleRate, int numChannels);
    // Frees the core, the detectors, the lookahead lines, the key filter, the buffers and the ramps.
    ~DynCFx() override;

    // Clears the key filter, the core (gain 1, update at once), the detectors and the lookahead lines.
    void ClearState() override;
    // Sets the key filter's interpolation, the cross-fade ramps and the lookahead fades to n samples;
    // the core's gain and residual ramps stay one control period long.
    void RampLengthChanged(size_t n) override;
    // Cross-fade between the unprocessed input, the processed signal and the key (audio thread).
    void ProcessRamping(const float* const* in, float* const* out, size_t n) override;
    // Processed signal when on (the key when listening), else the input (audio thread).
    void ProcessSteady(const float* const* in, float* const* out, size_t n) override;
    // Detection, lookahead and gain over n samples; in holds the main inputs, then the sidechain
    // inputs (audio thread).
    virtual void ProcessCore(const float* const* in, float* const* out, size_t n);
    // Gain updates from the next call on at timeline multiples of the control period (position in
    // samples of the next call's first sample); nothing else changes (audio thread, between calls).
    void AlignToTimeline(int64_t position) override;

    // Hands a changed key filter frequency or width to the key filter, once for both, ramped as
    // when the change was made; nothing when neither changed. Runs before anything else uses the
    // key filter (audio thread).
    void UpdateKeyFilter();

    // Feeds the detectors the samples that wait in the lookahead rings for the next control update
    // (see unfedSamples). Whatever changes the detectors, the lines or the update walk otherwise calls
    // it first (audio thread, or while nothing processes).
    void FeedUnfedSamples()
    {
        if (unfedSamples != 0)
            FeedFromRings(lookahead->lines[0]->writeIndex, unfedSamples);
        unfedSamples = 0;
    }
    // Feeds the detectors count samples of the lookahead rings (count <= ring size) up to ring index
    // end (exclusive; every line at the same indices), in two parts where the rings wrap (audio thread).
    // Inline: the gate's steady path calls it once per control period.
    void FeedFromRings(size_t end, size_t count)
    {
        const FadeDelay* first = lookahead->lines[0];
        const FadeDelay* last = lookahead->lines[numChannels - 1];
        const size_t size = static_cast<size_t>(first->size);
        const size_t start = (end - count) & static_cast<size_t>(first->mask);
        const size_t head = count < size - start ? count : size - start;
        // The bank reads its one or two channels; with one, the second slot repeats the first.
        const float* fed[2] = {first->buffer + start, last->buffer + start};
        LevelDetectorBankFeedCounted(bank, fed, head);
        if (head == count)
            return;
        fed[0] = first->buffer;
        fed[1] = last->buffer;
        LevelDetectorBankFeedCounted(bank, fed, count - head);
    }

    // Whether the effect processes (the on switch after its cross-fade).
    bool IsOn() const { return on; }
    // Whether every allocation of the constructor succeeded.
    bool IsValid() const { return valid; }
    // Channels the effect was built for.
    int GetNumChannels() const { return numChannels; }
    // A parameter by its index in the list, null outside 0..NumParams-1.
    FxParam* GetParam(int index);
    // When the core processed samples since the last read: the lowest and highest gain in dB
    // (without the output gain; -1e10 for a gain not above 0). Resets the meters either way;
    // returns whether samples were processed. Any thread.
    bool ReadGainMeter(float* minDb, float* maxDb);
    // When the detectors were fed since the last read: the lowest level above -144 and below 0 dB
    // (0 when none) and the highest level (-144 when none). Resets them either way; returns
    // whether samples were fed. Any thread.
    bool ReadLevelMeter(float* minDb, float* maxDb);

    bool expander;                  // the ratio parameter reaches the core as its reciprocal
    bool on;                        // processing (after the on cross-fade)
    bool listen;                    // the steady output is the key instead of the processed signal
    bool valid;                     // every allocation succeeded
    int numChannels;                // 1..2
    int controlPeriod;              // samples between gain updates
    LevelDetectorBank* bank;        // owned, shared with the core
    MultiFadeDelay* lookahead;      // owned, one line per channel, up to 5 ms
    DynCore* core;                  // owned
    EqObjInterp* keyFilter;         // owned, band-pass at creation
    bool keyFilterDirty;            // frequency or width changed since the key filter was last designed
    bool keyFilterRamped;           // whether that change is to interpolate
    float* keyBuffers[maxChannels]; // key signal (the gate keeps its delayed input here)
    float* dryBuffers[maxChannels]; // unprocessed input during cross-fades
    GainRamp* wetInRamp;
    GainRamp* wetOutRamp;
    GainRamp* dryRamp;
    GainRamp* listenRamp;
    FxParam onParam;
    FxParam kneeParam;
    FxParam thresholdParam;
    FxParam ratioParam;
    FxParam attackParam;
    FxParam releaseParam;
    FxParam gainParam;
    FxParam lookaheadParam;
    FxParam peakModeParam;
    FxParam keyModeParam;
    FxParam listenParam;
    FxParam keyFilterTypeParam;
    FxParam keyFilterFreqParam;
    FxParam keyFilterWidthParam;

    // The last unfedSamples samples written to the lookahead lines have been counted for the level
    // meter but not yet fed to the detectors. The gate's steady path feeds them from the rings once
    // per control period, where an update reads the level; the detectors end up as if fed piece by
    // piece, since they cut a stream the same whatever its calls.
    size_t unfedSamples = 0;

protected:
    // Copies the first numChannels inputs to the outputs unless each output is its input.
    void PassThrough(const float* const* in, float* const* out, size_t n) const;
};

// Lookahead in whole samples for ms milliseconds (single precision, truncated; 0 for ms <= 0).
// Both the lookahead lines' maximum and every delay request come from here, so the largest
// request is never a sample short of the maximum or of the latency the chain reports.
int DynCFxLookaheadSamples(float sampleRate, float ms);

// The commands the on and listen switches queue; they run on the audio thread between ramps.
// Starts the on/off cross-fade; switching on first clears the lookahead lines and the detectors,
// which held audio from before the gate went off.
void DynCFxStartOnFade(InterpFx* effect);
// After the on/off cross-fade: the on flag follows the on switch.
void DynCFxFinishOnFade(InterpFx* effect);
// Starts the cross-fade between the processed signal (or the input when off) and the key.
void DynCFxStartListenFade(InterpFx* effect);
// After the listen cross-fade: the listen flag follows the listen switch.
void DynCFxFinishListenFade(InterpFx* effect);
