#include "engine/effects/DeBuzzFx.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace
{

constexpr float kLowestFrequency = 20.0f; // Hz, the bottom of the frequency range

DeBuzzFx* Owner(void* owner)
{
    auto* fx = static_cast<DeBuzzFx*>(static_cast<Fx*>(owner));
    return fx != nullptr && fx->valid ? fx : nullptr;
}

void SetBypass(FxParam*, void* owner)
{
    if (DeBuzzFx* fx = Owner(owner))
    {
        fx->QueueCommand(DeBuzzFxStartBypassFade);
        fx->QueueCommand(DeBuzzFxFinishBypassFade);
    }
}

void SetFreq(FxParam*, void* owner)
{
    DeBuzzFx* fx = Owner(owner);
    if (fx == nullptr)
        return;
    if (!fx->IsInterpActive())
    {
        // Not running yet: the delay moves at once and the coefficients follow the new period.
        fx->ApplyPeriod();
        fx->SetCoefsToTargets();
        return;
    }
    // The delay never jumps while the comb is heard: out, move, back in.
    fx->QueueCommand(DeBuzzFxFadeOut);
    fx->QueueCommand(DeBuzzFxSetPeriod);
    fx->QueueCommand(DeBuzzFxFadeIn);
}

void SetWidth(FxParam*, void* owner)
{
    if (DeBuzzFx* fx = Owner(owner))
        fx->SetCoefsToTargets();
}

// One channel of the comb over n samples from the shared read and write positions; with
// `ramping` the three coefficients step after every sample. Returns the positions reached through
// the references only for the caller to store once.
template <bool ramping>
void CombChannel(const float* in, float* out, float* ring, int mask, int& readIndex, int& writeIndex,
                 size_t n, DeBuzzFx::Coefs& c, const DeBuzzFx::Coefs& step)
{
    int r = readIndex, w = writeIndex;
    float fb = c.feedback, tap = c.tapGain, scale = c.outScale;
    for (size_t i = 0; i < n; ++i)
    {
        const float d = ring[r];
        const float e = in[i] + fb * d;
        ring[w] = e;
        out[i] = (tap * d + e) * scale;
        r = (r + 1) & mask;
        w = (w + 1) & mask;
        if (ramping)
        {
            fb += step.feedback;
            tap += step.tapGain;
            scale += step.outScale;
        }
    }
    readIndex = r;
    writeIndex = w;
    c = DeBuzzFx::Coefs{fb, tap, scale};
}

// The steady comb of one channel. With a period of at least 4 samples none of four neighbouring
// samples reads what another of them writes, so runs between the ring's wrap points go four
// samples at a time, each lane doing the sample loop's operations in its order.
void CombChannelSteady(const float* in, float* out, float* ring, int mask, int period, int& readIndex,
                       int& writeIndex, size_t n, const DeBuzzFx::Coefs& c)
{
    DeBuzzFx::Coefs coefs = c;
    const DeBuzzFx::Coefs none = {0.0f, 0.0f, 0.0f};
#if defined(__SSE2__)
    if (period >= 4)
    {
        const __m128 fb = _mm_set1_ps(c.feedback), tap = _mm_set1_ps(c.tapGain),
                     scale = _mm_set1_ps(c.outScale);
        const size_t size = static_cast<size_t>(mask) + 1;
        size_t i = 0;
        while (i < n)
        {
            const size_t r = static_cast<size_t>(readIndex), w = static_cast<size_t>(writeIndex);
            const size_t run = std::min({n - i, size - r, size - w});
            size_t j = 0;
            for (; j + 4 <= run; j += 4)
            {
                const __m128 d = _mm_loadu_ps(ring + r + j);
                const __m128 e = _mm_add_ps(_mm_loadu_ps(in + i + j), _mm_mul_ps(fb, d));
                _mm_storeu_ps(ring + w + j, e);
                _mm_storeu_ps(out + i + j, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(tap, d), e), scale));
            }
            readIndex = static_cast<int>((r + j) & static_cast<size_t>(mask));
            writeIndex = static_cast<int>((w + j) & static_cast<size_t>(mask));
            CombChannel<false>(in + i + j, out + i + j, ring, mask, readIndex, writeIndex, run - j, coefs,
                               none);
            i += run;
        }
        return;
    }
