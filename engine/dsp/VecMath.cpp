/*
 * Implements the sample loops, the allocation pair and the small 2-D helpers. The MultiVec
 * routines loop over channels and call their single-channel counterparts, so the edge cases are
 * settled in the latter. Two routines on interleaved pairs have an SSE2 path that uses unaligned
 * loads and stores, followed by a scalar loop for the remainder, which does all the work where
 * SSE2 is absent.
 */
#include "engine/dsp/VecMath.h"

#include "engine/base/AllocHooks.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void VecClear(float* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = 0.0f;
}

void VecCopy(float* dst, const float* src, int n)
{
    // The n > 0 test must precede the cast: a negative n turned into size_t would be a huge byte
    // count.
    if (n > 0 && dst != src)
        std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
}

void VecCopyPlain(float* dst, const float* src, int n)
{
    // With dst == src + 1 this order would spread src[0] over the whole range; VecCopy handles
    // such overlaps.
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
}

void VecCopyScaled(float* dst, const float* src, int n, float x)
{
    for (int i = 0; i < n; ++i)
        dst[i] = x * src[i];
}

void VecCopyScaledPlain(float* dst, const float* src, int n, float x)
{
    for (int i = 0; i < n; ++i)
        dst[i] = x * src[i];
}

void VecScale(float* dst, int n, float x)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= x;
}

void VecScaleSimd(float* dst, int n, float x)
{
    VecScale(dst, n, x);
}

void VecMul(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= src[i];
}

void VecAdd(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

void VecAccumulate(float* dst, const float* src, int n)
{
    VecAdd(dst, src, n);
}

float VecScaleRamp(float* dst, const float* src, int n, float g, float step)
{
    // The gain is used before it is stepped, so the returned g belongs to the next sample and can
    // be passed to the next call. From g = 0 with step 0.25, four samples get 0, 0.25, 0.5 and
    // 0.75, and 1 is returned.
    for (int i = 0; i < n; ++i)
    {
        dst[i] = g * src[i];
        g += step;
    }
    return g;
}

float* VecAlloc(int n)
{
    if (n <= 0)
        return nullptr;
    return static_cast<float*>(MemAllocZeroed(static_cast<size_t>(n) * sizeof(float)));
}

void VecFree(float* p)
{
    MemFree(p);
}

void MultiVecClear(float* const* ch, int numCh, int n)
{
    for (int c = 0; c < numCh; ++c)
        VecClear(ch[c], n);
}

void MultiVecAdd(float* const* dst, const float* const* src, int numCh, int n)
{
    for (int c = 0; c < numCh; ++c)
        VecAdd(dst[c], src[c], n);
}

void MultiVecCopy(float* const* dst, const float* const* src, int numCh, int n)
{
    for (int c = 0; c < numCh; ++c)
        if (dst[c] != src[c])
            VecCopy(dst[c], src[c], n);
}

void VecCopyFinite(float* dst, const float* src, int n)
{
    // On the bits, so no floating-point mode (flush-to-zero, denormals-are-zero) touches a finite
    // value: a sample whose exponent bits are all set is a NaN or an infinity.
    constexpr uint32_t kExponent = 0x7f800000u;
    for (int i = 0; i < n; ++i)
    {
        // The sample goes through a local integer, which makes in-place use work. 0x7fc00000 (a
        // NaN) becomes 0, while 0x80000000 (-0) has a clear exponent and passes unchanged.
        uint32_t bits;
        std::memcpy(&bits, &src[i], sizeof bits);
        bits = (bits & kExponent) == kExponent ? 0u : bits;
        std::memcpy(&dst[i], &bits, sizeof bits);
    }
}

void MultiVecCopyFinite(float* const* dst, const float* const* src, int numCh, int n)
{
    for (int c = 0; c < numCh; ++c)
        VecCopyFinite(dst[c], src[c], n);
}

void PowerSpectrumPairs(float* out, const float* in, int n)
{
    // k is shared by both loops: for n = 10 the SSE2 loop does bins 0 to 7 and the scalar loop
    // bins 8 and 9.
    int k = 0;
#if defined(__SSE2__)
    // Four pairs at a time: the squares of (re, im) pairs, then the real and the imaginary squares
    // gathered and added, per bin the same operations in the same order as ComplexPower.
    for (; k + 4 <= n; k += 4)
    {
        const __m128 a = _mm_loadu_ps(in + 2 * k); // re0 im0 re1 im1
        const __m128 b = _mm_loadu_ps(in + 2 * k + 4);
        const __m128 a2 = _mm_mul_ps(a, a);
        const __m128 b2 = _mm_mul_ps(b, b);
        // Lanes 0 and 2 of both registers hold the real squares, lanes 1 and 3 the imaginary ones,
        // so the sums come out in bin order.
        const __m128 re2 = _mm_shuffle_ps(a2, b2, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im2 = _mm_shuffle_ps(a2, b2, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(out + k, _mm_add_ps(re2, im2));
    }
#endif
    for (; k < n; ++k)
        out[k] = ComplexPower(in + 2 * k);
}

double NegateDoubleBits(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Flipping the bit turns 0 into -0, which the subtraction 0 - x would not do.
    bits ^= uint64_t(1) << 63;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

Vec2 Vec2Scale(Vec2 v, float s)
{
    return Vec2{v.x * s, v.y * s};
}

Vec2 Vec2Add(Vec2 a, Vec2 b)
{
    return Vec2{a.x + b.x, a.y + b.y};
}

float Vec2Distance(Vec2 a, Vec2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Vec2 Vec2Perp(Vec2 v)
{
    // A quarter turn that keeps the length: (1, 0) gives (0, -1).
    return Vec2{v.y, -v.x};
}

float Vec2Normalize(Vec2* v)
{
    const float len = std::sqrt(v->x * v->x + v->y * v->y);
    // Guards the division: a zero vector stays as it is and 0 is returned. A NaN length also fails
    // the test. (3, 4) becomes (0.6, 0.8) and returns 5.
    if (len > 0.0f)
    {
        v->x /= len;
        v->y /= len;
    }
    return len;
}

void VecFillPairs(float* dst, float a, float b, int n)
{
    int i = 0;
#if defined(__SSE2__)
    // setr lists the lowest lane first, so memory receives a, b, a, b.
    const __m128 fill = _mm_setr_ps(a, b, a, b);
    // i counts pairs, so dst needs room for 2n floats. For n = 7 this loop fills pairs 0 to 3, the
    // next one pairs 4 and 5, and the scalar loop pair 6.
    for (; i + 4 <= n; i += 4)
    {
        _mm_storeu_ps(dst + 2 * i, fill);
        _mm_storeu_ps(dst + 2 * i + 4, fill);
    }
    for (; i + 2 <= n; i += 2)
        _mm_storeu_ps(dst + 2 * i, fill);
#endif
    for (; i < n; ++i)
    {
        dst[2 * i] = a;
        dst[2 * i + 1] = b;
    }
}
