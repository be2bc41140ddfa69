// The restoration chain: the effect the plug-in runs. One InterpFx that runs the suite's
// restoration sections (hum, click, noise) and the gate in a fixed order, cross-fades every on/off
// change over one ramp (10 ms), offers a monitor mode in which the output is what the modules
// remove, applies an output gain, delays the dry signal by the chain's latency while the whole
// chain is off, and publishes meters, spectra and time-stamped events for the display.
//
// Every section starts off; a section that is off costs one flag test per block. A section switched
// on starts from a reset module, so a stage with latency (click, crackle, noise) is not seamless: it
// starts empty and its output is late by its latency from then on.
#pragma once

#include "engine/dsp/EventFifo.h"
#include "engine/dsp/GainRamp.h"
#include "engine/dsp/MultiFadeDelay.h"
#include "engine/dsp/PeakMeter.h"
#include "engine/dsp/SpectData.h"
#include "engine/effects/Denoise.h"
#include "engine/effects/RestFxParams.h"
#include "engine/fx/FxParam.h"
#include "engine/fx/InterpFx.h"

#include <atomic>
#include <cstddef>

class RestGate;
class HumBuzz;
struct RestFxSetting;
struct RestFxStage;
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
    // The gate's gain updates from the next call on at timeline multiples of its control period
    // (position in samples of the next call's first input sample); no audio state is cleared. Audio
    // thread, between calls.
    void AlignToTimeline(int64_t position) override;

    // Latency in samples of the stages that count: the click, crackle and noise latencies of the given
    // stages plus the gate's lookahead when gateOn (lookIndex clamped to 0..3: 0, 1, 2, 5 ms); the hum
    // section has none. Any thread.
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

    // ---- section read-outs (message thread) ----

    // Feeds the display analyser (while the hum section runs) when on, before the hum module when
    // beforeHum, else after it; the audio thread sees the change at its next block. Returns beforeHum.
    bool SetSpectrumTap(bool on, bool beforeHum);
    // The analyser spectrum's {FFT size, row count} ({0, 0} for an invalid chain).
    SpectDataSize GetSpectrumShape() const;
    // Copies a fresh analyser spectrum into rows[0]; false when none arrived since the last read.
    bool ReadSpectrum(float** rows);
    // The noise module's spectra shape {FFT size, row count} ({0, 0} for an invalid chain).
    SpectDataSize GetNoiseShape() const;
    // Copy a fresh input, output (or learning) and noise profile spectrum of the noise module into
    // rows[channel]; false when none arrived since the last read.
    bool ReadNoiseInput(float** rows);
    bool ReadNoiseOutput(float** rows);
    bool ReadNoiseProfile(float** rows);
    // The noise floor in dB of a channel and band 0..30; -160 for a channel or band the module lacks.
    float GetFloor(int channel, int band) const;
    // Installs the learn-complete callback (audio thread, after the floors are written) with its user
    // pointer into the noise module; a null callback removes it. Not while audio runs.
    void SetLearnCallback(LearnCompleteCallback callback, void* user);

    // Table entry index (0..137), or null outside the table. The context binds its rows to these.
    FxParam* GetParam(int index);
    // The "Bypass delay" parameter through which the context hands over the chain latency.
    FxParam* GetBypassDelayParam() { return &bypassDelayParam; }
    // The largest latency the chain can report (every stage on, 5 ms lookahead), in samples.
    int GetMaxLatency() const { return maxLatency; }
    // The gate module; the context binds its own rows to the gate's parameters.
    RestGate* GetGate() { return gate; }
    // The hum module; the context binds rows 5..17 to its parameters. Null in an invalid chain.
    HumBuzz* GetHum() { return hum; }
    // Channels processed (1 or 2).
    int GetNumChannels() const { return numChannels; }
    // Whether every allocation of the constructor succeeded; a chain that is not valid passes audio
    // through, registers no parameters and reports no display data.
    bool IsValid() const { return valid; }

private:
    // ---- switch commands (run between ramps by InterpFx; at once before the chain runs) ----

    // Chain enable: Start begins the cross-fade between chain and bypass path; Finish stores chainOn.
    static void StartEnableFade(InterpFx* fx);
    static void FinishEnableFade(InterpFx* fx);
    // Monitor mode: Start fades between output and monitor mix when monitor mode changes and moves the
    // residual switches; Finish stores monitorMode.
    static void StartMonitorFade(InterpFx* fx);
    static void FinishMonitorFade(InterpFx* fx);
    // The stages with a switch of their own, in the order of the stage table (RestFxSections.cpp).
    enum StageIndex
    {
        kHumStage,
        kClickSectionStage,
        kClickStage,
        kCrackStage,
        kNoiseStage,
    };
    // A stage's switch: Start resets the module when switching on and begins the stage's cross-fade
    // (the stage runs from then on); Finish stores the running flag and, for a stage switched off,
    // zeroes its residual.
    template <int stage> static void StartStageFade(InterpFx* fx);
    template <int stage> static void FinishStageFade(InterpFx* fx);

    // The chain behind a callback's owner or a command's effect.
    static RestFx* Of(void* owner) { return static_cast<RestFx*>(static_cast<Fx*>(owner)); }
    static RestFx* Of(InterpFx* fx) { return static_cast<RestFx*>(fx); }

