// The restoration chain's sections as the frame wires them: the modules and what they are attached
// to, the stage switches (one table of stages and one pair of commands for all of them), the settings
// that only hand their value on to a gain or a module (one table beside the row table), and the
// sections' display reads. The sections' block steps run in the frame's walk (RestFx.cpp).
#include "engine/effects/RestFx.h"

#include "engine/dsp/SampleRates.h"
#include "engine/dsp/SpectAnalyzer.h"
#include "engine/dsp/TransientDetector.h"
#include "engine/dsp/VecMath.h"
#include "engine/effects/CrackRemover.h"
#include "engine/effects/Denoise.h"
#include "engine/effects/HumBuzz.h"
#include "engine/fx/ParamFormat.h"

#include <cmath>
#include <type_traits>

namespace
{
// The display analyser's half frame by standard rate (8000 to 192000 Hz): its frame and FFT are the
// power of two at or above twice this, so about 0.34 to 1 s of audio per spectrum.
constexpr int kAnalyzerHalfFrame[kStdSampleRateCount] = {4096,  4096,  8192,  8192,  16384, 16384,
                                                         16384, 32768, 32768, 65536, 65536};

// The analyser configuration for a rate: frame = FFT = the power of two at or above 2 Q, overlap 2,
// no peak hold, the channels summed to one row.
SpectConfig AnalyzerConfig(float sampleRate)
{
    SpectConfig config(2 * kAnalyzerHalfFrame[SampleRateIndex(sampleRate)]);
    config.peakHold = false;
    config.monoSum = true;
    return config;
}

// 10^(dB/20), computed in double precision.
float DbToGain(float db)
{
    return (float)std::pow(10.0, (double)db / 20.0);
}

// The module a setter acts on: the type its first argument points to.
template <typename Setter> struct SetterModule;
template <typename Module, typename... Args> struct SetterModule<void (*)(Module*, Args...)>
{
    using type = Module;
};
} // namespace

// A setting that only hands its value on: its entry (or the first of a family of count entries) and
// how the value goes on, given the entry's offset in its family.
struct RestFxSetting
{
    int first;
    int count;
    void (*hand)(RestFx* chain, float value, int offset);
};

// The ways the settings table hands a value on (a friend of the chain: it reaches the modules and
// the gain ramps).
struct RestFxHand
{
    // The chain's module that setter acts on.
    template <auto setter> static auto* Module(RestFx* chain)
    {
        using M = typename SetterModule<decltype(setter)>::type;
        if constexpr (std::is_same_v<M, TransientDetector>)
            return chain->clickDetector;
        else if constexpr (std::is_same_v<M, CrackRemoverBank>)
            return chain->crackBank;
        else
            return chain->denoise;
    }
    // The value as it is, in the setter's units.
    template <auto setter> static void Value(RestFx* chain, float value, int)
    {
        setter(Module<setter>(chain), value);
    }
    // A switch: 1 when the value is not 0, else 0.
    template <auto setter> static void Switch(RestFx* chain, float value, int)
    {
        setter(Module<setter>(chain), value != 0.0f ? 1 : 0);
    }
    // An index: the value truncated to an integer; the module clamps it.
    template <auto setter> static void Index(RestFx* chain, float value, int)
    {
        setter(Module<setter>(chain), (int)value);
    }
    // A point of a band curve of the noise module: the entry's offset in its family.
    template <auto setter> static void CurvePoint(RestFx* chain, float value, int point)
    {
        setter(chain->denoise, point, value);
    }
    // A noise floor of one channel (a mono module ignores channel 1): the offset is the band.
    template <int channel> static void Floor(RestFx* chain, float value, int band)
    {
        DenoiseSetFloor(chain->denoise, channel, band, value);
    }
    // A gain in dB: the ramp moves to 10^(dB/20), ramped once the chain runs.
    template <GainRamp* RestFx::*ramp> static void Gain(RestFx* chain, float value, int)
    {
        GainRampSetGain(chain->*ramp, DbToGain(value), chain->IsInterpActive());
    }
};

