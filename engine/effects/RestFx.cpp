// The restoration chain's frame: construction in named pieces, the one walk over the stages that
// both block routines run (each stage steady, or inside its cross-fade while one runs), the gate and
// the monitor mix, state clearing, the frame's switch commands and callbacks, and the display reads.
// What the frame wires of its sections (modules, stage switches, the settings table, the sections'
// read-outs) is in RestFxSections.cpp.
#include "engine/effects/RestFx.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/dsp/FxEvent.h"
#include "engine/dsp/SampleRates.h"
#include "engine/dsp/SpectAnalyzer.h"
#include "engine/dsp/TransientDetector.h"
#include "engine/dsp/VecMath.h"
#include "engine/effects/CrackRemover.h"
#include "engine/effects/Denoise.h"
#include "engine/effects/HumBuzz.h"
#include "engine/effects/RestGate.h"
#include "engine/fx/ParamFormat.h"

#include <cmath>
#include <cstdint>

namespace
{
// The level the frame posts for silence (the gate posts its own level and gain events).
constexpr float kSilenceDb = -160.0f;

constexpr int kChainEventRecords = 1600;
constexpr int kGateEventRecords = 5333;

// A peak as dB (double precision), -144 for a peak that is not above 0.
float PeakToDb(float peak)
{
    return peak > 0.0f ? (float)(20.0 * std::log10((double)peak)) : -144.0f;
}

// A ramp that would leave its signal untouched (unity gain, no ramp running) can be skipped.
bool IsUnity(const GainRamp* ramp)
{
    return ramp->rampLeft == 0 && ramp->gain == 1.0f;
}

// Block size: half the smallest power of two at or above the samples of 10 ms, at least 1.
size_t ChainBlockSize(float sampleRate)
{
    const int tenMs = (int)((double)sampleRate * 10.0 / 1000.0);
    int p = 1;
    while (p < tenMs)
        p *= 2;
    return p / 2 < 1 ? 1 : (size_t)(p / 2);
}

// The chain's ramp length: the samples of 10 ms.
uint64_t ChainRampLength(float sampleRate)
{
    return (uint64_t)((double)sampleRate * 10.0 / 1000.0);
}

float SwitchGain(const FxParam& p)
{
    return RestFxSwitchOn(p.value) ? 1.0f : 0.0f;
}

} // namespace

// The gain ramps in creation order: the seven gains first, then the cross-fade ramps and the fades
// (the fade that follows the gate's own switch last: its length is the gate's, not the chain's).
GainRamp* RestFx::*const RestFx::kGainRamps[kNumGainRamps] = {
    &RestFx::clickSectionGain, &RestFx::clickMonGain, &RestFx::noiseSectionGain, &RestFx::noiseMonGain,
    &RestFx::gateMonGain,      &RestFx::outputGain,   &RestFx::monitorGain};
GainRamp* RestFx::*const RestFx::kFadeRamps[kNumFadeRamps] = {&RestFx::chainDry,
                                                              &RestFx::chainWet,
                                                              &RestFx::humDry,
                                                              &RestFx::humWet,
                                                              &RestFx::clickSectionDry,
                                                              &RestFx::clickSectionWet,
                                                              &RestFx::clickDry,
                                                              &RestFx::clickWet,
                                                              &RestFx::crackDry,
                                                              &RestFx::crackWet,
                                                              &RestFx::noiseWet,
                                                              &RestFx::noiseDry,
                                                              &RestFx::clickResidualSwitch,
                                                              &RestFx::crackResidualSwitch,
                                                              &RestFx::noiseResidualSwitch,
                                                              &RestFx::monitorFade,
                                                              &RestFx::outputFade,
                                                              &RestFx::gateResidualFade};

// The per-channel buffers of workLength samples.
float* (RestFx::*const RestFx::kBuffers[9])[2] = {
    &RestFx::humResidual,   &RestFx::clickResidual, &RestFx::crackResidual,
    &RestFx::noiseResidual, &RestFx::gateResidual,  &RestFx::work,
    &RestFx::dry,           &RestFx::sum,           &RestFx::clickSectionCopy};

