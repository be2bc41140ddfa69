#include "engine/dsp/TransientChannel.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/DelayLine.h"

#include <cmath>
#include <cstring>

namespace
{

enum TransientState
{
    kIdle = 0,
    kAttack = 1,
    kHold = 2,
};

// Whole samples of a duration at fs, truncated.
int Samples(float sampleRate, double ms)
{
    return static_cast<int>(static_cast<double>(sampleRate) * ms / 1000.0);
}

} // namespace

TransientChannel* TransientChannelCreate(float sampleRate)
{
    auto* channel = static_cast<TransientChannel*>(MemAlloc(sizeof(TransientChannel)));
    if (channel == nullptr)
        return nullptr;
    if (!TransientChannelInit(channel, sampleRate))
    {
        MemFree(channel);
        return nullptr;
    }
    return channel;
}

bool TransientChannelInit(TransientChannel* channel, float sampleRate)
{
    std::memset(static_cast<void*>(channel), 0, sizeof(TransientChannel));
    channel->sampleRate = sampleRate;
    const int winLen = Samples(sampleRate, 0.5);
    const int tenMs = Samples(sampleRate, 10.0);
    const int oneMs = Samples(sampleRate, 1.0);
    channel->winLen = winLen;
    channel->winNewOffset = tenMs - 2 * oneMs;
    channel->winOldOffset = channel->winNewOffset + winLen;
    channel->delay = winLen + tenMs;
    channel->latency = channel->delay;
    channel->attackLen = oneMs;
    channel->holdLen = oneMs;
    channel->varNorm = static_cast<float>(1.0 / (static_cast<double>(winLen) * (winLen - 1)));
    channel->peakDecay = static_cast<float>(std::pow(10.0, -60.0 / static_cast<double>(sampleRate)));
    channel->ringSize = NextPow2(channel->delay + 1);
    channel->ringMask = channel->ringSize - 1;
    channel->ring = static_cast<float*>(MemAllocZeroed(sizeof(float) * static_cast<size_t>(channel->ringSize)));
    channel->peakHistory =
        static_cast<float*>(MemAllocZeroed(sizeof(float) * static_cast<size_t>(winLen > 0 ? winLen : 1)));
    if (channel->ring == nullptr || channel->peakHistory == nullptr)
    {
        TransientChannelFree(channel);
        return false;
    }
    TransientChannelSetThreshold(channel, 12.0f);
    TransientChannelSetRepairTime(channel, 2.0f);
    return true;
}

void TransientChannelProcess(TransientChannel* channel, const float* in, float* out, float* residual, int n)
{
    float* ring = channel->ring;
    const int mask = channel->ringMask;
    const int winNew = channel->winNewOffset, winOld = channel->winOldOffset, delay = channel->delay;
    const double winLen = channel->winLen;
    const double varNorm = channel->varNorm;
    for (int i = 0; i < n; ++i)
    {
        const int w = channel->writePos;
        ring[w] = in != nullptr ? in[i] : 0.0f;

        // The window's running sums, updated incrementally.
        const double a = ring[(w + winNew) & mask];
        const double b = ring[(w + winOld) & mask];
        channel->sum += a - b;
        channel->sumSq += a * a - b * b;
        const float var = static_cast<float>((winLen * channel->sumSq - channel->sum * channel->sum) * varNorm);

        // Decaying peak of the variance, and its value winLen samples ago.
        if (channel->peak < var)
            channel->peak = var;
        else
        {
            channel->peak *= channel->peakDecay;
            if (channel->peak < 1e-16f)
                channel->peak = 0.0f;
        }
        const float old = channel->peakHistory[channel->peakHistoryPos];
        channel->peakHistory[channel->peakHistoryPos] = channel->peak;
        if (++channel->peakHistoryPos >= channel->winLen)
            channel->peakHistoryPos = 0;

        switch (channel->state)
        {
        case kIdle:
            if (var > old * channel->onRatio)
            {
                channel->state = kAttack;
                channel->stateCount = 0;
                channel->maxVar = var;
            }
            break;
        case kAttack:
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
                if (channel->fifo != nullptr)
                    EventFifoPush(channel->fifo, channel->queueIndex, FxEventClick,
                                  10.0f * std::log10(channel->maxVar));
                const float start = channel->repairLeft >= 1 ? channel->repairValue : ring[(w + delay) & mask];
                const float end = ring[(w + channel->repairTargetOffset) & mask];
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

        const float d = ring[(w + delay) & mask];
        float y = d;
        if (channel->repairLeft >= 1)
        {
            y = channel->repairValue;
            --channel->repairLeft;
            channel->repairValue += channel->repairStep;
        }
        if (out != nullptr)
            out[i] = y;
        if (residual != nullptr)
            residual[i] = y - d;
        channel->writePos = (w - 1) & mask;
    }
}

void TransientChannelReset(TransientChannel* channel)
{
    channel->state = kIdle;
    channel->stateCount = 0;
    channel->repairLeft = 0;
    std::memset(channel->ring, 0, sizeof(float) * static_cast<size_t>(channel->ringSize));
    std::memset(channel->peakHistory, 0, sizeof(float) * static_cast<size_t>(channel->winLen > 0 ? channel->winLen : 1));
    channel->peakHistoryPos = 0;
    channel->writePos = 0;
    channel->sum = 0.0;
    channel->sumSq = 0.0;
    channel->peak = 0.0f;
}

void TransientChannelSetThreshold(TransientChannel* channel, float thresholdDb)
{
    channel->thresholdDb = thresholdDb;
    channel->onRatio = static_cast<float>(std::pow(10.0, static_cast<double>(thresholdDb) / 10.0));
    channel->offRatio = static_cast<float>(std::pow(10.0, -0.75 * static_cast<double>(thresholdDb) / 10.0));
}

void TransientChannelSetRepairTime(TransientChannel* channel, float repairMs)
{
    channel->repairMs = repairMs;
    channel->repairSamples = Samples(channel->sampleRate, repairMs);
    channel->repairTargetOffset = channel->delay - channel->repairSamples - channel->winLen;
    channel->repairLen = channel->winLen + channel->repairSamples;
}

void TransientChannelSetFifo(TransientChannel* channel, EventFifo* fifo, int queueIndex)
{
    channel->fifo = fifo;
    channel->queueIndex = queueIndex;
}

int TransientChannelLatency(const TransientChannel* channel)
{
    return channel->delay;
}

void TransientChannelFree(TransientChannel* channel)
{
    if (channel == nullptr)
        return;
    MemFree(channel->ring);
    MemFree(channel->peakHistory);
    channel->ring = nullptr;
    channel->peakHistory = nullptr;
}

void TransientChannelDestroy(TransientChannel* channel)
{
    if (channel == nullptr)
        return;
    TransientChannelFree(channel);
    MemFree(channel);
}
