#pragma once

// The click detector of one or two channels: an independent TransientChannel per channel,
// all at one sample rate, posting click events into one event queue set (queue i for
// channel i). Audio thread after creation; no allocation, no lock.

#include "engine/dsp/EventFifo.h"
#include "engine/dsp/TransientChannel.h"

constexpr int kTransientDetectorMaxChannels = 2;

struct TransientDetector
{
    int numChannels;                                    // 1 or 2
    float sampleRate;                                   // Hz
    TransientChannel* ch[kTransientDetectorMaxChannels]; // owned
    EventFifo* fifo;                                    // event queues (not owned); null = no events
};

// Allocates and initialises a detector; null when memory is short. See TransientDetectorInit.
TransientDetector* TransientDetectorCreate(float sampleRate, int numChannels);

// Initialises caller memory: numChannels (limited to 1..2) channels at the sample rate (Hz), no
// fifo. False (nothing held) when memory is short.
bool TransientDetectorInit(TransientDetector* detector, float sampleRate, int numChannels);

// Audio thread. Processes n samples of every channel; in, out and residual are arrays of channel
// pointers, each array (and each pointer) may be null: a null input is silence, a null output or
// residual is not written. The residual is the output minus the delayed input. In place allowed.
void TransientDetectorProcess(TransientDetector* detector, const float* const* in, float* const* out,
                              float* const* residual, int n);

// Every channel back to idle with an empty history.
void TransientDetectorReset(TransientDetector* detector);

// Every channel's threshold (dB).
void TransientDetectorSetThreshold(TransientDetector* detector, float thresholdDb);

// Every channel's repair time (ms).
void TransientDetectorSetRepairTime(TransientDetector* detector, float repairMs);

// Stores the event queues (null: no events); channel i posts to queue i.
void TransientDetectorSetFifo(TransientDetector* detector, EventFifo* fifo);

// The first channel's delay, samples.
int TransientDetectorLatency(const TransientDetector* detector);

// Frees the channels; null is ignored.
void TransientDetectorFree(TransientDetector* detector);

// Frees the channels and the container; null is ignored.
void TransientDetectorDestroy(TransientDetector* detector);
