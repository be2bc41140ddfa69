#pragma once

#include <vector>

// Measuring one known tone in a recording: the least-squares fit of a sine and a cosine at the
// tone's frequency over a stretch of samples, so the amplitude is exact for any stretch length
// (no whole number of periods needed) and other frequencies only leak in at their correlation.
namespace testsig
{

// Amplitude of the frequencyHz component of x over samples [begin, end) (end -1: to the end).
double ToneAmplitude(const std::vector<float>& x, double frequencyHz, double sampleRate, int begin,
                     int end = -1);

// 20 log10 of ToneAmplitude(y) / ToneAmplitude(x) over the same stretch: the gain in dB at the tone.
double ToneGainDb(const std::vector<float>& x, const std::vector<float>& y, double frequencyHz,
                  double sampleRate, int begin, int end = -1);

} // namespace testsig
