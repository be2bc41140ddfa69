#pragma once

#include "engine/dsp/EventFifo.h"
#include "engine/dsp/GainRamp.h"
#include "engine/effects/DynCurve.h"
#include "engine/effects/LevelDetector.h"

#include <atomic>
#include <cstdint>

// The gain computer of the dynamics processors: once per control period it turns the
// detected level into a smoothed gain and re-aims a linear gain ramp that runs across
// the next period.

// Flag bits of DynCore::flags.
constexpr int32_t kDynCoreSharedBank = 1 << 2; // the level detector bank belongs to the caller
constexpr int32_t kDynCoreAutoMakeup = 1 << 3; // compressor makeup gain

constexpr float kDynCoreSmoothing = 0.85f;     // share of the distance covered per attack/release time
constexpr float kDynCoreGainFloorDb = -144.0f; // the largest cut, so silence yields a finite gain
constexpr float kDynCoreEventLevelReset = -160.0f;

struct DynCore
{
    float sampleRate;
    int32_t numChannels;
    int32_t flags;
    int32_t controlPeriod; // samples between gain updates
    int32_t bypass;        // non-zero: every update yields gain 1
    float outputGain;      // dB
    float threshold;       // dB
    float ratio;           // the curve's ratio: <= 1 expands below the threshold, > 1 compresses
    float makeup;          // linear, 10^((y0 - x0) / 20) of the curve
    bool curveDirty;       // the curve settings changed: the next control update rebuilds curve and makeup
    float attackMs;
    float releaseMs;
    float knee;             // dB
    GainRamp* gainRamp;     // gain applied to the audio
    GainRamp* residualRamp; // 1 - gain, for the residual of the gate
    LevelDetectorBank* bank;
    float lastLevel;          // dB
    float lastGainChange;     // dB
    float targetGain;         // linear
    float targetLevel;        // dB, the level lastGainChange and targetGain belong to; NaN: none yet
    float currentGain;        // linear, smoothed
    uint64_t samplesToUpdate; // 0: update at once
    float attackCoef;
    float releaseCoef;
    float k;                              // smoothing constant
    std::atomic<float> gainMeterMin;      // lowest current gain / makeup since the last read
    std::atomic<float> gainMeterMax;      // highest current gain / makeup since the last read
    std::atomic<uint64_t> processedCount; // samples through the gain stage since the last read
    DynCurve curve;
    // Display events of the gate.
    EventFifo* events; // not owned; null when none is attached
    int32_t updateCounter;
    int32_t eventInterval; // updates per event pair
    float eventMinGain;    // linear, since the last event pair
    float eventMaxLevel;   // dB, since the last event pair
    float eventGainSent;   // linear, the last minimum gain posted
    float eventGainSentDb; // DynCoreGainToDb(eventGainSent)
};

// Control period in samples for a sample rate: 1.5 ms of whole samples (72 at 48 kHz, 66 at
// 44.1 kHz); at least 1, and 1 for a rate no effect can be built for. Every piece of the dynamics processors
// uses this one value.
int DynControlPeriod(float sampleRate);

// Initialises a core constructed in caller memory for channels (1..8) and a control period in
// samples (below 1 taken as 1), using the shared bank (or a new one when null); false when memory
// is short. Ratio 1, attack 20 ms, release 80 ms, the bank in mean-square mode.
bool DynCoreInit(DynCore* core, float sampleRate, int numChannels, int controlPeriod,
                 LevelDetectorBank* sharedBank);
// Allocates and initialises a core; null when memory is short.
DynCore* DynCoreCreate(float sampleRate, int numChannels, int controlPeriod, LevelDetectorBank* sharedBank);
// Frees a core from DynCoreCreate with its contents; null is ignored.
void DynCoreDestroy(DynCore* core);
// Frees the core's ramps and, unless it was shared, its bank.
void DynCoreFree(DynCore* core);

// Back to the start: detectors, meters and event state cleared, gain 1, update at the next sample;
// the residual ramp keeps its gain (audio thread).
void DynCoreReset(DynCore* core);
// Threshold in dB; the curve is rebuilt at the next control update.
void DynCoreSetThreshold(DynCore* core, float db);
// The curve's ratio (<= 1 expands, > 1 compresses); the curve is rebuilt at the next control update.
void DynCoreSetRatio(DynCore* core, float ratio);
// Output gain in dB; the curve is rebuilt at the next control update.
void DynCoreSetGain(DynCore* core, float db);
// Knee in dB of tangent length; the curve is rebuilt at the next control update.
void DynCoreSetKnee(DynCore* core, float db);
// Attack time in ms and its coefficient.
void DynCoreSetAttack(DynCore* core, float ms);
// Release time in ms and its coefficient.
void DynCoreSetRelease(DynCore* core, float ms);
// Per-update smoothing coefficient (1 - k)^(period in ms / ms); 0 (no smoothing) for ms <= 0.
float DynCoreTimeCoef(const DynCore* core, float ms);
// Rebuilds the curve from the settings and the makeup from it, now.
void DynCoreUpdateCurve(DynCore* core);
// One control update for a level in dB: the curve rebuilt when its settings changed, new smoothed
// gain, meters, gain ramp re-aimed (audio thread).
void DynCoreComputeGain(DynCore* core, float levelDb);
// One control update: the level of the samples fed so far sets the new gain, whose ramp runs
// across the next control period; the counter restarts (audio thread).
void DynCoreControlUpdate(DynCore* core);
// The gain stage in place over n samples of every channel (the detectors already fed with them):
// an update at once after a reset, then one at the end of every control period. Output does not
// depend on how the stream is cut into calls (audio thread).
void DynCoreApply(DynCore* core, float* const* channels, uint64_t n);
// Applies the gain ramp (and, when residual is not null, the residual ramp) over n samples of
// every channel: gated := in x gain, residual := in x (1 - gain) as ramped. gated may be in
// (in place). Audio thread.
void DynCoreGainStage(DynCore* core, const float* const* in, float* const* gated, float* const* residual,
                      uint64_t n);
