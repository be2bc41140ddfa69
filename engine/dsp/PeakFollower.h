#pragma once

// Absolute-value peak follower with exponential decay. Audio thread after creation.

struct PeakFollower
{
    float sampleRate; // Hz
    float decayTime;  // seconds
    float coef;       // per-sample decay factor
    double env;       // the envelope
};

// Allocates a follower with a zero envelope; null when allocation fails. See PeakFollowerInit.
PeakFollower* PeakFollowerCreate(float sampleRate, float decayTime);

// Sets rate (Hz) and decay time (s) and a zero envelope; the decay factor is the
// one-pole coefficient at 1/decayTime Hz. A decay time <= 0 gives no hold at all (factor 0).
void PeakFollowerInit(PeakFollower* follower, float sampleRate, float decayTime);

// Changes the decay time (s) and recomputes the decay factor; the envelope stays.
void PeakFollowerSetTime(PeakFollower* follower, float decayTime);

// Audio thread. Writes the envelope of n samples: decays by the factor each
// sample and jumps up to |x| when that is larger; in place allowed.
void PeakFollowerProcess(PeakFollower* follower, const float* in, float* out, int n);

// Frees a follower from PeakFollowerCreate; null does nothing.
void PeakFollowerDestroy(PeakFollower* follower);
