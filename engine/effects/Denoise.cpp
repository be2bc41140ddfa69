#include "engine/effects/Denoise.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/dsp/SampleRates.h"
#include "engine/dsp/VecMath.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

constexpr const char* kTag = "Denoise";
constexpr int kLogLevelLearn = 2; // the learn's lines are written above this level

// Frame length per standard rate, 8000 to 192000 Hz.
constexpr int kFrameSizes[kStdSampleRateCount] = {128, 128, 256, 256, 512, 512, 512, 1024, 1024, 2048, 2048};

constexpr float kInitialThresholdDb = 9.0f;
constexpr float kInitialAmountDb = 24.0f;
constexpr float kInitialAttackMs = 10.0f;
constexpr float kInitialReleaseMs = 100.0f;
constexpr float kDcBlockHz = 10.0f;
constexpr float kHeldDecayHz = 10.0f;
constexpr float kEnergyMin = 1e-16f;

// Pending log lines.
constexpr int kNoteTriggered = 1;
constexpr int kNoteComplete = 2;
constexpr int kNoteLearnMode = 4;

// ---- gain laws ----

constexpr int kKneePoints = 101;

// Each law's 101 segments and one more zero segment past the table's end: x = 1 reads segment 101
// (a fraction of 0 into it), so the vector loop needs no clamp to stay in the array and reads the
// same 0 as the clamped lookup does.
struct KneeSegments
{
    UniformSegment segments[kDenoiseKneeCount][kKneePoints + 1];
};

double KneeLaw(int law, double x)
{
    switch (law)
    {
    case 0:
        return 1.0 - std::sqrt(x);
    case 1:
        return 1.0 - x;
    default:
        return std::sqrt(std::max(0.0, 1.0 - x));
    }
}

KneeSegments BuildKneeSegments()
{
    KneeSegments k{};
    for (int law = 0; law < kDenoiseKneeCount; ++law)
    {
        for (int i = 0; i < kKneePoints - 1; ++i)
        {
            const double a = KneeLaw(law, i / 100.0);
            const double b = KneeLaw(law, (i + 1) / 100.0);
            k.segments[law][i] = UniformSegment{static_cast<float>(a), static_cast<float>(b - a)};
        }
        k.segments[law][kKneePoints - 1] = UniformSegment{0.0f, 0.0f};
        k.segments[law][kKneePoints] = UniformSegment{0.0f, 0.0f};
    }
    return k;
}

const KneeSegments kKneeSegments = BuildKneeSegments();

// ---- display spectra ----
// The display reader holds a spectrum's lock on the message thread; the audio thread never waits
// for it: when the lock is taken, that frame's display set is skipped. A set merges into rows the
// reader has not taken yet (element-wise maxima since the last read) and starts them afresh after
// a read.

void WriteSet(SpectData* s, const float* const* rows)
{
    s->TryWriteSet(rows, true);
}

void NoteLog(Denoise* d, int note)
{
    d->logNotes.pending.fetch_or(note, std::memory_order_release);
}

void FreeArray(float*& p)
{
    MemFree(p);
    p = nullptr;
}

float* AllocFloats(int n)
{
    return n > 0 ? static_cast<float*>(MemAllocZeroed(static_cast<size_t>(n) * sizeof(float))) : nullptr;
}

void CurveInit(BandCurve* curve, float scale)
{
    curve->scale = scale;
    for (float& p : curve->points)
        p = 1.0f;
    curve->dirty = 1;
}

// ---- learn ----

// Whether a channel's last hop (after the DC blocker) holds anything above digital silence.
bool LastHopHasSignal(const Denoise* d, int ch)
{
    const int start = (d->inRingPos - d->hop + d->inRingLen) % d->inRingLen;
    return VecMaxAbs(d->inRing[ch] + start, d->hop) > kDenoiseSilenceLevel;
}

void LearnTrigger(Denoise* d)
{
    bool signal = false;
    for (int ch = 0; ch < d->numChannels && !signal; ++ch)
        signal = LastHopHasSignal(d, ch);
    if (!signal)
        return;
    if (OvLogGetLevel() > kLogLevelLearn)
        NoteLog(d, kNoteTriggered);
    d->learnFrames = 0;
    for (int ch = 0; ch < d->numChannels; ++ch)
    {
        VecClear(d->learnAcc[ch], d->numBins);
        VecClear(d->noiseProfile[ch], d->numBins);
    }
    d->profileSpect->TryClear();
    d->learning = 1;
}

void LearnComplete(Denoise* d)
{
    if (OvLogGetLevel() > kLogLevelLearn)
        NoteLog(d, kNoteComplete);
    d->learnArmed = 0;
    d->learning = 0;
    DenoiseFloorsFromAverage(d);
    DenoiseApplyFloors(d);
    if (d->learnCallback != nullptr)
        d->learnCallback(d->learnUser);
}

