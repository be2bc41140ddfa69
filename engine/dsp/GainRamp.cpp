#include "engine/dsp/GainRamp.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <algorithm>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace
{

// Ramps every channel from the same gain; returns the value reached. The gains
// are stepped once, sequentially (so they land exactly where a per-sample loop
// would), into a small buffer that every channel then multiplies by.
float RampChannels(int channels, const float* const* in, float* const* out, int offset, int n, float g,
                   float step)
{
    constexpr int kChunk = 64;
    float gains[kChunk];
    while (n > 0)
    {
        const int count = std::min(n, kChunk);
        for (int i = 0; i < count; ++i)
        {
            gains[i] = g;
            g += step;
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = in[ch] + offset;
            float* y = out[ch] + offset;
            for (int i = 0; i < count; ++i)
                y[i] = gains[i] * x[i];
        }
        offset += count;
        n -= count;
    }
    return g;
}

void ScaleChannels(int channels, const float* const* in, float* const* out, int offset, int n, float g)
{
    for (int ch = 0; ch < channels; ++ch)
        VecCopyScaled(out[ch] + offset, in[ch] + offset, n, g);
}

} // namespace

GainRamp* GainRampCreate(int numChannels)
{
    GainRamp* ramp = static_cast<GainRamp*>(MemAlloc(sizeof(GainRamp)));
    if (ramp != nullptr)
        GainRampInit(ramp, numChannels);
    return ramp;
}

void GainRampInit(GainRamp* ramp, int numChannels)
{
    ramp->numChannels = std::clamp(numChannels, 0, kGainRampMaxChannels);
    ramp->gain = 1.0f;
    ramp->step = 0.0f;
    ramp->target = 0.0f;
    ramp->rampLength = 128;
    ramp->rampLeft = 0;
}

void GainRampDestroy(GainRamp* ramp)
{
    MemFree(ramp);
}

void GainRampSetLength(GainRamp* ramp, size_t n)
{
    ramp->rampLength = n;
}

void GainRampSetGainRamped(GainRamp* ramp, float g)
{
    GainRampSetGain(ramp, g, true);
}

void GainRampProcess(GainRamp* ramp, const float* const* in, float* const* out, int n)
{
    if (n <= 0)
        return;
    int done = 0;
    if (ramp->rampLeft != 0)
    {
        const int piece = static_cast<int>(std::min(ramp->rampLeft, static_cast<size_t>(n)));
        ramp->gain = RampChannels(ramp->numChannels, in, out, 0, piece, ramp->gain, ramp->step);
        ramp->rampLeft -= static_cast<size_t>(piece);
        if (ramp->rampLeft == 0)
            ramp->gain = ramp->target; // no drift from the summed steps
        done = piece;
    }
    if (done < n)
        ScaleChannels(ramp->numChannels, in, out, done, n - done, ramp->gain);
}

void GainRampApply(const GainRamp* ramp, const float* const* in, float* const* out, int n)
{
    if (n > 0)
        ScaleChannels(ramp->numChannels, in, out, 0, n, ramp->gain);
}

void GainRampApplyRamp(GainRamp* ramp, const float* const* in, float* const* out, int n)
{
    if (n > 0)
        ramp->gain = RampChannels(ramp->numChannels, in, out, 0, n, ramp->gain, ramp->step);
}

void GainRampRender(GainRamp* ramp, float* gains, int n)
{
    if (n <= 0)
        return;
    int done = 0;
    if (ramp->rampLeft != 0)
    {
        // The same running sum as the ramped multiply, so the factors agree bit for bit.
        const int piece = static_cast<int>(std::min(ramp->rampLeft, static_cast<size_t>(n)));
        float g = ramp->gain;
        const float step = ramp->step;
        for (; done + 4 <= piece; done += 4)
        {
            gains[done] = g;
            g += step;
            gains[done + 1] = g;
            g += step;
            gains[done + 2] = g;
            g += step;
            gains[done + 3] = g;
            g += step;
        }
        for (; done < piece; ++done)
        {
            gains[done] = g;
            g += step;
        }
        ramp->gain = g;
        ramp->rampLeft -= static_cast<size_t>(piece);
        if (ramp->rampLeft == 0)
            ramp->gain = ramp->target; // no drift from the summed steps
    }
    const float g = ramp->gain;
    int i = done;
#if defined(__SSE2__)
    const __m128 fill = _mm_set1_ps(g);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(gains + i, fill);
#endif
    for (; i < n; ++i)
        gains[i] = g;
}

namespace
{

// Ends a ramped piece of `piece` samples that reached g, as GainRampRender does.
void FinishRampPiece(GainRamp* ramp, float g, int piece)
{
    ramp->gain = g;
    ramp->rampLeft -= static_cast<size_t>(piece);
    if (ramp->rampLeft == 0)
        ramp->gain = ramp->target; // no drift from the summed steps
}

} // namespace

void GainRampRenderPair(GainRamp* first, GainRamp* second, float* pairs, int n)
{
    int done = 0;
    while (done < n)
    {
        // A stretch in which neither ramp starts or ends a ramp.
        int piece = n - done;
        if (first->rampLeft != 0 && first->rampLeft < static_cast<size_t>(piece))
            piece = static_cast<int>(first->rampLeft);
        if (second->rampLeft != 0 && second->rampLeft < static_cast<size_t>(piece))
            piece = static_cast<int>(second->rampLeft);
        float* p = pairs + 2 * done;
        float a = first->gain;
        float b = second->gain;
        if (first->rampLeft != 0 || second->rampLeft != 0)
        {
            // The ramps step together, one lane each: a lane's sum is the sum the single ramp
            // forms, so the factors are the same. A ramp that does not run steps by -0, which
            // leaves every value as it is (0 and -0 included), so its gain is held.
            const float stepA = first->rampLeft != 0 ? first->step : -0.0f;
            const float stepB = second->rampLeft != 0 ? second->step : -0.0f;
            int i = 0;
#if defined(__SSE2__)
            __m128 v = _mm_setr_ps(a, b, 0.0f, 0.0f);
            const __m128 step = _mm_setr_ps(stepA, stepB, 0.0f, 0.0f);
            // Four pairs per step: the same additions in the same order, two pairs per store.
            for (; i + 4 <= piece; i += 4)
            {
                const __m128 v1 = _mm_add_ps(v, step);
                const __m128 v2 = _mm_add_ps(v1, step);
                const __m128 v3 = _mm_add_ps(v2, step);
                _mm_storeu_ps(p + 2 * i, _mm_movelh_ps(v, v1));
                _mm_storeu_ps(p + 2 * i + 4, _mm_movelh_ps(v2, v3));
                v = _mm_add_ps(v3, step);
            }
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, v);
            a = lanes[0];
            b = lanes[1];
#endif
            for (; i < piece; ++i)
            {
                p[2 * i] = a;
                p[2 * i + 1] = b;
                a += stepA;
                b += stepB;
            }
            if (first->rampLeft != 0)
                FinishRampPiece(first, a, piece);
            if (second->rampLeft != 0)
                FinishRampPiece(second, b, piece);
        }
        else
        {
            VecFillPairs(p, a, b, piece);
        }
        done += piece;
    }
}
