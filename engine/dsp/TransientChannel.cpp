/*
 * Delays a signal and replaces short clicks in it with straight lines. The variance of a short
 * sliding window is compared with a decaying peak of earlier variances: a jump starts an attack,
 * and if the variance then drops and stays low, the click is confirmed and a line is drawn into
 * the delayed signal before it is output. Calls are split into chunks whose stages run in a fixed
 * order: linear history, variances, peaks, states with repairs, and last the ring update. Sums,
 * peak, state and a running repair live in the channel and carry over between chunks.
 */
#include "engine/dsp/TransientChannel.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/DelayLine.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Idle waits for a jump in variance, attack gathers the largest variance over attackLen samples,
// and hold demands a low variance for holdLen samples before the click counts.
enum TransientState
{
    kIdle = 0,
    kAttack = 1,
    kHold = 2,
};

// Whole samples of a duration at fs, truncated.
int Samples(float sampleRate, double ms)
{
    // 0.5 ms at 44100 Hz is 22.05, which becomes 22.
    return static_cast<int>(static_cast<double>(sampleRate) * ms / 1000.0);
}

} // namespace

TransientChannel* TransientChannelCreate(float sampleRate)
{
    return MemCreateRecord(TransientChannelInit, sampleRate);
}

bool TransientChannelInit(TransientChannel* channel, float sampleRate)
{
    std::memset(static_cast<void*>(channel), 0, sizeof(TransientChannel));
    channel->sampleRate = sampleRate;
    const int winLen = Samples(sampleRate, 0.5);
    const int tenMs = Samples(sampleRate, 10.0);
    const int oneMs = Samples(sampleRate, 1.0);
    channel->winLen = winLen;
    // At 48000 Hz winLen is 24, tenMs 480 and oneMs 48: a sample enters the window 384 samples
    // after its arrival, leaves it after 408 and is output after 504. The 96 samples between
    // leaving and output give the states time to judge a jump.
    channel->winNewOffset = tenMs - 2 * oneMs;
    channel->winOldOffset = channel->winNewOffset + winLen;
    channel->delay = winLen + tenMs;
    channel->latency = channel->delay;
    channel->attackLen = oneMs;
    channel->holdLen = oneMs;
    // The divisor of the sample variance in the form (N * squares - sum * sum) / (N * (N - 1)).
    // For the two samples 1 and 3 that is (2 * 10 - 16) / 2 = 2.
    channel->varNorm = static_cast<float>(1.0 / (static_cast<double>(winLen) * (winLen - 1)));
    // The factor per sample; over one millisecond it comes to 10^-0.06, about 0.87, at any rate.
    channel->peakDecay = static_cast<float>(std::pow(10.0, -60.0 / static_cast<double>(sampleRate)));
    // A power of two lets ringMask wrap positions, negative differences included; a delay of 504
    // gives 512 slots.
    channel->ringSize = NextPow2(channel->delay + 1);
    channel->ringMask = channel->ringSize - 1;
    channel->ring = static_cast<float*>(MemAllocZeroed(sizeof(float) * static_cast<size_t>(channel->ringSize)));
    channel->peakHistory =
        static_cast<float*>(MemAllocZeroed(sizeof(float) * static_cast<size_t>(winLen > 0 ? winLen : 1)));
    // One block holds all five scratch arrays, the doubles first so that they start at the block's
    // own alignment. past and peaks have room for their history in front of the chunk.
    const size_t chunk = kTransientChunk;
    const size_t floats = (static_cast<size_t>(channel->delay) + chunk) +
                          (static_cast<size_t>(winLen > 0 ? winLen : 1) + chunk) + 2 * chunk;
    channel->work = static_cast<double*>(MemAllocZeroed(sizeof(double) * 2 * chunk + sizeof(float) * floats));
    if (channel->ring == nullptr || channel->peakHistory == nullptr || channel->work == nullptr)
    {
        TransientChannelFree(channel);
        return false;
    }
    channel->sums = channel->work;
    channel->past = reinterpret_cast<float*>(channel->sums + 2 * chunk);
    channel->peaks = channel->past + channel->delay + chunk;
    channel->vars = channel->peaks + (winLen > 0 ? winLen : 1) + chunk;
    channel->outs = channel->vars + chunk;
    TransientChannelSetThreshold(channel, 12.0f);
    // Reads sampleRate, delay and winLen, so it must follow their assignment.
    TransientChannelSetRepairTime(channel, 2.0f);
    return true;
}