// After all channels of a learning frame: running average, completion test, display.
void LearnStep(Denoise* d)
{
    d->learnFrames += 1;
    const float inv = 1.0f / static_cast<float>(d->learnFrames);
    for (int ch = 0; ch < d->numChannels; ++ch)
        VecCopyScaled(d->noiseProfile[ch], d->learnAcc[ch], d->numBins, inv);
    const bool complete = d->manualLearn ? d->learnArmed == 0 : d->learnFrames >= d->learnFramesTarget;
    if (complete)
        LearnComplete(d); // publishes the profile rebuilt from the new floors
    else
        DenoisePublishProfile(d);
}

// ---- frame analysis ----

struct AutoFlags
{
    bool fastAttack;
    bool fastRelease;
};

AutoFlags AutoAttackRelease(Denoise* d)
{
    AutoFlags flags{false, false};
    if (!d->autoAttack)
        return flags;
    const int pos = d->histPos;
    const int previous = (pos + 3) & 3;
    const int start = (d->inRingPos - d->hop + d->inRingLen) % d->inRingLen;
    for (int ch = 0; ch < d->numChannels; ++ch)
    {
        const float energy = std::max(VecMeanSquare(d->inRing[ch] + start, d->hop), kEnergyMin);
        float* hist = d->energyHist[ch];
        float* held = d->heldEnergy[ch];
        hist[pos] = energy;
        held[pos] = std::max(std::max(energy, held[previous] * d->heldDecay), kEnergyMin);
        const float minHeld = std::min(std::min(held[0], held[1]), std::min(held[2], held[3]));
        const float maxHist = std::max(std::max(hist[0], hist[1]), std::max(hist[2], hist[3]));
        if (energy / std::max(minHeld, kEnergyMin) > kDenoiseLevelJump)
            flags.fastAttack = true;
        if (held[pos] / maxHist > kDenoiseLevelJump)
            flags.fastRelease = true;
    }
    return flags;
}

// The gain law at x in [0, 1], as UniformTableLookup reads it, inline for the per-bin loop (x is
// never NaN here: the ratio is taken only over a positive power and limited to 1).
inline float KneeLookup(const UniformTable* table, float x)
{
    const float a = x * table->invStep;
    int i = static_cast<int>(a);
    float fraction = a - static_cast<float>(i);
    if (i >= table->n)
    {
        i = table->n - 1;
        fraction = 1.0f;
    }
    return table->segments[i].base + fraction * table->segments[i].slope;
}

// The per-bin arrays of the gain rule over one channel's spectrum.
struct GainBins
{
    float* spectrum;       // interleaved (re, im), scaled in place by the new gains
    float* power;          // power of each bin, written
    float* input;          // display value of the input bin, written
    const float* profile;  // noise power of each bin
    const float* thr;      // threshold factor
    const float* amount;   // lowest gain
    const float* attack;   // smoothing coefficient while the gain rises
    const float* release;  // smoothing coefficient while it falls
    float* gain;           // smoothed gains, updated
    float* display;        // display value of the processed bin
};

// The power, the input's display value and the gain rule over bins [begin, end), one at a time.
void ApplyGainsScalar(const GainBins& b, const UniformTable* knee, AutoFlags flags, float scale2, int begin,
                      int end)
{
    for (int k = begin; k < end; ++k)
    {
        b.power[k] = ComplexPower(b.spectrum + 2 * k);
        b.input[k] = scale2 * b.power[k];
        const float noise = b.profile[k] * b.thr[k];
        // Zero power: a bin with noise left in the profile is all noise (x 1); with none it takes
        // the law at 0 (gain 1), never 0 / 0.
        float x;
        if (b.power[k] > 0.0f)
            x = std::min(1.0f, noise / b.power[k]);
        else
            x = noise > 0.0f ? 1.0f : 0.0f;
        const float v = KneeLookup(knee, x);
        const float target = std::max(b.amount[k], v);
        const float g = b.gain[k];
        const float coef =
            target > g ? (flags.fastAttack ? 1.0f : b.attack[k]) : (flags.fastRelease ? 1.0f : b.release[k]);
        const float next = g + (target - g) * coef;
        b.gain[k] = next;
        b.spectrum[2 * k] *= next;
        b.spectrum[2 * k + 1] *= next;
        b.display[k] = next * next * b.power[k] * scale2;
    }
}