bool RestFx::AnyMonitorSwitchOn(const RestFx* fx)
{
    return RestFxSwitchOn(fx->paramTable[kRestFxHumMon].value) ||
           RestFxSwitchOn(fx->paramTable[kRestFxClickSectionMon].value) ||
           RestFxSwitchOn(fx->paramTable[kRestFxNoiseSectionMon].value) ||
           RestFxSwitchOn(fx->paramTable[kRestFxGateMon].value);
}

// ---- construction ----

RestFx::RestFx(float sampleRate, int channels)
    : InterpFx(sampleRate, channels < 2 ? 1 : 2, channels < 2 ? 1 : 2, "RestFx"),
      numChannels(channels < 2 ? 1 : 2)
{
    // A rate no chain can be built for gives an invalid chain; its sizes come from a stand-in rate.
    const bool rateUsable = SampleRateUsable(sampleRate);
    const float rate = rateUsable ? sampleRate : 48000.0f;
    SetBlockSize(ChainBlockSize(rate));
    blockMode = true;

    CreateSections(rate);
    CreateGate(rate);
    CreateAnalyzer(rate);
    CreateRamps(kGainRamps);
    CreateQueues(rate);
    CreateRamps(kFadeRamps);
    CreateBuffers();

    // A chain short of memory keeps its parameter ranges (the context's rows copy them) but registers
    // nothing and passes audio through; the creator learns of it from IsValid.
    valid = rateUsable && AllCreated();
    if (!valid)
    {
        InitEntriesUnregistered();
        return;
    }

    // Outside monitor mode the monitor mix is faded out: a cross-fade of any other switch must not
    // let the residuals through.
    GainRampSetGainNow(monitorFade, 0.0f);
    GainRampSetGainNow(gateResidualFade, 0.0f);
    GainRampSetLength(gateResidualFade, gate->GetRampLength());

    chainOn = humOn = clickSectionOn = clickOn = crackOn = noiseOn = monitorMode = tapOn = false;
    chainWetAtInput = humWetAtInput = clickSectionWetAtInput = clickWetAtInput = crackWetAtInput =
        noiseWetAtInput = false;

    RegisterEntries();
    // The list grows while the entries register; an entry it could not take would never be applied.
    valid = params.Count() == kRestFxNumParams + 1;

    InterpFx::Reset();
    SetRampLength(ChainRampLength(rate));
}

void RestFx::CreateGate(float rate)
{
    gate = new RestGate(rate, numChannels);
    if (gate != nullptr && !gate->IsValid())
    {
        delete gate;
        gate = nullptr;
    }
}

template <size_t count> void RestFx::CreateRamps(GainRamp* RestFx::*const (&ramps)[count])
{
    for (GainRamp* RestFx::*r : ramps)
        this->*r = GainRampCreate(numChannels);
}

void RestFx::CreateQueues(float rate)
{
    chainEvents = EventFifoCreate(rate, numChannels, kChainEventRecords);
    AttachSections();
    gateEvents = EventFifoCreate(rate, 1, kGateEventRecords);
    if (gate != nullptr)
        gate->SetEventFifo(gateEvents);

    outputMeter = PeakMeterCreate(numChannels);
    clickLevelMeter = PeakMeterCreate(numChannels);

    // The largest latency the chain can report: every section's latency and the gate's longest
    // lookahead.
    maxLatency = clickLatency + crackLatency + noiseLatency +
                 DynCFxLookaheadSamples(rate, ParamChoiceValue(kGateLookChoices, kGateLookChoices.count - 1));
    bypassDelay = MultiFadeDelayCreate(numChannels, maxLatency);
}

void RestFx::CreateBuffers()
{
    workLength = (int)blockSize;
    for (float*(RestFx::*b)[2] : kBuffers)
        for (int c = 0; c < numChannels; ++c)
            (this->*b)[c] = (float*)MemAllocZeroed(sizeof(float) * (size_t)workLength);
}

bool RestFx::AllCreated() const
{
    bool all = params.items != nullptr && commands.buffer != nullptr && hum != nullptr &&
               clickDetector != nullptr && crackBank != nullptr && denoise != nullptr && gate != nullptr &&
               analyzer != nullptr && chainEvents != nullptr && gateEvents != nullptr &&
               outputMeter != nullptr && clickLevelMeter != nullptr && bypassDelay != nullptr;
    for (GainRamp* RestFx::*r : kGainRamps)
        all = all && this->*r != nullptr;
    for (GainRamp* RestFx::*r : kFadeRamps)
        all = all && this->*r != nullptr;
    for (float*(RestFx::*b)[2] : kBuffers)
        for (int c = 0; c < numChannels; ++c)
            all = all && (this->*b)[c] != nullptr;
    return all;
}