// A stage with a switch of its own: the switch's entry, the flags and ramps its commands set, the
// module reset of a switch-on and the residual that a finished switch-off zeroes (none: null).
struct RestFxStage
{
    int entry;
    bool RestFx::*running;
    bool RestFx::*wetAtInput;
    GainRamp* RestFx::*wet;
    GainRamp* RestFx::*dry;
    void (*reset)(RestFx*);
    float* (RestFx::*residual)[2];
};

// ---- the settings table ----

const RestFxSetting* RestFx::SettingAt(int index)
{
    // clang-format off
    using H = RestFxHand;
    static constexpr int kBands = kRestFxNumFloorBands;
    static constexpr int kPoints = kRestFxNumCurvePoints;
    static constexpr RestFxSetting kSettings[] = {
        // entry                     entries  how the value goes on
        {kRestFxGain,                1,       H::Gain<&RestFx::outputGain>},
        {kRestFxMonGain,             1,       H::Gain<&RestFx::monitorGain>},
        {kRestFxGateMonGain,         1,       H::Gain<&RestFx::gateMonGain>},
        {kRestFxClickSectionGain,    1,       H::Gain<&RestFx::clickSectionGain>},
        {kRestFxClickSectionMonGain, 1,       H::Gain<&RestFx::clickMonGain>},
        {kRestFxNoiseSectionGain,    1,       H::Gain<&RestFx::noiseSectionGain>},
        {kRestFxNoiseSectionMonGain, 1,       H::Gain<&RestFx::noiseMonGain>},
        {kRestFxClickThresh,         1,       H::Value<TransientDetectorSetThreshold>},
        {kRestFxClickTime,           1,       H::Value<TransientDetectorSetRepairTime>},
        {kRestFxCrackThresh,         1,       H::Value<CrackRemoverBankSetThreshold>},
        {kRestFxOnsetBypass,         1,       H::Switch<CrackRemoverBankSetOnsetBypass>},
        {kRestFxOnsetThresh,         1,       H::Value<CrackRemoverBankSetOnsetThresh>},
        {kRestFxNoiseThresh,         1,       H::Value<DenoiseSetThreshold>},
        {kRestFxNoiseAmount,         1,       H::Value<DenoiseSetAmount>},
        {kRestFxNoiseAttack,         1,       H::Value<DenoiseSetAttack>},
        {kRestFxNoiseAutoAttack,     1,       H::Switch<DenoiseSetAutoAttack>},
        {kRestFxNoiseRelease,        1,       H::Value<DenoiseSetRelease>},
        {kRestFxNoiseKnee,           1,       H::Index<DenoiseSetKnee>},
        {kRestFxNoiseLearn,          1,       H::Switch<DenoiseSetLearnMode>},
        {kRestFxFloorLFirst,         kBands,  H::Floor<0>},
        {kRestFxFloorRFirst,         kBands,  H::Floor<1>},
        {kRestFxAmtScaleFirst,       kPoints, H::CurvePoint<DenoiseSetAmountPoint>},
        {kRestFxThrScaleFirst,       kPoints, H::CurvePoint<DenoiseSetThresholdPoint>},
        {kRestFxAttScaleFirst,       kPoints, H::CurvePoint<DenoiseSetAttackPoint>},
        {kRestFxRelScaleFirst,       kPoints, H::CurvePoint<DenoiseSetReleasePoint>},
    };
    // clang-format on
    for (const RestFxSetting& line : kSettings)
        if (index >= line.first && index < line.first + line.count)
            return &line;
    return nullptr;
}

void RestFx::SetSetting(FxParam* param, void* owner)
{
    RestFx* chain = Of(owner);
    const int index = (int)(param - chain->paramTable);
    const RestFxSetting* line = SettingAt(index);
    if (line == nullptr)
        return;
    line->hand(chain, param->value, index - line->first);
}

void RestFx::SetNoiseLearnTime(FxParam* param, void* owner)
{
    // 0 seconds is the list's "Manual": the learn runs until learn mode goes off.
    const float seconds =
        ParamChoiceValue(kLearnTimeChoices, ParamChoiceIndex(kLearnTimeChoices, param->value));
    DenoiseSetLearnTime(Of(owner)->denoise, seconds == 0.0f ? 1 : 0, seconds);
}

