#pragma once

// The noise reducer: a short-time spectral noise gate with a noise learn. Per channel (at most
// two) it cuts the DC-blocked input into overlapping frames, compares every bin's power with a
// per-bin noise profile raised by a threshold curve, turns that ratio into a gain through one
// of three gain laws, limits the gain from below by an amount curve, smooths it per bin with
// attack and release times (with an automatic fast attack and release on sudden level jumps),
// and resynthesises by overlap-add. It delivers a residual (what was removed) and three display
// spectra. The noise profile comes from 31 band floors per channel, which a learn can measure
// from the input.

#include "engine/dsp/Biquad.h"
#include "engine/dsp/LookupTable.h"
#include "engine/dsp/RealFft.h"
#include "engine/dsp/SpectData.h"

#include <atomic>

constexpr int kDenoiseMaxChannels = 2;
constexpr int kDenoiseNumBands = 31;
constexpr int kDenoiseNumAnchors = 11;
constexpr int kDenoiseKneeCount = 3;
constexpr float kDenoiseFloorMinDb = -160.0f; // the lowest floor; also the floor of a band not learned
constexpr float kDenoiseDefaultLearnSec = 0.5f;
constexpr float kDenoiseSilenceLevel = 1.192092896e-7f; // a learn starts on a sample above this
constexpr float kDenoiseLevelJump = 7.943282f;          // +9 dB: the automatic attack and release
constexpr float kDenoiseSmoothOctave = 0.5f;            // smoothing of a learned spectrum

// Called on the audio thread when a learn completes, with the user pointer given with it. It must
// not block.
typedef void (*LearnCompleteCallback)(void* user);

// A per-bin setting spread from 11 anchor points one octave apart (20 Hz to 20 kHz): the value at
// anchor k is map(scale x points[k]), linear between anchors.
struct BandCurve
{
    float scale;
    float* perBin; // numBins values
    float points[kDenoiseNumAnchors];
    float mapped[kDenoiseNumAnchors];
    int dirty;
};

// Log lines of the learn, noted on the audio thread and written later by a non-audio thread, so
// the audio thread never writes to the log file.
struct DenoiseLogNotes
{
    std::atomic<int> pending; // kDenoiseNote* bits
    std::atomic<int> learnMode;
    std::atomic<int> learning;
    std::atomic<int> manual;
    std::atomic<float> learnTimeSec;
};

struct Denoise
{
    float sampleRate; // Hz
    int numChannels;  // 1 or 2
    int frame, hop, fftSize, numBins;
    float specScale;                    // 4 / frame: display normalisation of magnitudes
    float specScaleDb;                  // -20 log10(specScale)
    float* inRing[kDenoiseMaxChannels]; // DC-blocked input history, frame + hop samples
    int inRingLen, inRingPos, hopPos;
    float* outRing[kDenoiseMaxChannels]; // overlap-add output, frame + 2 hop samples (six hops)
    int outRingLen, outRingPos;
    float* power;                             // numBins: power spectrum of the current frame
    float* learnAcc[kDenoiseMaxChannels];     // numBins: summed power spectra while learning
    float* noiseProfile[kDenoiseMaxChannels]; // numBins: noise power per bin (unnormalised)
    float* analysisWindow;                    // frame
    float* fadeIn;                            // hop
    float* fadeOut;                           // hop
    float* outSpectrum[kDenoiseMaxChannels];  // numBins: display values of the processed spectrum
    float* displayRows[kDenoiseMaxChannels];  // numBins: display values of the input or the profile
    SpectDataSize spectShape;
    SpectData* inputSpect;
    SpectData* outputSpect;
    SpectData* profileSpect;
    int numBands;
    BreakpointPoint bandPoints[kDenoiseMaxChannels][kDenoiseNumBands]; // x: Hz, y: unnormalised dB
    BreakpointTable bandTable[kDenoiseMaxChannels];
    int floorsDirty;
    float floorsDb[kDenoiseMaxChannels][kDenoiseNumBands]; // normalised dB
    const UniformTable* kneeTable;
    int learnArmed, learning, manualLearn;
    int learnFrames, learnFramesTarget;
    float learnTimeSec;
    int autoAttack;
    int gainLanes; // bins the gain rule works on at once: 8 (AVX2), 4 (SSE2) or 1; the results are the same
    float frameRate;                  // frames per second: sampleRate / hop
    float* gain[kDenoiseMaxChannels]; // numBins: smoothed per-bin gains
    int anchorBins[kDenoiseNumAnchors];
    BandCurve thresholdCurve, amountCurve, attackCurve, releaseCurve;
    float energyHist[kDenoiseMaxChannels][4];
    float heldEnergy[kDenoiseMaxChannels][4];
    float heldDecay;
    int histPos;
    double dcState[kDenoiseMaxChannels];
    FirstOrderCoefs dcCoefs;
    void* learnUser;
    LearnCompleteCallback learnCallback;
    RealFft* fft; // fftSize points: its own buffers hold each channel's frame, spectrum and result in turn
    // Work of a learn's completion, prepared with the record so completion allocates nothing.
    float* smoothWindow; // smoothWindowCap floats: the smoothing window in use
    int smoothWindowCap; // the longest window the smoothing needs
    float* smoothed;     // numBins floats: the smoothed spectrum
    DenoiseLogNotes logNotes;
};

