#pragma once

// In-place real FFT of power-of-two length N in two output layouts, over FFTW
// (single precision). The forward transform is unscaled,
//     X[k] = sum over n of x[n] e^(-j 2 pi k n / N),
// and the inverse includes the 1/N, so forward then inverse returns the input.
//
// Layouts of the caller's buffer:
// - packed (N floats): [X[0], X[N/2], Re X[1], Im X[1], ..., Re X[N/2 - 1], Im X[N/2 - 1]];
// - full complex (2N floats, interleaved re, im): X[0] .. X[N - 1], with X[0] and X[N/2]
//   real and X[N - k] = conj(X[k]);
//   The transform's own spectrum buffer (below) holds X[0] .. X[N/2] in the same interleaved form.
// Half-complex order, used between the transform and the layouts and by the helpers below:
// h[k] = Re X[k] for k = 0..N/2 and h[N/2 + k] = -Im X[k] for k = 1..N/2 - 1. (This is not
// FFTW's own "halfcomplex" order, which stores the imaginary parts reversed with the other sign.)
//
// Plans are made when the object is created, never per call; creation and destruction
// belong to the message thread (or any thread but the audio thread). One object belongs to
// one owner: calls on one object are not reentrant.

#include <cstddef>
#include <cstdint>

// Largest length RealFftCreate accepts.
constexpr size_t kRealFftMaxSize = size_t{1} << 30;

// The transform behind a RealFft of N >= 8: FFTW plans over buffers of their own (opaque).
struct RealFftPlans;

struct RealFft
{
    uint64_t size;      // N, a power of two
    int packed;         // 1: packed layout; 0: full complex layout
    float* work;        // N floats in half-complex order
    RealFftPlans* fft;  // the transform for N >= 8; null below, where the transform is written out
    float* own;         // below 8: the block behind time, spectrum and result
    float* time;        // N floats (see RealFftTimeBuffer)
    float* spectrum;    // 2 (N/2 + 1) floats
    float* result;      // N floats
};

// Allocates an FFT of length n in the packed (packed = 1) or full complex (packed = 0) layout
// and makes its plans. Null, with an error line in the log, when n is 0, not a power of two or
// above kRealFftMaxSize; null when memory is short or FFTW makes no plan. Not for the audio thread.
RealFft* RealFftCreate(int packed, size_t n);

// Destroys the plans and frees the work buffer and the record; null is ignored. Not for the audio thread.
void RealFftDestroy(RealFft* fft);

// Audio thread. In place: N real samples in, the spectrum out in the object's layout (the buffer
// holds 2N floats in the full complex layout, N in the packed one).
void RealFftForward(RealFft* fft, float* buffer);

// Audio thread. In place: the spectrum in the object's layout in, N real samples out, scaled by 1/N.
// The full complex layout's upper half (values N/2 + 1 .. N - 1) is not read: the spectrum is taken
// as conjugate-symmetric.
void RealFftInverse(RealFft* fft, float* buffer);

// The transform's own buffers, for a caller that fills and reads them in place instead of handing a
// buffer to RealFftForward and RealFftInverse:
// - time: N floats, the input of RealFftExecuteForward, which keeps it (RealFftForward and
//   RealFftInverse overwrite it with their own input);
// - spectrum: 2 (N/2 + 1) floats, X[0] .. X[N/2] interleaved (re, im): the lower half of the full
//   complex layout; RealFftExecuteForward's output and RealFftExecuteInverse's input (which it
//   overwrites);
// - result: N floats, RealFftExecuteInverse's output, unscaled (N times the inverse).
float* RealFftTimeBuffer(RealFft* fft);
float* RealFftSpectrumBuffer(RealFft* fft);
const float* RealFftResultBuffer(const RealFft* fft);

// Audio thread. The spectrum of the time buffer into the spectrum buffer.
void RealFftExecuteForward(RealFft* fft);

// Audio thread. The unscaled inverse of the spectrum buffer (the imaginary parts of X[0] and
// X[N/2] taken as 0, the upper half as the mirror of the lower) into the result buffer.
void RealFftExecuteInverse(RealFft* fft);

// Writes the full complex layout (2n floats, mirror included) from n half-complex floats.
void RealFftExpandFull(const float* halfComplex, float* out, size_t n);

// X[n - k] := conj(X[k]) for k = 1..n/2 - 1 in a full complex spectrum of n values (2n floats,
// interleaved re, im): the upper half written as the mirror of the lower; nothing for n < 4.
void ComplexMirrorUpper(float* spectrum, size_t n);

// Reads n packed floats into n half-complex floats (the Nyquist term only for n >= 2).
void RealFftPackedToHalfComplex(const float* packed, float* halfComplex, size_t n);

// Reads values 0..n/2 of the full complex layout into n half-complex floats; the upper half is not read.
void RealFftComplexToHalfComplex(const float* complex, float* halfComplex, size_t n);

// Writes n packed floats from n half-complex floats (the Nyquist term only for n >= 2).
void RealFftPackFromHalfComplex(const float* halfComplex, float* packed, size_t n);

// The number of bits of n - 1: log2 n for a power of two, 0 for n <= 1.
int CeilLog2(size_t n);