#if defined(__SSE2__)
// ApplyGainsScalar from bin begin on, four at a time while four are left before end: per bin the
// same operations in the same order (the selections become masks), so every result is the same to
// the bit. Returns the first bin not done. knee is one of NoiseKneeTables, with its zero segment past
// the end.
int ApplyGainsSse(const GainBins& b, const UniformTable* knee, AutoFlags flags, float scale2, int begin, int end)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 invStep = _mm_set1_ps(knee->invStep);
    const __m128 scale = _mm_set1_ps(scale2);
    const UniformSegment* segments = knee->segments;
    int k = begin;
    for (; k + 4 <= end; k += 4)
    {
        float* X = b.spectrum + 2 * k;
        const __m128 x01 = _mm_loadu_ps(X); // re0 im0 re1 im1
        const __m128 x23 = _mm_loadu_ps(X + 4);
        // The power of the four bins as PowerSpectrumPairs gives it, from the values loaded here.
        const __m128 re = _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 power = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
        _mm_storeu_ps(b.power + k, power);
        _mm_storeu_ps(b.input + k, _mm_mul_ps(scale, power));
        const __m128 noise = _mm_mul_ps(_mm_loadu_ps(b.profile + k), _mm_loadu_ps(b.thr + k));
        // x = power > 0 ? min(1, noise / power) : (noise > 0 ? 1 : 0); the quotient of a lane
        // without power is computed and dropped.
        // min(noise / power, 1) is 1 for a bin without power (or not a number for 0 / 0) and the
        // quotient otherwise; noise > 0 as a mask then leaves 1 where there is noise, 0 where there is
        // none, as the scalar rule has it.
        const __m128 ratio = _mm_min_ps(_mm_div_ps(noise, power), one);
        const __m128 x = _mm_and_ps(ratio, _mm_cmpgt_ps(noise, zero));

        // The gain law: segment trunc(x invStep) at the fraction past its start (x = 1 reads the zero
        // segment after the table, where the clamped lookup reads 0 as well).
        const __m128 a = _mm_mul_ps(x, invStep);
        const __m128i index = _mm_cvttps_epi32(a);
        const __m128 fraction = _mm_sub_ps(a, _mm_cvtepi32_ps(index));
        alignas(16) int at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        // Each segment is (base, slope): two floats read as one 64-bit load.
        const __m128 s0 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(segments + at[0])));
        const __m128 s1 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(segments + at[1])));
        const __m128 s2 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(segments + at[2])));
        const __m128 s3 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(segments + at[3])));
        const __m128 s01 = _mm_unpacklo_ps(s0, s1); // base0 base1 slope0 slope1
        const __m128 s23 = _mm_unpacklo_ps(s2, s3);
        const __m128 base = _mm_movelh_ps(s01, s23);
        const __m128 slope = _mm_movehl_ps(s23, s01);
        const __m128 v = _mm_add_ps(base, _mm_mul_ps(fraction, slope));

        const __m128 target = _mm_max_ps(v, _mm_loadu_ps(b.amount + k));
        const __m128 g = _mm_loadu_ps(b.gain + k);
        const __m128 rising = _mm_cmpgt_ps(target, g);
        const __m128 attack = flags.fastAttack ? one : _mm_loadu_ps(b.attack + k);
        const __m128 release = flags.fastRelease ? one : _mm_loadu_ps(b.release + k);
        const __m128 coef = _mm_or_ps(_mm_and_ps(rising, attack), _mm_andnot_ps(rising, release));
        const __m128 next = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(target, g), coef));
        _mm_storeu_ps(b.gain + k, next);

        _mm_storeu_ps(X, _mm_mul_ps(x01, _mm_unpacklo_ps(next, next)));
        _mm_storeu_ps(X + 4, _mm_mul_ps(x23, _mm_unpackhi_ps(next, next)));
        _mm_storeu_ps(b.display + k, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(next, next), power), scale));
    }
    return k;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TARVEX_DENOISE_AVX2 1
