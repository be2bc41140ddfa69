#pragma once

// Second-order (biquad) and first-order filter sections: closed-form designs,
// the one-pole smoothing coefficient, and the block loops that run them. All
// plain functions on caller-owned records: no allocation, no global state.
//
// Designs take single-precision arguments, compute in double precision and
// return coefficients by value. fs is a sample rate in Hz, f a frequency in Hz.

#include "engine/dsp/LookupTable.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoefs
{
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
};

// The identity section {1, 0, 0, 0, 0}: used for degenerate designs and bypass.
extern const BiquadCoefs BiquadPassThrough;

// Direct Form II delay elements of one channel (w1 the newest); zero is silence.
struct BiquadState
{
    double w1;
    double w2;
};

// H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1); its state is one double per channel.
struct FirstOrderCoefs
{
    double b0;
    double b1;
    double a1;
};

// A design request: width is a Q for the shelves and a bandwidth in octaves for
// peak, notch and band-pass; outGain is a linear factor on the numerator.
struct EqParams
{
    float sampleRate; // Hz
    float freq;       // Hz
    float width;      // Q or octaves, by type
    float gainDb;     // dB
    float outGain;    // linear
};

// Design codes understood by EqDesignBiquad.
enum EqFilterType : int
{
    EqTypeLopass = 0,      // two poles, one zero at Nyquist
    EqTypeLopass2 = 1,     // two poles, double zero at Nyquist (no display name)
    EqTypeHipass = 2,      // two poles
    EqTypePeak = 3,        // peaking EQ, width in octaves
    EqTypeNotch = 4,       // width in octaves
    EqTypeBandpass = 5,    // width in octaves
    EqTypeLoShelf = 6,     // Q 0.70710677
    EqTypeHiShelf = 7,     // Q 0.70710677
    EqTypeVintLoShelf = 8, // width is Q
    EqTypeVintHiShelf = 9, // width is Q
    EqTypeResLoShelf = 10, // width is Q
    EqTypeResHiShelf = 11, // width is Q
    EqFilterTypeCount = 12
};

// One row of the display table: a design code and its name.
struct EqFilterTypeName
{
    int code;
    const char* name;
};

// The eleven named designs in display order.
constexpr int kEqFilterTypeNameCount = 11;
extern const EqFilterTypeName EqFilterTypeNames[kEqFilterTypeNameCount];

// Corner factors of the vintage shelves by Q: (0.70710677, 0.53) to (1.4142135, 0.80).
extern const BreakpointTable VintShelfCornerTable;

// Pole p of the one-pole low-pass (1 - p) / (1 - p z^-1) that is -3.0103 dB at
// f: 1 at f = 0, 0.171573 at fs/2. fs = 0 behaves as f at a huge angle.
double OnePoleCoef(float fs, float f);

// Designs the given EqFilterType code from params; unknown codes give BiquadPassThrough.
BiquadCoefs EqDesignBiquad(int type, const EqParams& params);

// Two-pole low-pass with one zero at Nyquist, DC gain `gain` (linear). f at or
// above fs/2 gives the plain gain; f at or below 0 gives the silent set {0,0,0,0,0}.
BiquadCoefs BiquadDesignLowpass(float fs, float f, float gain);

// Two-pole low-pass with a double zero at Nyquist; the same limits as BiquadDesignLowpass.
BiquadCoefs BiquadDesignLowpass2(float fs, float f, float gain);

// Two-pole high-pass, Nyquist gain `gain` (linear). f above fs/2 is taken as
// fs/2; f at or below 0 gives the plain gain.
BiquadCoefs BiquadDesignHighpass(float fs, float f, float gain);

// Peaking EQ: gain 10^(gainDb/20) * outGain at f, outGain at DC and Nyquist.
// bandwidthOct is limited so the upper edge stays at Nyquist; f = 0 gives BiquadPassThrough.
BiquadCoefs BiquadDesignPeak(float fs, float f, float bandwidthOct, float gainDb, float outGain);

// Notch of at least 1/1200 octave at f, outGain elsewhere; f = 0 gives BiquadPassThrough.
BiquadCoefs BiquadDesignNotch(float fs, float f, float bandwidthOct, float outGain);

// Band-pass with gain -outGain (sign inverted) at f; f = 0 gives BiquadPassThrough.
BiquadCoefs BiquadDesignBandpass(float fs, float f, float bandwidthOct, float outGain);

// Shelf core with separate numerator and denominator Q (each at least 0.5):
// gain 10^(gainDb/20) toward Nyquist (high) or DC (low), 1 at the other end.
// The corner angle is kept within [1e-4, 0.9999 pi].
BiquadCoefs BiquadDesignShelf2Q(float fs, float f, float gainDb, float qNum, float qDen, float outGain,
                                bool high);

// Shelf with one Q: half the shelf gain in dB at f.
BiquadCoefs BiquadDesignShelf(float fs, float f, float gainDb, float q, float outGain, bool high);

