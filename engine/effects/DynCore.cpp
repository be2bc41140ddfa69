/*
 * Turns a measured level into a smoothed gain and multiplies audio by it, optionally writing a
 * second output scaled by a residual factor. Once per control period DynCoreControlUpdate reads
 * the detector bank's level, and DynCoreComputeGain passes it through the curve, smooths the
 * result and hands it to the gain ramp; DynCoreGainStage then applies that ramp to the samples
 * between updates. Setters only store a value and mark the curve dirty, so the next update
 * rebuilds it once. The meters are atomics that a reader empties while audio runs. The
 * DynCoreApplyFactors family touches no core and multiplies by factors its caller supplies.
 */
#include "engine/effects/DynCore.h"

#include "engine/dsp/PeakMeter.h"
#include "engine/dsp/SampleRates.h"

#include "engine/base/AllocHooks.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// The minimum meter restarts at 0 dB, so only gains below 1 are recorded in it.
constexpr float kGainMeterMinReset = 1.0f;
// A small positive number instead of 0 keeps the logarithm finite: a maximum meter read with
// nothing recorded shows -200 dB, not the -1e10 used for a gain of 0.
constexpr float kGainMeterMaxReset = 1e-10f;
constexpr int32_t kEventInterval = 4;

// Pieces of the gain stage: the ramps render one gain curve per chunk for all channels.
constexpr int kGainChunk = 256;

// out[i] := x[i] * g (in place allowed).
void ScaleInto(const float* x, float* out, float g, int n)
{
    // The vector loop takes whole groups of four and the scalar loop the remainder: n = 10 gives
    // two vector steps and two single samples. Loads and stores are unaligned, since callers pass
    // pointers at arbitrary sample offsets.
    int i = 0;
#if defined(__SSE2__)
    const __m128 vg = _mm_set1_ps(g);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_mul_ps(vg, _mm_loadu_ps(x + i)));
#endif
    for (; i < n; ++i)
        out[i] = g * x[i];
}

// outA[i] := x[i] * a and outB[i] := x[i] * b.
void ScalePairInto(const float* x, float* outA, float* outB, float a, float b, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 va = _mm_set1_ps(a);
    const __m128 vb = _mm_set1_ps(b);
    for (; i + 4 <= n; i += 4)
    {
        // Loaded once before both stores, so outA may be x here as well as in the scalar tail.
        const __m128 v = _mm_loadu_ps(x + i);
        _mm_storeu_ps(outA + i, _mm_mul_ps(va, v));
        _mm_storeu_ps(outB + i, _mm_mul_ps(vb, v));
    }
#endif
    for (; i < n; ++i)
    {
        // x is read once before either store: outA may be x (in place).
        const float v = x[i];
        outA[i] = a * v;
        outB[i] = b * v;
    }
}

// out[i] := x[i] * gains[i] (in place allowed).
void MulInto(const float* x, const float* gains, float* out, int n)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(gains + i), _mm_loadu_ps(x + i)));
#endif
    for (; i < n; ++i)
        out[i] = gains[i] * x[i];
}

// outA[i] := x[i] * a[i] and outB[i] := x[i] * b[i].
void MulPairInto(const float* x, const float* a, const float* b, float* outA, float* outB, int n)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(x + i);
        _mm_storeu_ps(outA + i, _mm_mul_ps(_mm_loadu_ps(a + i), v));
        _mm_storeu_ps(outB + i, _mm_mul_ps(_mm_loadu_ps(b + i), v));
    }
#endif
    for (; i < n; ++i)
    {
        // x is read once before either store: outA may be x (in place).
        const float v = x[i];
        outA[i] = a[i] * v;
        outB[i] = b[i] * v;
    }
}

// Whether two floats are the same bits (NaN never matches a number; 0 and -0 differ).
inline bool SameBits(float a, float b)
{
    // Copying into integers compares the bits without breaking the aliasing rules. A float ==
    // would never match a NaN, and would treat 0 and -0 as equal.
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

} // namespace

// Whole samples in 1.5 ms, rounded down twice: 44100 Hz gives 66.15 and so 66, 48000 Hz gives 72.
// Very low rates would round to 0, so the result is held at 1 or more; DynCoreAlignToTimeline
// divides by the period.
int DynControlPeriod(float sampleRate)
{
    // Checked before the cast, because converting NaN or a float too large for int is undefined.
    if (!SampleRateUsable(sampleRate))
        return 1;
    const int rate = static_cast<int>(sampleRate);
    const int period = static_cast<int>(static_cast<double>(rate) * 1.5 / 1000.0);
    return period > 0 ? period : 1;
}