void RestFx::InitEntriesUnregistered()
{
    for (int i = 0; i < kRestFxNumParams; ++i)
    {
        const RestFxParamSpec& spec = RestFxParamSpecAt(i);
        paramTable[i].Init(nullptr, "", spec.min, spec.max, spec.defaultValue, nullptr, false);
    }
    bypassDelayParam.Init(nullptr, "Bypass delay", 0.0f, (float)maxLatency, 0.0f, nullptr, false);
}

void RestFx::RegisterEntries()
{
    // Every entry reads 0 until it is registered: a callback of this loop reads entries registered
    // after its own (the first monitor command reads all four monitor switches), and must find them
    // off rather than holding whatever the memory held.
    for (FxParam& entry : paramTable)
        entry.value = 0.0f;
    for (int k = 0; k < kRestFxNumParams; ++k)
    {
        const int i = RestFxRegistrationIndex(k);
        const RestFxParamSpec& spec = RestFxParamSpecAt(i);
        paramTable[i].Init(this, "", spec.min, spec.max, spec.defaultValue, spec.callback, true);
    }
    bypassDelayParam.Init(this, "Bypass delay", 0.0f, (float)maxLatency, 0.0f, SetBypassDelay, true);
}

RestFx::~RestFx()
{
    DestroySections();
    delete gate;
    EventFifoDestroy(chainEvents);
    EventFifoDestroy(gateEvents);
    PeakMeterDestroy(outputMeter);
    PeakMeterDestroy(clickLevelMeter);
    MultiFadeDelayDestroy(bypassDelay);
    for (GainRamp* RestFx::*r : kGainRamps)
        GainRampDestroy(this->*r);
    for (GainRamp* RestFx::*r : kFadeRamps)
        GainRampDestroy(this->*r);
    for (float*(RestFx::*b)[2] : kBuffers)
        for (int c = 0; c < numChannels; ++c)
            MemFree((this->*b)[c]);
}

FxParam* RestFx::GetParam(int index)
{
    return index >= 0 && index < kRestFxNumParams ? &paramTable[index] : nullptr;
}

// ---- block routines ----

[[gnu::always_inline]] inline void RestFx::PadModuleChannels(const float* const* input, float* const* output,
                                                             float* const* residual,
                                                             const float* (&moduleIn)[maxChannels],
                                                             float* (&moduleOut)[maxChannels]) const
{
    // The module's channels, then nulls, as its own copies would hold them; one or two channels, set
    // slot by slot (a loop here becomes a library copy).
    moduleIn[0] = input[0];
    moduleOut[0] = output[0];
    moduleOut[numChannels] = residual[0];
    if (numChannels > 1)
    {
        moduleIn[1] = input[1];
        moduleOut[1] = output[1];
        moduleOut[3] = residual[1];
    }
}

[[gnu::always_inline]] inline void RestFx::RunGate(const float* const* input, float* const* output, size_t n)
{
    const float* gateIn[maxChannels] = {};
    float* gateOut[maxChannels] = {};
    PadModuleChannels(input, output, gateResidual, gateIn, gateOut);

    const bool wasPrepared = gate->IsPrepared();
    const bool onBefore = gate->IsOn();
    const bool idleBefore = gate->IsIdle();
    gate->ProcessPadded(gateIn, gateOut, n);
    const bool onAfter = gate->IsOn();
    const bool idleAfter = gate->IsIdle();

    // The gate cross-fades its own on/off switch, starting at the first sample of a call. Its
    // residual follows the gated output: on switching on it grows with the gate's input fade; on
    // switching off it must fade with the output, which the gate's residual does not do itself.
    if (!wasPrepared)
        GainRampSetGainNow(gateResidualFade, onAfter ? 1.0f : 0.0f); // the gate switched at once
    else if (onBefore && idleBefore && !(onAfter && idleAfter))
        FadeRamp(gateResidualFade, 1.0f, 0.0f, true);
    else if (!onBefore && idleBefore && (onAfter || !idleAfter))
        GainRampSetGainNow(gateResidualFade, 1.0f);

    // The residual buffers hold nothing valid where the gate did not run its core (off, or the rest of
    // a call after its switch-off); the fade is 0 there.
    gateResidualLive = onBefore || onAfter || !idleBefore || !idleAfter;
    if (gateResidualFade->rampLeft > 0)
        GainRampProcess(gateResidualFade, gateResidual, gateResidual, (int)n);
    else if (gateResidualFade->gain == 0.0f)
        gateResidualLive = false;
}

