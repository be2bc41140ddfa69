/*
 * Builds repeatable mono test signals sample by sample and measures their peak. The noise
 * generators seed a local congruential generator on each call, so no state survives between calls
 * and the seed alone fixes the random sequence.
 */
#include "tests/support/Signals.h"

#include <algorithm>
#include <cmath>

namespace testsig
{

namespace
{

constexpr double kTwoPi = 6.283185307179586476925;

struct Lcg
{
    uint32_t state;
    // Uniform in [-1, 1).
    float Next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus, so the overflow
        // is intended.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
    }
};

} // namespace

std::vector<float> Sine(int n, double frequencyHz, double sampleRate, float peak, double phase)
{
    // Clamping first matters: a negative n cast straight to size_t would ask for an enormous
    // buffer.
    std::vector<float> out(static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(
            peak * std::sin(kTwoPi * frequencyHz * static_cast<double>(i) / sampleRate + phase));
    return out;
}

std::vector<float> Noise(int n, float peak, uint32_t seed)
{
    std::vector<float> out(static_cast<size_t>(std::max(n, 0)));
    Lcg lcg{seed};
    for (float& x : out)
        x = peak * lcg.Next();
    return out;
}

std::vector<float> Constant(int n, float value)
{
    return std::vector<float>(static_cast<size_t>(std::max(n, 0)), value);
}

std::vector<float> SpeechLike(int n, const SpeechLikeSettings& s)
{
    std::vector<float> out(static_cast<size_t>(std::max(n, 0)));
    Lcg lcg{s.seed};
    const double cycle = s.burstSeconds + s.pauseSeconds;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / s.sampleRate;
        // With the default 0.4 s burst and 0.3 s pause, sample 24000 at 48 kHz has t = 0.5, past
        // the burst and so in the pause.
        const double inCycle = std::fmod(t, cycle);
        double voiced = 0.0;
        if (inCycle < s.burstSeconds)
        {
            // Raised-cosine syllables inside a burst with soft edges.
            const double syllable = 0.5 - 0.5 * std::cos(kTwoPi * s.syllableHz * inCycle);
            // Ramps over 20 ms at both ends of the burst: 5 ms in, the factor is 0.25.
            const double edge = std::min(1.0, std::min(inCycle, s.burstSeconds - inCycle) / 0.02);
            double tone = 0.0;
            for (int h = 1; h <= 6; ++h)
                tone += std::sin(kTwoPi * s.pitchHz * h * t) / h;
            voiced = s.burstPeak * 0.55 * tone * (0.15 + 0.85 * syllable) * edge;
            voiced += 0.05 * s.burstPeak * lcg.Next() * syllable * edge;
        }
        // The noise bed runs through bursts too. Burst samples draw twice from the generator and
        // pause samples once, so changing the burst timing shifts all later noise.
        out[i] = static_cast<float>(voiced + s.pausePeak * lcg.Next());
    }
    return out;
}

std::vector<float> Mix(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> out(std::min(a.size(), b.size()));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = a[i] + b[i];
    return out;
}

float PeakAbs(const std::vector<float>& x, int begin, int end)
{
    // Any negative end means the whole signal; an empty range yields 0.
    const size_t last = end < 0 ? x.size() : std::min(x.size(), static_cast<size_t>(end));
    float peak = 0.0f;
    for (size_t i = static_cast<size_t>(std::max(begin, 0)); i < last; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

} // namespace testsig