float DynCoreGainToDb(float x)
{
    return x > 0.0f ? 20.0f * std::log10(x) : -1e10f;
}

// Keeps the last conversion, so the logarithm runs only when the minimum gain has changed since
// the previous call. The cached pair starts out consistent, as DynCoreInit stores gain 0 together
// with its dB value.
float DynCoreEventGainDb(DynCore* core)
{
    if (!SameBits(core->eventMinGain, core->eventGainSent))
    {
        core->eventGainSent = core->eventMinGain;
        core->eventGainSentDb = DynCoreGainToDb(core->eventMinGain);
    }
    return core->eventGainSentDb;
}

// Sets every working value before the first helper that needs it: the time coefficients read
// sampleRate, controlPeriod and k, and the ramp length needs both ramps. On failure it releases
// what it created and returns false, leaving the memory of the core itself to the caller.
bool DynCoreInit(DynCore* core, float sampleRate, int numChannels, int controlPeriod,
                 LevelDetectorBank* sharedBank)
{
    if (core == nullptr)
        return false;
    int channels = numChannels < 1 ? 1 : numChannels;
    channels = channels > kLevelDetectorMaxChannels ? kLevelDetectorMaxChannels : channels;
    core->sampleRate = sampleRate;
    core->numChannels = channels;
    core->flags = 0;
    core->controlPeriod = controlPeriod > 0 ? controlPeriod : 1;
    core->bypass = 0;
    core->outputGain = 0.0f;
    core->threshold = 0.0f;
    core->ratio = 1.0f;
    core->makeup = 1.0f;
    core->curveDirty = true;
    core->knee = 0.0f;
    // One gain for all channels: the ramps generate it, DynCoreGainStage applies it.
    core->gainRamp = GainRampCreate(1);
    core->residualRamp = GainRampCreate(1);
    if (sharedBank != nullptr)
    {
        core->bank = sharedBank;
        // Records that the bank is borrowed. It is set before the allocation check, so the failure
        // path through DynCoreFree already leaves the caller's bank alone.
        core->flags |= kDynCoreSharedBank;
    }
    else
    {
        core->bank = LevelDetectorBankCreate(channels, core->controlPeriod);
    }
    core->lastLevel = kLevelDetectorFloorDb;
    core->lastGainChange = 0.0f;
    core->targetGain = 1.0f;
    // No real level has the bits of this NaN, so the first update evaluates the curve instead of
    // trusting targetGain.
    core->targetLevel = std::numeric_limits<float>::quiet_NaN();
    core->currentGain = 1.0f;
    // Zero makes the first gain update due before any sample is processed.
    core->samplesToUpdate = 0;
    core->k = kDynCoreSmoothing;
    core->gainMeterMin.store(kGainMeterMinReset, std::memory_order_relaxed);
    core->gainMeterMax.store(kGainMeterMaxReset, std::memory_order_relaxed);
    core->processedCount.store(0, std::memory_order_relaxed);
    core->events = nullptr;
    core->updateCounter = 0;
    core->eventInterval = kEventInterval;
    core->eventMinGain = 1.0f;
    core->eventMaxLevel = kDynCoreEventLevelReset;
    core->eventGainSent = 0.0f;
    core->eventGainSentDb = DynCoreGainToDb(0.0f);
    if (core->gainRamp == nullptr || core->residualRamp == nullptr || core->bank == nullptr)
    {
        DynCoreFree(core);
        return false;
    }
    // One control period long, so a ramp begun at one update has run out when the next one sets a
    // new gain.
    DynCoreSetRampLength(core, static_cast<uint64_t>(core->controlPeriod));
    // The residual starts at 1 - gain, so gated output and residual add up from the start.
    GainRampSetGainNow(core->residualRamp, 0.0f);
    DynCoreSetAttack(core, 20.0f);
    DynCoreSetRelease(core, 80.0f);
    DynCoreUpdateCurve(core);
    // This also switches a shared bank, so an owner that wants another detection mode has to
    // choose it after creating the core.
    DynCoreSetRmsMode(core);
    return true;
}

