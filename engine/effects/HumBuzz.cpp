/*
 * Removes hum, buzz and out-of-band sound from one or two channels and can put out what it removed
 * as a second set of channels. Audio runs through the band limiter, the hum notches, the buzz comb
 * and the output gain; matching extractors tap the same points and their sum becomes the residual.
 * Parameter callbacks give removers and extractors the same settings so the two stay matched.
 * Switching the residual goes through two queued commands: the first sets up the fade, the second
 * changes the path that ProcessSteady takes.
 */
#include "engine/effects/HumBuzz.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <cmath>
#include <initializer_list>

namespace
{

// The pointer goes back to Fx before the cast down to HumBuzz, since a void pointer carries no
// base class offset. Null for an effect that is not valid, so the callbacks leave its possibly
// null units alone.
HumBuzz* Owner(void* owner)
{
    auto* fx = static_cast<HumBuzz*>(static_cast<Fx*>(owner));
    return fx != nullptr && fx->valid ? fx : nullptr;
}

// The gain parameters' limits of -12 and 12 dB give about 0.25 and 3.98; 0 dB gives exactly 1, the
// value ApplyGain tests for.
float DbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// The gain stage; at a steady unity gain in place nothing needs doing (the product would be the
// same samples).
void ApplyGain(GainRamp* ramp, const float* const* in, float* const* out, int numChannels, int n)
{
    // rampLeft is tested too, because a ramp that is just passing through 1 still has to move on.
    if (ramp->gain == 1.0f && ramp->rampLeft == 0)
    {
        // ProcessRamping calls this with different buffers for in and out, where the copy is what
        // delivers the audio.
        MultiVecCopy(out, in, numChannels, n);
        return;
    }
    GainRampProcess(ramp, in, out, n);
}

// The new value is not handed over: both commands read it from paramTable when they run, so after
// quick toggling they act on the latest one. Start has to come before Finish, as it prepares the
// gains for the fade.
void SetResidual(FxParam*, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
    {
        fx->QueueCommand(HumBuzzStartResidualFade);
        fx->QueueCommand(HumBuzzFinishResidualFade);
    }
}

void SetHumEnable(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
    {
        // Both banks get the same hum settings; if they differed, the extracted hum would no
        // longer match what the notches take out.
        HumFilterBankSetDisabled(fx->notchBank, p->value == 0.0f, fx->IsInterpActive());
        HumFilterBankSetDisabled(fx->extractBank, p->value == 0.0f, fx->IsInterpActive());
    }
}

void SetGain(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
        GainRampSetGain(fx->outputGain, DbToGain(p->value), fx->IsInterpActive());
}

void SetMonGain(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
        GainRampSetGain(fx->monGain, DbToGain(p->value), fx->IsInterpActive());
}

void SetHumFreq(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
    {
        HumFilterBankSetFreq(fx->notchBank, p->value, fx->IsInterpActive());
        HumFilterBankSetFreq(fx->extractBank, p->value, fx->IsInterpActive());
    }
}

void SetHarmonics(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
    {
        const int harmonics = static_cast<int>(p->value); // truncated: 2.9 gives 2
        HumFilterBankSetHarmonics(fx->notchBank, harmonics, fx->IsInterpActive());
        HumFilterBankSetHarmonics(fx->extractBank, harmonics, fx->IsInterpActive());
    }
}

void SetHumWidth(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
    {
        HumFilterBankSetWidth(fx->notchBank, p->value, fx->IsInterpActive());
        HumFilterBankSetWidth(fx->extractBank, p->value, fx->IsInterpActive());
    }
}

// The combs take their settings at their own next call, once idle.
void SetBuzzEnable(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
    {
        // The parameter says enable while the combs take bypass, so the value is inverted: 1
        // becomes 0.
        const float bypass = p->value == 0.0f ? 1.0f : 0.0f;
        fx->buzzRemover->bypassParam.SetPending(bypass);
        fx->buzzExtractor->bypassParam.SetPending(bypass);
    }
}

void SetBuzzFreq(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
    {
        fx->buzzRemover->freqParam.SetPending(p->value);
        fx->buzzExtractor->freqParam.SetPending(p->value);
    }
}

void SetBuzzWidth(FxParam* p, void* owner)
{
    if (HumBuzz* fx = Owner(owner))
    {
        fx->buzzRemover->widthParam.SetPending(p->value);
        fx->buzzExtractor->widthParam.SetPending(p->value);
    }
}

// The band limiter's low-pass removes what lies above it: the residue's high-pass half at the
// same cutoff carries it, and the reverse for the high-pass.
BandLimitSide ResidueSide(BandLimitSide side)
{
    return side == BandLimitLowpass ? BandLimitHighpass : BandLimitLowpass;
}

void SetBandFreq(FxParam* p, void* owner, BandLimitSide side)
{
    if (HumBuzz* fx = Owner(owner))
    {
        // A low-pass at 8000 Hz in the limiter goes with a high-pass at 8000 Hz in the residue;
        // moving one without the other would leave a gap or an overlap in the residual.
        BandLimitPairSetFreq(&fx->bandLimit->sections, side, p->value, fx->IsInterpActive());
        BandLimitPairSetFreq(&fx->bandResidual->sections, ResidueSide(side), p->value, fx->IsInterpActive());
    }
}

void SetBandEnable(FxParam* p, void* owner, BandLimitSide side)
{
    if (HumBuzz* fx = Owner(owner))
    {
        BandLimitFilterSetOn(fx->bandLimit, side, p->value != 0.0f, fx->IsInterpActive());
        BandLimitResidualSetOn(fx->bandResidual, ResidueSide(side), p->value != 0.0f, fx->IsInterpActive());
    }
}

void SetLowpassFreq(FxParam* p, void* owner)
{
    SetBandFreq(p, owner, BandLimitLowpass);
}

void SetLowpassEnable(FxParam* p, void* owner)
{
    SetBandEnable(p, owner, BandLimitLowpass);
}

void SetHighpassFreq(FxParam* p, void* owner)
{
    SetBandFreq(p, owner, BandLimitHighpass);
}

void SetHighpassEnable(FxParam* p, void* owner)
{
    SetBandEnable(p, owner, BandLimitHighpass);
}

struct ParamSpec
{
    float min, max, defaultValue;
    FxParamCallback callback;
};

// Row i sets up paramTable[i], so the rows have to stay in the order of the parameter indices. A
// row missing at the end still compiles, as zeros with a null callback.
const ParamSpec kParamSpecs[HumBuzz::NumParams] = {
    {0.0f, 1.0f, 0.0f, SetResidual},
    {0.0f, 1.0f, 0.0f, SetHumEnable},
    {-12.0f, 12.0f, 0.0f, SetGain},
    {-12.0f, 12.0f, 0.0f, SetMonGain},
    {20.0f, 200.0f, 60.0f, SetHumFreq},
    {1.0f, 10.0f, 1.0f, SetHarmonics},
    {0.05f, 0.2f, 0.1f, SetHumWidth},
    {0.0f, 1.0f, 0.0f, SetBuzzEnable},
    {20.0f, 200.0f, 60.0f, SetBuzzFreq},
    {10.0f, 100.0f, 40.0f, SetBuzzWidth},
    {20.0f, 20000.0f, 8000.0f, SetLowpassFreq},
    {0.0f, 1.0f, 0.0f, SetLowpassEnable},
    {20.0f, 20000.0f, 40.0f, SetHighpassFreq},
    {0.0f, 1.0f, 0.0f, SetHighpassEnable},
};

// The constructor, the destructor and RampLengthChanged walk this list; a ramp member left out of
// it would be neither created, checked, freed nor given its length.
GainRamp* HumBuzz::*const kRamps[] = {&HumBuzz::outputGain, &HumBuzz::monGain,  &HumBuzz::residueFeed,
                                      &HumBuzz::humFeed,    &HumBuzz::buzzFeed, &HumBuzz::residualSwitch};

// Likewise for the work buffers: the list drives both their allocation and their release.
float* (HumBuzz::*const kBuffers[])[HumBuzz::maxChannels] = {&HumBuzz::workA, &HumBuzz::workB,
                                                             &HumBuzz::workC};

} // namespace