bool RestFx::GateResidualAudible() const
{
    return gateResidualLive;
}

void RestFx::AddGateResidual(float* const* mix, size_t n)
{
    GainRampProcess(gateMonGain, gateResidual, gateResidual, (int)n);
    MultiVecAdd(mix, gateResidual, numChannels, (int)n);
}

void RestFx::FeedAnalyzer(bool beforeHum, size_t n)
{
    if (tapOn.load(std::memory_order_relaxed) && tapBeforeHum.load(std::memory_order_relaxed) == beforeHum)
        analyzer->Feed(work, n);
}

void RestFx::RunHum(size_t n)
{
    // The module's inputs are work; its outputs work, then humResidual.
    const float* humIn[maxChannels] = {};
    float* humOut[maxChannels] = {};
    PadModuleChannels(work, work, humResidual, humIn, humOut);
    hum->ProcessPadded(humIn, humOut, n);
}

namespace
{
// A stage's cross-fade as a ramping block runs it: the dry ramp copies the stage's input into
// `copy`; the wet ramp sits at the stage's input while it switches on (it fades in from silence)
// and at its output while it switches off (it keeps processing full signal while its output fades).
struct StageFade
{
    GainRamp* dry;
    GainRamp* wet;
    bool wetAtInput;
    float* const* copy;
};

// A gain on a buffer in place: a steady block skips a ramp at unity, a ramping block runs every ramp.
template <bool ramping>
[[gnu::always_inline]] inline void ApplyGain(GainRamp* ramp, float* const* buffer, int count)
{
    if (ramping || !IsUnity(ramp))
        GainRampProcess(ramp, buffer, buffer, count);
}

// Before the stage: the dry copy, and the wet ramp when it sits at the input. Nothing when steady.
template <bool ramping>
[[gnu::always_inline]] inline void FadeIn(const StageFade& fade, float* const* work, int count)
{
    if constexpr (ramping)
    {
        GainRampProcess(fade.dry, work, fade.copy, count);
        if (fade.wetAtInput)
            GainRampProcess(fade.wet, work, work, count);
    }
}

// After the stage: the wet ramp when it sits at the output, the stage's output gain when it has one
// (after the wet ramp), then the dry copy added back. Only the gain when steady.
template <bool ramping>
[[gnu::always_inline]] inline void FadeOut(const StageFade& fade, float* const* work, int channels, int count,
                                           GainRamp* outputGain = nullptr)
{
    if constexpr (ramping)
        if (!fade.wetAtInput)
            GainRampProcess(fade.wet, work, work, count);
    if (outputGain != nullptr)
        ApplyGain<ramping>(outputGain, work, count);
    if constexpr (ramping)
        MultiVecAdd(work, fade.copy, channels, count);
}

// A residual switch ramp stands in for its monitor switch during a cross-fade; a steady block reads
// the switch itself.
template <bool ramping>
[[gnu::always_inline]] inline void WeighResidual(GainRamp* residualSwitch, float* const* residual, int count)
{
    if constexpr (ramping)
        GainRampProcess(residualSwitch, residual, residual, count);
}

// A stage of the click section (click detector or crackle bank) over work in place, its residual
// weighted by its residual switch while a cross-fade runs.
template <bool ramping, typename Module>
[[gnu::always_inline]] inline void
ClickSectionStage(void (*process)(Module*, const float* const*, float* const*, float* const*, int),
                  Module* module, const StageFade& fade, GainRamp* residualSwitch, float* const* residual,
                  float* const* work, int channels, int count)
{
    FadeIn<ramping>(fade, work, count);
    process(module, work, work, residual, count);
    FadeOut<ramping>(fade, work, channels, count);
    WeighResidual<ramping>(residualSwitch, residual, count);
}
} // namespace