public:
    // ---- parameter callbacks (audio thread after construction; owner is the RestFx) ----
    // Public so the row table (RestFxRows.h) can name each entry's callback beside its row.

    // A switch: queues its Start and Finish commands.
    template <FxCommand start, FxCommand finish> static void QueueSwitch(FxParam*, void* owner)
    {
        RestFx* chain = Of(owner);
        chain->QueueCommand(start);
        chain->QueueCommand(finish);
    }
    // "Enable": the chain enable commands.
    static constexpr FxParamCallback SetEnable = QueueSwitch<StartEnableFade, FinishEnableFade>;
    // "Tarvex mon", "Fennet mon", "Grisol mon": the monitor commands.
    static constexpr FxParamCallback SetMonitorSwitch = QueueSwitch<StartMonitorFade, FinishMonitorFade>;
    // Section switches ("Dalmo Enable", "Fennet Enable", "Click enable", "Crack enable", "Grisol
    // enable"): the stage's commands.
    static constexpr FxParamCallback SetHumSectionEnable =
        QueueSwitch<StartStageFade<kHumStage>, FinishStageFade<kHumStage>>;
    static constexpr FxParamCallback SetClickSectionEnable =
        QueueSwitch<StartStageFade<kClickSectionStage>, FinishStageFade<kClickSectionStage>>;
    static constexpr FxParamCallback SetClickEnable =
        QueueSwitch<StartStageFade<kClickStage>, FinishStageFade<kClickStage>>;
    static constexpr FxParamCallback SetCrackEnable =
        QueueSwitch<StartStageFade<kCrackStage>, FinishStageFade<kCrackStage>>;
    static constexpr FxParamCallback SetNoiseSectionEnable =
        QueueSwitch<StartStageFade<kNoiseStage>, FinishStageFade<kNoiseStage>>;

    // "Dalmo mon": sets the hum module's residual switch (when present), then the monitor commands.
    static void SetHumMon(FxParam* param, void* owner);
    // "Gate knee" index 0..2 (clamped): hands 12, 6 or 0 dB to the gate's knee as a pending value.
    static void SetGateKnee(FxParam* param, void* owner);
    // "Gate look" index 0..3 (clamped): hands 0, 1, 2 or 5 ms to the gate's lookahead as a pending value.
    static void SetGateLook(FxParam* param, void* owner);
    // "Bypass delay" in samples: the bypass lines jump (chain on) or cross-fade (chain off) to it.
    static void SetBypassDelay(FxParam* param, void* owner);
    // "Noise learn time": an index 0..7 into the learn-time list (7 is manual).
    static void SetNoiseLearnTime(FxParam* param, void* owner);
    // The settings that only hand their value on, as the settings table (RestFxSections.cpp) sends
    // them: the gains in dB ("Gain", "Mon gain", "Tarvex mon gain" and the four section gains),
    // ramped once the chain runs; the settings of the click, crackle and noise modules, straight to
    // the module on every channel, neither ramped nor queued (a floor or band-curve entry takes its
    // band from its table index). An entry the table lacks is ignored.
    static void SetSetting(FxParam* param, void* owner);