namespace
{

// The input k samples before sample i of the chunk (k below ringSize): from the chunk's linear
// history while it reaches, else from the ring, which still ends before the chunk.
float Back(const TransientChannel* channel, int k, int i)
{
    if (k <= channel->delay + i)
        return channel->past[channel->delay + i - k];
    // writePos is the slot of the chunk's first sample and does not move until KeepHistory, so an
    // input k - i samples before the chunk lies that far behind it.
    return channel->ring[(channel->writePos - (k - i)) & channel->ringMask];
}

// The states and the repairs over the chunk's m samples: outs[i] becomes the output of sample i
// (it holds the delayed input on entry).
void RunStates(TransientChannel* channel, int m)
{
    const float* vars = channel->vars;
    const float* olds = channel->peaks; // the peak of winLen samples before each sample
    float* outs = channel->outs;
    const float onRatio = channel->onRatio;
    int i = 0;
    while (i < m)
    {
        // Only this combination leaves outs untouched, so samples can be skipped without running
        // the states.
        if (channel->state == kIdle && channel->repairLeft < 1)
        {
            // Idle with no repair: the output is the delayed input until an attack starts.
#if defined(__SSE2__)
            const __m128 ratios = _mm_set1_ps(onRatio);
            while (i + 4 <= m &&
                   _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(vars + i), _mm_mul_ps(_mm_loadu_ps(olds + i), ratios))) == 0)
                i += 4;
#endif
            // Written as a negation so that a NaN counts as no attack, as it does in the four-wide
            // test.
            while (i < m && !(vars[i] > olds[i] * onRatio))
                ++i;
            // Otherwise sample i passed the test, and the switch below starts the attack on it.
            if (i == m)
                return;
        }
        const float var = vars[i];
        switch (channel->state)
        {
        case kIdle:
            // Also reached while a repair is running, so a further click can be found beneath the
            // line. The reference peak is winLen samples old, so its windows share no input with
            // the present one and a click does not raise its own threshold at once. After silence
            // the reference is 0 and any positive variance starts an attack.
            if (var > olds[i] * onRatio)
            {
                channel->state = kAttack;
                channel->stateCount = 0;
                channel->maxVar = var;
            }
            break;
        case kAttack:
            // The sample that changes the state is not counted: with both lengths 48, hold begins
            // 49 samples after the trigger and confirmation comes at 98.
            if (channel->stateCount >= channel->attackLen)
            {
                channel->state = kHold;
                channel->stateCount = 0;
            }
            else
            {
                channel->maxVar = var > channel->maxVar ? var : channel->maxVar;
                ++channel->stateCount;
            }
            break;
        default: // kHold
            if (channel->stateCount >= channel->holdLen)
            {
                // Confirmed: post the click and start a line from the delayed sample (or the
                // running line) to the sample that follows the repair.
                channel->state = kIdle;
                // Variance is a power, hence the factor 10. An attack needs a variance above a
                // product that is never negative, so maxVar is positive and the logarithm finite.
                if (channel->fifo != nullptr)
                    EventFifoPush(channel->fifo, channel->queueIndex, FxEventClick,
                                  10.0f * std::log10(channel->maxVar));
                // Starting from the running line avoids a step in the output when two repairs
                // overlap.
                const float start = channel->repairLeft >= 1 ? channel->repairValue : channel->past[i];
                // With the 48000 Hz sizes and a 2 ms repair, the line replaces the 120 inputs from
                // 504 to 385 samples back, and the one 384 back is the next to be output. The mask
                // keeps the offset within the range Back accepts.
                const float end = Back(channel, channel->repairTargetOffset & channel->ringMask, i);
                channel->repairLeft = channel->repairLen;
                channel->repairValue = start;
                channel->repairStep = (end - start) / static_cast<float>(channel->repairLen);
            }
            else if (var > channel->maxVar * channel->offRatio)
                channel->state = kIdle; // still disturbed: a burst, not a click
            else
                ++channel->stateCount;
            break;
        }
        if (channel->repairLeft >= 1)
        {
            // The value is used before it is stepped, so the first output equals start, and the
            // line reaches end just where the delayed input resumes.
            outs[i] = channel->repairValue;
            --channel->repairLeft;
            channel->repairValue += channel->repairStep;
        }
        ++i;
    }
}

