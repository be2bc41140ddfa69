/*
 * Filters float audio through a chain of second-order sections computed in double precision, one
 * output gain following the last section. The channels share one coefficient array, while each
 * keeps its own state between calls, so a stream can be processed in blocks of varying length.
 * Loading a set copies its coefficients and gain and restarts the filters from silence. Processing
 * takes channels two at a time where SSE2 is available and the section count has a fixed-size
 * kernel, and singly otherwise.
 */
#include "engine/effects/SosCascade.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/Biquad.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

size_t StateBytes(const SosCascade* cascade)
{
    // Two doubles per section, sized by the capacity rather than the active count, so allocation
    // and clearing cover the sections currently switched off too.
    return sizeof(double) * 2 * static_cast<size_t>(cascade->maxSections);
}

// One channel through `sections` sections; the section count is a template argument so the
// per-sample section loop unrolls and the states stay in registers.
template <int sections>
void FilterChannel(const double* coefs, double* state, double gain, const float* in, float* out, int n)
{
    double w1[sections], w2[sections];
    for (int s = 0; s < sections; ++s)
    {
        w1[s] = state[2 * s];
        w2[s] = state[2 * s + 1];
    }
    for (int i = 0; i < n; ++i)
    {
        double x = static_cast<double>(in[i]);
        for (int s = 0; s < sections; ++s)
        {
            // Four coefficients per section: two feedforward, then two feedback. The leading
            // coefficient of both polynomials is taken as 1 and not stored.
            const double* c = coefs + 4 * s;
            // Direct form II: the feedback part gives w, and the feedforward part reads the same
            // two past values of w. With c = {2, 0, -0.5, 0} and input 1, 0 from cleared state,
            // the first sample gives w = 1, x = 1, the second w = 0.5, x = 0.5 + 2 * 1 = 2.5.
            const double w = x - c[2] * w1[s] - c[3] * w2[s];
            x = w + c[0] * w1[s] + c[1] * w2[s];
            // The older value must be shifted first; the other way round both would end up holding
            // w.
            w2[s] = w1[s];
            w1[s] = w;
        }
        // Each input sample is read before its output is written, so in and out may be the same
        // buffer, which FilterChannelAny relies on.
        out[i] = static_cast<float>(x * gain);
    }
    for (int s = 0; s < sections; ++s)
    {
        state[2 * s] = w1[s];
        state[2 * s + 1] = w2[s];
    }
}

#if defined(__SSE2__)
// Two channels at once, one per lane of a pair of doubles: the same operations in the same order as
// FilterChannel, so each channel's samples come out bit for bit as they would alone.
template <int sections>
void FilterPair(const double* coefs, double* stateL, double* stateR, double gain, const float* inL,
                const float* inR, float* outL, float* outR, int n)
{
    __m128d w1[sections], w2[sections], b1[sections], b2[sections], a1[sections], a2[sections];
    for (int s = 0; s < sections; ++s)
    {
        // _mm_set_pd takes the high lane first, so left sits in the low lane and right in the high
        // one, matching the low and high stores at the end.
        w1[s] = _mm_set_pd(stateR[2 * s], stateL[2 * s]);
        w2[s] = _mm_set_pd(stateR[2 * s + 1], stateL[2 * s + 1]);
        b1[s] = _mm_set1_pd(coefs[4 * s]);
        b2[s] = _mm_set1_pd(coefs[4 * s + 1]);
        a1[s] = _mm_set1_pd(coefs[4 * s + 2]);
        a2[s] = _mm_set1_pd(coefs[4 * s + 3]);
    }
    const __m128d g = _mm_set1_pd(gain);
    // One frame of both channels through the sections.
    StereoFramesProcess(
        inL, inR, outL, outR, n,
        [&](__m128d x)
        {
            for (int s = 0; s < sections; ++s)
            {
                // Grouped as the scalar expression evaluates, left to right; another grouping
                // could round differently and break the match with FilterChannel.
                const __m128d w =
                    _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(a1[s], w1[s])), _mm_mul_pd(a2[s], w2[s]));
                x = _mm_add_pd(_mm_add_pd(w, _mm_mul_pd(b1[s], w1[s])), _mm_mul_pd(b2[s], w2[s]));
                w2[s] = w1[s];
                w1[s] = w;
            }
            return _mm_cvtpd_ps(_mm_mul_pd(x, g));
        });
    for (int s = 0; s < sections; ++s)
    {
        _mm_storel_pd(&stateL[2 * s], w1[s]);
        _mm_storeh_pd(&stateR[2 * s], w1[s]);
        _mm_storel_pd(&stateL[2 * s + 1], w2[s]);
        _mm_storeh_pd(&stateR[2 * s + 1], w2[s]);
    }
}

// A pair of channels with 1 to 5 sections; false for other counts (the caller runs them one by one).
bool FilterPairAny(const double* coefs, double* stateL, double* stateR, int sections, double gain,
                   const float* inL, const float* inR, float* outL, float* outR, int n)
{
    switch (sections)
    {
    case 1:
        FilterPair<1>(coefs, stateL, stateR, gain, inL, inR, outL, outR, n);
        return true;
    case 2:
        FilterPair<2>(coefs, stateL, stateR, gain, inL, inR, outL, outR, n);
        return true;
    case 3:
        FilterPair<3>(coefs, stateL, stateR, gain, inL, inR, outL, outR, n);
        return true;
    case 4:
        FilterPair<4>(coefs, stateL, stateR, gain, inL, inR, outL, outR, n);
        return true;
    case 5:
        FilterPair<5>(coefs, stateL, stateR, gain, inL, inR, outL, outR, n);
        return true;
    default:
        return false;
    }
}
#endif

