#pragma once

#include "engine/dsp/EventFifo.h"
#include "engine/effects/DynCFx.h"
#include "engine/effects/DynCore.h"

#include <cstdint>

// The gate's gain stage over n samples: once per control period a new gain (and residual
// 1 - gain) is computed and ramped across the period; outputs 0..c-1 get delayed x gain,
// outputs c..2c-1 delayed x residual. With an event queue attached it posts the level and
// the gain every eventInterval updates. Audio thread.
void DynCoreApplyGate(DynCore* core, const float* const* delayed, float* const* out, uint64_t n);

// The factors DynCoreApplyGate would apply over the next n samples, without applying them: pairs
// (2n floats) := the gain and residual ramps sample by sample (pairs[2i] gain, pairs[2i + 1] rest),
// with the control updates and events at the same samples. *constant := whether every factor pair is
// the same one. The detectors must already hold the samples up to the end of the piece, as for
// DynCoreApplyGate. pairs may be null where the caller knows the factors already (both ramps holding
// and no update due before the first sample): then nothing is written. Audio thread.
void DynCoreRenderGate(DynCore* core, float* pairs, uint64_t n, bool* constant);

// The restoration chain's gate: a downward expander that detects on its undelayed input
// and gains the input delayed by the lookahead. Outputs 0..c-1 carry the gated audio,
// outputs c..2c-1 the residual (what the gate takes away). It starts off, passing its
// input through undelayed and posting silence events until switched on.
class RestGate final : public DynCFx
{
public:
    // Builds the gate for 1..2 channels with 2 x channels outputs, no event queue, switched off.
    RestGate(float sampleRate, int numChannels);
    // As the dynamics processor's destructor; the event queue is not the gate's.
    ~RestGate() override;

    // Attaches the display queue (not owned; null detaches) to the gate and its core.
    void SetEventFifo(EventFifo* fifo);
    // On: the gate (the delayed input when listening). Off: the input, undelayed, on outputs
    // 0..c-1 (residual outputs untouched) and a silence event pair per call (audio thread).
    void ProcessSteady(const float* const* in, float* const* out, size_t n) override;
    // Detection on the undelayed input, lookahead into the key buffers, then the gain stage
    // with residual (audio thread).
    void ProcessCore(const float* const* in, float* const* out, size_t n) override;

    // Audio thread, between calls. Starts (on) or ends folding an output meter's pass into the gate's
    // last pass over its gated output in the calls that follow: there every gated sample below
    // kPeakMeterSilence in magnitude becomes 0 and its peaks are gathered per channel, as
    // PeakMeterProcess over the gated output would find them. Starting clears peaks and count. Without
    // withResidual the caller reads no residual from those passes, and they leave the residual outputs
    // as they are.
    // Inline, as TakeOutputPeaks: the chain calls both every block.
    void MeterOutput(bool on, bool withResidual = true)
    {
        meterOutput = on;
        meterResidual = withResidual;
        if (!on)
            return;
        meteredSamples = 0;
        for (float& peak : outputPeaks)
            peak = 0.0f;
    }
    // Audio thread. The samples of every channel metered since MeterOutput(true) (the calls or parts
    // of calls the fold could not serve are not), with their peaks in peaks (one per channel).
    size_t TakeOutputPeaks(float* peaks) const
    {
        for (int c = 0; c < numChannels; ++c)
            peaks[c] = outputPeaks[c];
        return meteredSamples;
    }

    EventFifo* events; // not owned

private:
    // ProcessCore while the lookahead lines neither fade nor wait for a change: the lines delay the
    // call in one go and the gain stage runs once over each stretch of up to DynCFx::steadyPass
    // samples, with the same output as the piece-by-piece walk (audio thread).
    void ProcessSteadyLookahead(const float* const* in, float* const* out, size_t n);
    // ProcessCore while a lookahead line fades or waits for a change: detection, lookahead and gain
    // stage piece by piece, one control period at a time (audio thread).
    void ProcessPieceByPiece(const float* const* in, float* const* out, size_t n);

    bool meterOutput = false;            // MeterOutput is on
    bool meterResidual = true;           // the metered passes write the residual
    bool meteringCall = false;           // this call's steady passes fold the meter in
    float outputPeaks[maxChannels] = {}; // peaks of the metered samples per channel
    size_t meteredSamples = 0;           // samples metered since MeterOutput(true)
};
