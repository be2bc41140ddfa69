#include "engine/dsp/Biquad.h"

#include "engine/dsp/SafeMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kLn2 = 0.69314718055995;
constexpr double kSqrt2 = 1.4142135623731;
constexpr float kShelfQ = 0.70710677f;

// Angle 2 pi f / fs with fs = 0 guarded.
double Angle(float fs, float f)
{
    return SafeDiv(2.0 * kPi * static_cast<double>(f), static_cast<double>(fs));
}

BiquadCoefs PlainGain(double gain)
{
    return BiquadCoefs{gain, 0.0, 0.0, 0.0, 0.0};
}

// Shared pole pair of the two-pole low- and high-pass: the one-pole pole at
// f / sqrt 2 placed at the angle of that frequency.
struct TwoPole
{
    double p;
    double c;
};

TwoPole TwoPolePoles(float fs, float f)
{
    const float g = static_cast<float>(static_cast<double>(f) / kSqrt2);
    TwoPole tp;
    tp.c = std::cos(Angle(fs, g));
    tp.p = OnePoleCoef(fs, g);
    return tp;
}

// Low-pass limits shared by both zero placements; returns false when `out` is final.
bool LowpassLimits(float fs, float& f, float gain, BiquadCoefs& out)
{
    const float nyquist = fs * 0.5f;
    if (f > nyquist)
        f = nyquist;
    if (f == nyquist)
    {
        out = PlainGain(gain);
        return false;
    }
    if (f <= 0.0f)
    {
        // A zero cut-off would leave a double pole at z = 1 under a zero
        // numerator, an unbounded state; silence is the stable answer.
        out = BiquadCoefs{0.0, 0.0, 0.0, 0.0, 0.0};
        return false;
    }
    return true;
}

// The all-pass based sections (peak, notch, band-pass) share their denominator.
BiquadCoefs AllpassDenominator(double k, double c)
{
    return BiquadCoefs{0.0, 0.0, 0.0, -(1.0 + k) * c, k};
}

float ClampFreq(float fs, float f)
{
    const float nyquist = fs * 0.5f;
    if (f > nyquist)
        f = nyquist;
    if (f < 0.0f)
        f = 0.0f;
    return f;
}

// Notch and band-pass: angle, cosine and all-pass coefficient from band edges
// w*r and w/r, r limited so the upper edge stays at or below Nyquist. Returns
// false where the section degenerates (0 Hz, or k <= -1): BiquadPassThrough.
bool BandAllpass(float fs, float f, double bandwidthOct, double& k, double& c)
{
    const double w = Angle(fs, ClampFreq(fs, f));
    c = std::cos(w);
    if (c >= 1.0)
        return false;
    double r = std::pow(2.0, bandwidthOct / 2.0);
    r = std::min(r, SafeDiv(kPi, w));
    const double hi = w * r;
    const double lo = SafeDiv(w, r);
    const double t = SafeTan((hi - lo) / 2.0);
    k = SafeDiv(1.0 - t, 1.0 + t);
    return k > -1.0;
}

} // namespace

const BiquadCoefs BiquadPassThrough = {1.0, 0.0, 0.0, 0.0, 0.0};

const EqFilterTypeName EqFilterTypeNames[kEqFilterTypeNameCount] = {
    {EqTypePeak, "P-metric"},       {EqTypeLoShelf, "Lo Shelf"},    {EqTypeHiShelf, "Hi Shelf"},
    {EqTypeVintLoShelf, "Vint LS"}, {EqTypeVintHiShelf, "Vint HS"}, {EqTypeLopass, "Lopass"},
    {EqTypeHipass, "Hipass"},       {EqTypeNotch, "Notch"},         {EqTypeBandpass, "Bandp"},
    {EqTypeResLoShelf, "Res LS"},   {EqTypeResHiShelf, "Res HS"},
};

namespace
{
const BreakpointPoint kVintShelfCorners[] = {
    {0.70710677f, 0.53f}, {1.0f, 0.66f}, {1.2f, 0.74f}, {1.4142135f, 0.80f}};
}