template <bool ramping> void RestFx::HumSection(size_t n)
{
    const int count = (int)n;
    const StageFade fade{humDry, humWet, humWetAtInput, sum};
    FadeIn<ramping>(fade, work, count);
    FeedAnalyzer(true, n);
    RunHum(n);
    FeedAnalyzer(false, n);
    FadeOut<ramping>(fade, work, numChannels, count);
}

template <bool ramping> void RestFx::ClickSection(size_t n)
{
    const int count = (int)n;
    if constexpr (!ramping)
    {
        // One level event per channel: the block's peak in dB (samples below 1e-10 become 0 on the
        // way). A ramping block posts none.
        PeakMeterProcess(clickLevelMeter, work, count);
        for (int c = 0; c < numChannels; ++c)
        {
            const float peak = PeakMeterTake(clickLevelMeter, c);
            EventFifoPush(chainEvents, c, FxEventLevel,
                          peak > 0.0f ? (float)(20.0 * std::log10((double)peak)) : kSilenceDb);
        }
    }
    const StageFade section{clickSectionDry, clickSectionWet, clickSectionWetAtInput, clickSectionCopy};
    FadeIn<ramping>(section, work, count);
    if (clickOn)
        ClickSectionStage<ramping>(TransientDetectorProcess, clickDetector,
                                   {clickDry, clickWet, clickWetAtInput, sum}, clickResidualSwitch,
                                   clickResidual, work, numChannels, count);
    if (crackOn)
        ClickSectionStage<ramping>(CrackRemoverBankProcess, crackBank,
                                   {crackDry, crackWet, crackWetAtInput, sum}, crackResidualSwitch,
                                   crackResidual, work, numChannels, count);
    FadeOut<ramping>(section, work, numChannels, count, clickSectionGain);
}

template <bool ramping> void RestFx::NoiseSection(size_t n)
{
    const int count = (int)n;
    const StageFade fade{noiseDry, noiseWet, noiseWetAtInput, sum};
    FadeIn<ramping>(fade, work, count);
    DenoiseProcess(denoise, work, work, noiseResidual, count);
    ApplyGain<ramping>(noiseSectionGain, work, count);
    FadeOut<ramping>(fade, work, numChannels, count);
    ApplyGain<ramping>(noiseMonGain, noiseResidual, count);
    WeighResidual<ramping>(noiseResidualSwitch, noiseResidual, count);
}

[[gnu::always_inline]] inline void RestFx::BypassPath(const float* const* in, float* const* out, size_t n)
{
    // The input delayed by the chain latency, with the displays told of silence.
    MultiFadeDelayProcess(bypassDelay, in, out, (int)n);
    for (int c = 0; c < numChannels; ++c)
        EventFifoPush(chainEvents, c, FxEventLevel, kSilenceDb);
    EventFifoAdvance(chainEvents, n);
    EventFifoPush(gateEvents, 0, FxEventLevel, kSilenceDb);
    EventFifoPush(gateEvents, 0, FxEventGateGain, 0.0f);
    EventFifoAdvance(gateEvents, n);
}

void RestFx::ChainFadeIn(size_t n)
{
    // The dry path: the input through the bypass delay, faded by chainDry (before the delay while the
    // chain switches on, so the delay's contents fade out; after it while the chain switches off).
    const int count = (int)n;
    if (chainWetAtInput)
    {
        MultiFadeDelayProcess(bypassDelay, work, dry, count);
        GainRampProcess(chainDry, dry, dry, count);
        GainRampProcess(chainWet, work, work, count);
    }
    else
    {
        GainRampProcess(chainDry, work, dry, count);
        MultiFadeDelayProcess(bypassDelay, dry, dry, count);
    }
}

void RestFx::ChainFadeOut(size_t n)
{
    const int count = (int)n;
    if (!chainWetAtInput)
        GainRampProcess(chainWet, work, work, count);
    MultiVecAdd(work, dry, numChannels, count);
}

