#pragma once

// Onset detector: marks the moments where a signal's peak envelope rises well above
// its own smoothed history (note attacks, plosives). The envelope follows the absolute
// peak of the input; a two-pole low-pass of it is the reference; the state turns on when
// the envelope exceeds the reference by the on-threshold and a minimum level, and off
// when it falls below the reference by the off-threshold. Each off-to-on change calls
// the installed callback with the sample position. Audio thread after creation; no
// allocation, no lock; the callback runs synchronously inside OnsetDetectorProcess.

#include "engine/dsp/Biquad.h"
#include "engine/dsp/PeakFollower.h"

#include <cstdint>

// Samples processed per pass; longer calls are cut into chunks of this length.
constexpr int kOnsetChunkSize = 512;

struct OnsetParams
{
    float peakDecaySec; // peak follower decay time, s
    float refSmoothSec; // reference smoothing time, s (low-pass at 1 / refSmoothSec Hz)
    float onDb;         // on-threshold over the reference, dB
    float offDb;        // off-threshold against the reference, dB
    float minLevelDb;   // minimum envelope level for "on", dBFS
};

// The defaults: 0.1 s, 0.1 s, 9 dB, -1 dB, -40 dBFS.
extern const OnsetParams kOnsetDefaultParams;

// Called at each off-to-on change with the user pointer, the sample position of the onset
// (counted from 0 since creation) and the minimum level (linear).
typedef void (*OnsetCallback)(void* user, int64_t position, float level);

struct OnsetDetector
{
    int numChannels;          // channels summed into the envelope (1 as created)
    PeakFollower* follower;   // envelope follower (owned)
    OnsetParams params;       // current settings
    float sampleRate;         // Hz
    OnsetCallback callback;   // null = none
    int64_t position;         // samples processed since creation
    void* user;               // passed to the callback
    BiquadCoefs refCoefs;     // reference low-pass
    BiquadState refState;     // its state
    float* envelope;          // kOnsetChunkSize floats: channel sum, then envelope (owned)
    float* reference;         // kOnsetChunkSize floats (owned)
    int on;                   // current state, 0 or 1
    float onRatio;            // 10^(onDb / 20)
    float offRatio;           // 10^(offDb / 20)
    float minLevel;           // 10^(minLevelDb / 20)
};

// Allocates and initialises a detector for the sample rate (Hz); null when memory is short.
OnsetDetector* OnsetDetectorCreate(float sampleRate);

// Initialises caller memory: one channel, no callback, the default parameters, a zero envelope.
// False (nothing held) when memory is short.
bool OnsetDetectorInit(OnsetDetector* detector, float sampleRate);

// Applies a full parameter set (times in s, thresholds in dB); envelope, reference state,
// on state and position run on.
void OnsetDetectorSetParams(OnsetDetector* detector, const OnsetParams& params);

// Audio thread. Runs the detector over n samples of the numChannels inputs (summed when more
// than one); the inputs are not written. Calls the callback at each onset.
void OnsetDetectorProcess(OnsetDetector* detector, const float* const* in, int n);

// Installs the callback (null removes it) and its user pointer.
void OnsetDetectorAttach(OnsetDetector* detector, OnsetCallback callback, void* user);

// Frees the follower and the buffers; null is ignored.
void OnsetDetectorFree(OnsetDetector* detector);

// Frees the follower, the buffers and the record; null is ignored.
void OnsetDetectorDestroy(OnsetDetector* detector);