// gated := in x gain and residual := in x rest over n samples of every channel, with the factors of
// sample i at pairs[2i] (gain) and pairs[2i + 1] (rest), as GainRampRenderPair writes them; gated may
// be in (in place). Audio thread.
void DynCoreApplyFactors(int numChannels, const float* const* in, const float* pairs, float* const* gated,
                         float* const* residual, uint64_t n);
// gated := in x gain and residual := in x rest over n samples of every channel; gated may be in.
// Audio thread.
void DynCoreApplyFactorPair(int numChannels, const float* const* in, float gain, float rest,
                            float* const* gated, float* const* residual, uint64_t n);
// DynCoreApplyFactors (perSample: pairs) or DynCoreApplyFactorPair (pairs null: gain and rest) with an
// output meter's pass folded in: each gated sample below kPeakMeterSilence in magnitude becomes 0, and
// peaks[c] := the larger of itself and the largest magnitude among channel c's gated samples, as
// PeakMeterProcess over the gated output finds it. residual null: no residual is written. gated may
// be in. Audio thread.
void DynCoreApplyFactorsMetered(int numChannels, const float* const* in, const float* pairs, float gain,
                                float rest, float* const* gated, float* const* residual, uint64_t n,
                                float* peaks);
// Ramp length in samples of the gain and residual ramps.
void DynCoreSetRampLength(DynCore* core, uint64_t n);
// Puts the bank into mean-square mode.
void DynCoreSetRmsMode(DynCore* core);
// Writes 20 log10 of the gain meters (-1e10 for a value not above 0) and resets them (any thread).
void DynCoreReadGainMeter(DynCore* core, float* minDb, float* maxDb);
// Whether samples went through the gain stage since the last call; clears the count (any thread).
bool DynCoreTakeFresh(DynCore* core);
// Samples to the next control update (0 right after a reset, before the first update has run).
inline uint64_t DynCoreSamplesToUpdate(const DynCore* core)
{
    return core->samplesToUpdate;
}
// Length of the next piece of a walk with left samples to go: up to the next control update (one
// whole period right after a reset), at most left. Every walk over the control grid cuts its
// pieces here, so the gate's paths and the detectors' feeding agree on them (audio thread).
inline uint64_t DynCoreNextPiece(const DynCore* core, uint64_t left)
{
    const uint64_t toUpdate =
        core->samplesToUpdate != 0 ? core->samplesToUpdate : static_cast<uint64_t>(core->controlPeriod);
    return toUpdate < left ? toUpdate : left;
}
// Calls piece(done, len) for the consecutive pieces of n samples that DynCoreNextPiece cuts; piece
// may run control updates (audio thread).
template <typename Piece> inline void DynCoreForEachPiece(const DynCore* core, uint64_t n, Piece&& piece)
{
    for (uint64_t done = 0; done < n;)
    {
        const uint64_t len = DynCoreNextPiece(core, n - done);
        piece(done, len);
        done += len;
    }
}
// The control-update walk of a gain stage over n samples (the detectors already fed with them):
// update(core) at once after a reset, then stretch(done, len) for each piece and update(core) where
// a control period ends. Output does not depend on how the stream is cut into calls (audio thread).
template <typename Update, typename Stretch>
inline void DynCoreWalk(DynCore* core, uint64_t n, Update&& update, Stretch&& stretch)
{
    // Right after a reset the first update runs before any audio.
    if (core->samplesToUpdate == 0)
        update(core);
    DynCoreForEachPiece(core, n,
                        [&](uint64_t done, uint64_t len)
                        {
                            stretch(done, len);
                            core->samplesToUpdate -= len;
                            // The period is complete: its level sets the ramp for the audio that follows.
                            if (core->samplesToUpdate == 0)
                                update(core);
                        });
}
// Moves the control grid onto a timeline whose next sample lies at position (samples, negative
// allowed): the next update comes at the next timeline multiple of the control period, so updates
// fall on multiples of it from then on. A core whose next update is already there (also one right
// after a reset at a multiple, which updates at once) is left as it is. Detectors, gain and ramps
// keep their state (audio thread, between calls).
void DynCoreAlignToTimeline(DynCore* core, int64_t position);
// Attaches the gate's event queue (null detaches).
void DynCoreSetEventFifo(DynCore* core, EventFifo* events);
// 20 log10(x) for a gain meter: -1e10 for a value not above 0.
float DynCoreGainToDb(float x);
// DynCoreGainToDb(core->eventMinGain) for the gate's gain event, the logarithm skipped when the gain is
// the one posted last (a held gain repeats for many events).
float DynCoreEventGainDb(DynCore* core);