const BreakpointTable VintShelfCornerTable = {kVintShelfCorners, 4};

double OnePoleCoef(float fs, float f)
{
    const double c = std::cos(Angle(fs, f));
    const double d = 2.0 * c - 4.0;
    return (-d - std::sqrt(std::max(0.0, d * d - 4.0))) / 2.0;
}

BiquadCoefs BiquadDesignLowpass(float fs, float f, float gain)
{
    BiquadCoefs out;
    if (!LowpassLimits(fs, f, gain, out))
        return out;
    const TwoPole tp = TwoPolePoles(fs, f);
    const double k = (1.0 - 2.0 * tp.p * tp.c + tp.p * tp.p) * gain / 2.0;
    return BiquadCoefs{k, k, 0.0, -2.0 * tp.p * tp.c, tp.p * tp.p};
}

BiquadCoefs BiquadDesignLowpass2(float fs, float f, float gain)
{
    BiquadCoefs out;
    if (!LowpassLimits(fs, f, gain, out))
        return out;
    const TwoPole tp = TwoPolePoles(fs, f);
    const double k = (1.0 - 2.0 * tp.p * tp.c + tp.p * tp.p) * gain / 4.0;
    return BiquadCoefs{k, 2.0 * k, k, -2.0 * tp.p * tp.c, tp.p * tp.p};
}

BiquadCoefs BiquadDesignHighpass(float fs, float f, float gain)
{
    const float nyquist = fs * 0.5f;
    if (f > nyquist)
        f = nyquist;
    if (f <= 0.0f)
        return PlainGain(gain);
    const TwoPole tp = TwoPolePoles(fs, f);
    const double k = (1.0 + 2.0 * tp.p * tp.c + tp.p * tp.p) * gain / 4.0;
    return BiquadCoefs{k, -2.0 * k, k, -2.0 * tp.p * tp.c, tp.p * tp.p};
}

BiquadCoefs BiquadDesignPeak(float fs, float f, float bandwidthOct, float gainDb, float outGain)
{
    f = ClampFreq(fs, f);
    const double w = Angle(fs, f);
    const double c = std::cos(w);
    // Tested before anything else: at 0 Hz sin w is 0 and the width term
    // below would multiply 0 by infinity.
    if (c >= 1.0)
        return BiquadPassThrough;
    const double G = std::pow(10.0, gainDb / 20.0);
    const double bwMax = 2.0 * (std::log(kPi) - SafeLog(w)) / kLn2;
    const double bw = std::min(static_cast<double>(bandwidthOct), bwMax);
    const double sw = std::sin(w);
    const double alpha = sw * std::sinh(SafeDiv(kLn2 * bw * w, 2.0 * sw));
    const double u = SafeDiv(alpha, std::sqrt(G));
    const double k = (1.0 - u) / (1.0 + u);
    if (!(k > -1.0))
        return BiquadPassThrough;
    const double og = outGain;
    BiquadCoefs out = AllpassDenominator(k, c);
    out.b0 = og * ((1.0 + k) + G * (1.0 - k)) / 2.0;
    out.b1 = -og * (1.0 + k) * c;
    out.b2 = og * ((1.0 + k) - G * (1.0 - k)) / 2.0;
    return out;
}

BiquadCoefs BiquadDesignNotch(float fs, float f, float bandwidthOct, float outGain)
{
    double k, c;
    if (!BandAllpass(fs, f, std::max(bandwidthOct, 0.00083333335f), k, c))
        return BiquadPassThrough;
    const double og = outGain;
    BiquadCoefs out = AllpassDenominator(k, c);
    out.b0 = og * (1.0 + k) / 2.0;
    out.b1 = -og * (1.0 + k) * c;
    out.b2 = out.b0;
    return out;
}