// Any count below 2 becomes 1 and any above becomes 2, and the base gets twice as many outputs as
// inputs: stereo has four, the processed pair followed by the residual pair. The pointers start as
// null so that the destructor can also run after a partly failed build.
HumBuzz::HumBuzz(float sampleRate, int channels)
    : InterpFx(sampleRate, channels < 2 ? 1 : 2, 2 * (channels < 2 ? 1 : 2), "HumBuzz"), residualOn(false),
      valid(false), numChannels(channels < 2 ? 1 : 2), notchBank(nullptr), extractBank(nullptr),
      buzzRemover(nullptr), buzzExtractor(nullptr), bandLimit(nullptr), bandResidual(nullptr),
      outputGain(nullptr), monGain(nullptr), residueFeed(nullptr), humFeed(nullptr), buzzFeed(nullptr),
      residualSwitch(nullptr), workA{}, workB{}, workC{}
{
    // Pieces never exceed the work buffers.
    blockMode = true;
    maxBlockOnly = false;
    SetBlockSize(blockLength);

    notchBank = HumFilterBankCreate(sampleRate, numChannels, HumBankNotch);
    extractBank = HumFilterBankCreate(sampleRate, numChannels, HumBankExtract);
    buzzRemover = new DeBuzzFx(sampleRate, numChannels, DeBuzzFx::ModeRemove);
    buzzExtractor = new DeBuzzFx(sampleRate, numChannels, DeBuzzFx::ModeExtract);
    bandLimit = BandLimitFilterCreate(numChannels, sampleRate);
    bandResidual = BandLimitResidualCreate(numChannels, sampleRate);
    for (GainRamp* HumBuzz::*r : kRamps)
        this->*r = GainRampCreate(numChannels);
    bool buffersOk = true;
    for (float*(HumBuzz::*b)[maxChannels] : kBuffers)
        for (int c = 0; c < numChannels; ++c)
        {
            (this->*b)[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * blockLength));
            buffersOk = buffersOk && (this->*b)[c] != nullptr;
        }
    bool rampsOk = true;
    for (GainRamp* HumBuzz::*r : kRamps)
        rampsOk = rampsOk && this->*r != nullptr;
    // Has to be settled before the parameters are initialised, because Owner turns the callbacks
    // away while valid is false and the defaults would be lost.
    valid = params.items != nullptr && commands.buffer != nullptr && notchBank != nullptr &&
            extractBank != nullptr && buzzRemover != nullptr && buzzRemover->IsValid() &&
            buzzExtractor != nullptr && buzzExtractor->IsValid() && bandLimit != nullptr &&
            bandResidual != nullptr && rampsOk && buffersOk;

    // Each callback runs once with its default, so every setting lands at once (not prepared yet).
    for (int i = 0; i < NumParams; ++i)
    {
        const ParamSpec& spec = kParamSpecs[i];
        paramTable[i].Init(this, "", spec.min, spec.max, spec.defaultValue, spec.callback, valid);
    }
    // A parameter the list could not take would never be applied.
    valid = valid && params.Count() == NumParams;

    // 10 ms, such as 480 samples at 48 kHz. RampLengthChanged ignores a length while valid is
    // false, so this too comes after the checks.
    SetRampLength(static_cast<size_t>(sampleRate * 10.0f / 1000.0f));
}

