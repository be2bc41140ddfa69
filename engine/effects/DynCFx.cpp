/*
 * Applies a level-dependent gain to audio. A key signal, taken from the input or a sidechain,
 * feeds the level detectors, and the core applies the resulting gain to the input delayed by the
 * lookahead. Most parameter callbacks pass their value straight to one of these parts. On and
 * listen instead queue a start and a finish command: the start command sets four gain ramps,
 * ProcessRamping mixes the dry, wet and key paths through them, and the finish command sets the
 * flag that ProcessSteady reads. An effect whose construction failed passes its input through.
 */
#include "engine/effects/DynCFx.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/SampleRates.h"
#include "engine/dsp/VecMath.h"

#include <cstring>

namespace
{

constexpr float kRampSeconds = 0.004f; // on, off and listen cross-fades

// The effect behind a parameter callback's owner, or null when it could not be built.
DynCFx* Owner(void* owner)
{
    // The void pointer has to be turned back into the Fx pointer it came from before the downcast;
    // a direct cast to DynCFx would be wrong if the Fx base did not sit at the start of the
    // object.
    auto* fx = static_cast<DynCFx*>(static_cast<Fx*>(owner));
    return fx != nullptr && fx->valid ? fx : nullptr;
}

// Gain a, then a ramp to b while the effect processes (else b at once).
void Fade(GainRamp* ramp, float from, float to, bool ramped)
{
    // The start gain is forced first, so the fade does not depend on the gain an earlier ramp left
    // behind.
    GainRampSetGainNow(ramp, from);
    GainRampSetGain(ramp, to, ramped);
}

void SetOn(FxParam*, void* owner)
{
    // The order of the pair matters: the first command sets up the ramps, the second flips the
    // flag. No value is queued; both commands read onParam when they run.
    if (DynCFx* fx = Owner(owner))
    {
        fx->QueueCommand(DynCFxStartOnFade);
        fx->QueueCommand(DynCFxFinishOnFade);
    }
}

void SetKnee(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
        DynCoreSetKnee(fx->core, p->value);
}

void SetThreshold(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
        DynCoreSetThreshold(fx->core, p->value);
}

void SetRatio(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
    {
        // A zero, negative or NaN ratio becomes 1, which also keeps the division below defined.
        // With expander set, 2.5 reaches the core as 1 / 2.5 = 0.4; otherwise it arrives as 2.5.
        const float ratio = p->value > 0.0f ? p->value : 1.0f;
        DynCoreSetRatio(fx->core, fx->expander ? 1.0f / ratio : ratio);
    }
}

void SetGain(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
        DynCoreSetGain(fx->core, p->value);
}

void SetAttack(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
        DynCoreSetAttack(fx->core, p->value);
}

void SetRelease(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
        DynCoreSetRelease(fx->core, p->value);
}

void SetLookahead(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
        MultiFadeDelaySetDelay(fx->lookahead,
                               static_cast<size_t>(DynCFxLookaheadSamples(fx->GetSampleRate(), p->value)),
                               fx->IsInterpActive());
}

void SetPeakMode(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
    {
        // The waiting samples are fed before the switch, so they are measured in the mode they
        // arrived under.
        fx->FeedUnfedSamples();
        LevelDetectorBankSetRms(fx->bank, p->value == 0.0f ? 1 : 0);
    }
}

void SetKeyMode(FxParam* p, void* owner)
{
    DynCFx* fx = Owner(owner);
    // The value is cut to its whole part, as in ProcessCore, so 0.6 still counts as mode 0.
    if (fx != nullptr && static_cast<int>(p->value) == 0)
        for (int c = 0; c < fx->numChannels; ++c)
            std::memset(fx->keyBuffers[c], 0, sizeof(float) * DynCFx::bufferLength);
}

void SetListen(FxParam*, void* owner)
{
    if (DynCFx* fx = Owner(owner))
    {
        fx->QueueCommand(DynCFxStartListenFade);
        fx->QueueCommand(DynCFxFinishListenFade);
    }
}

void SetKeyFilterType(FxParam* p, void* owner)
{
    if (DynCFx* fx = Owner(owner))
    {
        // A frequency or width set before the type reaches the filter first, as it was set.
        fx->UpdateKeyFilter();
        EqObjInterpSetType(fx->keyFilter, static_cast<int>(p->value), fx->IsInterpActive());
    }
}

// Frequency and width: marked here, designed once at the next use of the key filter.
void SetKeyFilter(FxParam*, void* owner)
{
    if (DynCFx* fx = Owner(owner))
    {
        fx->keyFilterDirty = true;
        // Whether the filter glides is decided when the parameter changes, not when the design is
        // made; of several changes before the next use, the last one decides.
        fx->keyFilterRamped = fx->IsInterpActive();
    }
}

} // namespace

