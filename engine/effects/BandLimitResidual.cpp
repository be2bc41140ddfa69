#include "engine/effects/BandLimitResidual.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <algorithm>
#include <cstring>

namespace
{

const SosTable* Table()
{
    return &BandLimitDesigns[0].table;
}

void SetHalfOn(SosCrossfader* fader, GainRamp* gain, const SosCoefSet* sets, int index, bool on,
               bool interpolate)
{
    if (on)
    {
        SosCrossfaderSetCoefs(fader, &sets[index], interpolate);
        GainRampSetGain(gain, 1.0f, interpolate);
    }
    else
    {
        GainRampSetGain(gain, 0.0f, interpolate);
    }
}

void SetHalfFreq(const BandLimitResidual* residual, SosCrossfader* fader, const SosCoefSet* sets, int on,
                 float freq, int* index, bool interpolate)
{
    const int newIndex = BandLimitTableIndex(Table(), freq, residual->sampleRate);
    if (newIndex == *index)
        return;
    *index = newIndex;
    if (on)
        SosCrossfaderSetCoefs(fader, &sets[newIndex], interpolate);
}

bool Silent(const GainRamp* ramp)
{
    return ramp->gain == 0.0f && ramp->rampLeft == 0;
}

} // namespace

BandLimitResidual* BandLimitResidualCreate(int numChannels, float sampleRate)
{
    auto* residual = static_cast<BandLimitResidual*>(MemAlloc(sizeof(BandLimitResidual)));
    if (residual == nullptr)
        return nullptr;
    if (!BandLimitResidualInit(residual, numChannels, sampleRate))
    {
        MemFree(residual);
        return nullptr;
    }
    return residual;
}

bool BandLimitResidualInit(BandLimitResidual* residual, int numChannels, float sampleRate)
{
    std::memset(static_cast<void*>(residual), 0, sizeof(BandLimitResidual));
    residual->sampleRate = sampleRate;
    residual->numChannels = std::clamp(numChannels, 1, kBandLimitResidualMaxChannels);
    residual->lowpass = SosCrossfaderCreate(residual->numChannels, BandLimitMaxSections());
    residual->highpass = SosCrossfaderCreate(residual->numChannels, BandLimitMaxSections());
    residual->lowpassGain = GainRampCreate(residual->numChannels);
    residual->highpassGain = GainRampCreate(residual->numChannels);
    bool ok = residual->lowpass != nullptr && residual->highpass != nullptr &&
              residual->lowpassGain != nullptr && residual->highpassGain != nullptr;
    for (int c = 0; c < residual->numChannels; ++c)
    {
        residual->own[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * kBandLimitResidualChunk));
        ok = ok && residual->own[c] != nullptr;
    }
    if (!ok)
    {
        BandLimitResidualFree(residual);
        return false;
    }
    BandLimitResidualSetLength(residual, static_cast<int>(sampleRate * 0.01f));
    // Both halves start off, so their gains start at 0: the pass-through sets would otherwise add
    // up to twice the input.
    GainRampSetGainNow(residual->lowpassGain, 0.0f);
    GainRampSetGainNow(residual->highpassGain, 0.0f);
    residual->lowpassIndex = BandLimitTableIndex(Table(), 0.0f, sampleRate);
    residual->highpassIndex = residual->lowpassIndex;
    return true;
}

void BandLimitResidualDestroy(BandLimitResidual* residual)
{
    if (residual == nullptr)
        return;
    BandLimitResidualFree(residual);
    MemFree(residual);
}

void BandLimitResidualFree(BandLimitResidual* residual)
{
    SosCrossfaderDestroy(residual->lowpass);
    SosCrossfaderDestroy(residual->highpass);
    GainRampDestroy(residual->lowpassGain);
    GainRampDestroy(residual->highpassGain);
    residual->lowpass = residual->highpass = nullptr;
    residual->lowpassGain = residual->highpassGain = nullptr;
    for (float*& buffer : residual->own)
    {
        MemFree(buffer);
        buffer = nullptr;
    }
}

void BandLimitResidualSetLowpassOn(BandLimitResidual* residual, bool on, bool interpolate)
{
    residual->lowpassOn = on ? 1 : 0;
    SetHalfOn(residual->lowpass, residual->lowpassGain, Table()->lowpass, residual->lowpassIndex, on,
              interpolate);
}

void BandLimitResidualSetHighpassOn(BandLimitResidual* residual, bool on, bool interpolate)
{
    residual->highpassOn = on ? 1 : 0;
    SetHalfOn(residual->highpass, residual->highpassGain, Table()->highpass, residual->highpassIndex, on,
              interpolate);
}

void BandLimitResidualSetLowpassFreq(BandLimitResidual* residual, float freq, bool interpolate)
{
    SetHalfFreq(residual, residual->lowpass, Table()->lowpass, residual->lowpassOn, freq,
                &residual->lowpassIndex, interpolate);
}

void BandLimitResidualSetHighpassFreq(BandLimitResidual* residual, float freq, bool interpolate)
{
    SetHalfFreq(residual, residual->highpass, Table()->highpass, residual->highpassOn, freq,
                &residual->highpassIndex, interpolate);
}

void BandLimitResidualProcess(BandLimitResidual* residual, const float* const* in, float* const* out, int n)
{
    if (n <= 0)
        return;
    const int channels = residual->numChannels;
    // Both halves off and faded out: silence, without running the filters (which keep their sets).
    // Their states are zeroed, so switching a half on again restarts it from silence, as loading a
    // set does, instead of replaying audio from before it went off.
    if (Silent(residual->lowpassGain) && Silent(residual->highpassGain))
    {
        BandLimitResidualReset(residual);
        MultiVecClear(out, channels, n);
        return;
    }
    const float* chunkIn[kBandLimitResidualMaxChannels];
    float* chunkOut[kBandLimitResidualMaxChannels];
    for (int c = 0; c < channels; ++c)
    {
        chunkIn[c] = in[c];
        chunkOut[c] = out[c];
    }
    while (n > 0)
    {
        const int m = std::min(n, kBandLimitResidualChunk);
        SosCrossfaderProcess(residual->lowpass, chunkIn, residual->own, m);
        GainRampProcess(residual->lowpassGain, residual->own, residual->own, m);
        SosCrossfaderProcess(residual->highpass, chunkIn, chunkOut, m);
        GainRampProcess(residual->highpassGain, chunkOut, chunkOut, m);
        MultiVecAdd(chunkOut, residual->own, channels, m);
        for (int c = 0; c < channels; ++c)
        {
            chunkIn[c] += m;
            chunkOut[c] += m;
        }
        n -= m;
    }
}

void BandLimitResidualReset(BandLimitResidual* residual)
{
    SosCrossfaderClear(residual->lowpass);
    SosCrossfaderClear(residual->highpass);
}

void BandLimitResidualSetLength(BandLimitResidual* residual, int n)
{
    SosCrossfaderSetLength(residual->lowpass, n);
    SosCrossfaderSetLength(residual->highpass, n);
}