BiquadCoefs BiquadDesignBandpass(float fs, float f, float bandwidthOct, float outGain)
{
    double k, c;
    if (!BandAllpass(fs, f, bandwidthOct, k, c))
        return BiquadPassThrough;
    const double m = static_cast<double>(outGain) * (k - 1.0) / 2.0;
    BiquadCoefs out = AllpassDenominator(k, c);
    out.b0 = m;
    out.b1 = 0.0;
    out.b2 = -m;
    return out;
}

BiquadCoefs BiquadDesignShelf2Q(float fs, float f, float gainDb, float qNum, float qDen, float outGain,
                                bool high)
{
    // The prototype has its corner at fs/4; an all-pass substitution moves it to f.
    const double w = std::clamp(Angle(fs, f), 1e-4, 3.141278494324434);
    const double o = SafeTan((w - kHalfPi) / 2.0);

    const double G = std::pow(10.0, gainDb / 20.0);
    const double Gb = std::sqrt(G);
    const double G2 = G * G;
    const double Gb2 = Gb * Gb;
    const double u = std::fabs(G2 - Gb2) > 1e-6 ? std::pow((Gb2 - 1.0) / (G2 - Gb2), 0.25) : 1.0;

    const double s = high ? 2.0 : -2.0;
    const float qd = 1.0f / std::max(qDen, 0.5f);
    const float qn = 1.0f / std::max(qNum, 0.5f);
    const double u2 = u * u;
    const double D0 = u2 + 1.0 + qd * u;
    const double D1 = s * (1.0 - u2);
    const double D2 = u2 + 1.0 - qd * u;
    const double v = Gb * u;
    const double v2 = v * v;
    const double N0 = v2 + 1.0 + qn * v;
    const double N1 = s * (1.0 - v2);
    const double N2 = v2 + 1.0 - qn * v;

    const double o2 = o * o;
    const double E = D0 + D1 * o + D2 * o2;
    const double invE = E == 0.0 ? kSafeMathHuge : 1.0 / E;
    const double nScale = static_cast<double>(outGain) * invE;

    BiquadCoefs out;
    out.a1 = (2.0 * o * (D0 + D2) + (1.0 + o2) * D1) * invE;
    out.a2 = (D0 * o2 + D1 * o + D2) * invE;
    out.b0 = (N0 + N1 * o + N2 * o2) * nScale;
    out.b1 = (2.0 * o * (N0 + N2) + (1.0 + o2) * N1) * nScale;
    out.b2 = (N0 * o2 + N1 * o + N2) * nScale;
    return out;
}

BiquadCoefs BiquadDesignShelf(float fs, float f, float gainDb, float q, float outGain, bool high)
{
    return BiquadDesignShelf2Q(fs, f, gainDb, q, q, outGain, high);
}

BiquadCoefs BiquadDesignLowShelf(float fs, float f, float gainDb, float outGain)
{
    return BiquadDesignShelf(fs, f, gainDb, kShelfQ, outGain, false);
}

BiquadCoefs BiquadDesignHighShelf(float fs, float f, float gainDb, float outGain)
{
    return BiquadDesignShelf(fs, f, gainDb, kShelfQ, outGain, true);
}

BiquadCoefs BiquadDesignResLowShelf(float fs, float f, float gainDb, float q, float outGain)
{
    return BiquadDesignShelf(fs, f, gainDb, q, outGain, false);
}

BiquadCoefs BiquadDesignResHighShelf(float fs, float f, float gainDb, float q, float outGain)
{
    return BiquadDesignShelf(fs, f, gainDb, q, outGain, true);
}

BiquadCoefs BiquadDesignVintShelf(float fs, float f, float gainDb, float q, float outGain, bool high)
{
    q = std::clamp(q, 0.70710677f, 1.4142135f);
    const float m = BreakpointTableLookup(&VintShelfCornerTable, q);
    const float corner = high ? f * m : f / m;
    const double r = (static_cast<double>(q) - 0.7071067811865476) / 0.7071067811865476;
    const double g = std::fabs(static_cast<double>(gainDb));
    const float qUp = static_cast<float>(q + g * (0.032944 * (1.0 - r) + 0.063333 * r));
    const float qDown = static_cast<float>(q - g * (0.027222 * r + 0.0115 * (1.0 - r)));
    const bool boost = gainDb >= 0.0f;
    return BiquadDesignShelf2Q(fs, corner, gainDb, boost ? qUp : qDown, boost ? qDown : qUp, outGain, high);
}

