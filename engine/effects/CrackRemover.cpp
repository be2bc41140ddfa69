#include "engine/effects/CrackRemover.h"

#include "engine/base/AllocHooks.h"
#include "engine/effects/CrackRemoverTaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    r->repairDelayLine = DelayLineCreate(r->repairDelay, static_cast<float>(r->repairDelay));
    r->onsetDelayLine = DelayLineCreate(r->onsetDelay, static_cast<float>(r->onsetDelay));
    if (r->repaired == nullptr || r->onsetInput == nullptr || r->ring == nullptr ||
        r->repairDelayLine == nullptr || r->onsetDelayLine == nullptr)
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
    CrackRemover* r = static_cast<CrackRemover*>(MemAlloc(sizeof(CrackRemover)));
    if (r == nullptr)
        return nullptr;
    if (!CrackRemoverInit(r, sampleRate))
    {
        MemFree(r);
        return nullptr;
    }
    return r;
}

void CrackRemoverFree(CrackRemover* r)
{
    if (r == nullptr)
        return;
    OnsetDetectorDestroy(r->onset);
    FirFilterDestroy(r->repairFilter);
    DelayLineDestroy(r->repairDelayLine);
    DelayLineDestroy(r->onsetDelayLine);
    MemFree(r->repaired);
    MemFree(r->onsetInput);
    MemFree(r->ring);
    r->onset = nullptr;
    r->repairFilter = nullptr;
    r->repairDelayLine = nullptr;
    r->onsetDelayLine = nullptr;
    r->repaired = nullptr;
    r->onsetInput = nullptr;
    r->ring = nullptr;
}

void CrackRemoverDestroy(CrackRemover* r)
{
    if (r == nullptr)
        return;
    CrackRemoverFree(r);
    MemFree(r);
}

void CrackRemoverProcess(CrackRemover* r, const float* in, float* out, float* residual, int n)
{
    if (n <= 0)
        return;
    n = std::min(n, kCrackChunkSize);

    // Repair path: the input delayed so that the filter's output lines up with the output tap.
    DelayLineProcess(r->repairDelayLine, in, r->repaired, n);
    FirFilterProcess(r->repairFilter, r->repaired, r->repaired, n);

    // Onset path: low-passed, so crackle itself does not count as an attack.
    DelayLineProcess(r->onsetDelayLine, in, r->onsetInput, n);
    BiquadProcess(r->onsetInput, r->onsetInput, n, &r->onsetFilter, &r->onsetFilterState);
    const float* onsetChannels[1] = {r->onsetInput};
    OnsetDetectorProcess(r->onset, onsetChannels, n);

    float* const ring = r->ring;
    const int mask = r->ringMask;
    const float g0 = r->emphasis[0];
    const float g1 = r->emphasis[1];
    const float g2 = r->emphasis[2];
    for (int i = 0; i < n; ++i)
    {
        ring[r->ringPos] = in[i];
        const float x = ring[(r->ringPos + r->detectorDelay) & mask];
        const float e = g0 * x + g1 * r->x1 + g2 * r->x2;
        r->x2 = r->x1;
        r->x1 = x;
        const float e2 = e * e;
        r->fastEnergy = (1.0f - r->fastCoef) * e2 + r->fastCoef * r->fastEnergy;
        r->slowEnergy = (1.0f - r->slowCoef) * e2 + r->slowCoef * r->slowEnergy;

        if (r->onsetPending && static_cast<int64_t>(r->samplesProcessed) + i >= r->onsetPosition)
        {
            r->holdOn = 1;
            r->onsetPending = false;
            r->holdLeft = r->holdLength;
            PostEvent(r, FxEventCrackleOnset, 0.0f);
        }
        if (r->holdOn && --r->holdLeft <= 0)
            r->holdOn = 0;

        const float t = r->slowEnergy * r->threshold;
        if (r->active)
        {
            if (t > r->fastEnergy)
                BurstEnds(r);
        }
        else if (r->fastEnergy > t)
        {
            BurstBegins(r);
        }

        const float v = ring[(r->ringPos + r->latency) & mask];
        StepEnvelope(r);
        const float y = r->envelope * r->repaired[i] + (1.0f - r->envelope) * v;
        out[i] = y;
        if (residual != nullptr)
            residual[i] = v - y;
        r->ringPos = (r->ringPos - 1) & mask;
    }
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
    DelayLineClear(r->repairDelayLine);
    DelayLineClear(r->onsetDelayLine);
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
    CrackRemoverBank* bank = static_cast<CrackRemoverBank*>(MemAlloc(sizeof(CrackRemoverBank)));
    if (bank == nullptr)
        return nullptr;
    if (!CrackRemoverBankInit(bank, sampleRate, numChannels))
    {
        MemFree(bank);
        return nullptr;
    }
    return bank;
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
    if (bank == nullptr)
        return;
    CrackRemoverBankFree(bank);
    MemFree(bank);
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