// ApplyGainsSse eight bins at a time on processors with AVX2: the same operations, so every result
// is again the same to the bit (no fused multiply-adds).
__attribute__((target("avx2"))) int ApplyGainsAvx2(const GainBins& b, const UniformTable* knee,
                                                   AutoFlags flags, float scale2, int begin, int end)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 invStep = _mm256_set1_ps(knee->invStep);
    const __m256 scale = _mm256_set1_ps(scale2);
    const float* bases = &knee->segments[0].base;
    const float* slopes = &knee->segments[0].slope;
    int k = begin;
    for (; k + 8 <= end; k += 8)
    {
        float* X = b.spectrum + 2 * k;
        const __m256 x03 = _mm256_loadu_ps(X); // re0 im0 .. re3 im3
        const __m256 x47 = _mm256_loadu_ps(X + 8);
        // Within each 128-bit half the shuffle gives re0 re1 re4 re5 | re2 re3 re6 re7; the
        // permutation of 64-bit pairs puts them in order.
        const __m256 re = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(x03, x47, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 im = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(x03, x47, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 power = _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
        _mm256_storeu_ps(b.power + k, power);
        _mm256_storeu_ps(b.input + k, _mm256_mul_ps(scale, power));
        const __m256 noise = _mm256_mul_ps(_mm256_loadu_ps(b.profile + k), _mm256_loadu_ps(b.thr + k));
        const __m256 ratio = _mm256_min_ps(_mm256_div_ps(noise, power), one);
        const __m256 x = _mm256_and_ps(ratio, _mm256_cmp_ps(noise, zero, _CMP_GT_OQ));

        const __m256 a = _mm256_mul_ps(x, invStep);
        const __m256i index = _mm256_cvttps_epi32(a);
        const __m256 fraction = _mm256_sub_ps(a, _mm256_cvtepi32_ps(index));
        const __m256 base = _mm256_i32gather_ps(bases, index, 8); // segments are 8 bytes apart
        const __m256 slope = _mm256_i32gather_ps(slopes, index, 8);
        const __m256 v = _mm256_add_ps(base, _mm256_mul_ps(fraction, slope));

        const __m256 target = _mm256_max_ps(v, _mm256_loadu_ps(b.amount + k));
        const __m256 g = _mm256_loadu_ps(b.gain + k);
        const __m256 rising = _mm256_cmp_ps(target, g, _CMP_GT_OQ);
        const __m256 attack = flags.fastAttack ? one : _mm256_loadu_ps(b.attack + k);
        const __m256 release = flags.fastRelease ? one : _mm256_loadu_ps(b.release + k);
        const __m256 coef = _mm256_blendv_ps(release, attack, rising);
        const __m256 next = _mm256_add_ps(g, _mm256_mul_ps(_mm256_sub_ps(target, g), coef));
        _mm256_storeu_ps(b.gain + k, next);

        const __m256 lo = _mm256_unpacklo_ps(next, next); // n0 n0 n1 n1 | n4 n4 n5 n5
        const __m256 hi = _mm256_unpackhi_ps(next, next); // n2 n2 n3 n3 | n6 n6 n7 n7
        _mm256_storeu_ps(X, _mm256_mul_ps(x03, _mm256_permute2f128_ps(lo, hi, 0x20)));
        _mm256_storeu_ps(X + 8, _mm256_mul_ps(x47, _mm256_permute2f128_ps(lo, hi, 0x31)));
        _mm256_storeu_ps(b.display + k,
                         _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(next, next), power), scale));
    }
    return k;
}
#endif

// The gain rule over every bin of the channel's spectrum in the transform's buffer, with the power
// (PowerSpectrumPairs of the spectrum, computed from the values the rule loads) and the display
// values of the input and the output.
void ApplyGains(Denoise* d, int ch, AutoFlags flags)
{
    const GainBins bins{RealFftSpectrumBuffer(d->fft), d->power, d->displayRows[ch], d->noiseProfile[ch],
                        d->thresholdCurve.perBin, d->amountCurve.perBin, d->attackCurve.perBin,
                        d->releaseCurve.perBin, d->gain[ch], d->outSpectrum[ch]};
    const float scale2 = d->specScale * d->specScale;
    int done = 0;
#if defined(TARVEX_DENOISE_AVX2)
    if (d->gainLanes == 8)
        done = ApplyGainsAvx2(bins, d->kneeTable, flags, scale2, done, d->numBins);
#endif
#if defined(__SSE2__)
    if (d->gainLanes >= 4)
        done = ApplyGainsSse(bins, d->kneeTable, flags, scale2, done, d->numBins);
#endif
    ApplyGainsScalar(bins, d->kneeTable, flags, scale2, done, d->numBins);
}

// Inverse transform and overlap-add of the channel's spectrum into its output ring.
void Synthesise(Denoise* d, int ch)
{
    // The spectrum is kept as its lower half only: the inverse takes the upper half as its mirror.
    RealFftExecuteInverse(d->fft);
    const float* const r = RealFftResultBuffer(d->fft); // the frame times fftSize
    const float invSize = 1.0f / static_cast<float>(d->fftSize);
    const int hop = d->hop;
    const int frame = d->frame;
    float* const ring = d->outRing[ch];
    const int len = d->outRingLen;
    auto slot = [&](int s) { return ring + (d->outRingPos + s * hop) % len; };

    // Before the frame: the tail that wrapped to the end of the transform.
    const float* wrapped = r + d->fftSize - hop;
    float* s0 = slot(0);
    for (int i = 0; i < hop; ++i)
        s0[i] += 0.5f * (wrapped[i] * invSize) * d->fadeIn[i];
    for (int s = 0; s < frame / hop; ++s)
    {
        float* dst = slot(1 + s);
        const float* src = r + s * hop;
        for (int i = 0; i < hop; ++i)
            dst[i] += 0.5f * (src[i] * invSize);
    }
    // After the frame: starts the last slot afresh.
    float* s5 = slot(1 + frame / hop);
    const float* after = r + frame;
    for (int i = 0; i < hop; ++i)
        s5[i] = 0.5f * (after[i] * invSize) * d->fadeOut[i];
}

