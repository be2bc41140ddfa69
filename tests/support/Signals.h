#pragma once

#include <cstdint>
#include <vector>

// Deterministic test signals (mono, 32-bit float). Every generator gives the same
// samples for the same arguments on every run and machine.
namespace testsig
{

// n samples of peak * sin(2 pi f t + phase), t = i / sampleRate (computed in double).
std::vector<float> Sine(int n, double frequencyHz, double sampleRate, float peak, double phase = 0.0);

// n samples of uniform white noise in [-peak, peak] from a 32-bit linear congruential generator.
std::vector<float> Noise(int n, float peak, uint32_t seed);

// Uniform white noise read one sample at a time, each sample at its own peak (bursts and pauses
// from one stream): peak (k / 2^23 - 1) with k the top 24 bits of a 32-bit linear congruential
// generator, so in [-peak, peak).
struct NoiseStream
{
    uint32_t state = 12345;
    float Next(float peak)
    {
        state = state * 1664525u + 1013904223u;
        return peak * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
};

// n samples of the constant value.
std::vector<float> Constant(int n, float value);

// Speech-like material: voiced bursts (a harmonic tone under a syllable-rate envelope with
// a little noise) separated by pauses of low-level noise, so a gate opens and closes.
struct SpeechLikeSettings
{
    double sampleRate = 48000.0;
    float burstPeak = 0.3f;   // peak of the voiced bursts
    float pausePeak = 0.003f; // peak of the noise bed heard in the pauses (about -50 dBFS)
    double burstSeconds = 0.4;
    double pauseSeconds = 0.3;
    double pitchHz = 150.0;
    double syllableHz = 5.0;
    uint32_t seed = 1;
};
std::vector<float> SpeechLike(int n, const SpeechLikeSettings& settings);

// out[i] := a[i] + b[i] over the shorter length.
std::vector<float> Mix(const std::vector<float>& a, const std::vector<float>& b);

// Largest absolute sample.
float PeakAbs(const std::vector<float>& x, int begin = 0, int end = -1);

} // namespace testsig
