#pragma once

// A single-channel delay driven through a table of operations. The installed
// operations read at a delay rounded to whole samples and move between delays
// with a per-sample ramp read by linear interpolation. Processing runs on the
// audio thread and allocates nothing.

struct DelayLine;

// The operations table: every call on a line goes through these.
typedef void (*DelayLineProcessFn)(DelayLine* line, const float* in, float* out, int n);
typedef float (*DelayLineTickFn)(DelayLine* line, float x);
typedef float (*DelayLineReadFn)(const DelayLine* line);
typedef void (*DelayLineSetDelayFn)(DelayLine* line, float d);

struct DelayLine
{
    float delay;                     // delay in force, samples
    float target;                    // delay at the end of the running ramp
    float step;                      // per-sample change of delay while ramping
    int rampLength;                  // ramp length in samples; 0 = changes act at once
    int rampLeft;                    // samples left in the running ramp
    int intDelay;                    // integer part of delay
    float frac;                      // fractional part of delay
    float* weights;                  // interpolation weights of four-point operations; null here
    float* buffer;                   // ring of `size` samples
    int size;                        // smallest power of two not below maxDelay + 2 (4 when maxDelay < 1)
    int mask;                        // size - 1
    int writePos;                    // next write slot
    int maxDelay;                    // largest delay a request can set, samples (0 when created with less)
    DelayLineProcessFn process;      // (in, out, n): in place allowed
    DelayLineTickFn tick;            // (x) -> the sample `delay` back, x itself for 0
    DelayLineReadFn read;            // -> what the next tick gives for a delay of at least 1, without writing
    DelayLineSetDelayFn setDelay;    // (d): ramps to d over rampLength, or at once
    DelayLineSetDelayFn setDelayNow; // (d): d rounded to whole samples and limited, at once
};

// Allocates a line with a zeroed ring holding up to maxDelay samples and sets
// initialDelay at once. Null when allocation fails.
DelayLine* DelayLineCreate(int maxDelay, float initialDelay);

// Initialises caller memory as DelayLineCreate does; false (nothing held) when the ring cannot be allocated.
bool DelayLineInit(DelayLine* line, int maxDelay, float initialDelay);

// Frees the ring, the weights and the line; null does nothing.
void DelayLineDestroy(DelayLine* line);

// Frees the ring and the weights only.
void DelayLineFree(DelayLine* line);

// Zeroes the ring and the write position.
void DelayLineClear(DelayLine* line);

// Smallest power of two not below n; 1 for n <= 1; at most 2^30.
int DelayLineNextPow2(int n);

// Same as DelayLineNextPow2.
int NextPow2(int n);

// Audio thread. Delays n samples through the line's operations.
inline void DelayLineProcess(DelayLine* line, const float* in, float* out, int n)
{
    line->process(line, in, out, n);
}

// Audio thread. One sample through the line's operations.
inline float DelayLineTick(DelayLine* line, float x)
{
    return line->tick(line, x);
}