void AnalyzeFrame(Denoise* d)
{
    if (d->learnArmed && !d->learning)
        LearnTrigger(d);

    const AutoFlags flags = AutoAttackRelease(d);
    const float scale2 = d->specScale * d->specScale;
    // The frame goes straight into the transform's input (whose zero padding after the frame is
    // never written) and its spectrum is worked on where the transform leaves it.
    float* const buf = RealFftTimeBuffer(d->fft);
    const float* const spectrum = RealFftSpectrumBuffer(d->fft);
    const int frame = d->frame;
    const int oldest = (d->inRingPos + d->hop) % d->inRingLen;
    for (int ch = 0; ch < d->numChannels; ++ch)
    {
        // The last frame of input, oldest first, windowed and zero-padded.
        const float* ring = d->inRing[ch];
        const int first = std::min(frame, d->inRingLen - oldest);
        for (int i = 0; i < first; ++i)
            buf[i] = ring[oldest + i] * d->analysisWindow[i];
        for (int i = first; i < frame; ++i)
            buf[i] = ring[i - first] * d->analysisWindow[i];
        RealFftExecuteForward(d->fft);
        if (d->learning)
        {
            // The frame passes unprocessed: the output spectrum is the input's.
            PowerSpectrumPairs(d->power, spectrum, d->numBins);
            VecCopyScaled(d->displayRows[ch], d->power, d->numBins, scale2);
            VecAdd(d->learnAcc[ch], d->power, d->numBins);
            VecCopy(d->outSpectrum[ch], d->displayRows[ch], d->numBins);
        }
        else
        {
            ApplyGains(d, ch, flags);
        }
        Synthesise(d, ch);
    }
    WriteSet(d->inputSpect, d->displayRows);
    WriteSet(d->outputSpect, d->outSpectrum);
    if (d->learning)
        LearnStep(d);
    d->histPos = (d->histPos + 1) & 3;
}

void WriteLogNotes(Denoise* d)
{
    const int pending = d->logNotes.pending.exchange(0, std::memory_order_acquire);
    if (pending == 0 || OvLogGetLevel() <= kLogLevelLearn)
        return;
    if (pending & kNoteLearnMode)
        OvLogInfo(kTag, "learnMode %d isLearning %d manualMode %d learnTimeSec %.3f",
                  d->logNotes.learnMode.load(std::memory_order_relaxed),
                  d->logNotes.learning.load(std::memory_order_relaxed),
                  d->logNotes.manual.load(std::memory_order_relaxed),
                  static_cast<double>(d->logNotes.learnTimeSec.load(std::memory_order_relaxed)));
    if (pending & kNoteTriggered)
        OvLogInfo(kTag, "learning triggered");
    if (pending & kNoteComplete)
        OvLogInfo(kTag, "learning complete");
}

} // namespace

const UniformTable NoiseKneeTables[kDenoiseKneeCount] = {
    {0.0f, 1.0f, kKneePoints, 101.0f, kKneeSegments.segments[0]},
    {0.0f, 1.0f, kKneePoints, 101.0f, kKneeSegments.segments[1]},
    {0.0f, 1.0f, kKneePoints, 101.0f, kKneeSegments.segments[2]},
};

// ---- small helpers ----

void VecSub(float* dst, const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = a[i] - b[i];
}

float VecMaxAbs(const float* x, int n)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

float VecMeanSquare(const float* x, int n)
{
    if (n < 1)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += x[i] * x[i];
    return sum / static_cast<float>(n);
}

int RoundToInt(float x)
{
    return static_cast<int>(std::lround(x));
}

// ---- sizes ----

int DenoiseWidestGainLanes()
{
#if defined(TARVEX_DENOISE_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return 8;
#endif
#if defined(__SSE2__)
    return 4;
#else
    return 1;
#endif
}

int DenoiseRateIndex(float sampleRate)
{
    return SampleRateIndex(sampleRate);
}

int DenoiseFrameSize(float sampleRate)
{
    return kFrameSizes[DenoiseRateIndex(sampleRate)];
}

float DenoiseThresholdMap(const Denoise*, float db)
{
    return std::max(1.0f, std::pow(10.0f, db / 10.0f));
}

float DenoiseAmountMap(const Denoise*, float db)
{
    return std::min(1.0f, std::pow(10.0f, -db / 20.0f));
}

float DenoiseTimeCoef(float frameRate, float seconds)
{
    const float t = 1.0f / frameRate;
    return t / std::max(t, seconds);
}

float DenoiseTimeMap(const Denoise* d, float ms)
{
    return DenoiseTimeCoef(d->frameRate, ms / 1000.0f);
}

void DenoiseAnchorBins(Denoise* d)
{
    const float step = std::pow(1000.0f, 0.1f);
    float f = 20.0f;
    for (int k = 0; k < kDenoiseNumAnchors; ++k)
    {
        d->anchorBins[k] = RoundToInt(static_cast<float>(d->fftSize) * f / d->sampleRate);
        f *= step;
    }
}

