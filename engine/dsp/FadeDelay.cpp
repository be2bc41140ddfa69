#include "engine/dsp/FadeDelay.h"

#include "engine/base/AllocHooks.h"

#include <algorithm>
#include <cstring>

namespace
{

int RingSizeFor(size_t maxDelay)
{
    int size = 1;
    while (static_cast<size_t>(size) < maxDelay + 1)
        size <<= 1;
    return size;
}

// Runs `count` samples through the ring with a per-sample gain: fades the
// delayed output, or (fromZero fade-in) the written input. Returns the gain reached.
template <bool ScaleInput>
float RunRing(FadeDelay* line, const float* in, float* out, size_t count, float g, float step)
{
    float* ring = line->buffer;
    const size_t mask = static_cast<size_t>(line->mask);
    size_t w = line->writeIndex;
    size_t r = line->readIndex;
    for (size_t i = 0; i < count; ++i)
    {
        const float x = in[i];
        ring[w] = ScaleInput ? x * g : x;
        const float y = ring[r];
        out[i] = ScaleInput ? y : y * g;
        w = (w + 1) & mask;
        r = (r + 1) & mask;
        g += step;
    }
    line->writeIndex = w;
    line->readIndex = r;
    return g;
}

// Runs `count` samples through the ring at unit gain, as RunRing with gain 1 would, but in runs that
// neither wrap nor let a run's writes reach its reads (a run is at most the delay long), so each run is
// two plain copies. The input is stored before the output is written, so in and out may be the same.
void CopyThroughRing(FadeDelay* line, const float* in, float* out, size_t count)
{
    float* ring = line->buffer;
    const size_t size = static_cast<size_t>(line->size);
    const size_t mask = static_cast<size_t>(line->mask);
    size_t w = line->writeIndex & mask;
    size_t r = line->readIndex & mask;
    const size_t delay = (w - r) & mask;
    if (delay == 0)
    {
        RunRing<false>(line, in, out, count, 1.0f, 0.0f);
        return;
    }
    if (in + count <= out || out + count <= in)
    {
        // Apart: the output is the ring's delay samples, then the input itself, and the ring takes the
        // last of the input; the ring is read before it is written, so a call longer than the ring
        // still reads what the sample-by-sample loop reads. Four or five copies whatever the delay.
        const size_t fromRing = count < delay ? count : delay;
        const size_t head = fromRing < size - r ? fromRing : size - r;
        std::memcpy(out, ring + r, head * sizeof(float));
        std::memcpy(out + head, ring, (fromRing - head) * sizeof(float));
        std::memcpy(out + fromRing, in, (count - fromRing) * sizeof(float));
        const size_t kept = count < size ? count : size;
        const size_t at = (w + count - kept) & mask;
        const size_t first = kept < size - at ? kept : size - at;
        std::memcpy(ring + at, in + count - kept, first * sizeof(float));
        std::memcpy(ring, in + count - kept + first, (kept - first) * sizeof(float));
        line->writeIndex = (w + count) & mask;
        line->readIndex = (r + count) & mask;
        return;
    }
    while (count > 0)
    {
        size_t run = count < delay ? count : delay;
        run = run < size - delay ? run : size - delay;
        run = run < size - w ? run : size - w;
        run = run < size - r ? run : size - r;
        std::memcpy(ring + w, in, run * sizeof(float));
        std::memcpy(out, ring + r, run * sizeof(float));
        w = (w + run) & mask;
        r = (r + run) & mask;
        in += run;
        out += run;
        count -= run;
    }
    line->writeIndex = w;
    line->readIndex = r;
}

} // namespace

FadeDelay* FadeDelayCreate(int maxDelay, int room)
{
    return MemCreateRecord(FadeDelayInit, maxDelay, room);
}

bool FadeDelayInit(FadeDelay* line, int maxDelay, int room)
{
    std::memset(static_cast<void*>(line), 0, sizeof(FadeDelay));
    // At most 2^30 - 1 with the room, so the ring size stays a positive int.
    line->maxDelay = static_cast<size_t>(std::clamp(maxDelay, 1, (1 << 30) - 1));
    const int roomLimit = (1 << 30) - 1 - static_cast<int>(line->maxDelay);
    line->size = RingSizeFor(line->maxDelay + static_cast<size_t>(std::clamp(room, 0, roomLimit)));
    line->mask = line->size - 1;
    line->buffer = static_cast<float*>(MemAllocZeroed(static_cast<size_t>(line->size) * sizeof(float)));
    line->fadeLength = 256;
    line->readIndex = line->writeIndex & static_cast<size_t>(line->mask);
    return line->buffer != nullptr;
}

