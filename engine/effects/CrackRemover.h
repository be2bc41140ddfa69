#pragma once

// The crackle remover: finds short bursts of high-frequency energy in one channel and replaces
// each with a low-passed copy of the same audio, cross-fading in before the burst reaches the
// output and out after it. The input is delayed by a fixed lookahead so that the cross-fade is
// complete in time. An onset detector marks musical attacks; with the onset bypass on, bursts
// that begin during the 25 ms after an attack are left alone. Bursts and attacks are posted as
// display events. CrackRemoverBank holds one remover per channel.
//
// The repair path, the onset path and the output tap all read one history of the input. While
// no repair runs, the output is the delayed input as the cross-fade with weight 0 gives it, and
// the repair low-pass only takes its inputs in; it is computed for a chunk whenever a repair
// weight in it is not 0, or an input in its reach could make that product anything but a zero
// (a huge or non-finite input) or make the sum differ from the delayed input (a -0).

#include "engine/dsp/Biquad.h"
#include "engine/dsp/EventFifo.h"
#include "engine/dsp/FirFilter.h"
#include "engine/dsp/OnsetDetector.h"

#include <cstdint>

constexpr int kCrackChunkSize = 512;     // samples per chunk: the path buffers' size
constexpr int kCrackWarmupSamples = 512; // samples before the slow follower slows down
constexpr float kCrackFastHz = 1000.0f;  // fast power follower
constexpr float kCrackSlowHz = 4.0f;     // slow power follower after the warm-up
constexpr float kCrackOnsetFilterHz = 500.0f;
constexpr float kCrackLookaheadMs = 2.5f;
constexpr float kCrackRampMs = 0.25f;      // repair cross-fade in and out
constexpr float kCrackOnsetHoldMs = 25.0f; // bursts after an onset are left alone for this long
constexpr float kCrackDefaultThresholdDb = 18.0f;
constexpr int kCrackBankMaxChannels = 8;

// States of the repair envelope.
enum CrackEnvState : int
{
    CrackEnvIdle = 0,
    CrackEnvRampIn = 1,
    CrackEnvRampInEnded = 2, // the burst ended during the ramp-in
    CrackEnvHold = 3,
    CrackEnvHoldOut = 4,
    CrackEnvRampOut = 5,
};

struct CrackRemover
{
    float sampleRate;
    BiquadCoefs onsetFilter; // 500 Hz low-pass before the onset detector
    BiquadState onsetFilterState;
    int onsetDelay;             // samples by which the onset path is late
    int lookahead;              // samples: round(sampleRate x 2.5 ms)
    OnsetDetector* onset;       // owned
    bool onsetPending;          // set by the onset handler
    int64_t onsetPosition;      // sample position reported by the onset handler
    uint64_t samplesProcessed;  // samples processed since creation
    int64_t oddPosition;        // position of the last input that was -0, huge or not a number
    int repairDelay;            // samples by which the repair path's input is late
    FirFilter* repairFilter;    // the rate's low-pass
    int repairTaps;
    float* repaired;   // kCrackChunkSize floats: the repair path of the current chunk
    float* onsetInput; // kCrackChunkSize floats: the onset path of the current chunk
    float* weights;    // kCrackChunkSize floats: the emphasised power, then the repair weight, per sample
    float* past;       // latency + kCrackChunkSize floats: the last latency inputs oldest first, then the chunk
    int chunkSize;
    float* ring;  // input history, ringSize floats
    int ringSize; // smallest power of two above latency
    int ringMask;
    int ringPos;       // slot of the next input; the input k samples back is at ringPos - k
    int detectorDelay; // samples by which the detector's input is late
    int latency;       // samples by which the output is late
    float x2, x1;      // detector input two samples and one sample back
    float fastEnergy;  // fast follower of the emphasised signal's power
    float fastCoef;
    float slowEnergy; // slow follower
    float slowCoef;   // in use: fastCoef until the warm-up ends, then slowCoefFinal
    float slowCoefFinal;
    uint64_t warmup;   // samples counted towards the warm-up
    int active;        // a burst is being detected
    int holdOn;        // an onset hold runs
    int suppressed;    // the current burst began during a hold with the bypass on
    int holdLeft;      // samples left in the hold
    int holdLength;    // samples: round(sampleRate x 25 ms)
    float threshold;   // linear: 10^(thresholdDb / 20)
    float emphasis[3]; // G, -2G, G: weights of x, x1, x2
    EventFifo* fifo;   // display events; null = none
    int queue;         // this channel's queue in fifo
    CrackEnvState envState;
    int envCounter;    // samples left in the current envelope state
    int rampInCount;   // samples in RampIn and Hold since the repair began
    float envelope;    // repair weight, 0 to 1
    float envStep;     // per-sample change of the envelope while ramping
    int rampLength;    // samples: round(sampleRate x 0.25 ms)
    int holdOutLength; // the same as rampLength
    float thresholdDb;
    int onsetBypass;
};

