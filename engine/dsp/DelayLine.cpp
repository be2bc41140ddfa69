/*
 * Keeps the recent samples of one channel in a power-of-two ring and reads them back a whole
 * number of samples later. DelayLineInit installs the Rounded operations, which share the write
 * position, the delay and the ramp fields. A new delay acts at once or glides over rampLength
 * samples, and during the glide reads blend two neighbouring samples.
 */
#include "engine/dsp/DelayLine.h"

#include "engine/base/AllocHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// d rounded to whole samples (negatives and NaN to 0) and limited to the maximum.
float RoundedDelay(const DelayLine* line, float d)
{
    // Written as a negated test so that NaN, which fails every comparison, is caught too.
    if (!(d >= 0.0f))
        return 0.0f;
    // With maxDelay 100, 2.5 becomes 3, and 99.7 becomes 100.2 and is cut to 100.
    const float limited = std::min(d + 0.5f, static_cast<float>(line->maxDelay));
    return std::floor(limited);
}

void SetPosition(DelayLine* line, float d)
{
    line->delay = d;
    const float whole = std::floor(d);
    line->intDelay = whole > 0.0f ? static_cast<int>(whole) : 0;
    line->frac = d - static_cast<float>(line->intDelay);
}

void RoundedSetDelayNow(DelayLine* line, float d)
{
    const float rounded = RoundedDelay(line, d);
    line->rampLeft = 0;
    line->delay = rounded;
    line->intDelay = static_cast<int>(rounded);
    line->frac = 0.0f;
}

void RoundedSetDelay(DelayLine* line, float d)
{
    if (line->rampLength <= 0)
    {
        RoundedSetDelayNow(line, d);
        return;
    }
    // The ramp starts from the delay in force, even inside another ramp, and takes the full length
    // again: 10 to 14 over 8 samples steps by 0.5.
    line->target = RoundedDelay(line, d);
    line->rampLeft = line->rampLength;
    line->step = (line->target - line->delay) / static_cast<float>(line->rampLength);
}

inline float Back(const DelayLine* line, int samples)
{
    // The mask wraps negative indices too: with size 8, writePos 1 and 3 samples back, -2 & 7 is
    // slot 6.
    return line->buffer[(line->writePos - samples) & line->mask];
}

float RoundedTick(DelayLine* line, float x)
{
    line->buffer[line->writePos] = x;
    line->writePos = (line->writePos + 1) & line->mask;
    // writePos has already moved on, so x is one slot back and a delay of 0 returns x.
    if (line->rampLeft <= 0)
        return Back(line, line->intDelay + 1);
    const float y =
        (1.0f - line->frac) * Back(line, line->intDelay + 1) + line->frac * Back(line, line->intDelay + 2);
    // The last step sets the whole-sample target itself, so rounding in the summed steps leaves no
    // fraction behind; the steady reads ignore frac.
    if (--line->rampLeft == 0)
        SetPosition(line, line->target);
    else
        SetPosition(line, line->delay + line->step);
    return y;
}

void RoundedProcess(DelayLine* line, const float* in, float* out, int n)
{
    int i = 0;
    // Ramped samples first (linear reads), then the steady rest.
    while (i < n && line->rampLeft > 0)
    {
        out[i] = RoundedTick(line, in[i]);
        ++i;
    }
    float* ring = line->buffer;
    const int mask = line->mask;
    int w = line->writePos;
    const int back = line->intDelay;
    for (; i < n; ++i)
    {
        ring[w] = in[i];
        // w has not advanced yet, so the offset lacks the extra 1 of RoundedTick.
        out[i] = ring[(w - back) & mask];
        w = (w + 1) & mask;
    }
    line->writePos = w;
}

float RoundedRead(const DelayLine* line)
{
    return Back(line, line->intDelay);
}

} // namespace

int DelayLineNextPow2(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

int NextPow2(int n)
{
    return DelayLineNextPow2(n);
}

DelayLine* DelayLineCreate(int maxDelay, float initialDelay)
{
    return MemCreateRecord(DelayLineInit, maxDelay, initialDelay);
}

bool DelayLineInit(DelayLine* line, int maxDelay, float initialDelay)
{
    std::memset(static_cast<void*>(line), 0, sizeof(DelayLine));
    // Ramped reads look one sample beyond the delay, hence the two extra slots.
    line->maxDelay = std::clamp(maxDelay, 0, (1 << 30) - 2);
    line->size = maxDelay < 1 ? 4 : DelayLineNextPow2(line->maxDelay + 2);
    line->mask = line->size - 1;
    line->buffer = static_cast<float*>(MemAllocZeroed(static_cast<size_t>(line->size) * sizeof(float)));
    if (line->buffer == nullptr)
        return false;
    line->process = RoundedProcess;
    line->tick = RoundedTick;
    line->read = RoundedRead;
    line->setDelay = RoundedSetDelay;
    line->setDelayNow = RoundedSetDelayNow;
    // Comes after maxDelay is set, which limits the request.
    line->setDelayNow(line, initialDelay);
    return true;
}

void DelayLineDestroy(DelayLine* line)
{
    MemDestroyRecord(line, DelayLineFree);
}

void DelayLineFree(DelayLine* line)
{
    MemFree(line->buffer);
    MemFree(line->weights);
    line->buffer = nullptr;
    line->weights = nullptr;
}

void DelayLineClear(DelayLine* line)
{
    MemClear(line->buffer, static_cast<size_t>(line->size) * sizeof(float));
    line->writePos = 0;
}