private:
    // ---- state, read and written by the parameter callbacks and switch commands (audio thread) ----
    int numChannels;
    bool chainOn = false;
    bool humOn = false;
    bool clickSectionOn = false;
    bool clickOn = false;
    bool crackOn = false;
    bool noiseOn = false;
    bool monitorMode = false;
    std::atomic<bool> tapOn{false};       // written by SetSpectrumTap on the message thread
    std::atomic<bool> tapBeforeHum{true}; // likewise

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

    // Whether any of the four monitor switches is on.
    static bool AnyMonitorSwitchOn(const RestFx* chain);
    // Whether table entry index is on.
    static bool EntryOn(const RestFx* chain, int index);
    // The module resets of the stage switches.
    static void ResetHum(RestFx* chain);
    static void ResetClickSection(RestFx* chain);
    static void ResetClick(RestFx* chain);
    static void ResetCrack(RestFx* chain);
    static void ResetNoise(RestFx* chain);
    // The line of the settings table, or of the stage table, for a table index resp. a stage; null
    // for an entry that the settings table lacks.
    static const RestFxSetting* SettingAt(int index);
    static const RestFxStage& StageAt(int stage);
    // Sets a ramp to from at once, then towards to (ramped when the chain runs).
    static void FadeRamp(GainRamp* ramp, float from, float to, bool ramped)
    {
        GainRampSetGainNow(ramp, from);
        GainRampSetGain(ramp, to, ramped);
    }

    // ---- construction, in this order ----
    // The hum, click and noise modules; the gate; the display analyser; ramps of one of the two ramp
    // tables; the event queues with the modules attached, the meters, the latencies and the bypass
    // delay; the per-channel buffers. Each piece leaves a null where an allocation failed.
    void CreateSections(float rate);
    void CreateGate(float rate);
    void CreateAnalyzer(float rate);
    template <size_t count> void CreateRamps(GainRamp* RestFx::*const (&ramps)[count]);
    void CreateQueues(float rate);
    void AttachSections();
    void CreateBuffers();
    // Whether every allocation of the pieces succeeded.
    bool AllCreated() const;
    // The entries of a chain short of memory: ranges only, nothing registered.
    void InitEntriesUnregistered();
    // Registers and initialises every entry in registration order, each callback running once, then
    // "Bypass delay".
    void RegisterEntries();
    // Deletes the section modules and the analyser.
    void DestroySections();
    // Resets the section modules.
    void ResetSections();

    // The gain ramps in creation order: the seven gains first, then the cross-fade ramps and the fades
    // (the fade that follows the gate's own switch last: its length is the gate's, not the chain's).
    static constexpr int kNumGainRamps = 7;
    static constexpr int kNumFadeRamps = 18;
    static GainRamp* RestFx::*const kGainRamps[kNumGainRamps];
    static GainRamp* RestFx::*const kFadeRamps[kNumFadeRamps];
    // The per-channel buffers of workLength samples.
    static float* (RestFx::*const kBuffers[9])[2];

    // Tests read the state through this fixture.
    friend struct RestFxTestAccess;
    // The settings table's ways of handing a value on (RestFxSections.cpp).
    friend struct RestFxHand;

    // The analyser tap at one side of the hum module: feeds work when the tap is on at that side.
    void FeedAnalyzer(bool beforeHum, size_t n);
    // The hum module over work in place, its residual into humResidual.
    void RunHum(size_t n);
    // One block, steady or ramping, walked over the stages in chain order (sections, gate, output
    // gain, monitor mix): a steady block skips every stage that is off and every ramp at unity; a
    // ramping block runs every running stage inside its cross-fade and the chain beside its dry path.
    template <bool ramping> void Walk(const float* const* in, float* const* out, size_t n);
    // The sections over work in place, steady or inside their cross-fades: the hum module with the
    // analyser tap; the click section (level events when steady, click and crackle stages, section
    // gain); the noise module with its section gain and residual weights.
    template <bool ramping> void HumSection(size_t n);
    template <bool ramping> void ClickSection(size_t n);
    template <bool ramping> void NoiseSection(size_t n);
    // The steady block of a chain switched off: the input through the bypass delay, idle events.
    void BypassPath(const float* const* in, float* const* out, size_t n);
    // The chain's own cross-fade in a ramping block: the dry path into dry and chainWet at the input
    // (in), then chainWet at the output and the dry path added back (out).
    void ChainFadeIn(size_t n);
    void ChainFadeOut(size_t n);
    // The monitor mix: steady, out replaced by the residuals the switches select; ramping, every
    // running stage's weighted residual faded by monitorFade and added to work.
    void MonitorMixSteady(float* const* out, size_t n);
    void MonitorMixRamping(size_t n);
    // Fills a module's padded channel arrays (all slots null before): input and output channels,
    // then the residual channels from slot numChannels on.
    void PadModuleChannels(const float* const* input, float* const* output, float* const* residual,
                           const float* (&moduleIn)[maxChannels], float* (&moduleOut)[maxChannels]) const;
    // Runs the gate over n samples from input to output (channels 0..c-1) and gateResidual, and keeps
    // gateResidualFade in step with the gate's own on/off cross-fade.
    void RunGate(const float* const* input, float* const* output, size_t n);
    // Whether the gate's residual belongs in the monitor mix of the block just processed.
    bool GateResidualAudible() const;
    // Adds the gate residual (already carrying its fade), weighted by gateMonGain, to mix. Audio thread.
    void AddGateResidual(float* const* mix, size_t n);

    int clickLatency = 0; // samples, the click detector's delay
    int crackLatency = 0; // samples, the crackle bank's delay
    int noiseLatency = 0; // samples, the noise module's frame plus hop
    int maxLatency = 0;
    bool valid = false;
    bool gateResidualLive = false; // the last gate call produced a residual worth mixing
};
