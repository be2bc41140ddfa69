/*
 * Switches filter coefficient sets without a hard jump by running two cascades side by side while
 * one ramp fades out and the other fades in. A setter only records the request; SosCrossfaderApply
 * turns it into an immediate load or a running crossfade, and is tried again at the start of each
 * chunk. While samplesLeft is above 0 both cascades filter the same input and their outputs are
 * summed. When it reaches 0 the two pointers swap, so current is again the one heard.
 */
#include "engine/effects/SosCrossfader.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int kInitialLength = 512;

// The set is read here, not when it was asked for, so a request that waited out a crossfade still
// needs its set alive at this point.
void LoadPending(SosCrossfader* fader, SosCascade* cascade)
{
    if (fader->doublePrecisionSet)
        SosCascadeLoad(cascade, fader->pendingSet);
    else
        SosCascadeLoadAlt(cascade, fader->pendingSingle);
}

// One chunk of at most kSosCrossfaderChunk samples: the pending change, the running crossfade, then
// the cascade in use alone.
void ProcessChunk(SosCrossfader* fader, const float* const* in, float* const* out, int n)
{
    // A waiting change can only start at a chunk start: if a crossfade ends inside this chunk, the
    // rest plays on the new cascade and the next chunk takes the change.
    SosCrossfaderApply(fader);
    int done = 0;
    if (fader->samplesLeft > 0)
    {
        // With 512 samples left and chunks of 200, m is 200, 200, then 112, and the last 88
        // samples of the third chunk go through the code below.
        const int m = static_cast<int>(std::min<int64_t>(fader->samplesLeft, n));
        // The new cascade runs first, into scratch, so processing in place is safe.
        SosCascadeProcess(fader->next, in, fader->scratch, m);
        GainRampProcess(fader->fadeIn, fader->scratch, fader->scratch, m);
        SosCascadeProcess(fader->current, in, out, m);
        GainRampProcess(fader->fadeOut, out, out, m);
        MultiVecAdd(out, fader->scratch, fader->numChannels, m);
        fader->samplesLeft -= m;
        // Only the pointers swap, so the cascade that faded in keeps its states and runs on
        // without a break. The old one stays stale until the next crossfade reloads it.
        if (fader->samplesLeft == 0)
            std::swap(fader->current, fader->next);
        done = m;
    }
    if (done < n)
    {
        // Skips the samples already crossfaded; in place, these have been overwritten with output
        // and must not be filtered again.
        const float* restIn[kSosCrossfaderMaxChannels];
        float* restOut[kSosCrossfaderMaxChannels];
        for (int c = 0; c < fader->numChannels; ++c)
        {
            restIn[c] = in[c] + done;
            restOut[c] = out[c] + done;
        }
        SosCascadeProcess(fader->current, restIn, restOut, n - done);
    }
}

} // namespace

SosCrossfader* SosCrossfaderCreate(int numChannels, int maxSections)
{
    return MemCreateRecord(SosCrossfaderInit, numChannels, maxSections);
}

bool SosCrossfaderInit(SosCrossfader* fader, int numChannels, int maxSections)
{
    // Makes every pointer null, so SosCrossfaderFree can tell what was allocated when only part of
    // it succeeded.
    std::memset(static_cast<void*>(fader), 0, sizeof(SosCrossfader));
    fader->numChannels = std::clamp(numChannels, 1, kSosCrossfaderMaxChannels);
    fader->maxSections = std::max(maxSections, 1);
    fader->current = SosCascadeCreate(fader->numChannels, fader->maxSections);
    fader->next = SosCascadeCreate(fader->numChannels, fader->maxSections);
    fader->fadeOut = GainRampCreate(fader->numChannels);
    fader->fadeIn = GainRampCreate(fader->numChannels);
    bool ok = fader->current != nullptr && fader->next != nullptr && fader->fadeOut != nullptr &&
              fader->fadeIn != nullptr;
    for (int c = 0; c < fader->numChannels; ++c)
    {
        fader->scratch[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * kSosCrossfaderChunk));
        ok = ok && fader->scratch[c] != nullptr;
    }
    if (!ok)
    {
        SosCrossfaderFree(fader);
        return false;
    }
    SosCrossfaderSetLength(fader, kInitialLength);
    // A fresh cascade has gain 0 and would be silent; with no crossfade running, this loads the
    // pass-through into current at once.
    SosCrossfaderSetPassThrough(fader, false);
    return true;
}