void RestFx::SetHumMon(FxParam* param, void* owner)
{
    // The hum module cross-fades its own residual: a changed value runs its switch's callback at once.
    RestFx* chain = Of(owner);
    if (chain->hum != nullptr)
        chain->hum->GetParam(HumBuzz::ParamResidual)->Set(param->value);
    SetMonitorSwitch(param, owner);
}

// ---- the stage switches ----

const RestFxStage& RestFx::StageAt(int stage)
{
    // clang-format off
    static constexpr RestFxStage kStages[] = {
        // switch                    running flag             wet-at-input flag                wet ramp                   dry ramp                   reset on switch-on  residual zeroed
        {kRestFxHumEnable,          &RestFx::humOn,          &RestFx::humWetAtInput,          &RestFx::humWet,          &RestFx::humDry,          ResetHum,          nullptr},
        {kRestFxClickSectionEnable, &RestFx::clickSectionOn, &RestFx::clickSectionWetAtInput, &RestFx::clickSectionWet, &RestFx::clickSectionDry, ResetClickSection, nullptr},
        {kRestFxClickEnable,        &RestFx::clickOn,        &RestFx::clickWetAtInput,        &RestFx::clickWet,        &RestFx::clickDry,        ResetClick,        &RestFx::clickResidual},
        {kRestFxCrackEnable,        &RestFx::crackOn,        &RestFx::crackWetAtInput,        &RestFx::crackWet,        &RestFx::crackDry,        ResetCrack,        &RestFx::crackResidual},
        {kRestFxNoiseSectionEnable, &RestFx::noiseOn,        &RestFx::noiseWetAtInput,        &RestFx::noiseWet,        &RestFx::noiseDry,        ResetNoise,        &RestFx::noiseResidual},
    };
    // clang-format on
    return kStages[stage];
}

template <int stage> void RestFx::StartStageFade(InterpFx* fx)
{
    // Switching on resets the module, puts the wet ramp at the stage's input and fades the stage in
    // from silence; switching off puts it at the output, so the stage keeps processing full signal
    // while its output fades. The stage runs from here until its Finish.
    RestFx* chain = Of(fx);
    const RestFxStage& s = StageAt(stage);
    const bool on = EntryOn(chain, s.entry);
    chain->StartRamp();
    const bool ramped = chain->IsInterpActive();
    chain->*(s.running) = true;
    chain->*(s.wetAtInput) = on;
    if (on)
        s.reset(chain);
    FadeRamp(chain->*(s.wet), on ? 0.0f : 1.0f, on ? 1.0f : 0.0f, ramped);
    FadeRamp(chain->*(s.dry), on ? 1.0f : 0.0f, on ? 0.0f : 1.0f, ramped);
}

template <int stage> void RestFx::FinishStageFade(InterpFx* fx)
{
    RestFx* chain = Of(fx);
    const RestFxStage& s = StageAt(stage);
    chain->*(s.running) = EntryOn(chain, s.entry);
    // A monitor mix never hears a stage that stopped.
    if (!(chain->*(s.running)) && s.residual != nullptr)
        MultiVecClear(chain->*(s.residual), chain->numChannels, chain->workLength);
}

template void RestFx::StartStageFade<RestFx::kHumStage>(InterpFx*);
template void RestFx::StartStageFade<RestFx::kClickSectionStage>(InterpFx*);
template void RestFx::StartStageFade<RestFx::kClickStage>(InterpFx*);
template void RestFx::StartStageFade<RestFx::kCrackStage>(InterpFx*);
template void RestFx::StartStageFade<RestFx::kNoiseStage>(InterpFx*);
template void RestFx::FinishStageFade<RestFx::kHumStage>(InterpFx*);
template void RestFx::FinishStageFade<RestFx::kClickSectionStage>(InterpFx*);
template void RestFx::FinishStageFade<RestFx::kClickStage>(InterpFx*);
template void RestFx::FinishStageFade<RestFx::kCrackStage>(InterpFx*);
template void RestFx::FinishStageFade<RestFx::kNoiseStage>(InterpFx*);