void DenoiseBandFreqs(Denoise* d)
{
    const double r = std::pow(1000.0, 1.0 / 30.0);
    double f = 20.0;
    for (int k = 0; k < kDenoiseNumBands; ++k)
    {
        for (int ch = 0; ch < kDenoiseMaxChannels; ++ch)
            d->bandPoints[ch][k].x = static_cast<float>(f);
        f *= r;
    }
    for (int ch = 0; ch < kDenoiseMaxChannels; ++ch)
        d->bandTable[ch] = BreakpointTable{d->bandPoints[ch], kDenoiseNumBands};
}

// ---- lifetime ----

bool DenoiseInit(Denoise* d, float sampleRate, int numChannels)
{
    std::memset(static_cast<void*>(d), 0, sizeof(Denoise));
    new (&d->logNotes) DenoiseLogNotes{};
    d->sampleRate = sampleRate;
    d->numChannels = std::clamp(numChannels, 1, kDenoiseMaxChannels);
    d->frame = DenoiseFrameSize(sampleRate);
    d->hop = d->frame / 4;
    d->fftSize = 4 * d->frame;
    d->numBins = d->fftSize / 2 + 1;
    d->specScale = 4.0f / static_cast<float>(d->frame);
    d->specScaleDb = -20.0f * std::log10(d->specScale);
    d->inRingLen = d->frame + d->hop;
    d->outRingLen = d->frame + 2 * d->hop;

    d->fft = RealFftCreate(0, static_cast<size_t>(d->fftSize));
    d->power = AllocFloats(d->numBins);
    d->analysisWindow = WindowCreateHannSym(d->frame);
    d->fadeIn = WindowCreateHannHalfRise(d->hop);
    d->fadeOut = WindowCreateHannHalfFall(d->hop);
    bool ok = d->fft != nullptr && d->power != nullptr &&
              d->analysisWindow != nullptr && d->fadeIn != nullptr && d->fadeOut != nullptr;
    for (int ch = 0; ch < d->numChannels; ++ch)
    {
        d->inRing[ch] = AllocFloats(d->inRingLen);
        d->outRing[ch] = AllocFloats(d->outRingLen);
        d->learnAcc[ch] = AllocFloats(d->numBins);
        d->noiseProfile[ch] = AllocFloats(d->numBins);
        d->gain[ch] = AllocFloats(d->numBins);
        d->outSpectrum[ch] = AllocFloats(d->numBins);
        d->displayRows[ch] = AllocFloats(d->numBins);
        ok = ok && d->inRing[ch] != nullptr && d->outRing[ch] != nullptr && d->learnAcc[ch] != nullptr &&
             d->noiseProfile[ch] != nullptr && d->gain[ch] != nullptr && d->outSpectrum[ch] != nullptr &&
             d->displayRows[ch] != nullptr;
    }
    BandCurve* curves[4] = {&d->thresholdCurve, &d->amountCurve, &d->attackCurve, &d->releaseCurve};
    for (BandCurve* curve : curves)
    {
        curve->perBin = AllocFloats(d->numBins);
        ok = ok && curve->perBin != nullptr;
    }
    d->smoothWindowCap = SpectrumSmoothWindowLength(d->numBins - 1, kDenoiseSmoothOctave);
    d->smoothWindow = AllocFloats(d->smoothWindowCap);
    d->smoothed = AllocFloats(d->numBins);
    d->spectShape = SpectDataSize{d->fftSize, d->numChannels};
    d->inputSpect = SpectData::New(d->spectShape);
    d->outputSpect = SpectData::New(d->spectShape);
    d->profileSpect = SpectData::New(d->spectShape);
    ok = ok && d->smoothWindow != nullptr && d->smoothed != nullptr && d->inputSpect != nullptr && d->outputSpect != nullptr &&
         d->profileSpect != nullptr;
    if (!ok)
    {
        DenoiseFree(d);
        return false;
    }

    d->frameRate = sampleRate / static_cast<float>(d->hop);
    d->numBands = kDenoiseNumBands;
    DenoiseBandFreqs(d);
    for (auto& channelFloors : d->floorsDb)
        for (float& floorDb : channelFloors)
            floorDb = kDenoiseFloorMinDb;
    DenoiseApplyFloors(d);
    CurveInit(&d->thresholdCurve, kInitialThresholdDb);
    CurveInit(&d->amountCurve, kInitialAmountDb);
    CurveInit(&d->attackCurve, kInitialAttackMs);
    CurveInit(&d->releaseCurve, kInitialReleaseMs);
    d->kneeTable = &NoiseKneeTables[0];
    DenoiseSetLearnTime(d, 0, kDenoiseDefaultLearnSec);
    d->autoAttack = 1;
    d->gainLanes = DenoiseWidestGainLanes();
    d->heldDecay = static_cast<float>(OnePoleCoef(d->frameRate, kHeldDecayHz));
    d->dcCoefs = FirstOrderDesignHighpass(sampleRate, std::min(sampleRate / 2.0f, kDcBlockHz), 1.0f);
    DenoiseAnchorBins(d);
    return true;
}

