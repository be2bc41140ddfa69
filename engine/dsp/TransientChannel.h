#pragma once

// One channel of the click detector: finds short clicks and repairs them by a straight
// line, on the input delayed by winLen + 10 ms so that a click is confirmed before it
// reaches the output. A sliding 0.5 ms variance is compared with its own decaying peak of
// 0.5 ms earlier: a jump of more than the threshold starts a 1 ms attack, then a 1 ms
// hold in which the disturbance must die down; a confirmed click posts a click event
// and replaces winLen + the repair time of the delayed signal by a line. Audio thread
// after creation; no allocation, no lock.
//
// Processing runs in chunks of at most kTransientChunk samples over a linear copy of the history
// and the chunk, in passes: the window sums, the variances, their peaks, then the states and the
// repairs (sample by sample only while an attack, a hold or a repair runs).

#include "engine/dsp/EventFifo.h"

constexpr int kTransientChunk = 256; // samples per processing pass

struct TransientChannel
{
    float sampleRate;       // fs, Hz
    float* ring;            // input history (owned); ring[(writePos - k) & ringMask] is k samples ago
    int ringSize;           // smallest power of two not below delay + 1
    int ringMask;           // ringSize - 1
    int writePos;           // slot of the next sample
    int winNewOffset;       // 10 ms - 2 x 1 ms: newest sample of the variance window
    int winOldOffset;       // winNewOffset + winLen: the sample leaving the window
    int delay;              // winLen + 10 ms: output tap and latency, samples
    int repairTargetOffset; // delay - repairSamples - winLen: the sample that follows a repair
    float peak;             // decaying peak of the variance
    float* peakHistory;     // peak values of the last winLen samples (owned)
    int peakHistoryPos;     // index into peakHistory
    int winLen;             // 0.5 ms, samples
    float varNorm;          // 1 / (winLen (winLen - 1))
    int attackLen;          // 1 ms, samples
    int holdLen;            // 1 ms, samples
    int repairSamples;      // repair time, samples
    int latency;            // = delay
    float onRatio;          // 10^(thresholdDb / 10)
    float offRatio;         // 10^(-0.75 thresholdDb / 10)
    float peakDecay;        // 10^(-60 / fs) per sample (600 dB per second on the variance)
    int state;              // 0 idle, 1 attack, 2 hold
    float maxVar;           // largest variance of the current attack
    int stateCount;         // samples spent in the current state
    EventFifo* fifo;        // event queues (not owned); null = no events
    int queueIndex;         // this channel's queue in fifo
    double sum;             // running sum of the window (double: a float sum drifts over long runs)
    double sumSq;           // running sum of squares of the window (double, as sum)
    float repairValue;      // current value of the repair line
    float repairStep;       // its increment per sample
    int repairLeft;         // samples of repair left
    int repairLen;          // winLen + repairSamples
    float repairMs;         // repair time, ms
    float thresholdDb;      // threshold, dB
    double* work;           // the chunk's work arrays below, one allocation (owned)
    double* sums;           // 2 kTransientChunk: the window's running sum and sum of squares after each sample
    float* past;            // delay + kTransientChunk: the last delay inputs oldest first, then the chunk
    float* peaks;           // winLen (at least 1) + kTransientChunk: the peak history oldest first, then the chunk's
    float* vars;            // kTransientChunk: the variance of each sample
    float* outs;            // kTransientChunk: the output of each sample
};

// Allocates and initialises a channel for the sample rate (Hz); null when memory is short.
TransientChannel* TransientChannelCreate(float sampleRate);

// Initialises caller memory for the sample rate (Hz): threshold 12 dB, repair time 2 ms, idle,
// empty history, no fifo. False (nothing held) when memory is short. Rates below 4 kHz (a window
// of fewer than 2 samples) are not supported.
bool TransientChannelInit(TransientChannel* channel, float sampleRate);

// Audio thread. Processes n samples: out receives the delayed input with clicks repaired, residual
// (when not null) out minus the delayed input. A null in is silence, a null out is not written;
// in == out allowed.
void TransientChannelProcess(TransientChannel* channel, const float* in, float* out, float* residual, int n);

// Back to idle with an empty history and no repair running.
void TransientChannelReset(TransientChannel* channel);

// Sets the threshold (dB) of the variance jump that starts an attack.
void TransientChannelSetThreshold(TransientChannel* channel, float thresholdDb);

// Sets the repair time (ms; the restoration chain keeps it within 0.5..10).
void TransientChannelSetRepairTime(TransientChannel* channel, float repairMs);

// Attaches the event queues (null: no events) and the channel's queue index.
void TransientChannelSetFifo(TransientChannel* channel, EventFifo* fifo, int queueIndex);

// The delay of the output, samples.
int TransientChannelLatency(const TransientChannel* channel);

// Frees the ring and the peak history; null is ignored.
void TransientChannelFree(TransientChannel* channel);

// Frees the ring, the peak history and the record; null is ignored.
void TransientChannelDestroy(TransientChannel* channel);