// The core is constructed in place in memory from MemAllocZeroed, so it must go back through
// DynCoreDestroy and never through delete. A failed init has already freed the ramps and any bank
// of its own; only the object and its memory remain to be undone here.
DynCore* DynCoreCreate(float sampleRate, int numChannels, int controlPeriod, LevelDetectorBank* sharedBank)
{
    void* memory = MemAllocZeroed(sizeof(DynCore));
    if (memory == nullptr)
        return nullptr;
    auto* core = new (memory) DynCore;
    if (!DynCoreInit(core, sampleRate, numChannels, controlPeriod, sharedBank))
    {
        core->~DynCore();
        MemFree(memory);
        return nullptr;
    }
    return core;
}

// Releases what the core owns but not the core itself, so it also suits a core that was set up
// with DynCoreInit alone. The event queue is not released, as the core only borrows it.
void DynCoreFree(DynCore* core)
{
    if (core == nullptr)
        return;
    GainRampDestroy(core->gainRamp);
    GainRampDestroy(core->residualRamp);
    core->gainRamp = nullptr;
    core->residualRamp = nullptr;
    // A shared bank belongs to whoever passed it in; freeing it here would free it a second time
    // when its owner does.
    if ((core->flags & kDynCoreSharedBank) == 0)
        LevelDetectorBankFree(core->bank);
    core->bank = nullptr;
}

void DynCoreDestroy(DynCore* core)
{
    if (core == nullptr)
        return;
    DynCoreFree(core);
    core->~DynCore();
    MemFree(core);
}

// Clears the signal history and keeps the settings. The curve and the cached target stay valid
// because neither depends on past audio. With a shared bank, the detection history of its other
// users is cleared too.
void DynCoreReset(DynCore* core)
{
    LevelDetectorBankReset(core->bank);
    core->gainMeterMin.store(kGainMeterMinReset, std::memory_order_relaxed);
    core->gainMeterMax.store(kGainMeterMaxReset, std::memory_order_relaxed);
    core->updateCounter = 0;
    core->eventMinGain = 1.0f;
    core->eventMaxLevel = kDynCoreEventLevelReset;
    core->samplesToUpdate = 0;
    core->currentGain = 1.0f;
    // Set without a ramp, so that audio after a reset starts at gain 1 instead of gliding there
    // from the old gain.
    GainRampSetGainNow(core->gainRamp, 1.0f);
}

// Takes effect at the next gain update, where the dirty flag causes the rebuild; the same holds
// for ratio, gain and knee.
void DynCoreSetThreshold(DynCore* core, float db)
{
    core->threshold = db;
    core->curveDirty = true;
}

void DynCoreSetRatio(DynCore* core, float ratio)
{
    core->ratio = ratio;
    core->curveDirty = true;
}

void DynCoreSetGain(DynCore* core, float db)
{
    core->outputGain = db;
    core->curveDirty = true;
}

void DynCoreSetKnee(DynCore* core, float db)
{
    core->knee = db;
    core->curveDirty = true;
}

// The share of the distance to the target that is left after one control period. Raised over ms /
// periodMs updates it comes to 1 - k, whatever the period: with 72 samples at 48000 Hz a period is
// 1.5 ms, so 15 ms takes ten updates with an exponent of 0.1 each.
float DynCoreTimeCoef(const DynCore* core, float ms)
{
    // Written as negated comparisons so that NaN is caught as well. A coefficient of 0 leaves no
    // distance, so the gain jumps to its target at the next update.
    if (!(ms > 0.0f) || !(core->sampleRate > 0.0f))
        return 0.0f;
    const double periodMs = static_cast<double>(core->controlPeriod) * 1000.0 / core->sampleRate;
    return static_cast<float>(std::pow(1.0 - static_cast<double>(core->k), periodMs / ms));
}

void DynCoreSetAttack(DynCore* core, float ms)
{
    core->attackMs = ms;
    core->attackCoef = DynCoreTimeCoef(core, ms);
}

void DynCoreSetRelease(DynCore* core, float ms)
{
    core->releaseMs = ms;
    core->releaseCoef = DynCoreTimeCoef(core, ms);
}

