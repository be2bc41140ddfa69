#pragma once

// A single-channel integer delay whose delay changes without a click: the output
// fades out, the delay jumps, the output fades in again. Processing runs on the
// audio thread and allocates nothing.

#include <cstddef>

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
// ring, delay 0 and fade length 256. Null when allocation fails.
FadeDelay* FadeDelayCreate(int maxDelay);

// Initialises caller memory as FadeDelayCreate does; false (and nothing held) when the ring cannot be
// allocated.
bool FadeDelayInit(FadeDelay* line, int maxDelay);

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