Denoise* DenoiseCreate(float sampleRate, int numChannels)
{
    Denoise* d = static_cast<Denoise*>(MemAlloc(sizeof(Denoise)));
    if (d == nullptr)
        return nullptr;
    if (!DenoiseInit(d, sampleRate, numChannels))
    {
        MemFree(d);
        return nullptr;
    }
    return d;
}

void DenoiseFree(Denoise* d)
{
    if (d == nullptr)
        return;
    WriteLogNotes(d);
    RealFftDestroy(d->fft);
    d->fft = nullptr;
    FreeArray(d->power);
    FreeArray(d->analysisWindow);
    FreeArray(d->fadeIn);
    FreeArray(d->fadeOut);
    for (int ch = 0; ch < kDenoiseMaxChannels; ++ch)
    {
        FreeArray(d->inRing[ch]);
        FreeArray(d->outRing[ch]);
        FreeArray(d->learnAcc[ch]);
        FreeArray(d->noiseProfile[ch]);
        FreeArray(d->gain[ch]);
        FreeArray(d->outSpectrum[ch]);
        FreeArray(d->displayRows[ch]);
    }
    FreeArray(d->thresholdCurve.perBin);
    FreeArray(d->amountCurve.perBin);
    FreeArray(d->attackCurve.perBin);
    FreeArray(d->releaseCurve.perBin);
    FreeArray(d->smoothWindow);
    FreeArray(d->smoothed);
    SpectData::Delete(d->inputSpect);
    SpectData::Delete(d->outputSpect);
    SpectData::Delete(d->profileSpect);
    d->inputSpect = nullptr;
    d->outputSpect = nullptr;
    d->profileSpect = nullptr;
}

void DenoiseDestroy(Denoise* d)
{
    if (d == nullptr)
        return;
    DenoiseFree(d);
    d->logNotes.~DenoiseLogNotes();
    MemFree(d);
}

// ---- processing ----

void DenoiseProcess(Denoise* d, const float* const* input, float* const* output, float* const* residual,
                    int n)
{
    if (d->floorsDirty)
        DenoiseApplyFloors(d);
    DenoiseUpdateCurves(d);

    int done = 0;
    while (done < n)
    {
        const int c = std::min(d->hop - d->hopPos, n - done);
        for (int ch = 0; ch < d->numChannels; ++ch)
        {
            float* const in = d->inRing[ch] + d->inRingPos;
            const float* const out = d->outRing[ch] + d->outRingPos;
            // The residual first, from the input of frame + hop samples ago, then the new input
            // into the ring, then the output (which may overwrite the input buffer).
            VecSub(residual[ch] + done, in, out, c);
            FirstOrderProcess(input[ch] + done, in, c, &d->dcCoefs, &d->dcState[ch]);
            VecCopyPlain(output[ch] + done, out, c);
        }
        d->inRingPos += c;
        if (d->inRingPos >= d->inRingLen)
            d->inRingPos = 0;
        d->outRingPos += c;
        if (d->outRingPos >= d->outRingLen)
            d->outRingPos = 0;
        d->hopPos += c;
        done += c;
        if (d->hopPos >= d->hop)
        {
            d->hopPos = 0;
            AnalyzeFrame(d);
        }
    }
}

void DenoiseReset(Denoise* d)
{
    for (int ch = 0; ch < d->numChannels; ++ch)
    {
        VecClear(d->inRing[ch], d->inRingLen);
        VecClear(d->outRing[ch], d->outRingLen);
        d->dcState[ch] = 0.0;
    }
    d->inRingPos = 0;
    d->outRingPos = 0;
    d->hopPos = 0;
}

int DenoiseLatency(const Denoise* d)
{
    return d->frame + d->hop;
}

// ---- settings ----

void BandCurveSetScale(BandCurve* curve, float value)
{
    curve->scale = value;
    curve->dirty = 1;
}

void BandCurveSetPoint(BandCurve* curve, int index, float value)
{
    if (index < 0 || index >= kDenoiseNumAnchors)
        return;
    curve->points[index] = value;
    curve->dirty = 1;
}

void DenoiseSetThreshold(Denoise* d, float db)
{
    BandCurveSetScale(&d->thresholdCurve, db);
}

void DenoiseSetAmount(Denoise* d, float db)
{
    BandCurveSetScale(&d->amountCurve, db);
}

void DenoiseSetAttack(Denoise* d, float ms)
{
    BandCurveSetScale(&d->attackCurve, ms);
}

void DenoiseSetRelease(Denoise* d, float ms)
{
    BandCurveSetScale(&d->releaseCurve, ms);
}

void DenoiseSetThresholdPoint(Denoise* d, int index, float value)
{
    BandCurveSetPoint(&d->thresholdCurve, index, value);
}

