/*
 * Computes gain straight from the coefficients, without running samples through a filter; f and fs
 * must share one unit.
 */
#pragma once

// Frequency response of designed sections, evaluated on the unit circle.

#include "engine/dsp/Biquad.h"

#include <cmath>
#include <complex>

inline std::complex<double> BiquadResponse(const BiquadCoefs& c, double fs, double f)
{
    const double w = 2.0 * M_PI * f / fs;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    // Expects coefficients already divided by a0, with feedback terms signed for adding here.
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

inline double BiquadGainDb(const BiquadCoefs& c, double fs, double f)
{
    // Gain 0.5 gives about -6.02 dB; an exact null gives minus infinity.
    return 20.0 * std::log10(std::abs(BiquadResponse(c, fs, f)));
}

// Returns linear magnitude, not decibels.
inline double FirstOrderGain(const FirstOrderCoefs& c, double fs, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
    return std::abs((c.b0 + c.b1 * z1) / (1.0 + c.a1 * z1));
}