// Rebuilds the curve from the stored settings and derives from it the values that depend on it.
void DynCoreUpdateCurve(DynCore* core)
{
    const DynCurveSettings settings = {(core->flags & kDynCoreAutoMakeup) != 0 ? 1 : 0, core->ratio,
                                       core->threshold, core->outputGain, core->knee};
    DynCurveBuild(settings, &core->curve);
    // The curve's offset at its first point as a linear factor, which the gain meter divides out
    // again. If y0 lies 6 dB above x0, makeup is about 1.995.
    core->makeup = std::pow(10.0f, (core->curve.y0 - core->curve.x0) / 20.0f);
    core->curveDirty = false;
    core->targetLevel = std::numeric_limits<float>::quiet_NaN(); // the curve's targets start over
}

// Computes the target gain for a level, moves the smoothed gain one step towards it and starts the
// ramp to the result. The level has to be the current one from the detectors, and each call counts
// as one control period of attack or release time.
void DynCoreComputeGain(DynCore* core, float levelDb)
{
    // A preset changes threshold, ratio, gain and knee in one go: one rebuild for all of them.
    if (core->curveDirty)
        DynCoreUpdateCurve(core);
    float gain = 1.0f;
    if (core->bypass != 0)
    {
        // The smoothed gain is parked at 1, so when bypass ends the smoothing starts from the gain
        // that was audible. The meters record nothing meanwhile.
        core->currentGain = 1.0f;
    }
    else
    {
        // The level often stays for several updates (a peak is held over the window): the same
        // level on the same curve gives the same target, so the curve and the power are skipped.
        if (!SameBits(levelDb, core->targetLevel))
        {
            // The curve returns an output level, so subtracting the input level leaves the gain
            // change: -40 dB in and -60 dB out is -20 dB, a target gain of 0.1.
            float change = DynCurveEval(&core->curve, levelDb) - levelDb;
            // The negated test also sends a NaN to the floor, which keeps it out of currentGain,
            // where the smoothing would hold on to it.
            if (!(change > kDynCoreGainFloorDb))
                change = kDynCoreGainFloorDb;
            core->lastGainChange = change;
            core->targetGain = std::pow(10.0f, change / 20.0f);
            core->targetLevel = levelDb;
        }
        // Smoothing still runs when the level repeats; only the target is reused, so the gain
        // keeps approaching it.
        const float target = core->targetGain;
        // Expander: a rising gain (the gate opening) follows the attack time; a compressor's
        // falling gain does.
        const bool useRelease = (core->ratio > 1.0f) == (target > core->currentGain);
        // With a ratio of 1 or less a rising gain takes attackCoef and a falling one releaseCoef;
        // above 1 the two swap.
        const float coef = useRelease ? core->releaseCoef : core->attackCoef;
        // One-pole step: from 1 towards a target of 0.1 with a coefficient of 0.5 the gain becomes
        // 0.1 + 0.9 * 0.5 = 0.55.
        core->currentGain = target - (target - core->currentGain) * coef;
        gain = core->currentGain;
        const float m = core->currentGain / core->makeup;
        // Compare-exchange, so the display's take-and-reset in between is never overwritten.
        float low = core->gainMeterMin.load(std::memory_order_relaxed);
        while (m < low && !core->gainMeterMin.compare_exchange_weak(low, m, std::memory_order_relaxed))
        {
        }
        float high = core->gainMeterMax.load(std::memory_order_relaxed);
        while (m > high && !core->gainMeterMax.compare_exchange_weak(high, m, std::memory_order_relaxed))
        {
        }
    }
    GainRampSetGain(core->gainRamp, gain, true);
}

// Places the next update on a multiple of the period. With a period of 72 and position 100 the
// phase is 28, so 44 samples remain and the update falls at 144.
void DynCoreAlignToTimeline(DynCore* core, int64_t position)
{
    const int64_t period = core->controlPeriod;
    int64_t phase = position % period;
    // The remainder of a negative position is negative in C++: -10 gives -10, corrected to 62, so
    // the update comes 10 samples later, at 0.
    if (phase < 0)
        phase += period;
    // Right after a reset the update due at once already falls on the grid when the timeline does.
    if (core->samplesToUpdate == 0 && phase == 0)
        return;
    core->samplesToUpdate = static_cast<uint64_t>(period - phase);
}

// The countdown restarts before the gain is computed. The detectors must already hold the samples
// up to this point, since the level is read from them here.
void DynCoreControlUpdate(DynCore* core)
{
    core->samplesToUpdate = static_cast<uint64_t>(core->controlPeriod);
    core->lastLevel = LevelDetectorBankLevel(core->bank);
    DynCoreComputeGain(core, core->lastLevel);
}