struct CrackRemoverBank
{
    int numChannels;
    float sampleRate;
    CrackRemover* channels[kCrackBankMaxChannels];
    EventFifo* fifo;
};

// Row 0..9 of the per-rate table for a sample rate in Hz: the nearest table rate, a tie to the
// lower one; at or below 8000 Hz (and NaN) row 0, at or above 192000 Hz row 9.
int CrackRateIndex(float sampleRate);

// Allocates and initialises a remover for a sample rate in Hz; null when memory is short.
CrackRemover* CrackRemoverCreate(float sampleRate);
// Initialises caller memory for a sample rate in Hz; false when memory is short (what was
// allocated is freed again).
bool CrackRemoverInit(CrackRemover* remover, float sampleRate);
// Frees everything the remover holds and the record; null is ignored.
void CrackRemoverDestroy(CrackRemover* remover);
// Frees everything the remover holds, not the record; null is ignored.
void CrackRemoverFree(CrackRemover* remover);

// Audio thread. Processes n samples in chunks of at most 512 and advances the warm-up; residual
// (delayed input minus output) may be null; in == out allowed.
void CrackRemoverProcessBlock(CrackRemover* remover, const float* in, float* out, float* residual, int n);
// Audio thread. One chunk of n <= 512 samples (larger n is cut to 512); residual may be null.
void CrackRemoverProcess(CrackRemover* remover, const float* in, float* out, float* residual, int n);
// Detection threshold in dB over the slow follower.
void CrackRemoverSetThreshold(CrackRemover* remover, float db);
// Non-zero: bursts that begin during an onset hold are not repaired.
void CrackRemoverSetOnsetBypass(CrackRemover* remover, int on);
// The onset detector's on-threshold in dB; its other settings stay at their defaults.
void CrackRemoverSetOnsetParams(CrackRemover* remover, float onDb);
// Attaches a display event queue set and this channel's queue index (null detaches).
void CrackRemoverSetFifo(CrackRemover* remover, EventFifo* fifo, int queue);
// Delay of the output in samples.
int CrackRemoverLatency(const CrackRemover* remover);
// Audio thread. Clears the signal state (followers, ring, filters, delays, repair envelope) and
// starts the warm-up again; settings, the fifo and the onset position count run on.
void CrackRemoverReset(CrackRemover* remover);
// The onset detector's callback: notes the position of an onset (level unused). Audio thread.
void CrackRemoverOnset(void* user, int64_t position, float level);

// Allocates a bank of numChannels (clamped to 1..8) removers; null when memory is short.
CrackRemoverBank* CrackRemoverBankCreate(float sampleRate, int numChannels);
// Initialises caller memory as CrackRemoverBankCreate does; false when memory is short.
bool CrackRemoverBankInit(CrackRemoverBank* bank, float sampleRate, int numChannels);
// Frees the channels and the bank; null is ignored.
void CrackRemoverBankDestroy(CrackRemoverBank* bank);
// Frees the channels, not the bank record; null is ignored.
void CrackRemoverBankFree(CrackRemoverBank* bank);
// Audio thread. CrackRemoverProcessBlock on every channel with its own pointers; residual (the
// array) may be null, or hold null entries.
void CrackRemoverBankProcess(CrackRemoverBank* bank, const float* const* in, float* const* out,
                             float* const* residual, int n);
// Attaches the event queue set: channel i posts to queue i (null detaches).
void CrackRemoverBankSetFifo(CrackRemoverBank* bank, EventFifo* fifo);
// Threshold in dB on every channel.
void CrackRemoverBankSetThreshold(CrackRemoverBank* bank, float db);
// Onset bypass on every channel.
void CrackRemoverBankSetOnsetBypass(CrackRemoverBank* bank, int on);
// Onset on-threshold in dB on every channel.
void CrackRemoverBankSetOnsetThresh(CrackRemoverBank* bank, float db);
// Audio thread. CrackRemoverReset on every channel.
void CrackRemoverBankReset(CrackRemoverBank* bank);
// Delay of the output in samples (channel 0's).
int CrackRemoverBankLatency(const CrackRemoverBank* bank);