// The linear history of a chunk of m samples: the ring's last delay inputs oldest first, then the
// chunk (silence for a null in).
void FillHistory(TransientChannel* channel, const float* in, int m)
{
    const int delay = channel->delay;
    float* const past = channel->past;
    float* const now = past + delay;
    // The wanted stretch may wrap: with 512 slots, a delay of 504 and writePos 100 it starts at
    // slot 108, giving 404 samples up to the end and 100 from slot 0.
    const int from = (channel->writePos - delay) & channel->ringMask;
    const int first = delay < channel->ringSize - from ? delay : channel->ringSize - from;
    std::memcpy(past, channel->ring + from, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(past + first, channel->ring, sizeof(float) * static_cast<size_t>(delay - first));
    if (in != nullptr)
        std::memcpy(now, in, sizeof(float) * static_cast<size_t>(m));
    else
        std::memset(now, 0, sizeof(float) * static_cast<size_t>(m));
}

// The window's variance after each of the chunk's m samples into vars, from the running sums: the
// steps side by side, then added up one after the other, the sum and the sum of squares of a
// sample as one pair [sum, squares] (sums[2i], sums[2i + 1]).
void WindowVariances(TransientChannel* channel, int m)
{
    const float* const now = channel->past + channel->delay; // now[i - k]: k samples before sample i
    const float* const entering = now - channel->winNewOffset;
    const float* const leaving = now - channel->winOldOffset;
    float* const vars = channel->vars;
    const double winLen = channel->winLen;
    const double varNorm = channel->varNorm;
#if defined(__SSE2__)
    double* const sums = channel->sums;
    int i = 0;
    for (; i + 2 <= m; i += 2)
    {
        // Loads exactly two floats, so nothing behind the pair is read.
        const __m128d a =
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entering + i))));
        const __m128d b =
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leaving + i))));
        const __m128d d = _mm_sub_pd(a, b);
        const __m128d q = _mm_sub_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b));
        // Regroups [d0, d1] and [q0, q1] by sample into [d0, q0] and [d1, q1], the layout the
        // adding loop needs.
        _mm_storeu_pd(sums + 2 * i, _mm_unpacklo_pd(d, q));
        _mm_storeu_pd(sums + 2 * i + 2, _mm_unpackhi_pd(d, q));
    }
    for (; i < m; ++i)
    {
        const double a = entering[i];
        const double b = leaving[i];
        sums[2 * i] = a - b;
        sums[2 * i + 1] = a * a - b * b;
    }
    // The arguments go from high to low, so the sum sits in the low half, matching the stored
    // pairs.
    __m128d total = _mm_set_pd(channel->sumSq, channel->sum);
    for (i = 0; i < m; ++i)
    {
        total = _mm_add_pd(total, _mm_loadu_pd(sums + 2 * i));
        // Replaces the sample's change by the totals after it, which the variance loop reads.
        _mm_storeu_pd(sums + 2 * i, total);
    }
    channel->sum = _mm_cvtsd_f64(total);
    channel->sumSq = _mm_cvtsd_f64(_mm_unpackhi_pd(total, total));
    const __m128d lens = _mm_set1_pd(winLen);
    const __m128d norms = _mm_set1_pd(varNorm);
    for (i = 0; i + 2 <= m; i += 2)
    {
        const __m128d p0 = _mm_loadu_pd(sums + 2 * i);
        const __m128d p1 = _mm_loadu_pd(sums + 2 * i + 2);
        // Regroups the two pairs into both sums and both sums of squares, so two variances come
        // from one calculation.
        const __m128d sum = _mm_unpacklo_pd(p0, p1);
        const __m128d sumSq = _mm_unpackhi_pd(p0, p1);
        const __m128d var = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(lens, sumSq), _mm_mul_pd(sum, sum)), norms);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(vars + i), _mm_castps_si128(_mm_cvtpd_ps(var)));
    }
    for (; i < m; ++i)
        vars[i] = static_cast<float>((winLen * sums[2 * i + 1] - sums[2 * i] * sums[2 * i]) * varNorm);
