/*
 * Runs the same input through both sections side by side, scales each result by its own gain ramp
 * and adds the two. Switching a half off only lowers its gain, so its filter keeps running under
 * the fade. Once both gains rest at 0 the filters stop and their states are cleared.
 */
#include "engine/effects/BandLimitResidual.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <algorithm>
#include <cstring>

namespace
{

bool Silent(const GainRamp* ramp)
{
    // A gain of 0 with samples left to ramp may be the start of a fade in, so both are checked.
    return ramp->gain == 0.0f && ramp->rampLeft == 0;
}

} // namespace

BandLimitResidual* BandLimitResidualCreate(int numChannels, float sampleRate)
{
    return MemCreateRecord(BandLimitResidualInit, numChannels, sampleRate);
}

bool BandLimitResidualInit(BandLimitResidual* residual, int numChannels, float sampleRate)
{
    // Zeroed first so that the free on failure finds null in every pointer not yet filled,
    // including the buffers of unused channels.
    std::memset(static_cast<void*>(residual), 0, sizeof(BandLimitResidual));
    residual->numChannels = std::clamp(numChannels, 1, kBandLimitResidualMaxChannels);
    bool ok = BandLimitPairInit(&residual->sections, residual->numChannels, sampleRate);
    residual->lowpassGain = GainRampCreate(residual->numChannels);
    residual->highpassGain = GainRampCreate(residual->numChannels);
    ok = ok && residual->lowpassGain != nullptr && residual->highpassGain != nullptr;
    for (int c = 0; c < residual->numChannels; ++c)
    {
        residual->own[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * kBandLimitResidualChunk));
        ok = ok && residual->own[c] != nullptr;
    }
    if (!ok)
    {
        // A failed pair has already freed itself and nulled its crossfaders, so freeing it again
        // here passes only nulls.
        BandLimitResidualFree(residual);
        return false;
    }
    // Both halves start off, so their gains start at 0: the pass-through sets would otherwise add
    // up to twice the input.
    GainRampSetGainNow(residual->lowpassGain, 0.0f);
    GainRampSetGainNow(residual->highpassGain, 0.0f);
    return true;
}

void BandLimitResidualDestroy(BandLimitResidual* residual)
{
    MemDestroyRecord(residual, BandLimitResidualFree);
}

void BandLimitResidualFree(BandLimitResidual* residual)
{
    BandLimitPairFree(&residual->sections);
    GainRampDestroy(residual->lowpassGain);
    GainRampDestroy(residual->highpassGain);
    residual->lowpassGain = residual->highpassGain = nullptr;
    for (float*& buffer : residual->own)
        MemFreeAndNull(buffer);
}

void BandLimitResidualSetOn(BandLimitResidual* residual, BandLimitSide side, bool on, bool interpolate)
{
    BandLimitSection* section = BandLimitPairSection(&residual->sections, side);
    GainRamp* gain = side == BandLimitLowpass ? residual->lowpassGain : residual->highpassGain;
    section->on = on ? 1 : 0;
    if (on)
    {
        // The index may have moved while the half was off: if it went from 3 to 7, the crossfader
        // still holds set 3 until this loads set 7.
        SosCrossfaderSetCoefs(section->fader, &BandLimitPairSets(side)[section->index], interpolate);
        GainRampSetGain(gain, 1.0f, interpolate);
    }
    else
    {
        GainRampSetGain(gain, 0.0f, interpolate);
    }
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
        BandLimitPairReset(&residual->sections);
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
        // A block of 1200 samples runs as 512, 512 and 176, since own holds only one chunk.
        const int m = std::min(n, kBandLimitResidualChunk);
        // The low-pass must go first and into own: when in and out are the same memory, the
        // high-pass below overwrites the chunk's input. It runs even at gain 0 while the other
        // half sounds, which keeps its state current.
        SosCrossfaderProcess(residual->sections.lowpass.fader, chunkIn, residual->own, m);
        GainRampProcess(residual->lowpassGain, residual->own, residual->own, m);
        SosCrossfaderProcess(residual->sections.highpass.fader, chunkIn, chunkOut, m);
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