// Converts a lookahead time to whole samples, cutting the fraction: 5 ms at 48000 Hz gives 240,
// 1.5 ms at 44100 Hz gives 66 (from 66.15). An unusable rate, a negative or NaN time, or one above
// 1000 ms gives 0, so a time that is too long means no delay rather than the longest one.
int DynCFxLookaheadSamples(float sampleRate, float ms)
{
    if (!SampleRateUsable(sampleRate) || !(ms <= 1000.0f))
        return 0;
    const float samples = sampleRate * ms / 1000.0f;
    return samples > 0.0f ? static_cast<int>(samples) : 0;
}

// The channel count is clamped to 1..maxChannels, and the base gets the same number for inputs and
// outputs. A failed allocation does not stop the constructor: the remaining parts are still built,
// and valid records the outcome.
DynCFx::DynCFx(float sampleRate, int channels)
    : InterpFx(sampleRate, channels < 1 ? 1 : (channels > maxChannels ? maxChannels : channels),
               channels < 1 ? 1 : (channels > maxChannels ? maxChannels : channels), "DynCFx"),
      expander(true), on(false), listen(false), valid(false), numChannels(numInputs),
      controlPeriod(DynControlPeriod(sampleRate)), bank(nullptr), lookahead(nullptr), core(nullptr),
      keyFilter(nullptr), keyFilterDirty(false),
      keyFilterRamped(false), keyBuffers{nullptr, nullptr}, dryBuffers{nullptr, nullptr}, wetInRamp(nullptr),
      wetOutRamp(nullptr), dryRamp(nullptr), listenRamp(nullptr)
{
    // A rate no effect can be built for gives an invalid effect; its sizes come from a stand-in rate.
    const bool rateUsable = SampleRateUsable(sampleRate);
    const float rate = rateUsable ? sampleRate : 48000.0f;
    // The detector bank and the core share one control period, and the core is built on the bank,
    // so without a bank there is no core.
    bank = LevelDetectorBankCreate(numChannels, controlPeriod);
    if (bank != nullptr)
        core = DynCoreCreate(rate, numChannels, controlPeriod, bank);
    lookahead = MultiFadeDelayCreate(numChannels, DynCFxLookaheadSamples(rate, maxLookaheadMs), steadyPass);
    keyFilter = EqObjInterpCreate(EqTypeBandpass, numChannels);
    bool buffersOk = true;
    for (int c = 0; c < numChannels; ++c)
    {
        keyBuffers[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * bufferLength));
        dryBuffers[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * bufferLength));
        buffersOk = buffersOk && keyBuffers[c] != nullptr && dryBuffers[c] != nullptr;
    }
    wetInRamp = GainRampCreate(numChannels);
    wetOutRamp = GainRampCreate(numChannels);
    dryRamp = GainRampCreate(numChannels);
    listenRamp = GainRampCreate(numChannels);
    // This must be settled before the parameters are initialised, because Owner hands the
    // callbacks a null effect until valid is true.
    valid = rateUsable && bank != nullptr && core != nullptr && lookahead != nullptr &&
            keyFilter != nullptr && buffersOk && wetInRamp != nullptr && wetOutRamp != nullptr &&
            dryRamp != nullptr && listenRamp != nullptr;

    // The parameter list's order; each callback runs once with its default, so the settings
    // land at once (the effect is not prepared yet).
    const bool callNow = valid;
    onParam.Init(this, "", 0.0f, 1.0f, 1.0f, SetOn, callNow);
    kneeParam.Init(this, "", 0.0f, 24.0f, 0.0f, SetKnee, callNow);
    thresholdParam.Init(this, "", -72.0f, 0.0f, -30.0f, SetThreshold, callNow);
    ratioParam.Init(this, "", 1.0f, 50.0f, 2.5f, SetRatio, callNow);
    gainParam.Init(this, "", -24.0f, 24.0f, 0.0f, SetGain, callNow);
    attackParam.Init(this, "", 0.1f, 1000.0f, 2.0f, SetAttack, callNow);
    releaseParam.Init(this, "", 1.0f, 2000.0f, 5.0f, SetRelease, callNow);
    // The range ends at the same maxLookaheadMs that sized the delay lines above.
    lookaheadParam.Init(this, "", 0.0f, maxLookaheadMs, 0.0f, SetLookahead, callNow);
    peakModeParam.Init(this, "", 0.0f, 1.0f, 1.0f, SetPeakMode, callNow);
    keyModeParam.Init(this, "", 0.0f, 7.0f, 0.0f, SetKeyMode, callNow);
    listenParam.Init(this, "", 0.0f, 1.0f, 0.0f, SetListen, callNow);
    // This callback runs before frequency and width have their defaults. It does not read them,
    // because keyFilterDirty is still false; the next two calls only set the mark, and the filter
    // is designed later from both values.
    keyFilterTypeParam.Init(this, "", 0.0f, 12.0f, static_cast<float>(EqTypeBandpass), SetKeyFilterType,
                            callNow);
    keyFilterFreqParam.Init(this, "", 20.0f, 20000.0f, 1000.0f, SetKeyFilter, callNow);
    keyFilterWidthParam.Init(this, "", 0.01f, 4.0f, 1.0f, SetKeyFilter, callNow);

    // Fx::Process hands over pieces of at most one key buffer.
    blockMode = true;
    maxBlockOnly = true;
    SetBlockSize(bufferLength);
    // At 48000 Hz the ramp is 192 samples, at 44100 Hz 176.
    SetRampLength(static_cast<size_t>(rate * kRampSeconds));
    InterpFx::Reset();
}