// Multiplies each channel by the gain ramp and, when residual is given, also by the residual ramp.
// A null residual leaves that ramp where it is. Both ramps are shared by all channels and advance
// once per chunk.
void DynCoreGainStage(DynCore* core, const float* const* in, float* const* gated, float* const* residual,
                      uint64_t n)
{
    const int numChannels = core->numChannels;
    GainRamp* gain = core->gainRamp;
    GainRamp* rest = core->residualRamp;
    for (uint64_t done = 0; done < n;)
    {
        const int count = static_cast<int>(n - done < kGainChunk ? n - done : kGainChunk);
        // Tested per chunk, so once a ramp has ended, the chunks after it take the cheaper
        // constant path. With a residual, both ramps must be at rest, because the constant path
        // reads their gains without advancing them.
        const bool steady = gain->rampLeft == 0 && (residual == nullptr || rest->rampLeft == 0);
        if (steady)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                if (residual != nullptr)
                    ScalePairInto(in[c] + done, gated[c] + done, residual[c] + done, gain->gain, rest->gain,
                                  count);
                else
                    ScaleInto(in[c] + done, gated[c] + done, gain->gain, count);
            }
        }
        else
        {
            alignas(16) float gains[kGainChunk];
            alignas(16) float rests[kGainChunk];
            // Rendered once before the channel loop; rendering per channel would advance the ramp
            // several times and give the channels different gains.
            GainRampRender(gain, gains, count);
            if (residual != nullptr)
                GainRampRender(rest, rests, count);
            for (int c = 0; c < numChannels; ++c)
            {
                if (residual != nullptr)
                    MulPairInto(in[c] + done, gains, rests, gated[c] + done, residual[c] + done, count);
                else
                    MulInto(in[c] + done, gains, gated[c] + done, count);
            }
        }
        done += static_cast<uint64_t>(count);
    }
    // Counted after the audio is written; DynCoreTakeFresh uses it to tell whether anything ran
    // since the last read.
    core->processedCount.fetch_add(n, std::memory_order_relaxed);
}

// Applies a separate factor pair to each sample, stored interleaved as gain, rest, gain, rest, so
// pairs holds 2 * n floats. Both outputs are required. An output may be the input of its own
// channel, and n has to fit an int.
void DynCoreApplyFactors(int numChannels, const float* const* in, const float* pairs, float* const* gated,
                         float* const* residual, uint64_t n)
{
    const int count = static_cast<int>(n);
    int i = 0;
#if defined(__SSE2__)
    // Four samples at a time: the factor pairs split into four gains and four rests once, for
    // every channel. Each input vector is loaded before its outputs are stored (in place).
    if (numChannels == 2)
    {
        // The stereo case with both channels spelled out.
        const float* x0 = in[0];
        const float* x1 = in[1];
        float* g0 = gated[0];
        float* g1 = gated[1];
        float* r0 = residual[0];
        float* r1 = residual[1];
        for (; i + 4 <= count; i += 4)
        {
            const __m128 p0 = _mm_loadu_ps(pairs + 2 * i);
            const __m128 p1 = _mm_loadu_ps(pairs + 2 * i + 4);
            // p0 holds g0 r0 g1 r1 and p1 holds g2 r2 g3 r3; taking the even lanes gives g0 g1 g2
            // g3, the odd lanes the four rests.
            const __m128 gains = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 rests = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 v0 = _mm_loadu_ps(x0 + i);
            const __m128 v1 = _mm_loadu_ps(x1 + i);
            _mm_storeu_ps(g0 + i, _mm_mul_ps(gains, v0));
            _mm_storeu_ps(r0 + i, _mm_mul_ps(rests, v0));
            _mm_storeu_ps(g1 + i, _mm_mul_ps(gains, v1));
            _mm_storeu_ps(r1 + i, _mm_mul_ps(rests, v1));
        }
    }
    // After the stereo loop fewer than four samples are left, so this loop then does nothing and
    // the scalar tail finishes.
    for (; i + 4 <= count; i += 4)
    {
        const __m128 p0 = _mm_loadu_ps(pairs + 2 * i);
        const __m128 p1 = _mm_loadu_ps(pairs + 2 * i + 4);
        const __m128 gains = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 rests = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
        for (int c = 0; c < numChannels; ++c)
        {
            const __m128 v = _mm_loadu_ps(in[c] + i);
            _mm_storeu_ps(gated[c] + i, _mm_mul_ps(gains, v));
            _mm_storeu_ps(residual[c] + i, _mm_mul_ps(rests, v));
        }
    }
#endif
    for (; i < count; ++i)
        for (int c = 0; c < numChannels; ++c)
        {
            const float v = in[c][i];
            gated[c][i] = pairs[2 * i] * v;
            residual[c][i] = pairs[2 * i + 1] * v;
        }
}

