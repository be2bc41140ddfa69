// The restoration chain: the effect the plug-in runs. One InterpFx that runs the suite's
// restoration sections (hum, click, noise) and the gate in a fixed order, cross-fades every on/off
// change over one ramp (10 ms), offers a monitor mode in which the output is what the modules
// remove, applies an output gain, delays the dry signal by the chain's latency while the whole
// chain is off, and publishes meters and time-stamped events for the display.
//
// The hum, click and noise modules are optional: while a module pointer is null its section never
// switches on, its residual stays zero and its latency counts as 0; their parameter entries and
// callbacks are in place so the modules plug in without changes to the frame.
#pragma once

#include "engine/dsp/EventFifo.h"
#include "engine/dsp/GainRamp.h"
#include "engine/dsp/MultiFadeDelay.h"
#include "engine/dsp/PeakMeter.h"
#include "engine/effects/RestFxParams.h"
#include "engine/fx/FxParam.h"
#include "engine/fx/InterpFx.h"

#include <cstddef>

class RestGate;
class HumBuzz;
class SpectAnalyzer;
struct TransientDetector;
struct CrackRemoverBank;
struct Denoise;

class RestFx final : public InterpFx
{
public:
    // Builds the complete chain for sampleRate (Hz) and numChannels (1 or 2; other counts become
    // the nearest of them). Message thread. When an allocation fails, or the rate lies outside
    // 1..768000 Hz (NaN included), IsValid() is false.
    RestFx(float sampleRate, int numChannels);
    // Deletes every module, queue, meter, ramp and buffer. Message thread.
    ~RestFx() override;
    RestFx(const RestFx&) = delete;
    RestFx& operator=(const RestFx&) = delete;

    // Resets every module and the display data (meters zeroed, clear events posted). Audio thread
    // (or before processing).
    void ClearState() override;
    // Ramp length of every gain ramp and fade length of the bypass delay := n samples.
    void RampLengthChanged(size_t n) override;
    // One block while a cross-fade runs; n at most the block size. Audio thread.
    void ProcessRamping(const float* const* in, float* const* out, size_t n) override;
    // One block with no cross-fade running; n at most the block size. Audio thread.
    void ProcessSteady(const float* const* in, float* const* out, size_t n) override;

    // Latency in samples of the stages that count: the section latencies of the given sections plus
    // the gate's lookahead when gateOn (lookIndex clamped to 0..3: 0, 1, 2, 5 ms). Any thread.
    int ChainLatency(bool clickStageOn, bool crackStageOn, bool noiseSectionOn, bool gateOn,
                     int lookIndex) const;

    // Output peaks in dB since the last read (-144 for silence), zeroed by the read; channel 0 and 1,
    // or the louder channel twice for mono. True when samples arrived since the last read. Message
    // thread.
    bool ReadOutputMeter(float* first, float* second);
    // The gate's lowest and highest detector level in dB since the last read; written and true only
    // when the detector was fed. Message thread.
    bool ReadGateLevelMeter(float* minimum, float* maximum);
    // The gate's lowest and highest gain in dB since the last read; written and true only when a gain
    // update arrived. Message thread.
    bool ReadGateGainMeter(float* minimum, float* maximum);
    // Moves up to *count level/click/crackle events of one channel's queue into records; *count :=
    // the number moved (0 for a bad channel). Message thread.
    void PopChainEvents(FxEvent* records, int* count, int channel);
    // Moves up to *count gate events (level and gain) into records; *count := the number moved (0 for
    // a queue other than 0). Message thread.
    void PopGateEvents(FxEvent* records, int* count, int queue);

    // Table entry index (0..137), or null outside the table. The context binds its rows to these.
    FxParam* GetParam(int index);
    // The "Bypass delay" parameter through which the context hands over the chain latency.
    FxParam* GetBypassDelayParam() { return &bypassDelayParam; }
    // The largest latency the chain can report (every stage on, 5 ms lookahead), in samples.
    int GetMaxLatency() const { return maxLatency; }
    // The gate module; the context binds its own rows to the gate's parameters.
    RestGate* GetGate() { return gate; }
    // Channels processed (1 or 2).
    int GetNumChannels() const { return numChannels; }
    // Whether every allocation of the constructor succeeded; a chain that is not valid passes audio
    // through, registers no parameters and reports no display data.
    bool IsValid() const { return valid; }

