#pragma once

// Float-vector routines over one channel and over channel arrays, and a few 2-D
// vector helpers. A channel is a pointer to n consecutive samples; n <= 0
// processes nothing. Every routine takes its arguments in one order: the
// destination, then the sources, then the counts (channels, samples), then the
// scalars. Every routine here may run on the audio thread except
// VecAlloc and VecFree.

#include <cstdint>

// Audio thread. dst[i] := 0.
void VecClear(float* dst, int n);

// Audio thread. dst[i] := src[i]; correct for overlapping ranges.
void VecCopy(float* dst, const float* src, int n);

// Audio thread. Forward element-by-element copy (no overlap handling).
void VecCopyPlain(float* dst, const float* src, int n);

// Audio thread. dst[i] := x * src[i]; dst == src allowed.
void VecCopyScaled(float* dst, const float* src, int n, float x);

// Audio thread. dst[i] := x * src[i] in a plain loop.
void VecCopyScaledPlain(float* dst, const float* src, int n, float x);

// Audio thread. dst[i] := dst[i] * x.
void VecScale(float* dst, int n, float x);

// Audio thread. Same as VecScale.
void VecScaleSimd(float* dst, int n, float x);

// Audio thread. dst[i] := dst[i] * src[i] (windowing).
void VecMul(float* dst, const float* src, int n);

// Audio thread. dst[i] := dst[i] + src[i].
void VecAdd(float* dst, const float* src, int n);

// Audio thread. Same as VecAdd.
void VecAccumulate(float* dst, const float* src, int n);

// Audio thread. dst[i] := g * src[i] with g += step after each sample; returns
// the final g. Sequential, so the result does not depend on how a ramp is cut.
float VecScaleRamp(float* dst, const float* src, int n, float g, float step);

// dst[2i] := a and dst[2i + 1] := b for i below n (pairs interleaved, as factor pairs are kept).
void VecFillPairs(float* dst, float a, float b, int n);

// Allocates n zeroed floats through the engine's allocation hooks; null on failure or n <= 0.
float* VecAlloc(int n);

// Frees a vector from VecAlloc; null does nothing.
void VecFree(float* p);

// Audio thread. VecClear on each of numCh channels.
void MultiVecClear(float* const* ch, int numCh, int n);

// Audio thread. VecAdd per channel.
void MultiVecAdd(float* const* dst, const float* const* src, int numCh, int n);

// Audio thread. VecCopy per channel; a channel copied onto itself is skipped.
void MultiVecCopy(float* const* dst, const float* const* src, int numCh, int n);

// Audio thread. dst[i] := src[i] when finite, else 0 (NaN and both infinities); every finite value
// keeps its bits (-0 and denormals included). dst == src allowed, other overlaps not.
void VecCopyFinite(float* dst, const float* src, int n);

// Audio thread. VecCopyFinite per channel (a channel onto itself is cleaned in place).
void MultiVecCopyFinite(float* const* dst, const float* const* src, int numCh, int n);

// -x for x < 0, else 0 (not an absolute value).
inline float NegPart(float x)
{
    return x < 0.0f ? -x : 0.0f;
}

// re^2 + im^2 of the complex value z[0] + j z[1].
inline float ComplexPower(const float* z)
{
    return z[0] * z[0] + z[1] * z[1];
}

// Audio thread. out[k] := re^2 + im^2 of the k-th of n interleaved (re, im) pairs in `in`.
void PowerSpectrumPairs(float* out, const float* in, int n);

// x with its sign bit flipped (also for zeros and NaNs).
double NegateDoubleBits(double x);

// A 2-D vector.
struct Vec2
{
    float x;
    float y;
};

// (x s, y s).
Vec2 Vec2Scale(Vec2 v, float s);

// a + b.
Vec2 Vec2Add(Vec2 a, Vec2 b);

// Euclidean distance between a and b.
float Vec2Distance(Vec2 a, Vec2 b);

// (y, -x).
Vec2 Vec2Perp(Vec2 v);

// Divides *v by its length when that is above 0 (else leaves it); returns the length.
float Vec2Normalize(Vec2* v);

// x * x.
inline float Square(float x)
{
    return x * x;
}
