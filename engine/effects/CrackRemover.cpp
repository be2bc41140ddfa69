#include "engine/effects/CrackRemover.h"

#include "engine/base/AllocHooks.h"
#include "engine/effects/CrackRemoverTaps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Whole samples of a duration, half away from zero, from the single-precision product.
int DurationSamples(float sampleRate, float ms)
{
    const float samples = sampleRate * ms / 1000.0f;
    return static_cast<int>(std::lround(samples));
}

// Smallest power of two above n, so a tap n samples back never meets the slot just written.
int RingSizeFor(int n)
{
    int size = 1;
    while (size < n + 1)
        size <<= 1;
    return size;
}

// No input position before this one: nothing odd has been seen.
constexpr int64_t kNoOddPosition = INT64_MIN / 2;

// Inputs from this magnitude on (2^100), and not-a-number, may give a repair product that is not
// a finite number; with -0 they are the inputs after which the delayed input may differ from the
// cross-fade of weight 0 (see CrackRemover.h).
constexpr uint32_t kOddMagnitudeBits = 0x71800000u;

// True when one of the n inputs is -0, at least 2^100 in magnitude, infinite or not a number.
bool HasOddInput(const float* x, int n)
{
    int i = 0;
    uint32_t odd = 0;
#if defined(__SSE2__)
    const __m128i negZero = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i absMask = _mm_set1_epi32(0x7fffffff);
    const __m128i below = _mm_set1_epi32(static_cast<int>(kOddMagnitudeBits) - 1);
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4)
    {
        const __m128i bits = _mm_castps_si128(_mm_loadu_ps(x + i));
        const __m128i zero = _mm_cmpeq_epi32(bits, negZero);
        const __m128i big = _mm_cmpgt_epi32(_mm_and_si128(bits, absMask), below);
        any = _mm_or_si128(any, _mm_or_si128(zero, big));
    }
    odd = static_cast<uint32_t>(_mm_movemask_epi8(any));
#endif
    for (; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof(bits));
        odd |= static_cast<uint32_t>(bits == 0x80000000u || (bits & 0x7fffffffu) >= kOddMagnitudeBits);
    }
    return odd != 0;
}