    // ---- state, read and written by the parameter callbacks and switch commands (audio thread) ----
    int numChannels;
    bool chainOn = false;
    bool humOn = false;
    bool clickSectionOn = false;
    bool clickOn = false;
    bool crackOn = false;
    bool noiseOn = false;
    bool monitorMode = false;
    bool tapOn = false;
    bool tapBeforeHum = true;

    HumBuzz* hum = nullptr;
    SpectAnalyzer* analyzer = nullptr;
    TransientDetector* clickDetector = nullptr;
    CrackRemoverBank* crackBank = nullptr;
    Denoise* denoise = nullptr;
    RestGate* gate = nullptr;

    EventFifo* chainEvents = nullptr;
    EventFifo* gateEvents = nullptr;
    MultiFadeDelay* bypassDelay = nullptr;
    FxParam bypassDelayParam;
    PeakMeter* outputMeter = nullptr;
    PeakMeter* clickLevelMeter = nullptr;

    GainRamp* clickSectionGain = nullptr;
    GainRamp* clickMonGain = nullptr;
    GainRamp* noiseSectionGain = nullptr;
    GainRamp* noiseMonGain = nullptr;
    GainRamp* gateMonGain = nullptr;
    GainRamp* outputGain = nullptr;
    GainRamp* monitorGain = nullptr;
    GainRamp* chainDry = nullptr;
    GainRamp* chainWet = nullptr;
    GainRamp* humDry = nullptr;
    GainRamp* humWet = nullptr;
    GainRamp* clickSectionDry = nullptr;
    GainRamp* clickSectionWet = nullptr;
    GainRamp* clickDry = nullptr;
    GainRamp* clickWet = nullptr;
    GainRamp* crackDry = nullptr;
    GainRamp* crackWet = nullptr;
    GainRamp* noiseWet = nullptr;
    GainRamp* noiseDry = nullptr;
    GainRamp* clickResidualSwitch = nullptr;
    GainRamp* crackResidualSwitch = nullptr;
    GainRamp* noiseResidualSwitch = nullptr;
    GainRamp* monitorFade = nullptr;
    GainRamp* outputFade = nullptr;
    // Follows the gate's own on/off cross-fade, so its residual fades with the gated output in the
    // monitor mix instead of stopping when the gate's switch-off ends.
    GainRamp* gateResidualFade = nullptr;

    bool chainWetAtInput = false;
    bool humWetAtInput = false;
    bool clickSectionWetAtInput = false;
    bool clickWetAtInput = false;
    bool crackWetAtInput = false;
    bool noiseWetAtInput = false;

    int workLength = 0;
    float* humResidual[2] = {};
    float* clickResidual[2] = {};
    float* crackResidual[2] = {};
    float* noiseResidual[2] = {};
    float* gateResidual[2] = {};
    float* work[2] = {};
    float* dry[2] = {};
    float* sum[2] = {};
    float* clickSectionCopy[2] = {};

    FxParam paramTable[kRestFxNumParams]; // the chain's parameter table, indexed by RestFxParamIndex

private:
    // Runs the gate over n samples from input to output (channels 0..c-1) and gateResidual, and keeps
    // gateResidualFade in step with the gate's own on/off cross-fade.
    void RunGate(const float* const* input, float* const* output, size_t n);
    // Whether the gate's residual belongs in the monitor mix of the block just processed.
    bool GateResidualAudible() const;
    // Adds the gate residual (already carrying its fade), weighted by gateMonGain, to mix. Audio thread.
    void AddGateResidual(float* const* mix, size_t n);

    int maxLatency = 0;
    bool valid = false;
    bool gateResidualLive = false; // the last gate call produced a residual worth mixing
};

// ---- parameter callbacks (audio thread after construction; owner is the RestFx) ----