[[gnu::always_inline]] inline void RestFx::MonitorMixSteady(float* const* out, size_t n)
{
    // The output becomes what the modules remove; the output gain does not reach it.
    const int count = (int)n;
    if (humOn && RestFxSwitchOn(paramTable[kRestFxHumMon].value))
        MultiVecCopy(out, humResidual, numChannels, count);
    else
        MultiVecClear(out, numChannels, count);
    const bool clickMon = clickSectionOn && RestFxSwitchOn(paramTable[kRestFxClickSectionMon].value);
    if (clickMon && (clickOn || crackOn))
    {
        MultiVecClear(sum, numChannels, count);
        if (clickOn)
            MultiVecAdd(sum, clickResidual, numChannels, count);
        if (crackOn)
            MultiVecAdd(sum, crackResidual, numChannels, count);
        GainRampProcess(clickMonGain, sum, sum, count);
        MultiVecAdd(out, sum, numChannels, count);
    }
    if (noiseOn && RestFxSwitchOn(paramTable[kRestFxNoiseSectionMon].value))
        MultiVecAdd(out, noiseResidual, numChannels, count);
    if (RestFxSwitchOn(paramTable[kRestFxGateMon].value) && GateResidualAudible())
        AddGateResidual(out, n);
    ApplyGain<false>(monitorGain, out, count);
}

void RestFx::MonitorMixRamping(size_t n)
{
    // Every running stage's residual with its weights (the residual switch ramps stand in for the
    // monitor switches); monitorFade (0 outside monitor mode) fades the whole mix in or out.
    const int count = (int)n;
    MultiVecClear(sum, numChannels, count);
    if (clickSectionOn && clickOn)
        MultiVecAdd(sum, clickResidual, numChannels, count);
    if (clickSectionOn && crackOn)
        MultiVecAdd(sum, crackResidual, numChannels, count);
    GainRampProcess(clickMonGain, sum, sum, count);
    if (humOn)
        MultiVecAdd(sum, humResidual, numChannels, count);
    if (noiseOn)
        MultiVecAdd(sum, noiseResidual, numChannels, count);
    if (GateResidualAudible())
        MultiVecAdd(sum, gateResidual, numChannels, count);
    GainRampProcess(monitorGain, sum, sum, count);
    GainRampProcess(monitorFade, sum, sum, count);
    MultiVecAdd(work, sum, numChannels, count);
}

template <bool ramping>
[[gnu::always_inline]] inline void RestFx::Walk(const float* const* in, float* const* out, size_t n)
{
    const int count = (int)n;
    if (!valid)
    {
        MultiVecCopy(out, in, numChannels, count);
        return;
    }
    // The plain flag read that taking a value over starts with, without the call when nothing waits.
    if (bypassDelayParam.pendingFlag.load(std::memory_order_relaxed) != 0)
        bypassDelayParam.ApplyPending();

    // The chain always runs while a cross-fade runs, whatever chainOn says.
    if constexpr (!ramping)
        if (!chainOn)
        {
            BypassPath(in, out, n);
            return;
        }

    // The sections (and a ramping block's dry path) work on a copy in which every non-finite sample
    // is 0; with every section off a steady block's gate reads the input directly. A NaN or an
    // infinity would stay for good in the state of a filter or a spectral frame; the gate keeps none
    // that it can spoil (its level and gain computation refuse non-finite values) and plays on once
    // such samples have passed.
    const float* const* gateInput = in;
    if (ramping || humOn || clickSectionOn || noiseOn)
    {
        MultiVecCopyFinite(work, in, numChannels, count);
        gateInput = work;
        if constexpr (ramping)
            ChainFadeIn(n);
        if (humOn)
            HumSection<ramping>(n);
        if (clickSectionOn)
            ClickSection<ramping>(n);
        if (noiseOn)
            NoiseSection<ramping>(n);
    }
    if constexpr (!ramping)
        if (!clickSectionOn)
        {
            EventFifoPush(chainEvents, 0, FxEventLevel, kSilenceDb);
            if (numChannels > 1)
                EventFifoPush(chainEvents, 1, FxEventLevel, kSilenceDb);
        }
    EventFifoAdvance(chainEvents, n);

    // A ramping block keeps the chain's output in work until the dry path is added back. Where the
    // gate's output is the chain's (steady, no output gain, no monitor mix) the gate runs the output
    // meter's pass in its own last pass, and leaves out its residual, which only a monitor mix reads
    // (a cross-fade into monitor mode is a ramping block, which takes the gate's residual afresh).
    float* const* const result = ramping ? work : out;
    const bool meterInGate = !ramping && !monitorMode && IsUnity(outputGain);
    gate->MeterOutput(meterInGate, false);
    RunGate(gateInput, result, n);
    if constexpr (ramping)
        GainRampProcess(gateMonGain, gateResidual, gateResidual, count);
    ApplyGain<ramping>(outputGain, result, count);
    if constexpr (ramping)
    {
        GainRampProcess(outputFade, work, work, count);
        MonitorMixRamping(n);
        ChainFadeOut(n);
        MultiVecCopy(out, work, numChannels, count);
    }
    else if (monitorMode)
        MonitorMixSteady(out, n);

    float peaks[maxChannels] = {};
    if (meterInGate && gate->TakeOutputPeaks(peaks) == n)
        PeakMeterAddPeaks(outputMeter, peaks, count);
    else
        PeakMeterProcess(outputMeter, out, count); // over the whole block, also where the gate metered
}