DynCFx::~DynCFx()
{
    // The core was created on the bank, so it goes first.
    DynCoreDestroy(core);
    LevelDetectorBankFree(bank);
    MultiFadeDelayDestroy(lookahead);
    EqObjInterpDestroy(keyFilter);
    for (int c = 0; c < maxChannels; ++c)
    {
        MemFree(keyBuffers[c]);
        MemFree(dryBuffers[c]);
    }
    GainRampDestroy(wetInRamp);
    GainRampDestroy(wetOutRamp);
    GainRampDestroy(dryRamp);
    GainRampDestroy(listenRamp);
}

FxParam* DynCFx::GetParam(int index)
{
    // The position in this table is the parameter's index, so a new parameter must be entered here
    // at the place its index names. An index outside the table gives null.
    FxParam* table[NumParams] = {
        &onParam,     &kneeParam,          &thresholdParam,     &ratioParam,         &gainParam,
        &attackParam, &releaseParam,       &lookaheadParam,     &peakModeParam,      &keyModeParam,
        &listenParam, &keyFilterTypeParam, &keyFilterFreqParam, &keyFilterWidthParam};
    return index >= 0 && index < NumParams ? table[index] : nullptr;
}

void DynCFx::AlignToTimeline(int64_t position)
{
    if (valid)
        DynCoreAlignToTimeline(core, position);
}