BiquadCoefs BiquadDesignVintLowShelf(float fs, float f, float gainDb, float q, float outGain)
{
    return BiquadDesignVintShelf(fs, f, gainDb, q, outGain, false);
}

BiquadCoefs BiquadDesignVintHighShelf(float fs, float f, float gainDb, float q, float outGain)
{
    return BiquadDesignVintShelf(fs, f, gainDb, q, outGain, true);
}

FirstOrderCoefs FirstOrderDesignHighpass(float fs, float f, float gain)
{
    const float nyquist = fs * 0.5f;
    if (f > nyquist)
        f = nyquist;
    if (f <= 0.0f)
        return FirstOrderCoefs{gain, 0.0, 0.0};
    const double p = OnePoleCoef(fs, f);
    const double k = (1.0 + p) * gain / 2.0;
    return FirstOrderCoefs{k, -k, -p};
}

BiquadCoefs EqDesignBiquad(int type, const EqParams& p)
{
    switch (type)
    {
    case EqTypeLopass:
        return BiquadDesignLowpass(p.sampleRate, p.freq, p.outGain);
    case EqTypeLopass2:
        return BiquadDesignLowpass2(p.sampleRate, p.freq, p.outGain);
    case EqTypeHipass:
        return BiquadDesignHighpass(p.sampleRate, p.freq, p.outGain);
    case EqTypePeak:
        return BiquadDesignPeak(p.sampleRate, p.freq, p.width, p.gainDb, p.outGain);
    case EqTypeNotch:
        return BiquadDesignNotch(p.sampleRate, p.freq, p.width, p.outGain);
    case EqTypeBandpass:
        return BiquadDesignBandpass(p.sampleRate, p.freq, p.width, p.outGain);
    case EqTypeLoShelf:
        return BiquadDesignLowShelf(p.sampleRate, p.freq, p.gainDb, p.outGain);
    case EqTypeHiShelf:
        return BiquadDesignHighShelf(p.sampleRate, p.freq, p.gainDb, p.outGain);
    case EqTypeVintLoShelf:
        return BiquadDesignVintLowShelf(p.sampleRate, p.freq, p.gainDb, p.width, p.outGain);
    case EqTypeVintHiShelf:
        return BiquadDesignVintHighShelf(p.sampleRate, p.freq, p.gainDb, p.width, p.outGain);
    case EqTypeResLoShelf:
        return BiquadDesignResLowShelf(p.sampleRate, p.freq, p.gainDb, p.width, p.outGain);
    case EqTypeResHiShelf:
        return BiquadDesignResHighShelf(p.sampleRate, p.freq, p.gainDb, p.width, p.outGain);
    default:
        return BiquadPassThrough;
    }
}