// Low shelf, Q 0.70710677.
BiquadCoefs BiquadDesignLowShelf(float fs, float f, float gainDb, float outGain);

// High shelf, Q 0.70710677.
BiquadCoefs BiquadDesignHighShelf(float fs, float f, float gainDb, float outGain);

// Low shelf with the caller's Q.
BiquadCoefs BiquadDesignResLowShelf(float fs, float f, float gainDb, float q, float outGain);

// High shelf with the caller's Q.
BiquadCoefs BiquadDesignResHighShelf(float fs, float f, float gainDb, float q, float outGain);

// Vintage shelf: Q clamped to [0.70710677, 1.4142135], corner moved by the Q's
// corner factor, numerator and denominator Q spread with the gain.
BiquadCoefs BiquadDesignVintShelf(float fs, float f, float gainDb, float q, float outGain, bool high);

// Vintage low shelf.
BiquadCoefs BiquadDesignVintLowShelf(float fs, float f, float gainDb, float q, float outGain);

// Vintage high shelf.
BiquadCoefs BiquadDesignVintHighShelf(float fs, float f, float gainDb, float q, float outGain);

// First-order high-pass, Nyquist gain `gain` (linear). f above fs/2 is taken as
// fs/2; f at or below 0 gives {gain, 0, 0}.
FirstOrderCoefs FirstOrderDesignHighpass(float fs, float f, float gain);

// Audio thread. Runs one biquad over n samples of one channel; in == out allowed; n <= 0 does nothing.
void BiquadProcess(const float* in, float* out, int n, const BiquadCoefs* coefs, BiquadState* state);

// Audio thread. Runs one coefficient set over every channel (one state each)
// and advances each pointer in `in` and `out` past the n samples; the same
// pointer array may be passed for both (advanced once). n <= 0 does nothing.
void BiquadProcessMulti(int channels, const float** in, float** out, int n, const BiquadCoefs* coefs,
                        BiquadState* states);

// Audio thread. Runs `sections` biquads in series over every channel, section s with coefs[s]
// and its states states[s][0..channels-1], the signal rounded to float between sections: the
// samples BiquadProcessMulti gives section after section, in fewer passes. in == out allowed; the
// pointers do not move. No section copies in to out; n <= 0 does nothing.
void BiquadProcessSeries(int channels, const float* const* in, float* const* out, int n,
                         const BiquadCoefs* const* coefs, BiquadState* const* states, int sections);

// Audio thread. As BiquadProcessMulti, adding `increments` to every coefficient
// before each sample; afterwards `coefs` holds the stepped values.
void BiquadProcessInterp(int channels, const float** in, float** out, int n, BiquadCoefs* coefs,
                         const BiquadCoefs* increments, BiquadState* states);

// Audio thread. Runs both filters on the same input and outputs (1 - g) old + g new,
// g starting at `position` and growing by `step` after each sample; returns
// the position reached. Advances the pointers as BiquadProcessMulti.
float BiquadProcessCrossfade(int channels, const float** in, float** out, int n, const BiquadCoefs* oldCoefs,
                             BiquadState* oldStates, const BiquadCoefs* newCoefs, BiquadState* newStates,
                             float position, float step);

// Audio thread. Runs a first-order section over one channel; in == out allowed.
void FirstOrderProcess(const float* in, float* out, int n, const FirstOrderCoefs* coefs, double* state);

#if defined(__SSE2__)
// Audio thread. Runs step over n frames of two channels, x0 and x1 into y0 and y1 (in place
// allowed; x0 == x1 with y0 == y1 runs one channel in both lanes): step takes a frame as a pair
// of doubles (channel 0 low) and returns its two results as floats in the low lanes. Frames go
// in order, read and written four samples of a channel at a time where four remain.
template <typename Step>
inline void StereoFramesProcess(const float* x0, const float* x1, float* y0, float* y1, int n, Step&& step)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_loadu_ps(x0 + i), r = _mm_loadu_ps(x1 + i);
        const __m128 lo = _mm_unpacklo_ps(l, r), hi = _mm_unpackhi_ps(l, r);
        const __m128 v0 = step(_mm_cvtps_pd(lo));
        const __m128 v1 = step(_mm_cvtps_pd(_mm_movehl_ps(lo, lo)));
        const __m128 v2 = step(_mm_cvtps_pd(hi));
        const __m128 v3 = step(_mm_cvtps_pd(_mm_movehl_ps(hi, hi)));
        const __m128 v01 = _mm_movelh_ps(v0, v1), v23 = _mm_movelh_ps(v2, v3);
        _mm_storeu_ps(y0 + i, _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(y1 + i, _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < n; ++i)
    {
        const __m128 v = step(_mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(x0 + i), _mm_load_ss(x1 + i))));
        _mm_store_ss(y0 + i, v);
        _mm_store_ss(y1 + i, _mm_shuffle_ps(v, v, 1));
    }
}
#endif