void DynCFx::ClearState()
{
    Fx::ClearState();
    if (!valid)
        return;
    // A marked frequency or width change is handed over before the reset, so that it does not
    // start a glide on the freshly cleared filter.
    UpdateKeyFilter();
    EqObjInterpReset(keyFilter);
    // Clearing keeps each detector's slot index and run length, which the waiting samples move on.
    FeedUnfedSamples();
    DynCoreReset(core);
    LevelDetectorBankReset(bank);
    MultiFadeDelayClear(lookahead);
}

void DynCFx::RampLengthChanged(size_t n)
{
    if (!valid)
        return;
    // A change still waiting is handed over first, so it is made under the ramp length in force
    // when it was set.
    UpdateKeyFilter();
    EqObjInterpSetInterpCount(keyFilter, n);
    GainRampSetLength(wetInRamp, n);
    GainRampSetLength(wetOutRamp, n);
    GainRampSetLength(dryRamp, n);
    GainRampSetLength(listenRamp, n);
    MultiFadeDelaySetFadeLength(lookahead, n);
}

void DynCFx::UpdateKeyFilter()
{
    if (!keyFilterDirty)
        return;
    keyFilterDirty = false;
    const EqParams params = {GetSampleRate(), keyFilterFreqParam.value, keyFilterWidthParam.value, 0.0f,
                             1.0f};
    EqObjInterpSetParams(keyFilter, params, keyFilterRamped);
}

// Copies the input unchanged. A channel processed in place needs no copy, and memmove allows
// buffers that partly overlap.
void DynCFx::PassThrough(const float* const* in, float* const* out, size_t n) const
{
    for (int c = 0; c < numChannels; ++c)
        if (out[c] != in[c])
            std::memmove(out[c], in[c], sizeof(float) * n);
}

// Runs while no fade is under way. Listening replaces the output only after the core has run on
// the full input, so detectors, lookahead and gain keep moving while the key is heard.
void DynCFx::ProcessSteady(const float* const* in, float* const* out, size_t n)
{
    if (!valid || !on)
    {
        PassThrough(in, out, n);
        return;
    }
    ProcessCore(in, out, n);
    if (listen)
        for (int c = 0; c < numChannels; ++c)
            std::memcpy(out[c], keyBuffers[c], sizeof(float) * n);
}

// Computes output = input x dry + core(input x wetIn) x wetOut + key x listen, with one ramp for
// each factor. The start commands choose which of the four move and which stand still.
void DynCFx::ProcessRamping(const float* const* in, float* const* out, size_t n)
{
    if (!valid)
    {
        PassThrough(in, out, n);
        return;
    }
    const int count = static_cast<int>(n);
    // The dry copy is taken first, because the next step writes the outputs and these may be the
    // input buffers.
    GainRampProcess(dryRamp, in, dryBuffers, count);
    GainRampProcess(wetInRamp, in, out, count);
    // The core reads the scaled input from the outputs, then the sidechain inputs as they are.
    const float* coreIn[Fx::maxChannels] = {};
    for (int c = 0; c < numChannels; ++c)
        coreIn[c] = out[c];
    // Sidechain channels follow the main ones and bypass the input ramp, so a fade of the effect
    // does not change the level of an external key.
    for (int s = 0; s < numSidechain && numChannels + s < Fx::maxChannels; ++s)
        coreIn[numChannels + s] = in[numChannels + s];
    ProcessCore(coreIn, out, n);
    GainRampProcess(wetOutRamp, out, out, count);
    MultiVecAdd(out, dryBuffers, numChannels, count);
    // The key buffers are scaled in place, which is possible because the core has finished with
    // them for this block.
    GainRampProcess(listenRamp, keyBuffers, keyBuffers, count);
    MultiVecAdd(out, keyBuffers, numChannels, count);
}