#else
    (void)period;
#endif
    CombChannel<false>(in, out, ring, mask, readIndex, writeIndex, n, coefs, none);
}

} // namespace

int DeBuzzPeriod(float sampleRate, float frequency)
{
    const float samples = sampleRate / frequency + 0.5f;
    if (!(samples >= 1.0f))
        return 1;
    return samples < 1.0e9f ? static_cast<int>(samples) : 1000000000;
}

float CombFeedback(float width, float sampleRate, int power)
{
    const float halfWidth = width * 0.5f;
    const double w =
        static_cast<double>(halfWidth) * 2.0 * 3.14159265358979323846 / static_cast<double>(sampleRate);
    const double p = (2.0 - std::sqrt(4.0 - 4.0 * (2.0 * std::cos(w) - 1.0))) / 2.0;
    return static_cast<float>(std::pow(p, static_cast<double>(power)));
}

DeBuzzFx::DeBuzzFx(float sampleRate, int channels, int combMode)
    : InterpFx(sampleRate, channels < 1 ? 1 : (channels > maxChannels ? maxChannels : channels),
               channels < 1 ? 1 : (channels > maxChannels ? maxChannels : channels), "DeBuzzFx"),
      period(1), maxPeriod(1), rings{}, ringSize(1), ringMask(0), writeIndex(0), readIndex(0),
      mode(combMode == ModeRemove ? ModeRemove : ModeExtract), bypassed(0), numChannels(numInputs),
      valid(false), feedback(0.0f), feedbackStep(0.0f), targetFeedback(0.0f), tapGain(0.0f),
      tapGainStep(0.0f), targetTapGain(0.0f), outScale(mode == ModeRemove ? 1.0f : 0.0f), outScaleStep(0.0f),
      targetOutScale(outScale)
{
    // The ring holds the longest period the frequency range gives, rounded as every period is, so
    // a period never exceeds the ring (and never wraps to a short delay).
    maxPeriod = DeBuzzPeriod(sampleRate, kLowestFrequency);
    while (ringSize < maxPeriod)
        ringSize *= 2;
    ringMask = ringSize - 1;
    bool ringsOk = true;
    for (int c = 0; c < numChannels; ++c)
    {
        rings[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * static_cast<size_t>(ringSize)));
        ringsOk = ringsOk && rings[c] != nullptr;
    }
    valid = ringsOk && params.items != nullptr && commands.buffer != nullptr;

    bypassParam.Init(this, "", 0.0f, 1.0f, 0.0f, SetBypass, false);
    freqParam.Init(this, "", 20.0f, 200.0f, 60.0f, SetFreq, valid);
    widthParam.Init(this, "", 1.0f, 100.0f, 10.0f, SetWidth, valid);
    // A parameter the list could not take would never be applied.
    valid = valid && params.Count() == NumParams;
    SetRampLength(static_cast<size_t>(sampleRate * 0.01f));
}

DeBuzzFx::~DeBuzzFx()
{
    for (float* ring : rings)
        MemFree(ring);
}

FxParam* DeBuzzFx::GetParam(int index)
{
    FxParam* table[NumParams] = {&bypassParam, &freqParam, &widthParam};
    return index >= 0 && index < NumParams ? table[index] : nullptr;
}

DeBuzzFx::Coefs DeBuzzFx::ComputeCoefs() const
{
    if (bypassParam.value != 0.0f)
        return Coefs{0.0f, 0.0f, mode == ModeRemove ? 1.0f : 0.0f};
    const int p = DeBuzzPeriod(sampleRate, freqParam.value);
    const float c = CombFeedback(widthParam.value, sampleRate, p);
    if (mode == ModeRemove)
        return Coefs{c, -1.0f, (1.0f + c) / 2.0f};
    return Coefs{c, 0.0f, 1.0f - c};
}