// As DynCoreApplyFactors, but with one constant pair for the whole call, as fits a stretch where
// neither factor moves.
void DynCoreApplyFactorPair(int numChannels, const float* const* in, float gain, float rest,
                            float* const* gated, float* const* residual, uint64_t n)
{
    int c = 0;
#if defined(__SSE2__)
    if (numChannels == 2)
    {
        // Both channels in one pass, eight samples each per step; the tails as ScalePairInto does.
        const int count = static_cast<int>(n);
        const __m128 va = _mm_set1_ps(gain);
        const __m128 vb = _mm_set1_ps(rest);
        const float* x0 = in[0];
        const float* x1 = in[1];
        int i = 0;
        for (; i + 8 <= count; i += 8)
        {
            // Every input vector is loaded before its outputs are stored (in place).
            const __m128 u0 = _mm_loadu_ps(x0 + i);
            const __m128 u1 = _mm_loadu_ps(x0 + i + 4);
            const __m128 v0 = _mm_loadu_ps(x1 + i);
            const __m128 v1 = _mm_loadu_ps(x1 + i + 4);
            _mm_storeu_ps(gated[0] + i, _mm_mul_ps(va, u0));
            _mm_storeu_ps(gated[0] + i + 4, _mm_mul_ps(va, u1));
            _mm_storeu_ps(residual[0] + i, _mm_mul_ps(vb, u0));
            _mm_storeu_ps(residual[0] + i + 4, _mm_mul_ps(vb, u1));
            _mm_storeu_ps(gated[1] + i, _mm_mul_ps(va, v0));
            _mm_storeu_ps(gated[1] + i + 4, _mm_mul_ps(va, v1));
            _mm_storeu_ps(residual[1] + i, _mm_mul_ps(vb, v0));
            _mm_storeu_ps(residual[1] + i + 4, _mm_mul_ps(vb, v1));
        }
        if (i == count)
            return;
        ScalePairInto(x0 + i, gated[0] + i, residual[0] + i, gain, rest, count - i);
        ScalePairInto(x1 + i, gated[1] + i, residual[1] + i, gain, rest, count - i);
        return;
    }
#endif
    for (; c < numChannels; ++c)
        ScalePairInto(in[c], gated[c], residual[c], gain, rest, static_cast<int>(n));
}

namespace
{

// One metered sample: residual and gated product, the gated one into the peak and zeroed below the
// meter's threshold.
template <bool withResidual>
inline void MeterSample(float v, float gain, float rest, float* g, float* r, float* peak)
{
    // The peak sees the product before small values are zeroed. A NaN fails both comparisons, so
    // it leaves the peak alone and passes to the output. The residual is neither metered nor
    // zeroed.
    const float y = gain * v;
    if constexpr (withResidual)
        *r = rest * v;
    const float a = std::fabs(y);
    *peak = a > *peak ? a : *peak;
    *g = a < kPeakMeterSilence ? 0.0f : y;
}

#if defined(__SSE2__)
// Four metered samples of one channel at x: as MeterSample lane by lane, the peaks into peak4.
template <bool withResidual>
inline void MeterFour(const float* x, __m128 gains, __m128 rests, float* g, float* r, int i, __m128* peak4)
{
    // Only x and g are advanced here; r may be null when there is no residual, so its offset is
    // added inside the branch that uses it.
    x += i;
    g += i;
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 v = _mm_loadu_ps(x);
    const __m128 y = _mm_mul_ps(gains, v);
    // The maximum instruction returns its second operand when either one is NaN, which is why the
    // running peak has to stay second.
    const __m128 a = _mm_and_ps(y, absMask);
    // a NaN never raises the maximum, so the lanes fold in any order.
    *peak4 = _mm_max_ps(a, *peak4);
    if constexpr (withResidual)
        _mm_storeu_ps(r + i, _mm_mul_ps(rests, v));
    // The comparison mask clears the lanes below the threshold. A NaN compares false and is kept,
    // as in MeterSample.
    _mm_storeu_ps(g, _mm_andnot_ps(_mm_cmplt_ps(a, _mm_set1_ps(kPeakMeterSilence)), y));
}

inline float MaxOfLanes(__m128 v)
{
    // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0: 1 4 3 2 becomes 3 4
    // and then 4.
    v = _mm_max_ps(_mm_movehl_ps(v, v), v);
    return _mm_cvtss_f32(_mm_max_ss(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), v));
}
#endif