// Derives the key, feeds the detectors and writes the delayed, gain-adjusted input to out. n must
// not exceed bufferLength, the size of the key buffers; the block size set in the constructor
// keeps to this.
void DynCFx::ProcessCore(const float* const* in, float* const* out, size_t n)
{
    UpdateKeyFilter();
    const int mode = static_cast<int>(keyModeParam.value);
    // Mode 0 takes the input unfiltered, 1 to 3 the filtered input, 4 to 6 the filtered sidechain.
    // With no sidechain connected, 4 to 6 fall back to the input.
    const bool useSidechain = mode >= 4 && numSidechain > 0;
    const float* source[maxChannels];
    // Equal channel counts pair up one to one; otherwise the first sidechain channel keys every
    // channel. A stereo effect with a mono sidechain reads in[2] for both.
    for (int c = 0; c < numChannels; ++c)
        source[c] = useSidechain ? in[numChannels + (numSidechain == numChannels ? c : 0)] : in[c];
    // The core chooses the piece lengths, and done is the offset of a piece in the block. The
    // order within a piece matters: in and out may be the same buffers, so the key must be taken
    // before the delay writes the output.
    DynCoreForEachPiece(core, n,
                        [&](uint64_t done, uint64_t piece)
                        {
                            const float* pieceSource[maxChannels];
                            const float* pieceInput[maxChannels];
                            float* pieceKey[maxChannels];
                            float* pieceOutput[maxChannels];
                            for (int c = 0; c < numChannels; ++c)
                            {
                                pieceSource[c] = source[c] + done;
                                pieceInput[c] = in[c] + done;
                                pieceKey[c] = keyBuffers[c] + done;
                                pieceOutput[c] = out[c] + done;
                            }
                            const int count = static_cast<int>(piece);
                            if (mode == 0)
                            {
                                // The detectors read the source itself here; the copy is what
                                // listening plays.
                                for (int c = 0; c < numChannels; ++c)
                                    std::memcpy(pieceKey[c], pieceSource[c], sizeof(float) * piece);
                                LevelDetectorBankFeed(bank, pieceSource, piece);
                            }
                            else if (mode < 7)
                            {
                                EqObjInterpProcess(keyFilter, pieceSource, pieceKey, count);
                                LevelDetectorBankFeed(bank, pieceKey, piece);
                            }
                            // Key mode 7 freezes the level: the detectors are not fed.
                            MultiFadeDelayProcess(lookahead, pieceInput, pieceOutput, count);
                            // The gain follows the undelayed key but acts on delayed audio. With a
                            // lookahead of 240 samples, a peak entering at sample 1000 is measured
                            // then and leaves at 1240, which gives the gain time to move.
                            DynCoreApply(core, pieceOutput, piece);
                        });
}

bool DynCFx::ReadGainMeter(float* minDb, float* maxDb)
{
    // The outputs are written only when a fresh value exists, so a caller's old readings survive a
    // false return. Either pointer may be null.
    if (!valid)
        return false;
    const bool fresh = DynCoreTakeFresh(core);
    float low = 0.0f, high = 0.0f;
    DynCoreReadGainMeter(core, &low, &high);
    if (fresh)
    {
        if (minDb != nullptr)
            *minDb = low;
        if (maxDb != nullptr)
            *maxDb = high;
    }
    return fresh;
}

bool DynCFx::ReadLevelMeter(float* minDb, float* maxDb)
{
    if (!valid)
        return false;
    // Minimum and maximum are taken on every call, even when nothing is fresh and they are then
    // dropped.
    const bool fresh = LevelDetectorBankTakeFresh(bank);
    const float low = LevelDetectorBankTakeMin(bank);
    const float high = LevelDetectorBankTakeMax(bank);
    if (fresh)
    {
        if (minDb != nullptr)
            *minDb = low;
        if (maxDb != nullptr)
            *maxDb = high;
    }
    return fresh;
}