HumBuzz::~HumBuzz()
{
    HumFilterBankDestroy(notchBank);
    HumFilterBankDestroy(extractBank);
    delete buzzRemover;
    delete buzzExtractor;
    BandLimitFilterDestroy(bandLimit);
    BandLimitResidualDestroy(bandResidual);
    for (GainRamp* HumBuzz::*r : kRamps)
        GainRampDestroy(this->*r);
    // This visits maxChannels slots, not numChannels; in mono the unused ones are still null from
    // the initialiser.
    for (float*(HumBuzz::*b)[maxChannels] : kBuffers)
        for (float* buffer : this->*b)
            MemFree(buffer);
}

FxParam* HumBuzz::GetParam(int index)
{
    return index >= 0 && index < NumParams ? &paramTable[index] : nullptr;
}

// Clears the filters' and combs' audio memory on both the removing and the extracting side. The
// gain ramps and residualOn are not touched here, so settings and the residual choice stay.
void HumBuzz::ClearState()
{
    InterpFx::ClearState();
    if (!valid)
        return;
    HumFilterBankReset(notchBank);
    HumFilterBankReset(extractBank);
    buzzRemover->Reset();
    buzzExtractor->Reset();
    BandLimitPairReset(&bandLimit->sections);
    BandLimitPairReset(&bandResidual->sections);
}

// One length for the filters and gains, so changes begun together also end together.
void HumBuzz::RampLengthChanged(size_t n)
{
    if (!valid)
        return;
    HumFilterBankSetRampLength(notchBank, n);
    HumFilterBankSetRampLength(extractBank, n);
    BandLimitPairSetLength(&bandLimit->sections, static_cast<int>(n));
    BandLimitPairSetLength(&bandResidual->sections, static_cast<int>(n));
    for (GainRamp* HumBuzz::*r : kRamps)
        GainRampSetLength(this->*r, n);
}