#else
    // The same arithmetic in one pass, with each variance taken as soon as its sample is added.
    double sum = channel->sum;
    double sumSq = channel->sumSq;
    for (int i = 0; i < m; ++i)
    {
        const double a = entering[i];
        const double b = leaving[i];
        sum += a - b;
        sumSq += a * a - b * b;
        vars[i] = static_cast<float>((winLen * sumSq - sum * sum) * varNorm);
    }
    channel->sum = sum;
    channel->sumSq = sumSq;
#endif
}

// Samples of the peak history (winLen, at least 1).
int PeakHistoryLength(const TransientChannel* channel)
{
    return channel->winLen > 0 ? channel->winLen : 1;
}

// The decaying peak of the variance after each of the chunk's m samples, into peaks behind the
// peak history.
void DecayingPeaks(TransientChannel* channel, int m)
{
    const int history = PeakHistoryLength(channel);
    float* const peaks = channel->peaks;
    const float* const vars = channel->vars;
    const int pos = channel->peakHistoryPos;
    // Unrolls the history oldest first, so that peaks[i] is the peak winLen samples before sample
    // i, as RunStates expects.
    std::memcpy(peaks, channel->peakHistory + pos, sizeof(float) * static_cast<size_t>(history - pos));
    std::memcpy(peaks + (history - pos), channel->peakHistory, sizeof(float) * static_cast<size_t>(pos));
    float peak = channel->peak;
    const float decay = channel->peakDecay;
    for (int i = 0; i < m; ++i)
    {
        const float var = vars[i];
        const float decayed = peak * decay;
        // Below 1e-16 the peak drops to exactly 0 instead of decaying through denormal numbers in
        // long silence.
        peak = peak < var ? var : (decayed < 1e-16f ? 0.0f : decayed);
        peaks[history + i] = peak;
    }
    channel->peak = peak;
}

// The chunk's m inputs into the ring, and its newest peaks into the peak history from its start.
void KeepHistory(TransientChannel* channel, int m)
{
    const int mask = channel->ringMask;
    const float* x = channel->past + channel->delay;
    int count = m;
    // A chunk longer than the ring would overwrite itself, so only its newest ringSize inputs are
    // stored, with writePos moved as if the rest had been written: for 100 inputs and 64 slots it
    // skips 36.
    if (count > channel->ringSize)
    {
        x += count - channel->ringSize;
        channel->writePos = (channel->writePos + (count - channel->ringSize)) & mask;
        count = channel->ringSize;
    }
    const int first =
        count < channel->ringSize - channel->writePos ? count : channel->ringSize - channel->writePos;
    std::memcpy(channel->ring + channel->writePos, x, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(channel->ring, x + first, sizeof(float) * static_cast<size_t>(count - first));
    channel->writePos = (channel->writePos + count) & mask;
    // peaks holds the old history followed by m new values, so its last winLen entries begin at
    // index m. For a chunk shorter than the window they still include older peaks.
    std::memcpy(channel->peakHistory, channel->peaks + m,
                sizeof(float) * static_cast<size_t>(PeakHistoryLength(channel)));
    channel->peakHistoryPos = 0;
}

// One chunk of m <= kTransientChunk samples.
void ProcessChunk(TransientChannel* channel, const float* in, float* out, float* residual, int m)
{
    // The input is read completely here, before out or residual is written, so either may be the
    // same buffer as in.
    FillHistory(channel, in, m);
    WindowVariances(channel, m);
    DecayingPeaks(channel, m);

    const float* const past = channel->past;
    float* const outs = channel->outs;
    std::memcpy(outs, past, sizeof(float) * static_cast<size_t>(m)); // the delayed input
    RunStates(channel, m);
    if (out != nullptr)
        std::memcpy(out, outs, sizeof(float) * static_cast<size_t>(m));
    if (residual != nullptr)
    {
        // Zero wherever no repair changed the sample; adding the residual to the delayed input
        // gives the output.
        for (int i = 0; i < m; ++i)
            residual[i] = outs[i] - past[i];
    }
    // Must come last, because Back still reads the ring as it stood before the chunk.
    KeepHistory(channel, m);
}

} // namespace