void DeBuzzFx::RampCoefsTo(const Coefs& target)
{
    targetFeedback = target.feedback;
    targetTapGain = target.tapGain;
    targetOutScale = target.outScale;
    if (IsInterpActive() && rampLength > 0)
    {
        const float length = static_cast<float>(rampLength);
        feedbackStep = (target.feedback - feedback) / length;
        tapGainStep = (target.tapGain - tapGain) / length;
        outScaleStep = (target.outScale - outScale) / length;
        StartRamp();
        return;
    }
    feedback = target.feedback;
    tapGain = target.tapGain;
    outScale = target.outScale;
    feedbackStep = tapGainStep = outScaleStep = 0.0f;
}

void DeBuzzFx::SetCoefsToTargets()
{
    RampCoefsTo(ComputeCoefs());
}

void DeBuzzFx::ApplyPeriod()
{
    period = DeBuzzPeriod(sampleRate, freqParam.value);
    if (period > ringSize)
        period = ringSize;
    readIndex = (writeIndex - period) & ringMask;
}

void DeBuzzFx::RampEnded()
{
    feedback = targetFeedback;
    tapGain = targetTapGain;
    outScale = targetOutScale;
    feedbackStep = tapGainStep = outScaleStep = 0.0f;
}

void DeBuzzFx::ClearState()
{
    InterpFx::ClearState();
    for (int c = 0; c < numChannels; ++c)
        if (rings[c] != nullptr)
            std::memset(rings[c], 0, sizeof(float) * static_cast<size_t>(ringSize));
}

void DeBuzzFx::ProcessSteady(const float* const* in, float* const* out, size_t n)
{
    if (!valid || bypassed)
    {
        if (mode == ModeRemove)
            MultiVecCopy(out, in, numChannels, static_cast<int>(n));
        else
            MultiVecClear(out, numChannels, static_cast<int>(n));
        return;
    }
    const Coefs coefs = {feedback, tapGain, outScale};
    int r = readIndex, w = writeIndex;
    for (int c = 0; c < numChannels; ++c)
    {
        r = readIndex;
        w = writeIndex;
        CombChannelSteady(in[c], out[c], rings[c], ringMask, period, r, w, n, coefs);
    }
    readIndex = r;
    writeIndex = w;
}

void DeBuzzFx::ProcessRamping(const float* const* in, float* const* out, size_t n)
{
    if (!valid)
    {
        ProcessSteady(in, out, n);
        return;
    }
    const Coefs step = {feedbackStep, tapGainStep, outScaleStep};
    Coefs reached = {feedback, tapGain, outScale};
    int r = readIndex, w = writeIndex;
    // Every channel starts from the same positions and coefficients.
    for (int c = 0; c < numChannels; ++c)
    {
        r = readIndex;
        w = writeIndex;
        reached = Coefs{feedback, tapGain, outScale};
        CombChannel<true>(in[c], out[c], rings[c], ringMask, r, w, n, reached, step);
    }
    readIndex = r;
    writeIndex = w;
    feedback = reached.feedback;
    tapGain = reached.tapGain;
    outScale = reached.outScale;
}

void DeBuzzFxStartBypassFade(InterpFx* effect)
{
    auto* fx = static_cast<DeBuzzFx*>(effect);
    if (fx->valid)
        fx->SetCoefsToTargets();
}

void DeBuzzFxFinishBypassFade(InterpFx* effect)
{
    auto* fx = static_cast<DeBuzzFx*>(effect);
    fx->bypassed = fx->bypassParam.value != 0.0f ? 1 : 0;
}

void DeBuzzFxFadeOut(InterpFx* effect)
{
    auto* fx = static_cast<DeBuzzFx*>(effect);
    if (fx->valid)
        fx->RampCoefsTo(DeBuzzFx::Coefs{0.0f, 0.0f, fx->outScale});
}

void DeBuzzFxSetPeriod(InterpFx* effect)
{
    auto* fx = static_cast<DeBuzzFx*>(effect);
    if (fx->valid)
        fx->ApplyPeriod();
}

void DeBuzzFxFadeIn(InterpFx* effect)
{
    auto* fx = static_cast<DeBuzzFx*>(effect);
    // Back in to the coefficients of the new period, not to those the fade-out found: the feedback
    // is the comb's decay over one period, so the old period's value would widen every notch at a
    // higher frequency (and narrow it at a lower one) away from the width set in Hz.
    if (fx->valid)
        fx->SetCoefsToTargets();
}