// The `count` inputs before the ring's next slot, oldest first, into out.
void RingRead(const CrackRemover* r, float* out, int count)
{
    const int start = (r->ringPos - count) & r->ringMask;
    const int first = std::min(count, r->ringSize - start);
    std::memcpy(out, r->ring + start, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(out + first, r->ring, sizeof(float) * static_cast<size_t>(count - first));
}

// Appends n inputs to the ring (only the newest ringSize of them stay).
void RingWrite(CrackRemover* r, const float* x, int n)
{
    if (n > r->ringSize)
    {
        r->ringPos = (r->ringPos + (n - r->ringSize)) & r->ringMask;
        x += n - r->ringSize;
        n = r->ringSize;
    }
    const int first = std::min(n, r->ringSize - r->ringPos);
    std::memcpy(r->ring + r->ringPos, x, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(r->ring, x + first, sizeof(float) * static_cast<size_t>(n - first));
    r->ringPos = (r->ringPos + n) & r->ringMask;
}

void PostEvent(const CrackRemover* remover, int type, float value)
{
    if (remover->fifo != nullptr)
        EventFifoPush(remover->fifo, remover->queue, type, value);
}

// The repair envelope's cross-fade back to the input once a burst has passed, and the
// end of the ramps: a ramp lands exactly on its end value.
void StepEnvelope(CrackRemover* r)
{
    switch (r->envState)
    {
    case CrackEnvRampIn:
        r->envelope += r->envStep;
        r->rampInCount += 1;
        if (--r->envCounter <= 0)
        {
            r->envelope = 1.0f;
            r->envState = CrackEnvHold;
        }
        break;
    case CrackEnvRampInEnded:
        r->envelope += r->envStep;
        if (--r->envCounter <= 0)
        {
            r->envelope = 1.0f;
            r->envCounter = r->holdOutLength + r->rampInCount;
            r->envState = CrackEnvHoldOut;
        }
        break;
    case CrackEnvHold:
        r->rampInCount += 1; // the hold lasts as long as the burst
        break;
    case CrackEnvHoldOut:
        if (--r->envCounter <= 0)
        {
            r->envState = CrackEnvRampOut;
            r->envCounter = r->rampLength;
            r->envStep = -(r->envelope / static_cast<float>(r->rampLength));
        }
        break;
    case CrackEnvRampOut:
        r->envelope += r->envStep;
        if (--r->envCounter <= 0)
        {
            r->envelope = 0.0f;
            r->envState = CrackEnvIdle;
        }
        break;
    case CrackEnvIdle:
        break;
    }
}

void BurstBegins(CrackRemover* r)
{
    r->active = 1;
    PostEvent(r, FxEventCrackle, 20.0f * std::log10(r->fastEnergy));
    if (r->onsetBypass && r->holdOn)
    {
        r->suppressed = 1;
        return;
    }
    r->envState = CrackEnvRampIn;
    r->rampInCount = 0;
    r->envStep = (1.0f - r->envelope) / static_cast<float>(r->rampLength);
    r->envCounter = r->rampLength;
}

void BurstEnds(CrackRemover* r)
{
    r->active = 0;
    if (r->suppressed)
    {
        r->suppressed = 0;
        return;
    }
    if (r->envState == CrackEnvRampIn)
    {
        r->envState = CrackEnvRampInEnded;
    }
    else if (r->envState == CrackEnvHold)
    {
        r->envState = CrackEnvHoldOut;
        r->envCounter = r->holdOutLength + r->rampLength;
    }
}

// The followers, the onset hold, the bursts and the repair envelope over n samples of the
// emphasised power w (chunk starting at input position start), sample by sample as
//   fast, slow := the followers' next values; an onset due at this sample starts the hold, and
//   the hold counts down; a burst begins or ends by the threshold; the envelope steps,
// and w[i] := the envelope for i in [*first, *last] (first > last: none); outside, the envelope
// is idle, which is a weight of 0, and w is left as it was. Quiet stretches (no burst, an idle
// envelope) run the followers alone.
void DetectChunk(CrackRemover* r, float* w, int n, int64_t start, int* first, int* last)
{
    const float fastCoef = r->fastCoef;
    const float fastKeep = 1.0f - fastCoef;
    const float slowCoef = r->slowCoef;
    const float slowKeep = 1.0f - slowCoef;
    const float threshold = r->threshold;
    float fast = r->fastEnergy;
    float slow = r->slowEnergy;
    int active = r->active;

    // The first sample at or after the pending onset's position (n: none in this chunk).
    int onsetAt = n;
    if (r->onsetPending)
        onsetAt = static_cast<int>(std::clamp<int64_t>(r->onsetPosition - start, 0, n));
    // A running hold: holdLeft was holdFrom before the countdown of sample holdSince, and the hold
    // is on for the samples before holdEnd.
    bool holdRuns = r->holdOn != 0;
    int64_t holdSince = 0;
    int64_t holdFrom = r->holdLeft;
    int64_t holdEnd = holdRuns ? holdFrom - 1 : 0;

    int lo = n;
    int hi = -1;
    bool quiet = r->envState == CrackEnvIdle && !active;
    int i = 0;
    while (i < n)
    {
        if (quiet && i != onsetAt)
        {
            const int end = onsetAt > i ? onsetAt : n;
            while (i < end)
            {
                const float e2 = w[i];
                fast = fastKeep * e2 + fastCoef * fast;
                slow = slowKeep * e2 + slowCoef * slow;
                if (fast > slow * threshold)
                    break;
                ++i;
            }
            if (i == end)
                continue;
        }
        else
        {
            const float e2 = w[i];
            fast = fastKeep * e2 + fastCoef * fast;
            slow = slowKeep * e2 + slowCoef * slow;
            if (i == onsetAt)
            {
                r->onsetPending = false;
                holdRuns = true;
                holdSince = i;
                holdFrom = r->holdLength;
                holdEnd = i + holdFrom - 1;
                PostEvent(r, FxEventCrackleOnset, 0.0f);
            }
        }

        const float t = slow * threshold;
        if (active ? t > fast : fast > t)
        {
            r->fastEnergy = fast;
            r->slowEnergy = slow;
            r->holdOn = holdRuns && i < holdEnd;
            if (active)
                BurstEnds(r);
            else
                BurstBegins(r);
            active = r->active;
        }
        if (r->envState != CrackEnvIdle)
        {
            StepEnvelope(r);
            if (lo > hi)
                lo = i;
            else if (hi < i - 1) // an idle stretch since the last repair sample: weight 0
                std::memset(w + hi + 1, 0, sizeof(float) * static_cast<size_t>(i - 1 - hi));
            w[i] = r->envelope;
            hi = i;
        }
        quiet = r->envState == CrackEnvIdle && !active;
        ++i;
    }
    r->fastEnergy = fast;
    r->slowEnergy = slow;
    if (holdRuns)
    {
        r->holdOn = n - 1 < holdEnd;
        r->holdLeft = static_cast<int>(r->holdOn ? holdFrom - (n - holdSince) : (holdFrom >= 1 ? 0 : holdFrom - 1));
    }
    *first = lo;
    *last = hi;
}

// [the last latency inputs | the chunk of n inputs]: every path reads its delayed input from here.
// Notes the position of the chunk's last input (start + n - 1) when any of them is odd.
void FillHistory(CrackRemover* r, const float* in, int n, int64_t start)
{
    RingRead(r, r->past, r->latency);
    std::memcpy(r->past + r->latency, in, sizeof(float) * static_cast<size_t>(n));
    if (HasOddInput(in, n))
        r->oddPosition = start + n - 1;
}

// The emphasised power of the detector's input x (a second difference) into the weights, sample
// by sample, for n >= 1 samples.
void EmphasisedPower(CrackRemover* r, const float* x, int n)
{
    float* const w = r->weights;
    const float g0 = r->emphasis[0];
    const float g1 = r->emphasis[1];
    const float g2 = r->emphasis[2];
    float p1 = r->x1;
    float p2 = r->x2;
    int i = 0;
    for (; i < n && i < 2; ++i)
    {
        const float e = g0 * x[i] + g1 * p1 + g2 * p2;
        w[i] = e * e;
        p2 = p1;
        p1 = x[i];
    }
    for (; i < n; ++i)
    {
        const float e = g0 * x[i] + g1 * x[i - 1] + g2 * x[i - 2];
        w[i] = e * e;
    }
    r->x1 = x[n - 1];
    r->x2 = n >= 2 ? x[n - 2] : p2;
}

// How far back an odd input still reaches the output: through the output tap or the repair
// low-pass, samples.
int RepairReach(const CrackRemover* r)
{
    return std::max(r->latency, r->repairDelay + r->repairFilter->order);
}

// The whole chunk of n samples through the cross-fade (an odd input is within reach): the
// weights outside first..last become 0, and first..last the whole chunk.
void WeighWholeChunk(float* w, int n, int* first, int* last)
{
    if (*first > *last)
    {
        *first = n;
        *last = n - 1;
    }
    std::memset(w, 0, sizeof(float) * static_cast<size_t>(*first));
    std::memset(w + *last + 1, 0, sizeof(float) * static_cast<size_t>(n - 1 - *last));
    *first = 0;
    *last = n - 1;
}

// Repair path and the cross-fade of the chunk's n samples, the repair weights at first..last
// (first > last: none). Where the weight is 0 the cross-fade is the delayed input itself and the
// residual +0, as long as no odd input is within reach of the low-pass or the output tap; the
// low-pass is computed over the rest and only takes its inputs in elsewhere.
void MixRepair(CrackRemover* r, const float* repairIn, float* out, float* residual, int n, int first,
               int last)
{
    const float* const past = r->past;
    const float* const w = r->weights;
    const int mixEnd = last + 1;
    if (first > 0)
    {
        const int m = std::min(first, n);
        FirFilterSkip(r->repairFilter, repairIn, m);
        std::memcpy(out, past, sizeof(float) * static_cast<size_t>(m));
        if (residual != nullptr)
            std::memset(residual, 0, sizeof(float) * static_cast<size_t>(m));
    }
    if (first < mixEnd)
    {
        FirFilterProcess(r->repairFilter, repairIn + first, r->repaired + first, mixEnd - first);
        const float* const rep = r->repaired;
        if (residual != nullptr)
        {
            for (int i = first; i < mixEnd; ++i)
            {
                const float v = past[i];
                const float y = w[i] * rep[i] + (1.0f - w[i]) * v;
                out[i] = y;
                residual[i] = v - y;
            }
        }
        else
        {
            for (int i = first; i < mixEnd; ++i)
                out[i] = w[i] * rep[i] + (1.0f - w[i]) * past[i];
        }
    }
    if (mixEnd < n && first < mixEnd)
    {
        const int m = n - mixEnd;
        FirFilterSkip(r->repairFilter, repairIn + mixEnd, m);
        std::memcpy(out + mixEnd, past + mixEnd, sizeof(float) * static_cast<size_t>(m));
        if (residual != nullptr)
            std::memset(residual + mixEnd, 0, sizeof(float) * static_cast<size_t>(m));
    }
}

} // namespace

int CrackRateIndex(float sampleRate)
{
    if (!(sampleRate > kCrackRateTable[0].sampleRate))
        return 0;
    if (sampleRate >= kCrackRateTable[kCrackRateCount - 1].sampleRate)
        return kCrackRateCount - 1;
    int lo = 0;
    int hi = kCrackRateCount - 1;
    while (hi > lo + 1)
    {
        const int mid = (lo + hi) / 2;
        if (kCrackRateTable[mid].sampleRate <= sampleRate)
            lo = mid;
        else
            hi = mid;
    }
    const float below = sampleRate - kCrackRateTable[lo].sampleRate;
    const float above = kCrackRateTable[hi].sampleRate - sampleRate;
    return above < below ? hi : lo;
}

bool CrackRemoverInit(CrackRemover* r, float sampleRate)
{
    std::memset(static_cast<void*>(r), 0, sizeof(CrackRemover));
    r->sampleRate = sampleRate;

    r->onset = OnsetDetectorCreate(sampleRate);
    if (r->onset == nullptr)
        return false;
    OnsetDetectorAttach(r->onset, &CrackRemoverOnset, r);

    const CrackRateRow& row = kCrackRateTable[CrackRateIndex(sampleRate)];
    r->repairTaps = row.taps;
    r->repairFilter = FirFilterCreate(row.taps - 1, nullptr);
    if (r->repairFilter == nullptr)
    {
        CrackRemoverFree(r);
        return false;
    }
    FirFilterSetCoeff(r->repairFilter, row.coef);

    r->chunkSize = kCrackChunkSize;
    r->repaired = static_cast<float*>(MemAllocZeroed(kCrackChunkSize * sizeof(float)));
    r->onsetInput = static_cast<float*>(MemAllocZeroed(kCrackChunkSize * sizeof(float)));
    r->weights = static_cast<float*>(MemAllocZeroed(kCrackChunkSize * sizeof(float)));
    r->oddPosition = kNoOddPosition;

    const int f = DurationSamples(sampleRate, kCrackRampMs);
    const int l = DurationSamples(sampleRate, kCrackLookaheadMs);
    r->rampLength = std::max(f, 1);
    r->holdOutLength = r->rampLength;
    r->lookahead = l;
    const int m = 2 * f + l;
    const int h = r->repairTaps / 2;
    if (m >= h)
    {
        r->repairDelay = m - h;
        r->onsetDelay = 0;
        r->detectorDelay = l;
        r->latency = m;
    }
    else
    {
        r->repairDelay = 0;
        r->detectorDelay = h - 2 * f;
        r->onsetDelay = std::max(h - 2 * f - l, 0);
        r->latency = h;
    }

    r->ringSize = RingSizeFor(r->latency);
    r->ringMask = r->ringSize - 1;
    r->ring = static_cast<float*>(MemAllocZeroed(static_cast<size_t>(r->ringSize) * sizeof(float)));
    r->past = static_cast<float*>(
        MemAllocZeroed((static_cast<size_t>(r->latency) + kCrackChunkSize) * sizeof(float)));
    if (r->repaired == nullptr || r->onsetInput == nullptr || r->weights == nullptr || r->ring == nullptr ||
        r->past == nullptr)
    {
        CrackRemoverFree(r);
        return false;
    }

    r->fastCoef = static_cast<float>(OnePoleCoef(sampleRate, kCrackFastHz));
    r->slowCoef = r->fastCoef;
    r->slowCoefFinal = static_cast<float>(OnePoleCoef(sampleRate, kCrackSlowHz));
    r->thresholdDb = kCrackDefaultThresholdDb;
    r->threshold = std::pow(10.0f, kCrackDefaultThresholdDb / 20.0f);
    r->holdLength = DurationSamples(sampleRate, kCrackOnsetHoldMs);
    r->onsetFilter = BiquadDesignLowpass(sampleRate, kCrackOnsetFilterHz, 1.0f);

    // 12 dB more emphasis per doubling of the rate keeps the detector's view of a burst the
    // same at every rate (the second difference loses 12 dB per doubling).
    const float octaves = std::log2(sampleRate / 44100.0f);
    const float g = std::pow(10.0f, 12.0f * octaves / 20.0f);
    r->emphasis[0] = g;
    r->emphasis[1] = -2.0f * g;
    r->emphasis[2] = g;
    r->envState = CrackEnvIdle;
    return true;
}

CrackRemover* CrackRemoverCreate(float sampleRate)
{
    return MemCreateRecord(CrackRemoverInit, sampleRate);
}

void CrackRemoverFree(CrackRemover* r)
{
    if (r == nullptr)
        return;
    OnsetDetectorDestroy(r->onset);
    r->onset = nullptr;
    FirFilterDestroy(r->repairFilter);
    r->repairFilter = nullptr;
    MemFreeAndNull(r->repaired);
    MemFreeAndNull(r->onsetInput);
    MemFreeAndNull(r->weights);
    MemFreeAndNull(r->past);
    MemFreeAndNull(r->ring);
}

void CrackRemoverDestroy(CrackRemover* r)
{
    MemDestroyRecord(r, CrackRemoverFree);
}

void CrackRemoverProcess(CrackRemover* r, const float* in, float* out, float* residual, int n)
{
    if (n <= 0)
        return;
    n = std::min(n, kCrackChunkSize);

    const int64_t start = static_cast<int64_t>(r->samplesProcessed);
    FillHistory(r, in, n, start);
    const float* const now = r->past + r->latency; // now[i - d] is the input d samples before sample i

    // Onset path: low-passed, so crackle itself does not count as an attack.
    BiquadProcess(now - r->onsetDelay, r->onsetInput, n, &r->onsetFilter, &r->onsetFilterState);
    const float* onsetChannels[1] = {r->onsetInput};
    OnsetDetectorProcess(r->onset, onsetChannels, n);

    // The followers, the onset hold, the bursts and the repair envelope: w[first..last] becomes
    // the repair weight of those samples, and every other weight is 0.
    EmphasisedPower(r, now - r->detectorDelay, n);
    int first = n;
    int last = -1;
    DetectChunk(r, r->weights, n, start, &first, &last);

    if (r->oddPosition >= start - RepairReach(r))
        WeighWholeChunk(r->weights, n, &first, &last);
    MixRepair(r, now - r->repairDelay, out, residual, n, first, last);
    RingWrite(r, now, n);
    r->samplesProcessed += static_cast<uint64_t>(n);
}

void CrackRemoverProcessBlock(CrackRemover* r, const float* in, float* out, float* residual, int n)
{
    int done = 0;
    while (done < n)
    {
        const int chunk = std::min(n - done, kCrackChunkSize);
        CrackRemoverProcess(r, in + done, out + done, residual != nullptr ? residual + done : nullptr, chunk);
        done += chunk;
        // The slow follower tracks at the fast rate until the warm-up has been counted, so the
        // two start out equal and nothing is detected while the slow one settles.
        if (r->warmup < kCrackWarmupSamples)
            r->warmup += static_cast<uint64_t>(chunk);
        else
            r->slowCoef = r->slowCoefFinal;
    }
}

void CrackRemoverSetThreshold(CrackRemover* r, float db)
{
    r->thresholdDb = db;
    r->threshold = std::pow(10.0f, db / 20.0f);
}

void CrackRemoverSetOnsetBypass(CrackRemover* r, int on)
{
    r->onsetBypass = on;
}

void CrackRemoverSetOnsetParams(CrackRemover* r, float onDb)
{
    OnsetParams params = kOnsetDefaultParams;
    params.onDb = onDb;
    OnsetDetectorSetParams(r->onset, params);
}

void CrackRemoverSetFifo(CrackRemover* r, EventFifo* fifo, int queue)
{
    r->fifo = fifo;
    r->queue = queue;
}

int CrackRemoverLatency(const CrackRemover* r)
{
    return r->latency;
}

void CrackRemoverReset(CrackRemover* r)
{
    r->fastEnergy = 0.0f;
    r->slowEnergy = 0.0f;
    r->active = 0;
    r->holdOn = 0;
    r->suppressed = 0;
    r->holdLeft = 0;
    // The repair envelope starts from the input again: a reset in the middle of a repair must
    // not leave the output low-passed until the next burst.
    r->envState = CrackEnvIdle;
    r->envelope = 0.0f;
    r->envStep = 0.0f;
    r->envCounter = 0;
    r->rampInCount = 0;
    MemClear(r->ring, static_cast<size_t>(r->ringSize) * sizeof(float));
    r->ringPos = 0;
    r->x1 = 0.0f;
    r->x2 = 0.0f;
    r->onsetFilterState = BiquadState{0.0, 0.0};
    FirFilterClear(r->repairFilter);
    r->slowCoef = r->fastCoef;
    r->warmup = 0;
}

void CrackRemoverOnset(void* user, int64_t position, float /*level*/)
{
    CrackRemover* r = static_cast<CrackRemover*>(user);
    r->onsetPosition = position;
    r->onsetPending = true;
}

bool CrackRemoverBankInit(CrackRemoverBank* bank, float sampleRate, int numChannels)
{
    std::memset(static_cast<void*>(bank), 0, sizeof(CrackRemoverBank));
    bank->numChannels = std::clamp(numChannels, 1, kCrackBankMaxChannels);
    bank->sampleRate = sampleRate;
    for (int c = 0; c < bank->numChannels; ++c)
    {
        bank->channels[c] = CrackRemoverCreate(sampleRate);
        if (bank->channels[c] == nullptr)
        {
            CrackRemoverBankFree(bank);
            return false;
        }
    }
    return true;
}

CrackRemoverBank* CrackRemoverBankCreate(float sampleRate, int numChannels)
{
    return MemCreateRecord(CrackRemoverBankInit, sampleRate, numChannels);
}

void CrackRemoverBankFree(CrackRemoverBank* bank)
{
    if (bank == nullptr)
        return;
    for (CrackRemover*& channel : bank->channels)
    {
        CrackRemoverDestroy(channel);
        channel = nullptr;
    }
}

void CrackRemoverBankDestroy(CrackRemoverBank* bank)
{
    MemDestroyRecord(bank, CrackRemoverBankFree);
}

void CrackRemoverBankProcess(CrackRemoverBank* bank, const float* const* in, float* const* out,
                             float* const* residual, int n)
{
    for (int c = 0; c < bank->numChannels; ++c)
        CrackRemoverProcessBlock(bank->channels[c], in[c], out[c],
                                 residual != nullptr ? residual[c] : nullptr, n);
}

void CrackRemoverBankSetFifo(CrackRemoverBank* bank, EventFifo* fifo)
{
    bank->fifo = fifo;
    for (int c = 0; c < bank->numChannels; ++c)
        CrackRemoverSetFifo(bank->channels[c], fifo, c);
}

void CrackRemoverBankSetThreshold(CrackRemoverBank* bank, float db)
{
    const float linear = std::pow(10.0f, db / 20.0f);
    for (int c = 0; c < bank->numChannels; ++c)
    {
        bank->channels[c]->thresholdDb = db;
        bank->channels[c]->threshold = linear;
    }
}

void CrackRemoverBankSetOnsetBypass(CrackRemoverBank* bank, int on)
{
    for (int c = 0; c < bank->numChannels; ++c)
        CrackRemoverSetOnsetBypass(bank->channels[c], on);
}

void CrackRemoverBankSetOnsetThresh(CrackRemoverBank* bank, float db)
{
    for (int c = 0; c < bank->numChannels; ++c)
        CrackRemoverSetOnsetParams(bank->channels[c], db);
}

void CrackRemoverBankReset(CrackRemoverBank* bank)
{
    for (int c = 0; c < bank->numChannels; ++c)
        CrackRemoverReset(bank->channels[c]);
}

int CrackRemoverBankLatency(const CrackRemoverBank* bank)
{
    return CrackRemoverLatency(bank->channels[0]);
}
