#pragma once

// A single-channel integer delay whose delay changes without a click: the output
// fades out, the delay jumps, the output fades in again. Processing runs on the
// audio thread and allocates nothing.

#include <cstddef>
#include <cstring>

struct FadeDelay
{
    size_t delay;          // delay in force, samples; 0 passes the input straight through
    size_t target;         // delay to jump to in the middle of the running fade
    size_t maxDelay;       // largest delay, at least 1
    float* buffer;         // ring of `size` samples
    int size;              // smallest power of two above maxDelay
    int mask;              // size - 1
    size_t writeIndex;     // next write slot
    size_t readIndex;      // next read slot: (writeIndex - delay) & mask
    float fadeGain;        // gain of the running fade
    float fadeStep;        // 1 / fadeHalf
    bool fromZero;         // the running fade started from delay 0
    size_t fadeLeft;       // samples left in the running fade; 0 = none
    size_t fadeLength;     // length of each half of fades started from now on, samples
    size_t fadeHalf;       // length of each half of the running fade
    bool pending;          // a requested delay waits to be applied
    bool fadeRequested;    // the request is to be applied with a fade
    size_t requestedDelay; // the requested delay, limited to maxDelay
};

// Allocates a line of maximum delay maxDelay samples (1 when <= 0) with a zeroed
// ring, delay 0 and fade length 256. Null when allocation fails. With a room of r samples (0 when
// negative) the ring holds maxDelay + r + 1 samples at least, so that FadeDelayWriteSteady can hand
// out calls of up to r samples in place; the delays and the output are the same whatever the room.
FadeDelay* FadeDelayCreate(int maxDelay, int room = 0);

// Initialises caller memory as FadeDelayCreate does; false (and nothing held) when the ring cannot be
// allocated.
bool FadeDelayInit(FadeDelay* line, int maxDelay, int room = 0);

// Frees the ring and the line; null does nothing.
void FadeDelayDestroy(FadeDelay* line);

// Frees the ring only.
void FadeDelayFree(FadeDelay* line);

// Zeroes the ring; indices and delay stay.
void FadeDelayClear(FadeDelay* line);

// Requests delay d samples (limited to maxDelay), applied with a fade at the next processed call.
void FadeDelaySetDelayFaded(FadeDelay* line, size_t d);

// Requests delay d samples (limited to maxDelay); keeps whether the last request asked for a fade.
void FadeDelaySetDelay(FadeDelay* line, size_t d);

// Sets the half length in samples of fades started from now on (a running fade keeps its own).
void FadeDelaySetFadeLength(FadeDelay* line, size_t n);

// The smaller of d and maxDelay.
size_t FadeDelayClampDelay(const FadeDelay* line, size_t d);

// Starts the fade or the jump of a pending request outside of processing (nothing while a fade runs).
void FadeDelayApplyPending(FadeDelay* line);

// Audio thread. Delays n samples of `in` into `out` (in place allowed),
// applying a pending request first when no fade runs; n <= 0 does nothing.
void FadeDelayProcess(FadeDelay* line, const float* in, float* out, int n);

// The delayed samples of one call of a steady line, in place in the ring: head[0..headLength) then
// tail[0..n - headLength) (tail is the start of the ring when the call wraps it).
struct FadeDelayView
{
    const float* head;
    size_t headLength;
    const float* tail;
};

// Whether FadeDelayWriteSteady takes a call of n samples: no fade running or change waiting, a delay
// above 0, and ring room for n samples besides the delay.
inline bool FadeDelayCanWriteSteady(const FadeDelay* line, size_t n)
{
    return line->fadeLeft == 0 && !line->pending && line->delay > 0 &&
           n + line->delay <= static_cast<size_t>(line->size);
}

// FadeDelayWriteSteady for a caller that has checked FadeDelayCanWriteSteady(line, n) itself (the
// gate's steady path, every block). Audio thread.
inline void FadeDelayWriteSteadyChecked(FadeDelay* line, const float* in, size_t n, FadeDelayView* view)
{
    // The call's writes cover its reads from the delay on, with the input they are to read, and
    // reach no read before it: n + delay fits the ring.
    float* ring = line->buffer;
    const size_t size = static_cast<size_t>(line->size);
    const size_t mask = static_cast<size_t>(line->mask);
    const size_t w = line->writeIndex & mask;
    const size_t r = line->readIndex & mask;
    const size_t first = n < size - w ? n : size - w;
    std::memcpy(ring + w, in, first * sizeof(float));
    if (first < n)
        std::memcpy(ring, in + first, (n - first) * sizeof(float));
    view->head = ring + r;
    view->headLength = n < size - r ? n : size - r;
    view->tail = ring;
    line->writeIndex = (w + n) & mask;
    line->readIndex = (r + n) & mask;
}

// Audio thread. For a line where FadeDelayCanWriteSteady(line, n) holds (does nothing otherwise):
// writes n samples of `in` into the ring as FadeDelayProcess would, and describes in *view where its
// output for them now lies (valid until the line is next written), instead of copying it out.
inline void FadeDelayWriteSteady(FadeDelay* line, const float* in, size_t n, FadeDelayView* view)
{
    if (FadeDelayCanWriteSteady(line, n))
        FadeDelayWriteSteadyChecked(line, in, n, view);
}
