/*
 * Tracks the recent peak magnitude of a signal: the stored envelope shrinks by a fixed factor per
 * sample and is lifted to the sample's magnitude when that is larger. The factor is derived when
 * the decay time is set, so processing only multiplies and compares. The envelope is kept in the
 * struct between calls, so a decay continues across block borders.
 */
#include "engine/dsp/PeakFollower.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/Biquad.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

PeakFollower* PeakFollowerCreate(float sampleRate, float decayTime)
{
    PeakFollower* follower = static_cast<PeakFollower*>(MemAlloc(sizeof(PeakFollower)));
    if (follower != nullptr)
        PeakFollowerInit(follower, sampleRate, decayTime);
    return follower;
}

void PeakFollowerInit(PeakFollower* follower, float sampleRate, float decayTime)
{
    // The rate goes in first because PeakFollowerSetTime reads it to derive the factor.
    follower->sampleRate = sampleRate;
    follower->env = 0.0;
    PeakFollowerSetTime(follower, decayTime);
}

void PeakFollowerSetTime(PeakFollower* follower, float decayTime)
{
    follower->decayTime = decayTime;
    // The test also keeps the division away from zero; with factor 0 the output is |x|.
    follower->coef =
        decayTime > 0.0f ? static_cast<float>(OnePoleCoef(follower->sampleRate, 1.0f / decayTime)) : 0.0f;
}

void PeakFollowerProcess(PeakFollower* follower, const float* in, float* out, int n)
{
    const double coef = follower->coef;
    double env = follower->env;
    int i = 0;
#if defined(__SSE2__)
    // Four samples a pass: the magnitudes and the stores side by side, the envelope one sample
    // after the other; maxsd(a, e) is exactly "a > e ? a : e".
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128d c = _mm_set_sd(coef);
    __m128d e = _mm_set_sd(env);
    for (; i + 4 <= n; i += 4)
    {
        // All four inputs are loaded before the store below, so out may equal in.
        const __m128 x = _mm_and_ps(_mm_loadu_ps(in + i), absMask);
        const __m128d a01 = _mm_cvtps_pd(x);
        const __m128d a23 = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        const __m128d e0 = _mm_max_sd(a01, _mm_mul_sd(e, c));
        const __m128d e1 = _mm_max_sd(_mm_unpackhi_pd(a01, a01), _mm_mul_sd(e0, c));
        const __m128d e2 = _mm_max_sd(a23, _mm_mul_sd(e1, c));
        e = _mm_max_sd(_mm_unpackhi_pd(a23, a23), _mm_mul_sd(e2, c));
        const __m128 y01 = _mm_cvtpd_ps(_mm_unpacklo_pd(e0, e1));
        const __m128 y23 = _mm_cvtpd_ps(_mm_unpacklo_pd(e2, e));
        _mm_storeu_ps(out + i, _mm_movelh_ps(y01, y23));
    }
    env = _mm_cvtsd_f64(e);
#endif
    for (; i < n; ++i)
    {
        // Decay comes before the comparison: with coef 0.5 and env 1.0, inputs 0.2 and 0.3 give
        // 0.5 and 0.3.
        env *= coef;
        const double a = std::fabs(static_cast<double>(in[i]));
        env = a > env ? a : env;
        out[i] = static_cast<float>(env);
    }
    follower->env = env;
}

void PeakFollowerDestroy(PeakFollower* follower)
{
    MemFree(follower);
}