void TransientChannelProcess(TransientChannel* channel, const float* in, float* out, float* residual, int n)
{
    for (int done = 0; done < n;)
    {
        // The scratch arrays hold kTransientChunk samples at most. A count of zero or less does
        // nothing.
        const int m = n - done < kTransientChunk ? n - done : kTransientChunk;
        ProcessChunk(channel, in != nullptr ? in + done : nullptr, out != nullptr ? out + done : nullptr,
                     residual != nullptr ? residual + done : nullptr, m);
        done += m;
    }
}

// Keeps the threshold, repair time and event queue. The ring and the sums must be cleared
// together, or the samples leaving the window would no longer match what was added. The scratch
// arrays need no clearing, as each chunk refills them.
void TransientChannelReset(TransientChannel* channel)
{
    channel->state = kIdle;
    channel->stateCount = 0;
    channel->repairLeft = 0;
    std::memset(channel->ring, 0, sizeof(float) * static_cast<size_t>(channel->ringSize));
    std::memset(channel->peakHistory, 0, sizeof(float) * static_cast<size_t>(PeakHistoryLength(channel)));
    channel->peakHistoryPos = 0;
    channel->writePos = 0;
    channel->sum = 0.0;
    channel->sumSq = 0.0;
    channel->peak = 0.0f;
}

void TransientChannelSetThreshold(TransientChannel* channel, float thresholdDb)
{
    channel->thresholdDb = thresholdDb;
    // Ratios of power: 12 dB gives an onRatio of about 15.8, and an offRatio of 10^-0.9, about
    // 0.126 of the attack's largest variance.
    channel->onRatio = static_cast<float>(std::pow(10.0, static_cast<double>(thresholdDb) / 10.0));
    channel->offRatio = static_cast<float>(std::pow(10.0, -0.75 * static_cast<double>(thresholdDb) / 10.0));
}

void TransientChannelSetRepairTime(TransientChannel* channel, float repairMs)
{
    channel->repairMs = repairMs;
    channel->repairSamples = Samples(channel->sampleRate, repairMs);
    // The offset and repairLen add up to delay, which is what makes the line end at the right
    // sample. A repair already running keeps its old length and slope.
    channel->repairTargetOffset = channel->delay - channel->repairSamples - channel->winLen;
    channel->repairLen = channel->winLen + channel->repairSamples;
}

void TransientChannelSetFifo(TransientChannel* channel, EventFifo* fifo, int queueIndex)
{
    // The queue stays the caller's and is not freed with the channel. With a null fifo, clicks are
    // repaired without an event.
    channel->fifo = fifo;
    channel->queueIndex = queueIndex;
}

int TransientChannelLatency(const TransientChannel* channel)
{
    // Does not depend on the repair time, so changing that leaves the latency as it is.
    return channel->delay;
}

// Frees the buffers but not the record, which is why Init can call it after a failed allocation.
void TransientChannelFree(TransientChannel* channel)
{
    if (channel == nullptr)
        return;
    MemFreeAndNull(channel->ring);
    MemFreeAndNull(channel->peakHistory);
    MemFreeAndNull(channel->work);
    // These point into work and are only cleared, not freed.
    channel->sums = nullptr;
    channel->past = channel->peaks = channel->vars = channel->outs = nullptr;
}

void TransientChannelDestroy(TransientChannel* channel)
{
    MemDestroyRecord(channel, TransientChannelFree);
}