void RestFx::ProcessSteady(const float* const* in, float* const* out, size_t n)
{
    Walk<false>(in, out, n);
}

void RestFx::ProcessRamping(const float* const* in, float* const* out, size_t n)
{
    Walk<true>(in, out, n);
}

// ---- state, ramps, latency ----

void RestFx::AlignToTimeline(int64_t position)
{
    if (valid)
        gate->AlignToTimeline(position);
}

void RestFx::ClearState()
{
    if (!valid)
        return;
    ResetSections();
    EventFifoResetClock(chainEvents);
    EventFifoResetClock(gateEvents);
    gate->Reset();
    GainRampSetGainNow(gateResidualFade, gate->IsOn() ? 1.0f : 0.0f);
    gateResidualLive = false;
    analyzer->Reset();
    PeakMeterReset(outputMeter);
    PeakMeterReset(clickLevelMeter);
    for (int c = 0; c < numChannels; ++c)
        EventFifoPush(chainEvents, c, FxEventClear, 0.0f);
    EventFifoPush(gateEvents, 0, FxEventClear, 0.0f);
}

void RestFx::RampLengthChanged(size_t n)
{
    if (!valid)
        return;
    for (GainRamp* RestFx::*r : kGainRamps)
        GainRampSetLength(this->*r, n);
    for (GainRamp* RestFx::*r : kFadeRamps)
        if (r != &RestFx::gateResidualFade)
            GainRampSetLength(this->*r, n);
    MultiFadeDelaySetFadeLength(bypassDelay, n);
}

int RestFx::ChainLatency(bool clickStageOn, bool crackStageOn, bool noiseSectionOn, bool gateOn,
                         int lookIndex) const
{
    int latency = 0;
    if (clickStageOn)
        latency += clickLatency;
    if (crackStageOn)
        latency += crackLatency;
    if (noiseSectionOn)
        latency += noiseLatency;
    if (gateOn)
    {
        latency += DynCFxLookaheadSamples(GetSampleRate(), ParamChoiceValue(kGateLookChoices, lookIndex));
    }
    return latency;
}

// ---- display reads ----

bool RestFx::ReadOutputMeter(float* first, float* second)
{
    if (!valid)
    {
        *first = *second = -144.0f;
        return false;
    }
    const bool fresh = PeakMeterTakeFresh(outputMeter);
    float a, b;
    if (numChannels == 1)
        a = b = PeakMeterReadMax(outputMeter);
    else
    {
        a = PeakMeterTake(outputMeter, 0);
        b = PeakMeterTake(outputMeter, 1);
    }
    *first = PeakToDb(a);
    *second = PeakToDb(b);
    return fresh;
}

bool RestFx::ReadGateLevelMeter(float* minimum, float* maximum)
{
    return valid && gate->ReadLevelMeter(minimum, maximum);
}

bool RestFx::ReadGateGainMeter(float* minimum, float* maximum)
{
    return valid && gate->ReadGainMeter(minimum, maximum);
}

void RestFx::PopChainEvents(FxEvent* records, int* count, int channel)
{
    if (valid)
        EventFifoPop(chainEvents, channel, records, count);
    else
        *count = 0;
}