// Writes numChannels processed channels to out and the residual to the numChannels after them.
// With the residual on, n must not exceed blockLength, the size of the work buffers. An effect
// that is not valid passes its input through with a silent residual.
void HumBuzz::ProcessSteady(const float* const* in, float* const* out, size_t n)
{
    const int count = static_cast<int>(n);
    float* const* residual = out + numChannels;
    if (!valid)
    {
        MultiVecCopy(out, in, numChannels, count);
        MultiVecClear(residual, numChannels, count);
        return;
    }
    if (!residualOn)
    {
        // The extractors are not run in this branch, so their memory grows stale;
        // HumBuzzStartResidualFade resets them before they are heard again.
        BandLimitFilterProcess(bandLimit, in, out, count);
        HumFilterBankProcess(notchBank, out, out, count);
        buzzRemover->Process(out, out, n);
        ApplyGain(outputGain, out, out, numChannels, count);
        MultiVecClear(residual, numChannels, count);
        return;
    }
    // The same steps on the processed path as without the residual, so its output is the same.
    BandLimitFilterProcess(bandLimit, in, workA, count);
    // The last read of in, ahead of the first write to out. From here workC collects the residual:
    // the band residue, then the hum, then the buzz.
    BandLimitResidualProcess(bandResidual, in, workC, count);
    // Has to come before the notch bank, which overwrites workA and would leave no hum to extract.
    HumFilterBankProcess(extractBank, workA, workB, count);
    HumFilterBankProcess(notchBank, workA, workA, count);
    buzzRemover->Process(workA, out, n);
    ApplyGain(outputGain, out, out, numChannels, count);
    MultiVecAdd(workC, workB, numChannels, count);
    // The buzz is taken from the signal after the hum notches.
    buzzExtractor->Process(workA, workB, n);
    MultiVecAdd(workC, workB, numChannels, count);
    GainRampProcess(monGain, workC, residual, count);
}

// Runs the removing and extracting paths whatever residualOn says, so either direction of the
// switch can fade. The processed path has the same steps as in ProcessSteady, and changing between
// the two does not alter it.
void HumBuzz::ProcessRamping(const float* const* in, float* const* out, size_t n)
{
    const int count = static_cast<int>(n);
    float* const* residual = out + numChannels;
    if (!valid)
    {
        ProcessSteady(in, out, n);
        return;
    }
    BandLimitFilterProcess(bandLimit, in, workA, count);
    // The feeds ramp the extractors' inputs rather than their outputs, so reset filters are not
    // hit by a sudden full-level signal.
    GainRampProcess(residueFeed, in, workB, count);
    BandLimitResidualProcess(bandResidual, workB, workC, count);
    GainRampProcess(humFeed, workA, workB, count);
    HumFilterBankProcess(notchBank, workA, workA, count);
    HumFilterBankProcess(extractBank, workB, workB, count);
    MultiVecAdd(workC, workB, numChannels, count);
    // Taken after the notches and before buzzRemover overwrites workA, the same tapping point as
    // in ProcessSteady.
    GainRampProcess(buzzFeed, workA, workB, count);
    buzzRemover->Process(workA, workA, n);
    ApplyGain(outputGain, workA, out, numChannels, count);
    buzzExtractor->Process(workB, workB, n);
    MultiVecAdd(workC, workB, numChannels, count);
    GainRampProcess(monGain, workC, workC, count);
    // Once the residual has faded in, this switch and the three feeds rest at 1, which is why
    // ProcessSteady can leave them out.
    GainRampProcess(residualSwitch, workC, residual, count);
}

void HumBuzzStartResidualFade(InterpFx* effect)
{
    auto* fx = static_cast<HumBuzz*>(effect);
    if (!fx->valid)
        return;
    const bool ramped = fx->IsInterpActive();
    fx->StartRamp();
    if (fx->paramTable[HumBuzz::ParamResidual].value == 0.0f)
    {
        // Going off fades the finished residual mix from 1 to 0; the feeds are left alone so the
        // extractors keep running under the fade.
        GainRampSetGainNow(fx->residualSwitch, 1.0f);
        GainRampSetGain(fx->residualSwitch, 0.0f, ramped);
        return;
    }
    // The extraction paths held audio from before the residual went off: they start from silence
    // and fade in.
    BandLimitPairReset(&fx->bandResidual->sections);
    fx->buzzExtractor->Reset();
    HumFilterBankReset(fx->extractBank);
    for (GainRamp* feed : {fx->residueFeed, fx->buzzFeed, fx->humFeed})
    {
        GainRampSetGainNow(feed, 0.0f);
        GainRampSetGain(feed, 1.0f, ramped);
    }
    // An earlier switch-off left this gain at 0, which would mute the residual while the feeds
    // fade in.
    GainRampSetGainNow(fx->residualSwitch, 1.0f);
}

// ProcessSteady picks its branch by residualOn, so changing it here and not in the start command
// keeps the old choice until the fade has been set up. An effect that is not valid stays off.
void HumBuzzFinishResidualFade(InterpFx* effect)
{
    auto* fx = static_cast<HumBuzz*>(effect);
    fx->residualOn = fx->valid && fx->paramTable[HumBuzz::ParamResidual].value != 0.0f;
}