#if defined(__SSE2__)
// Four samples at a time over one channel, or over two in the same step (x1 null: one), the factors
// split once per step. Returns the samples done.
template <bool perSample, bool withResidual>
int MeterBlocks(const float* x0, const float* x1, const float* pairs, float gain, float rest, float* g0,
                float* g1, float* r0, float* r1, int count, float* peak0, float* peak1)
{
    // Rounds down to a multiple of four: count 14 gives 12, done as one step of eight and one of
    // four, and the caller handles the last two.
    const int blocks = count & ~3;
    // Zero is a valid start because the lanes collect absolute values; the caller's earlier peak
    // is merged in after the loops.
    __m128 high0 = _mm_setzero_ps();
    __m128 high1 = _mm_setzero_ps();
    const __m128 constGain = _mm_set1_ps(gain);
    const __m128 constRest = _mm_set1_ps(rest);
    int i = 0;
    // Eight samples per step, then the last four.
    for (; i + 8 <= blocks; i += 8)
    {
        __m128 gains0 = constGain;
        __m128 rests0 = constRest;
        __m128 gains1 = constGain;
        __m128 rests1 = constRest;
        // Without per-sample factors pairs is not read and may be null; the constant vectors stay
        // in use.
        if constexpr (perSample)
        {
            const __m128 p0 = _mm_loadu_ps(pairs + 2 * i);
            const __m128 p1 = _mm_loadu_ps(pairs + 2 * i + 4);
            const __m128 p2 = _mm_loadu_ps(pairs + 2 * i + 8);
            const __m128 p3 = _mm_loadu_ps(pairs + 2 * i + 12);
            gains0 = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
            rests0 = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
            gains1 = _mm_shuffle_ps(p2, p3, _MM_SHUFFLE(2, 0, 2, 0));
            rests1 = _mm_shuffle_ps(p2, p3, _MM_SHUFFLE(3, 1, 3, 1));
        }
        MeterFour<withResidual>(x0, gains0, rests0, g0, r0, i, &high0);
        MeterFour<withResidual>(x0, gains1, rests1, g0, r0, i + 4, &high0);
        if (x1 != nullptr)
        {
            MeterFour<withResidual>(x1, gains0, rests0, g1, r1, i, &high1);
            MeterFour<withResidual>(x1, gains1, rests1, g1, r1, i + 4, &high1);
        }
    }
    for (; i < blocks; i += 4)
    {
        __m128 gains = constGain;
        __m128 rests = constRest;
        if constexpr (perSample)
        {
            const __m128 p0 = _mm_loadu_ps(pairs + 2 * i);
            const __m128 p1 = _mm_loadu_ps(pairs + 2 * i + 4);
            gains = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
            rests = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
        }
        MeterFour<withResidual>(x0, gains, rests, g0, r0, i, &high0);
        if (x1 != nullptr)
            MeterFour<withResidual>(x1, gains, rests, g1, r1, i, &high1);
    }
    float lanes = MaxOfLanes(high0);
    *peak0 = lanes > *peak0 ? lanes : *peak0;
    if (x1 != nullptr)
    {
        lanes = MaxOfLanes(high1);
        *peak1 = lanes > *peak1 ? lanes : *peak1;
    }
    return blocks;
}
#endif