void RestFx::PopGateEvents(FxEvent* records, int* count, int queue)
{
    if (valid)
        EventFifoPop(gateEvents, queue, records, count);
    else
        *count = 0;
}

// ---- switch commands ----

void RestFx::StartEnableFade(InterpFx* fx)
{
    RestFx* chain = Of(fx);
    chain->StartRamp();
    const bool ramped = chain->IsInterpActive();
    if (RestFxSwitchOn(chain->paramTable[kRestFxEnable].value))
    {
        // Every module starts from silence and the displays receive a clear event.
        chain->ClearState();
        chain->chainWetAtInput = true;
        FadeRamp(chain->chainWet, 0.0f, 1.0f, ramped);
        FadeRamp(chain->chainDry, 1.0f, 0.0f, ramped);
    }
    else
    {
        // The dry path starts from silence, never from audio left over from an earlier bypass.
        MultiFadeDelayClear(chain->bypassDelay);
        chain->chainWetAtInput = false;
        FadeRamp(chain->chainWet, 1.0f, 0.0f, ramped);
        FadeRamp(chain->chainDry, 0.0f, 1.0f, ramped);
    }
}

void RestFx::FinishEnableFade(InterpFx* fx)
{
    RestFx* chain = Of(fx);
    chain->chainOn = RestFxSwitchOn(chain->paramTable[kRestFxEnable].value);
    if (chain->chainOn)
        MultiFadeDelayClear(chain->bypassDelay);
}

void RestFx::StartMonitorFade(InterpFx* fx)
{
    RestFx* chain = Of(fx);
    chain->StartRamp();
    const bool ramped = chain->IsInterpActive();
    const bool anyOn = AnyMonitorSwitchOn(chain);
    if (anyOn && !chain->monitorMode)
    {
        FadeRamp(chain->outputFade, 1.0f, 0.0f, ramped);
        FadeRamp(chain->monitorFade, 0.0f, 1.0f, ramped);
        chain->monitorMode = true;
    }
    else if (!anyOn && chain->monitorMode)
    {
        // monitorMode stays set until the Finish, so the steady mix runs until the fade is over.
        FadeRamp(chain->outputFade, 0.0f, 1.0f, ramped);
        FadeRamp(chain->monitorFade, 1.0f, 0.0f, ramped);
    }
    // A residual switch ramp moves only while its stage runs (the ramping block advances it there);
    // for a stage that is off it lands at once, or it would wait half-way and let a stale residual
    // through when the stage later switches on in monitor mode.
    const float clickMon = SwitchGain(chain->paramTable[kRestFxClickSectionMon]);
    GainRampSetGain(chain->clickResidualSwitch, clickMon, ramped && chain->clickSectionOn && chain->clickOn);
    GainRampSetGain(chain->crackResidualSwitch, clickMon, ramped && chain->clickSectionOn && chain->crackOn);
    GainRampSetGain(chain->noiseResidualSwitch, SwitchGain(chain->paramTable[kRestFxNoiseSectionMon]),
                    ramped && chain->noiseOn);
}

void RestFx::FinishMonitorFade(InterpFx* fx)
{
    RestFx* chain = Of(fx);
    chain->monitorMode = AnyMonitorSwitchOn(chain);
}

// ---- parameter callbacks of the frame ----

void RestFx::SetGateKnee(FxParam* param, void* owner)
{
    RestFx* chain = Of(owner);
    const int k = ParamChoiceIndex(kGateKneeChoices, param->value);
    chain->gate->kneeParam.SetPending(ParamChoiceValue(kGateKneeChoices, k));
}

void RestFx::SetGateLook(FxParam* param, void* owner)
{
    RestFx* chain = Of(owner);
    const int k = ParamChoiceIndex(kGateLookChoices, param->value);
    chain->gate->lookaheadParam.SetPending(ParamChoiceValue(kGateLookChoices, k));
}

void RestFx::SetBypassDelay(FxParam* param, void* owner)
{
    RestFx* chain = Of(owner);
    if (OvLogGetLevel() > 2)
        OvLogInfo("RestFx", "SetBypassDelay: delay %.0f interp %d", (double)param->value,
                  chain->chainOn ? 0 : 1);
    MultiFadeDelaySetDelay(chain->bypassDelay, (size_t)param->value, !chain->chainOn);
}