// Sets the ramps for the new on state but leaves the on flag alone, since DynCFxFinishOnFade
// changes it once the fade is over.
void DynCFxStartOnFade(InterpFx* effect)
{
    auto* fx = static_cast<DynCFx*>(effect);
    if (!fx->valid)
        return;
    const bool ramped = fx->IsInterpActive();
    fx->StartRamp();
    if (fx->onParam.value != 0.0f)
    {
        // While off the lookahead lines and the detectors were not fed: what they hold is audio
        // from the last switch-off, which must not be replayed. Gain and update phase carry on.
        fx->FeedUnfedSamples();
        MultiFadeDelayClear(fx->lookahead);
        LevelDetectorBankReset(fx->bank);
        if (!fx->listen)
        {
            // The wet path fades at its input, not its output. The lookahead lines were just
            // emptied, so the audio that follows the silence must itself start at gain 0; with a
            // lookahead longer than the ramp, an output fade would be over before that edge came
            // out.
            Fade(fx->dryRamp, 1.0f, 0.0f, ramped);
            Fade(fx->wetInRamp, 0.0f, 1.0f, ramped);
            GainRampSetGainNow(fx->wetOutRamp, 1.0f);
            GainRampSetGainNow(fx->listenRamp, 0.0f);
        }
        else
        {
            Fade(fx->dryRamp, 1.0f, 0.0f, ramped);
            GainRampSetGainNow(fx->wetInRamp, 0.0f);
            GainRampSetGainNow(fx->wetOutRamp, 0.0f);
            Fade(fx->listenRamp, 0.0f, 1.0f, ramped);
        }
    }
    else
    {
        // Switching off fades the wet path at its output instead. Its input stays at full gain, so
        // the detectors see no artificial drop and the audio still in the lookahead lines fades
        // with the rest.
        Fade(fx->dryRamp, 0.0f, 1.0f, ramped);
        GainRampSetGainNow(fx->wetInRamp, 1.0f);
        Fade(fx->wetOutRamp, 1.0f, 0.0f, ramped);
        GainRampSetGainNow(fx->listenRamp, 0.0f);
    }
}

void DynCFxFinishOnFade(InterpFx* effect)
{
    auto* fx = static_cast<DynCFx*>(effect);
    // An invalid effect can never become on, whatever the parameter says.
    fx->on = fx->valid && fx->onParam.value != 0.0f;
    if (!fx->on)
        fx->OnClear();
}

void DynCFxStartListenFade(InterpFx* effect)
{
    auto* fx = static_cast<DynCFx*>(effect);
    if (!fx->valid)
        return;
    const bool ramped = fx->IsInterpActive();
    fx->StartRamp();
    const bool listenOn = fx->listenParam.value != 0.0f;
    if (listenOn && fx->on)
    {
        // The input stays at full gain so that the key being faded in keeps its level; only the
        // processed output fades away.
        GainRampSetGainNow(fx->wetInRamp, 1.0f);
        Fade(fx->wetOutRamp, 1.0f, 0.0f, ramped);
        Fade(fx->listenRamp, 0.0f, 1.0f, ramped);
    }
    else if (listenOn)
    {
        Fade(fx->dryRamp, 1.0f, 0.0f, ramped);
        GainRampSetGainNow(fx->wetInRamp, 0.0f);
        GainRampSetGainNow(fx->wetOutRamp, 0.0f);
        Fade(fx->listenRamp, 0.0f, 1.0f, ramped);
    }
    else if (fx->on)
    {
        GainRampSetGainNow(fx->dryRamp, 0.0f);
        Fade(fx->wetInRamp, 0.0f, 1.0f, ramped);
        GainRampSetGainNow(fx->wetOutRamp, 1.0f);
        Fade(fx->listenRamp, 1.0f, 0.0f, ramped);
    }
    else
    {
        Fade(fx->dryRamp, 0.0f, 1.0f, ramped);
        GainRampSetGainNow(fx->wetInRamp, 0.0f);
        GainRampSetGainNow(fx->wetOutRamp, 0.0f);
        Fade(fx->listenRamp, 1.0f, 0.0f, ramped);
    }
}

void DynCFxFinishListenFade(InterpFx* effect)
{
    auto* fx = static_cast<DynCFx*>(effect);
    // From here on ProcessSteady plays the key instead of the processed signal, or stops doing so.
    // It checks valid and on first, so no check is needed here.
    fx->listen = fx->listenParam.value != 0.0f;
}