// The three gain laws "Soft" 1 - sqrt(x), "Medium" 1 - x and "Hard" sqrt(1 - x), each read at
// 1.01 x between 101 points and 0 from x = 100/101 on.
extern const UniformTable NoiseKneeTables[kDenoiseKneeCount];

// Row 0..10 of the rate table (8000 to 192000 Hz): the nearest standard rate, a tie to the lower.
int DenoiseRateIndex(float sampleRate);
// Frame length in samples for a sample rate in Hz.
int DenoiseFrameSize(float sampleRate);

// The widest gain loop this processor runs: 8 bins at once with AVX2, else 4 with SSE2, else 1.
int DenoiseWidestGainLanes();

// Allocates and initialises a reducer for a rate in Hz and 1 or 2 channels (more are cut to 2);
// null when memory is short. Not for the audio thread.
Denoise* DenoiseCreate(float sampleRate, int numChannels);
// Initialises caller memory as DenoiseCreate does; false (what was allocated freed again) when
// memory is short.
bool DenoiseInit(Denoise* denoise, float sampleRate, int numChannels);
// Frees every buffer, the spectra, the FFT and the record; null is ignored. Not for the audio thread.
void DenoiseDestroy(Denoise* denoise);
// Frees every buffer, the spectra and the FFT, not the record; null is ignored.
void DenoiseFree(Denoise* denoise);

// Audio thread. Processes n samples of every channel: output is the processed input delayed by
// the latency, residual the DC-blocked delayed input minus the output. Every channel needs all
// three buffers; output may be the input.
void DenoiseProcess(Denoise* denoise, const float* const* input, float* const* output, float* const* residual,
                    int n);
// Audio thread. Empties the rings and the DC blockers; gains, profile, floors, curves, energy
// history and learn state stay.
void DenoiseReset(Denoise* denoise);
// Delay of the output in samples: frame + hop.
int DenoiseLatency(const Denoise* denoise);

// Curve scales: threshold in dB over the profile, amount in dB of the deepest cut, attack and
// release in ms. The curve is re-expanded at the next block.
void DenoiseSetThreshold(Denoise* denoise, float db);
void DenoiseSetAmount(Denoise* denoise, float db);
void DenoiseSetAttack(Denoise* denoise, float ms);
void DenoiseSetRelease(Denoise* denoise, float ms);
// Curve points 0..10 (factors on the scale); other indices are ignored.
void DenoiseSetThresholdPoint(Denoise* denoise, int index, float value);
void DenoiseSetAmountPoint(Denoise* denoise, int index, float value);
void DenoiseSetAttackPoint(Denoise* denoise, int index, float value);
void DenoiseSetReleasePoint(Denoise* denoise, int index, float value);
// A curve's scale; marks it for re-expansion.
void BandCurveSetScale(BandCurve* curve, float value);
// A curve's point 0..10 (others ignored); marks it for re-expansion.
void BandCurveSetPoint(BandCurve* curve, int index, float value);
// Selects the gain law: 0 "Soft", 1 "Medium", 2 "Hard"; other indices are clamped.
void DenoiseSetKnee(Denoise* denoise, int index);
// Automatic fast attack and release on or off; switching it on clears the energy history.
void DenoiseSetAutoAttack(Denoise* denoise, int on);
// Forgets the energy history of the automatic attack and release.
void DenoiseClearAutoAttack(Denoise* denoise);

// Message thread. Copies a fresh set of input, output or profile spectrum rows (fftSize / 2 + 1
// values each, one per channel) into dst; false when nothing new arrived. Also writes the learn's
// pending log lines.
bool DenoiseReadInput(Denoise* denoise, float** dst);
bool DenoiseReadOutput(Denoise* denoise, float** dst);
bool DenoiseReadProfile(Denoise* denoise, float** dst);
// The spectra's FFT size and row count.
void DenoiseGetShape(const Denoise* denoise, SpectDataSize* dst);
// Not the audio thread. Writes the learn's log lines noted since the last call.
void DenoiseFlushLog(Denoise* denoise);