namespace
{

#if defined(__SSE2__)
// The longest run of sections one pass filters with every state held in registers; longer
// series run in passes of at most this many sections.
constexpr int kSeriesGroup = 5;

// One sample of two channels (one per lane) through the sections: lane by lane the operations
// of BiquadProcess in the same order. w1 and w2 are the delay elements; the new one is written
// over w2 (the caller swaps the two). With sharedA1 (b1 equal to a1, as in the notch and peak
// designs at unit output gain) the product a1 w1 also serves as b1 w1; with notch as well (b2
// equal to b0) b2 w2 is the product b0 w of two samples before, kept in b0w2 and replaced by
// the new one. Returns the two floats in the low lanes.
template <int sections, bool sharedA1, bool notch>
inline __m128 SeriesPairStep(__m128d x, const __m128d* b0, const __m128d* b1, const __m128d* b2,
                             const __m128d* a1, const __m128d* a2, const __m128d* w1, __m128d* w2,
                             __m128d* b0w2)
{
    __m128 v = _mm_setzero_ps();
    for (int s = 0; s < sections; ++s)
    {
        const __m128d a1w1 = _mm_mul_pd(a1[s], w1[s]);
        const __m128d b1w1 = sharedA1 ? a1w1 : _mm_mul_pd(b1[s], w1[s]);
        const __m128d w = _mm_sub_pd(_mm_sub_pd(x, a1w1), _mm_mul_pd(a2[s], w2[s]));
        const __m128d b0w = _mm_mul_pd(b0[s], w);
        const __m128d y = _mm_add_pd(_mm_add_pd(b0w, b1w1), notch ? b0w2[s] : _mm_mul_pd(b2[s], w2[s]));
        w2[s] = w;
        if (notch)
            b0w2[s] = b0w;
        v = _mm_cvtpd_ps(y);
        if (s + 1 < sections)
            x = _mm_cvtps_pd(v);
    }
    return v;
}

// Channels c0 and c1 at once, one per lane of a pair of doubles; each channel's samples come out
// bit for bit as BiquadProcess gives them section after section. A single channel is run as c0 ==
// c1 (with x0 == x1, y0 == y1): both lanes then compute the same values.
template <int sections, bool sharedA1, bool notch>
void SeriesPair(const BiquadCoefs* const* coefs, BiquadState* const* states, int c0, int c1, const float* x0,
                const float* x1, float* y0, float* y1, int n)
{
    __m128d b0[sections], b1[sections], b2[sections], a1[sections], a2[sections];
    __m128d p[sections], q[sections], b0p[sections], b0q[sections];
    for (int s = 0; s < sections; ++s)
    {
        b0[s] = _mm_set1_pd(coefs[s]->b0);
        b1[s] = _mm_set1_pd(coefs[s]->b1);
        b2[s] = _mm_set1_pd(coefs[s]->b2);
        a1[s] = _mm_set1_pd(coefs[s]->a1);
        a2[s] = _mm_set1_pd(coefs[s]->a2);
        p[s] = _mm_set_pd(states[s][c1].w1, states[s][c0].w1);
        q[s] = _mm_set_pd(states[s][c1].w2, states[s][c0].w2);
        b0p[s] = _mm_mul_pd(b0[s], p[s]);
        b0q[s] = _mm_mul_pd(b0[s], q[s]);
    }
    StereoFramesProcess(x0, x1, y0, y1, n,
                        [&](__m128d x)
                        {
                            const __m128 v =
                                SeriesPairStep<sections, sharedA1, notch>(x, b0, b1, b2, a1, a2, p, q, b0q);
                            // The new delay element is in q: p and q trade the roles of w1 and w2
                            // (and b0p and b0q their products).
                            for (int s = 0; s < sections; ++s)
                            {
                                std::swap(p[s], q[s]);
                                if (notch)
                                    std::swap(b0p[s], b0q[s]);
                            }
                            return v;
                        });
    for (int s = 0; s < sections; ++s)
    {
        _mm_storeh_pd(&states[s][c1].w1, p[s]);
        _mm_storeh_pd(&states[s][c1].w2, q[s]);
        _mm_storel_pd(&states[s][c0].w1, p[s]);
        _mm_storel_pd(&states[s][c0].w2, q[s]);
    }
}

// SeriesPair for 1 to kSeriesGroup sections (the caller runs groups of at most that many).
template <bool sharedA1, bool notch>
void SeriesPairAnyCount(const BiquadCoefs* const* coefs, BiquadState* const* states, int sections, int c0,
                        int c1, const float* x0, const float* x1, float* y0, float* y1, int n)
{
    using Series = void (*)(const BiquadCoefs* const*, BiquadState* const*, int, int, const float*, const float*,
                            float*, float*, int);
    static constexpr Series kSeries[] = {SeriesPair<1, sharedA1, notch>, SeriesPair<2, sharedA1, notch>,
                                         SeriesPair<3, sharedA1, notch>, SeriesPair<4, sharedA1, notch>,
                                         SeriesPair<5, sharedA1, notch>};
    static_assert(sizeof(kSeries) / sizeof(kSeries[0]) == kSeriesGroup, "one loop per group size");
    kSeries[std::clamp(sections, 1, kSeriesGroup) - 1](coefs, states, c0, c1, x0, x1, y0, y1, n);
}

bool SameBits(const double& a, const double& b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

void SeriesPairAny(const BiquadCoefs* const* coefs, BiquadState* const* states, int sections, int c0, int c1,
                   const float* x0, const float* x1, float* y0, float* y1, int n)
{
    // Bit for bit equal coefficients give bit for bit equal products, which are then computed once.
    bool sharedA1 = true, notch = true;
    for (int s = 0; s < sections; ++s)
    {
        sharedA1 = sharedA1 && SameBits(coefs[s]->a1, coefs[s]->b1);
        notch = notch && SameBits(coefs[s]->b0, coefs[s]->b2);
    }
    if (sharedA1 && notch)
        SeriesPairAnyCount<true, true>(coefs, states, sections, c0, c1, x0, x1, y0, y1, n);
    else if (sharedA1)
        SeriesPairAnyCount<true, false>(coefs, states, sections, c0, c1, x0, x1, y0, y1, n);
    else
        SeriesPairAnyCount<false, false>(coefs, states, sections, c0, c1, x0, x1, y0, y1, n);
}
#endif

// Moves every channel pointer past n samples; a shared pointer array moves once.
void AdvancePointers(int channels, const float** in, float** out, int n)
{
    for (int ch = 0; ch < channels; ++ch)
        in[ch] += n;
    if (static_cast<const void*>(in) != static_cast<const void*>(out))
        for (int ch = 0; ch < channels; ++ch)
            out[ch] += n;
}

} // namespace

void BiquadProcess(const float* in, float* out, int n, const BiquadCoefs* coefs, BiquadState* state)
{
    const double b0 = coefs->b0, b1 = coefs->b1, b2 = coefs->b2, a1 = coefs->a1, a2 = coefs->a2;
    double w1 = state->w1, w2 = state->w2;
    for (int i = 0; i < n; ++i)
    {
        const double w = static_cast<double>(in[i]) - a1 * w1 - a2 * w2;
        out[i] = static_cast<float>(b0 * w + b1 * w1 + b2 * w2);
        w2 = w1;
        w1 = w;
    }
    state->w1 = w1;
    state->w2 = w2;
}

void BiquadProcessSeries(int channels, const float* const* in, float* const* out, int n,
                         const BiquadCoefs* const* coefs, BiquadState* const* states, int sections)
{
    if (n <= 0)
        return;
    if (sections <= 0)
    {
        for (int ch = 0; ch < channels; ++ch)
            if (in[ch] != out[ch])
                std::memmove(out[ch], in[ch], sizeof(float) * static_cast<size_t>(n));
        return;
    }
#if defined(__SSE2__)
    // Channels in pairs, an odd last one paired with itself.
    for (int ch = 0; ch < channels; ch += 2)
    {
        const int other = std::min(ch + 1, channels - 1);
        for (int s = 0; s < sections; s += kSeriesGroup)
            SeriesPairAny(coefs + s, states + s, std::min(kSeriesGroup, sections - s), ch, other,
                          s == 0 ? in[ch] : out[ch], s == 0 ? in[other] : out[other], out[ch], out[other], n);
    }
#else
    for (int ch = 0; ch < channels; ++ch)
        for (int s = 0; s < sections; ++s)
            BiquadProcess(s == 0 ? in[ch] : out[ch], out[ch], n, coefs[s], &states[s][ch]);
#endif
}

void BiquadProcessMulti(int channels, const float** in, float** out, int n, const BiquadCoefs* coefs,
                        BiquadState* states)
{
    if (n <= 0)
        return;
    BiquadProcessSeries(channels, in, out, n, &coefs, &states, 1);
    AdvancePointers(channels, in, out, n);
}

void BiquadProcessInterp(int channels, const float** in, float** out, int n, BiquadCoefs* coefs,
                         const BiquadCoefs* increments, BiquadState* states)
{
    if (n <= 0)
        return;
    const double d0 = increments->b0, d1 = increments->b1, d2 = increments->b2;
    const double da1 = increments->a1, da2 = increments->a2;
    for (int ch = 0; ch < channels; ++ch)
    {
        double b0 = coefs->b0, b1 = coefs->b1, b2 = coefs->b2, a1 = coefs->a1, a2 = coefs->a2;
        double w1 = states[ch].w1, w2 = states[ch].w2;
        const float* x = in[ch];
        float* y = out[ch];
        for (int i = 0; i < n; ++i)
        {
            b0 += d0;
            b1 += d1;
            b2 += d2;
            a1 += da1;
            a2 += da2;
            const double w = static_cast<double>(x[i]) - a1 * w1 - a2 * w2;
            y[i] = static_cast<float>(b0 * w + b1 * w1 + b2 * w2);
            w2 = w1;
            w1 = w;
        }
        states[ch].w1 = w1;
        states[ch].w2 = w2;
    }
    // The same sequence of additions as each channel made, so the stored set
    // equals what every channel reached (also with no channel at all).
    for (int i = 0; i < n; ++i)
    {
        coefs->b0 += d0;
        coefs->b1 += d1;
        coefs->b2 += d2;
        coefs->a1 += da1;
        coefs->a2 += da2;
    }
    AdvancePointers(channels, in, out, n);
}

float BiquadProcessCrossfade(int channels, const float** in, float** out, int n, const BiquadCoefs* oldCoefs,
                             BiquadState* oldStates, const BiquadCoefs* newCoefs, BiquadState* newStates,
                             float position, float step)
{
    if (n <= 0)
        return position;
    const double ob0 = oldCoefs->b0, ob1 = oldCoefs->b1, ob2 = oldCoefs->b2;
    const double oa1 = oldCoefs->a1, oa2 = oldCoefs->a2;
    const double nb0 = newCoefs->b0, nb1 = newCoefs->b1, nb2 = newCoefs->b2;
    const double na1 = newCoefs->a1, na2 = newCoefs->a2;
    float g = position;
    for (int ch = 0; ch < channels; ++ch)
    {
        double ow1 = oldStates[ch].w1, ow2 = oldStates[ch].w2;
        double nw1 = newStates[ch].w1, nw2 = newStates[ch].w2;
        const float* x = in[ch];
        float* y = out[ch];
        g = position;
        for (int i = 0; i < n; ++i)
        {
            const double xi = static_cast<double>(x[i]);
            const double ow = xi - oa1 * ow1 - oa2 * ow2;
            const float yo = static_cast<float>(ob0 * ow + ob1 * ow1 + ob2 * ow2);
            ow2 = ow1;
            ow1 = ow;
            const double nw = xi - na1 * nw1 - na2 * nw2;
            const float yn = static_cast<float>(nb0 * nw + nb1 * nw1 + nb2 * nw2);
            nw2 = nw1;
            nw1 = nw;
            y[i] = (1.0f - g) * yo + g * yn;
            g += step;
        }
        oldStates[ch].w1 = ow1;
        oldStates[ch].w2 = ow2;
        newStates[ch].w1 = nw1;
        newStates[ch].w2 = nw2;
    }
    if (channels <= 0)
        for (int i = 0; i < n; ++i)
            g += step;
    AdvancePointers(channels, in, out, n);
    return g;
}

void FirstOrderProcess(const float* in, float* out, int n, const FirstOrderCoefs* coefs, double* state)
{
    const double b0 = coefs->b0, b1 = coefs->b1, a1 = coefs->a1;
    double w1 = *state;
    for (int i = 0; i < n; ++i)
    {
        const double w = static_cast<double>(in[i]) - a1 * w1;
        out[i] = static_cast<float>(b0 * w + b1 * w1);
        w1 = w;
    }
    *state = w1;
}