void SosCrossfaderDestroy(SosCrossfader* fader)
{
    MemDestroyRecord(fader, SosCrossfaderFree);
}

void SosCrossfaderFree(SosCrossfader* fader)
{
    SosCascadeDestroy(fader->current);
    SosCascadeDestroy(fader->next);
    GainRampDestroy(fader->fadeOut);
    GainRampDestroy(fader->fadeIn);
    fader->current = fader->next = nullptr;
    fader->fadeOut = fader->fadeIn = nullptr;
    for (float*& buffer : fader->scratch)
    {
        MemFree(buffer);
        buffer = nullptr;
    }
}

void SosCrossfaderSetCoefs(SosCrossfader* fader, const SosCoefSet* set, bool interpolate)
{
    if (set == nullptr)
        return;
    // During a crossfade this overwrites any request still waiting, its interpolate flag included.
    fader->pendingSet = set;
    fader->doublePrecisionSet = true;
    fader->interpolate = interpolate;
    fader->changePending = true;
    SosCrossfaderApply(fader);
}

void SosCrossfaderSetPassThrough(SosCrossfader* fader, bool interpolate)
{
    fader->pendingSingle = &SosPassThrough;
    fader->doublePrecisionSet = false;
    fader->interpolate = interpolate;
    fader->changePending = true;
    SosCrossfaderApply(fader);
}

void SosCrossfaderApply(SosCrossfader* fader)
{
    // Returning here leaves changePending set, which is what keeps a request waiting through a
    // running crossfade.
    if (fader->samplesLeft > 0 || !fader->changePending)
        return;
    fader->changePending = false;
    if (!fader->interpolate || fader->length <= 0)
    {
        LoadPending(fader, fader->current);
        return;
    }
    SosCascadeClear(fader->next);
    LoadPending(fader, fader->next);
    // Each ramp is put at its start gain before it gets its target, so nothing remains from the
    // previous crossfade.
    GainRampSetGainNow(fader->fadeOut, 1.0f);
    GainRampSetGain(fader->fadeOut, 0.0f, true);
    GainRampSetGainNow(fader->fadeIn, 0.0f);
    GainRampSetGain(fader->fadeIn, 1.0f, true);
    fader->samplesLeft = fader->length;
}

void SosCrossfaderSetLength(SosCrossfader* fader, int n)
{
    fader->length = std::max(n, 0);
    GainRampSetLength(fader->fadeOut, static_cast<size_t>(fader->length));
    GainRampSetLength(fader->fadeIn, static_cast<size_t>(fader->length));
}

void SosCrossfaderClear(SosCrossfader* fader)
{
    SosCascadeClear(fader->current);
    SosCascadeClear(fader->next);
}

bool SosCrossfaderIsPassThrough(const SosCrossfader* fader)
{
    // pendingSingle keeps its address after a double-precision set is asked for, so the flag must
    // be tested too. The last two tests hold off the plain copy until a fade into the pass-through
    // has finished.
    return !fader->doublePrecisionSet && fader->pendingSingle == &SosPassThrough && !fader->changePending &&
           fader->samplesLeft == 0;
}

void SosCrossfaderProcess(SosCrossfader* fader, const float* const* in, float* const* out, int n)
{
    if (n <= 0)
        return;
    if (SosCrossfaderIsPassThrough(fader))
    {
        MultiVecCopy(out, in, fader->numChannels, n);
        return;
    }
    // Local copies, because the pointers advance from chunk to chunk while the caller's arrays
    // stay as they are.
    const float* chunkIn[kSosCrossfaderMaxChannels];
    float* chunkOut[kSosCrossfaderMaxChannels];
    for (int c = 0; c < fader->numChannels; ++c)
    {
        chunkIn[c] = in[c];
        chunkOut[c] = out[c];
    }
    while (n > 0)
    {
        // Scratch holds one chunk per channel, hence the limit: 2500 samples run as 1024, 1024 and
        // 452.
        const int m = std::min(n, kSosCrossfaderChunk);
        ProcessChunk(fader, chunkIn, chunkOut, m);
        for (int c = 0; c < fader->numChannels; ++c)
        {
            chunkIn[c] += m;
            chunkOut[c] += m;
        }
        n -= m;
    }
}