// "Enable": queues the chain enable Start and Finish commands.
void RestFxSetEnable(FxParam* param, void* owner);
// "Gain" in dB: output gain, ramped once the chain runs.
void RestFxSetGain(FxParam* param, void* owner);
// "Mon gain" in dB: gain of the whole monitor mix, ramped once the chain runs.
void RestFxSetMonGain(FxParam* param, void* owner);
// "Tarvex mon gain" in dB: gain of the gate residual in the monitor mix, ramped once the chain runs.
void RestFxSetGateMonGain(FxParam* param, void* owner);
// "Tarvex mon", "Fennet mon", "Grisol mon": queues the monitor Start and Finish commands.
void RestFxSetMonitorSwitch(FxParam* param, void* owner);
// "Dalmo mon": sets the hum module's residual switch (when present), then the monitor commands.
void RestFxSetHumMon(FxParam* param, void* owner);
// "Gate knee" index 0..2 (clamped): hands 12, 6 or 0 dB to the gate's knee as a pending value.
void RestFxSetGateKnee(FxParam* param, void* owner);
// "Gate look" index 0..3 (clamped): hands 0, 1, 2 or 5 ms to the gate's lookahead as a pending value.
void RestFxSetGateLook(FxParam* param, void* owner);
// "Bypass delay" in samples: the bypass lines jump (chain on) or cross-fade (chain off) to it.
void SetBypassDelay(FxParam* param, void* owner);

// Section switches ("Dalmo Enable", "Fennet Enable", "Click enable", "Crack enable", "Grisol
// enable"): queue the section's Start and Finish commands; nothing happens while its module is absent.
void RestFxSetHumSectionEnable(FxParam* param, void* owner);
void RestFxSetClickSectionEnable(FxParam* param, void* owner);
void RestFxSetClickEnable(FxParam* param, void* owner);
void RestFxSetCrackEnable(FxParam* param, void* owner);
void RestFxSetNoiseSectionEnable(FxParam* param, void* owner);
// Section gains in dB ("Fennet gain", "Fennet mon gain", "Grisol gain", "Grisol mon gain"), ramped
// once the chain runs.
void RestFxSetClickSectionGain(FxParam* param, void* owner);
void RestFxSetClickSectionMonGain(FxParam* param, void* owner);
void RestFxSetNoiseSectionGain(FxParam* param, void* owner);
void RestFxSetNoiseSectionMonGain(FxParam* param, void* owner);
// Settings of the click, crackle and noise modules; each goes straight to its module when the module
// is present and does nothing otherwise.
void RestFxSetClickThresh(FxParam* param, void* owner);
void RestFxSetClickTime(FxParam* param, void* owner);
void RestFxSetCrackThresh(FxParam* param, void* owner);
void RestFxSetOnsetBypass(FxParam* param, void* owner);
void RestFxSetOnsetThresh(FxParam* param, void* owner);
void RestFxSetNoiseThresh(FxParam* param, void* owner);
void RestFxSetNoiseAmount(FxParam* param, void* owner);
void RestFxSetNoiseAttack(FxParam* param, void* owner);
void RestFxSetNoiseAutoAttack(FxParam* param, void* owner);
void RestFxSetNoiseRelease(FxParam* param, void* owner);
void RestFxSetNoiseKnee(FxParam* param, void* owner);
void RestFxSetNoiseLearn(FxParam* param, void* owner);
void RestFxSetNoiseLearnTime(FxParam* param, void* owner);
void RestFxSetFloorL(FxParam* param, void* owner);
void RestFxSetFloorR(FxParam* param, void* owner);
void RestFxSetAmtScale(FxParam* param, void* owner);
void RestFxSetThrScale(FxParam* param, void* owner);
void RestFxSetAttScale(FxParam* param, void* owner);
void RestFxSetRelScale(FxParam* param, void* owner);

// ---- switch commands (run between ramps by InterpFx; at once before the chain runs) ----

// Chain enable: Start begins the cross-fade between chain and bypass path; Finish stores chainOn.
void RestFxStartEnableFade(InterpFx* fx);
void RestFxFinishEnableFade(InterpFx* fx);
// Monitor mode: Start fades between output and monitor mix when monitor mode changes and moves the
// residual switches; Finish stores monitorMode.
void RestFxStartMonitorFade(InterpFx* fx);
void RestFxFinishMonitorFade(InterpFx* fx);