bool RestFx::EntryOn(const RestFx* chain, int index)
{
    return RestFxSwitchOn(chain->paramTable[index].value);
}

void RestFx::ResetHum(RestFx* chain)
{
    chain->hum->Reset();
}

void RestFx::ResetClickSection(RestFx* chain)
{
    CrackRemoverBankReset(chain->crackBank);
    TransientDetectorReset(chain->clickDetector);
}

void RestFx::ResetClick(RestFx* chain)
{
    TransientDetectorReset(chain->clickDetector);
}

void RestFx::ResetCrack(RestFx* chain)
{
    CrackRemoverBankReset(chain->crackBank);
}

void RestFx::ResetNoise(RestFx* chain)
{
    DenoiseReset(chain->denoise);
}

// ---- the section modules ----

void RestFx::CreateSections(float rate)
{
    hum = new HumBuzz(rate, numChannels);
    if (hum != nullptr && !hum->IsValid())
    {
        delete hum;
        hum = nullptr;
    }
    clickDetector = TransientDetectorCreate(rate, numChannels);
    crackBank = CrackRemoverBankCreate(rate, numChannels);
    denoise = DenoiseCreate(rate, numChannels);
}

void RestFx::CreateAnalyzer(float rate)
{
    analyzer = SpectAnalyzer::New(AnalyzerConfig(rate), numChannels);
    tapOn = false;
    tapBeforeHum = true;
}

void RestFx::AttachSections()
{
    // Channel c of the click detector and of the crackle bank posts into chain queue c.
    if (clickDetector != nullptr)
        TransientDetectorSetFifo(clickDetector, chainEvents);
    if (crackBank != nullptr)
        CrackRemoverBankSetFifo(crackBank, chainEvents);
    // A module that could not be built counts 0; the chain is then invalid anyway.
    clickLatency = clickDetector != nullptr ? TransientDetectorLatency(clickDetector) : 0;
    crackLatency = crackBank != nullptr ? CrackRemoverBankLatency(crackBank) : 0;
    noiseLatency = denoise != nullptr ? DenoiseLatency(denoise) : 0;
}

void RestFx::DestroySections()
{
    delete hum;
    TransientDetectorDestroy(clickDetector);
    CrackRemoverBankDestroy(crackBank);
    DenoiseDestroy(denoise);
    SpectAnalyzer::Delete(analyzer);
}

void RestFx::ResetSections()
{
    hum->Reset();
    TransientDetectorReset(clickDetector);
    CrackRemoverBankReset(crackBank);
    DenoiseReset(denoise);
}

// ---- section read-outs ----

bool RestFx::SetSpectrumTap(bool on, bool beforeHum)
{
    tapBeforeHum.store(beforeHum, std::memory_order_relaxed);
    tapOn.store(on, std::memory_order_relaxed);
    return beforeHum;
}

SpectDataSize RestFx::GetSpectrumShape() const
{
    return valid ? analyzer->GetShape() : SpectDataSize{0, 0};
}

bool RestFx::ReadSpectrum(float** rows)
{
    return valid && analyzer->Read(rows);
}

SpectDataSize RestFx::GetNoiseShape() const
{
    SpectDataSize shape = {0, 0};
    if (valid)
        DenoiseGetShape(denoise, &shape);
    return shape;
}

bool RestFx::ReadNoiseInput(float** rows)
{
    return valid && DenoiseReadInput(denoise, rows);
}

bool RestFx::ReadNoiseOutput(float** rows)
{
    return valid && DenoiseReadOutput(denoise, rows);
}

bool RestFx::ReadNoiseProfile(float** rows)
{
    return valid && DenoiseReadProfile(denoise, rows);
}

float RestFx::GetFloor(int channel, int band) const
{
    return valid ? DenoiseGetFloor(denoise, channel, band) : kDenoiseFloorMinDb;
}

void RestFx::SetLearnCallback(LearnCompleteCallback callback, void* user)
{
    if (valid)
        DenoiseSetLearnCallback(denoise, callback, user);
}