// Copies a set's sections (at most the cascade's) and gain, and zeroes the states.
template <typename Set> void LoadSet(SosCascade* cascade, const Set* set, int most)
{
    // A set longer than the limit loses its last sections, and a negative count becomes 0, which
    // leaves a plain gain.
    cascade->activeSections = std::clamp(set->numSections, 0, most);
    for (int s = 0; s < cascade->activeSections; ++s)
    {
        double* c = cascade->coefs + 4 * s;
        c[0] = set->num[s][0];
        c[1] = set->num[s][1];
        c[2] = set->den[s][0];
        c[3] = set->den[s][1];
    }
    cascade->gain = set->gain;
    SosCascadeClear(cascade);
}

// Any section count: the fixed counts in turn, so a cascade longer than 5 runs in pieces.
void FilterChannelAny(const double* coefs, double* state, int sections, double gain, const float* in,
                      float* out, int n)
{
    switch (sections)
    {
    case 0:
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<float>(static_cast<double>(in[i]) * gain);
        return;
    case 1:
        FilterChannel<1>(coefs, state, gain, in, out, n);
        return;
    case 2:
        FilterChannel<2>(coefs, state, gain, in, out, n);
        return;
    case 3:
        FilterChannel<3>(coefs, state, gain, in, out, n);
        return;
    case 4:
        FilterChannel<4>(coefs, state, gain, in, out, n);
        return;
    case 5:
        FilterChannel<5>(coefs, state, gain, in, out, n);
        return;
    default:
        // More than five sections: the first five at unit gain (rounded to float between the
        // pieces), then the rest.
        FilterChannel<5>(coefs, state, 1.0, in, out, n);
        // Five sections take 5 * 4 = 20 coefficients and 5 * 2 = 10 state values. The rest runs in
        // place on out and applies the real gain once, at the very end: 12 sections run as 5, 5
        // and 2.
        FilterChannelAny(coefs + 20, state + 10, sections - 5, gain, out, out, n);
        return;
    }
}

} // namespace

SosCascade* SosCascadeCreate(int numChannels, int maxSections)
{
    return MemCreateRecord(SosCascadeInit, numChannels, maxSections);
}

// Expects a record that owns no buffers, since the pointers in it are overwritten. On failure
// whatever was allocated is released again and false is returned.
bool SosCascadeInit(SosCascade* cascade, int numChannels, int maxSections)
{
    // Nulls every state pointer, including those past numChannels, because SosCascadeFree walks
    // the whole array.
    std::memset(static_cast<void*>(cascade), 0, sizeof(SosCascade));
    cascade->numChannels = std::clamp(numChannels, 1, kSosCascadeMaxChannels);
    cascade->maxSections = std::max(maxSections, 1);
    cascade->activeSections = cascade->maxSections;
    // Until a set is loaded, the zero coefficients pass samples through unchanged and this gain
    // turns finite input into silence.
    cascade->gain = 0.0;
    cascade->coefs = static_cast<double*>(MemAllocZeroed(sizeof(double) * 4 * (size_t)cascade->maxSections));
    bool ok = cascade->coefs != nullptr;
    for (int c = 0; c < cascade->numChannels; ++c)
    {
        cascade->states[c] = static_cast<double*>(MemAllocZeroed(StateBytes(cascade)));
        ok = ok && cascade->states[c] != nullptr;
    }
    if (!ok)
        SosCascadeFree(cascade);
    return ok;
}

void SosCascadeDestroy(SosCascade* cascade)
{
    MemDestroyRecord(cascade, SosCascadeFree);
}

// Releases the buffers but not the record itself; the pointers are nulled so that none is left
// dangling.
void SosCascadeFree(SosCascade* cascade)
{
    MemFree(cascade->coefs);
    cascade->coefs = nullptr;
    for (double*& state : cascade->states)
    {
        MemFree(state);
        state = nullptr;
    }
}

void SosCascadeLoad(SosCascade* cascade, const SosCoefSet* set)
{
    LoadSet(cascade, set, cascade->maxSections);
}

// At most one section is taken, whatever the capacity: a set with numSections 3 loads its first
// section and the gain.
void SosCascadeLoadAlt(SosCascade* cascade, const SosCoefSetSingle* set)
{
    LoadSet(cascade, set, std::min(cascade->maxSections, 1));
}

// Changes only the count. Coefficients and states stay, so a section switched back on resumes from
// the state it stopped with, unless the cascade was cleared or loaded in between.
void SosCascadeSetSections(SosCascade* cascade, int n)
{
    cascade->activeSections = std::clamp(n, 0, cascade->maxSections);
}

void SosCascadeClear(SosCascade* cascade)
{
    for (int c = 0; c < cascade->numChannels; ++c)
        std::memset(cascade->states[c], 0, StateBytes(cascade));
}

// An n of 0 or less leaves outputs and states untouched.
void SosCascadeProcess(SosCascade* cascade, const float* const* in, float* const* out, int n)
{
    if (n <= 0)
        return;
    int c = 0;
#if defined(__SSE2__)
    // When the pair kernel refuses the section count, c still points at that pair, so the loop
    // below filters both of its channels, as it does an odd last channel.
    for (; c + 1 < cascade->numChannels; c += 2)
        if (!FilterPairAny(cascade->coefs, cascade->states[c], cascade->states[c + 1],
                           cascade->activeSections, cascade->gain, in[c], in[c + 1], out[c], out[c + 1], n))
            break;
#endif
    for (; c < cascade->numChannels; ++c)
        FilterChannelAny(cascade->coefs, cascade->states[c], cascade->activeSections, cascade->gain, in[c],
                         out[c], n);
}