// Takes the channels two at a time, so the factors are split once for both; an odd last channel
// runs alone. The template flags settle the factor source and the residual at compile time,
// keeping those tests out of the sample loops.
template <bool perSample, bool withResidual>
void ApplyMetered(int numChannels, const float* const* in, const float* pairs, float gain, float rest,
                  float* const* gated, float* const* residual, int count, float* peaks)
{
    for (int c = 0; c < numChannels; c += 2)
    {
        const bool pair = c + 1 < numChannels;
        // residual itself may be null, so it is indexed only in the variant that writes it.
        float* r0 = withResidual ? residual[c] : nullptr;
        float* r1 = withResidual && pair ? residual[c + 1] : nullptr;
        int done = 0;
#if defined(__SSE2__)
        if (pair)
            done =
                MeterBlocks<perSample, withResidual>(in[c], in[c + 1], pairs, gain, rest, gated[c],
                                                     gated[c + 1], r0, r1, count, &peaks[c], &peaks[c + 1]);
        else
            done = MeterBlocks<perSample, withResidual>(in[c], nullptr, pairs, gain, rest, gated[c], nullptr,
                                                        r0, nullptr, count, &peaks[c], nullptr);
#endif
        // The samples past the last four, one at a time (none in a call of a multiple of four).
        if (done == count)
            continue;
        for (int k = c; k < (pair ? c + 2 : c + 1); ++k)
        {
            float* r = withResidual ? residual[k] : nullptr;
            for (int i = done; i < count; ++i)
                MeterSample<withResidual>(in[k][i], perSample ? pairs[2 * i] : gain,
                                          perSample ? pairs[2 * i + 1] : rest, gated[k] + i,
                                          withResidual ? r + i : nullptr, &peaks[k]);
        }
    }
}

} // namespace

// Picks one of four variants: per-sample factors when pairs is given, otherwise the constant gain
// and rest, each with or without a residual. The peaks are raised and never cleared, so the caller
// sets their starting values and can carry them across several calls.
void DynCoreApplyFactorsMetered(int numChannels, const float* const* in, const float* pairs, float gain,
                                float rest, float* const* gated, float* const* residual, uint64_t n,
                                float* peaks)
{
    const int count = static_cast<int>(n);
    if (residual == nullptr && pairs != nullptr)
        ApplyMetered<true, false>(numChannels, in, pairs, gain, rest, gated, residual, count, peaks);
    else if (residual == nullptr)
        ApplyMetered<false, false>(numChannels, in, pairs, gain, rest, gated, residual, count, peaks);
    else if (pairs != nullptr)
        ApplyMetered<true, true>(numChannels, in, pairs, gain, rest, gated, residual, count, peaks);
    else
        ApplyMetered<false, true>(numChannels, in, pairs, gain, rest, gated, residual, count, peaks);
}

// Processes the channels in place. DynCoreWalk supplies the stretches and calls for the gain
// updates; each stretch is passed on as pointers moved forward by the samples already done.
void DynCoreApply(DynCore* core, float* const* channels, uint64_t n)
{
    const int numChannels = core->numChannels;
    DynCoreWalk(
        core, n, [](DynCore* c) { DynCoreControlUpdate(c); },
        [&](uint64_t done, uint64_t len)
        {
            float* ptrs[kLevelDetectorMaxChannels];
            for (int c = 0; c < numChannels; ++c)
                ptrs[c] = channels[c] + done;
            DynCoreGainStage(core, ptrs, ptrs, nullptr, len);
        });
}

// Both ramps get the same length, so a gain and a residual factor that start moving together also
// arrive together.
void DynCoreSetRampLength(DynCore* core, uint64_t n)
{
    GainRampSetLength(core->gainRamp, static_cast<size_t>(n));
    GainRampSetLength(core->residualRamp, static_cast<size_t>(n));
}

void DynCoreSetRmsMode(DynCore* core)
{
    LevelDetectorBankSetRms(core->bank, 1);
}

// Each exchange reads and resets a meter in one step, so a value recorded in between is not lost
// but counts for the next read. Either pointer may be null; both meters are reset regardless.
void DynCoreReadGainMeter(DynCore* core, float* minDb, float* maxDb)
{
    const float low = core->gainMeterMin.exchange(kGainMeterMinReset, std::memory_order_relaxed);
    const float high = core->gainMeterMax.exchange(kGainMeterMaxReset, std::memory_order_relaxed);
    if (minDb != nullptr)
        *minDb = DynCoreGainToDb(low);
    if (maxDb != nullptr)
        *maxDb = DynCoreGainToDb(high);
}

// Returns true once per batch of processed audio, because the exchange also zeroes the count.
bool DynCoreTakeFresh(DynCore* core)
{
    return core->processedCount.exchange(0, std::memory_order_relaxed) != 0;
}

// The queue stays the caller's and has to outlive its use by the core; null detaches it, which is
// also the state after DynCoreInit.
void DynCoreSetEventFifo(DynCore* core, EventFifo* events)
{
    core->events = events;
}
