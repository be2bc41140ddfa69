/*
 * Fits a sine and a cosine at one known frequency to a stretch of samples by least squares, and
 * compares two such fits for a gain in decibels.
 */
#include "tests/support/ToneLevel.h"

#include <cmath>

namespace testsig
{

double ToneAmplitude(const std::vector<float>& x, double frequencyHz, double sampleRate, int begin, int end)
{
    if (end < 0 || end > static_cast<int>(x.size()))
        end = static_cast<int>(x.size());
    // Normal equations of x ~ a sin + b cos.
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
    const double w = 2.0 * M_PI * frequencyHz / sampleRate;
    for (int i = begin; i < end; ++i)
    {
        const double s = std::sin(w * i), c = std::cos(w * i);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[static_cast<size_t>(i)] * s;
        xc += x[static_cast<size_t>(i)] * c;
    }
    // The determinant is zero for an empty stretch, and at 0 Hz, where every sine term vanishes;
    // there is then no unique fit.
    const double det = ss * cc - sc * sc;
    if (det == 0.0)
        return 0.0;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    // Combining both parts makes the result independent of phase: a = 3 and b = 4 give 5.
    return std::sqrt(a * a + b * b);
}

double ToneGainDb(const std::vector<float>& x, const std::vector<float>& y, double frequencyHz,
                  double sampleRate, int begin, int end)
{
    // Half the amplitude in y gives about -6.02 dB.
    return 20.0 * std::log10(ToneAmplitude(y, frequencyHz, sampleRate, begin, end) /
                             ToneAmplitude(x, frequencyHz, sampleRate, begin, end));
}

} // namespace testsig