void FadeDelayDestroy(FadeDelay* line)
{
    MemDestroyRecord(line, FadeDelayFree);
}

void FadeDelayFree(FadeDelay* line)
{
    MemFree(line->buffer);
    line->buffer = nullptr;
}

void FadeDelayClear(FadeDelay* line)
{
    MemClear(line->buffer, static_cast<size_t>(line->size) * sizeof(float));
}

void FadeDelaySetDelayFaded(FadeDelay* line, size_t d)
{
    line->requestedDelay = FadeDelayClampDelay(line, d);
    line->fadeRequested = true;
    line->pending = true;
}

void FadeDelaySetDelay(FadeDelay* line, size_t d)
{
    line->requestedDelay = FadeDelayClampDelay(line, d);
    line->pending = true;
}

void FadeDelaySetFadeLength(FadeDelay* line, size_t n)
{
    line->fadeLength = n;
}

size_t FadeDelayClampDelay(const FadeDelay* line, size_t d)
{
    return std::min(d, line->maxDelay);
}

void FadeDelayApplyPending(FadeDelay* line)
{
    if (line->fadeLeft != 0 || !line->pending)
        return;
    if (line->requestedDelay != line->delay)
    {
        if (line->fadeRequested && line->fadeLength != 0)
        {
            line->target = line->requestedDelay;
            line->fadeGain = 1.0f;
            line->fromZero = line->delay == 0;
            // The half length is fixed for this fade: a later change of the
            // fade length must not move its middle or its step.
            line->fadeHalf = line->fadeLength;
            line->fadeLeft = 2 * line->fadeHalf;
            line->fadeStep = 1.0f / static_cast<float>(line->fadeHalf);
        }
        else
        {
            // At delay 0 the ring is not written: what it holds is audio from
            // before, which a jump must not play again.
            if (line->delay == 0)
                FadeDelayClear(line);
            line->delay = line->requestedDelay;
            line->readIndex = (line->writeIndex - line->delay) & static_cast<size_t>(line->mask);
        }
    }
    line->pending = false;
}

namespace
{
void ProcessChanging(FadeDelay* line, const float* in, float* out, int n);
} // namespace

void FadeDelayProcess(FadeDelay* line, const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    if (line->fadeLeft == 0 && !line->pending)
    {
        // Steady: nothing to apply, no fade to run.
        if (line->delay > 0)
            CopyThroughRing(line, in, out, static_cast<size_t>(n));
        else if (in != out)
            std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    ProcessChanging(line, in, out, n);
}

namespace
{
// FadeDelayProcess while a change waits or a fade runs: takes the change over, runs the fade, then the
// steady rest. Kept out of line so the steady call stays short.
[[gnu::noinline]] void ProcessChanging(FadeDelay* line, const float* in, float* out, int n)
{
    FadeDelayApplyPending(line);
    size_t remaining = static_cast<size_t>(n);
    if (line->fadeLeft > 0)
    {
        const size_t half = line->fadeHalf;
        if (line->fadeLeft > half)
        {
            const size_t count = std::min(remaining, line->fadeLeft - half);
            line->fadeGain = RunRing<false>(line, in, out, count, line->fadeGain, -line->fadeStep);
            line->fadeLeft -= count;
            in += count;
            out += count;
            remaining -= count;
        }
        if (line->fadeLeft == half && remaining > 0)
        {
            // The middle: jump to the new delay and fade in from silence.
            line->delay = line->target;
            line->readIndex = (line->writeIndex - line->target) & static_cast<size_t>(line->mask);
            line->fadeGain = 0.0f;
            if (line->fromZero)
                FadeDelayClear(line);
        }
        if (line->fadeLeft <= half && remaining > 0)
        {
            const size_t count = std::min(remaining, line->fadeLeft);
            if (line->fromZero)
                line->fadeGain = RunRing<true>(line, in, out, count, line->fadeGain, line->fadeStep);
            else
                line->fadeGain = RunRing<false>(line, in, out, count, line->fadeGain, line->fadeStep);
            line->fadeLeft -= count;
            in += count;
            out += count;
            remaining -= count;
        }
    }
    if (remaining == 0)
        return;
    if (line->delay > 0)
        CopyThroughRing(line, in, out, remaining);
    else if (in != out)
        std::memmove(out, in, remaining * sizeof(float));
}
} // namespace