// Expands every curve marked dirty (amount, threshold, attack, release).
void DenoiseUpdateCurves(Denoise* denoise);
// Spreads a curve over the bins through its map; clears its mark.
void DenoiseExpandCurve(Denoise* denoise, BandCurve* curve, float (*map)(const Denoise*, float));
// Bins of the 11 curve anchors, 20 Hz to 20 kHz an octave apart.
void DenoiseAnchorBins(Denoise* denoise);
// Threshold map: power ratio max(1, 10^(dB / 10)).
float DenoiseThresholdMap(const Denoise* denoise, float db);
// Amount map: lowest gain min(1, 10^(-dB / 20)).
float DenoiseAmountMap(const Denoise* denoise, float db);
// Time map: per-frame smoothing coefficient for a time in ms (1 for times up to one hop).
float DenoiseTimeMap(const Denoise* denoise, float ms);
// Per-frame smoothing coefficient T / max(T, seconds), T = 1 / frameRate.
float DenoiseTimeCoef(float frameRate, float seconds);

// Band floor in normalised dB of a channel and band 0..30; marks the profile for a rebuild at the
// next block. Channels the record does not have and other bands are ignored.
void DenoiseSetFloor(Denoise* denoise, int channel, int band, float db);
// Band floor in dB; -160 for a channel the record does not have or a band outside 0..30.
float DenoiseGetFloor(const Denoise* denoise, int channel, int band);
// Audio thread. Learn mode on arms a learn, which starts at the first frame with signal; off
// abandons a timed learn (floors kept) or ends a manual one after one more frame.
void DenoiseSetLearnMode(Denoise* denoise, int on);
// Learn time: manual non-zero learns until learn mode goes off; else seconds of frames.
void DenoiseSetLearnTime(Denoise* denoise, int manual, float seconds);
// Installs the learn-complete callback with its user pointer (null callback: none).
void DenoiseSetLearnCallback(Denoise* denoise, LearnCompleteCallback callback, void* user);
// Rebuilds the per-bin noise profile from the band floors and publishes it; clears the mark.
void DenoiseApplyFloors(Denoise* denoise);
// Writes the noise profile of every channel into the profile spectrum.
void DenoisePublishProfile(Denoise* denoise);
// Fills the band frequencies (20 Hz to 20 kHz, a third of an octave apart) of every channel.
void DenoiseBandFreqs(Denoise* denoise);
// The learn result: the learned spectrum smoothed over half an octave, read at the band
// frequencies, becomes the floors (at least -160 dB; -160 for a band at or above the last bin).
void DenoiseFloorsFromAverage(Denoise* denoise);
// Audio thread. Bins 0..count - 1 (count at most fftSize / 2 + 1) of a power spectrum p of
// fftSize / 2 + 1 values smoothed over a fraction of an octave, into dst: each bin as
// SpectrumSmoothOctaveBin gives it. window needs room for SpectrumSmoothWindowLength(count - 1)
// floats. Allocates nothing.
void SpectrumSmoothOctave(const float* p, int fftSize, float fraction, float* dst, int count, float* window);
// One bin of a power spectrum p (fftSize / 2 + 1 values) smoothed over a fraction of an octave:
// the sum of p under a Hann window divided by its sum, centred on bin i, over the bins up to
// fftSize / 2 (bin 0 keeps p[0]). window (room for SpectrumSmoothWindowLength(i) floats) holds
// the window of *windowLen points in use and is refilled when bin i needs another length.
float SpectrumSmoothOctaveBin(const float* p, int fftSize, float fraction, int i, float* window,
                              int* windowLen);
// The (odd) window length of the smoothing at bin i: floor(i (2^(f/2) - 2^(-f/2))) + 1 when odd,
// else the previous odd length of the bins below.
int SpectrumSmoothWindowLength(int i, float fraction);

// Windows of n floats (allocated through the engine's hooks; free with MemFree); null for n < 1
// or when memory is short.
// Symmetric Hann without zero ends: (1 - cos(2 pi (i + 1) / (n + 1))) / 2.
float* WindowCreateHannSym(int n);
// Rising half of a Hann window of 2n + 1 points: (1 - cos(2 pi (i + 1) / (2n + 1))) / 2.
float* WindowCreateHannHalfRise(int n);
// Falling half: (1 - cos(2 pi (n + i + 1) / (2n + 1))) / 2.
float* WindowCreateHannHalfFall(int n);
// n ones.
float* WindowCreateRect(int n);
// Triangle without zero ends.
float* WindowCreateTriangle(int n);
// "rectangular", "triangular" or "hanning" (the symmetric Hann) by their first 8 characters;
// null for any other name or a null name.
float* WindowCreateNamed(const char* name, int n);
// Fills w[0..n-1] with the symmetric Hann window.
void WindowFillHannSym(float* w, int n);

// a[i] - b[i] into dst.
void VecSub(float* dst, const float* a, const float* b, int n);
// Largest |x[i]|; 0 for n < 1.
float VecMaxAbs(const float* x, int n);
// Mean of x[i]^2; 0 for n < 1.
float VecMeanSquare(const float* x, int n);
// Rounds half away from zero.
int RoundToInt(float x);