void DenoiseSetAmountPoint(Denoise* d, int index, float value)
{
    BandCurveSetPoint(&d->amountCurve, index, value);
}

void DenoiseSetAttackPoint(Denoise* d, int index, float value)
{
    BandCurveSetPoint(&d->attackCurve, index, value);
}

void DenoiseSetReleasePoint(Denoise* d, int index, float value)
{
    BandCurveSetPoint(&d->releaseCurve, index, value);
}

void DenoiseSetKnee(Denoise* d, int index)
{
    d->kneeTable = &NoiseKneeTables[std::clamp(index, 0, kDenoiseKneeCount - 1)];
}

void DenoiseSetAutoAttack(Denoise* d, int on)
{
    d->autoAttack = on != 0;
    if (d->autoAttack)
        DenoiseClearAutoAttack(d);
}

void DenoiseClearAutoAttack(Denoise* d)
{
    std::memset(d->energyHist, 0, sizeof d->energyHist);
    std::memset(d->heldEnergy, 0, sizeof d->heldEnergy);
}

void DenoiseExpandCurve(Denoise* d, BandCurve* curve, float (*map)(const Denoise*, float))
{
    for (int k = 0; k < kDenoiseNumAnchors; ++k)
        curve->mapped[k] = map(d, curve->scale * curve->points[k]);
    const int* anchors = d->anchorBins;
    const int numBins = d->numBins;
    float* out = curve->perBin;
    const int below = std::min(anchors[0], numBins);
    for (int i = 0; i < below; ++i)
        out[i] = curve->mapped[0];
    for (int k = 0; k + 1 < kDenoiseNumAnchors; ++k)
    {
        const int a = anchors[k];
        const int b = std::min(anchors[k + 1], numBins);
        const float v0 = curve->mapped[k];
        const float dv = curve->mapped[k + 1] - v0;
        const float span = static_cast<float>(anchors[k + 1] - a);
        for (int i = std::max(a, 0); i < b; ++i)
            out[i] = v0 + static_cast<float>(i - a) / span * dv;
    }
    for (int i = std::max(anchors[kDenoiseNumAnchors - 1], 0); i < numBins; ++i)
        out[i] = curve->mapped[kDenoiseNumAnchors - 1];
    curve->dirty = 0;
}

void DenoiseUpdateCurves(Denoise* d)
{
    if (d->amountCurve.dirty)
        DenoiseExpandCurve(d, &d->amountCurve, &DenoiseAmountMap);
    if (d->thresholdCurve.dirty)
        DenoiseExpandCurve(d, &d->thresholdCurve, &DenoiseThresholdMap);
    if (d->attackCurve.dirty)
        DenoiseExpandCurve(d, &d->attackCurve, &DenoiseTimeMap);
    if (d->releaseCurve.dirty)
        DenoiseExpandCurve(d, &d->releaseCurve, &DenoiseTimeMap);
}

// ---- display ----

bool DenoiseReadInput(Denoise* d, float** dst)
{
    WriteLogNotes(d);
    return d->inputSpect->Read(dst);
}

bool DenoiseReadOutput(Denoise* d, float** dst)
{
    WriteLogNotes(d);
    return d->outputSpect->Read(dst);
}

bool DenoiseReadProfile(Denoise* d, float** dst)
{
    WriteLogNotes(d);
    return d->profileSpect->Read(dst);
}

void DenoiseGetShape(const Denoise* d, SpectDataSize* dst)
{
    *dst = d->spectShape;
}

void DenoiseFlushLog(Denoise* d)
{
    WriteLogNotes(d);
}

// ---- floors and learn ----

void DenoiseSetLearnMode(Denoise* d, int on)
{
    if (d->learning && !d->manualLearn && !on)
    {
        // A timed learn abandoned: the profile comes back from the unchanged floors.
        DenoiseApplyFloors(d);
        d->learning = 0;
    }
    d->learnArmed = on != 0;
    if (OvLogGetLevel() > kLogLevelLearn)
    {
        d->logNotes.learnMode.store(on, std::memory_order_relaxed);
        d->logNotes.learning.store(d->learning, std::memory_order_relaxed);
        d->logNotes.manual.store(d->manualLearn, std::memory_order_relaxed);
        d->logNotes.learnTimeSec.store(d->learnTimeSec, std::memory_order_relaxed);
        NoteLog(d, kNoteLearnMode);
    }
}

void DenoiseSetLearnTime(Denoise* d, int manual, float seconds)
{
    d->manualLearn = manual != 0;
    d->learnTimeSec = seconds;
    d->learnFramesTarget = RoundToInt(seconds * d->sampleRate / static_cast<float>(d->hop));
}

void DenoiseSetLearnCallback(Denoise* d, LearnCompleteCallback callback, void* user)
{
    d->learnCallback = callback;
    d->learnUser = user;
}
