/*
 * BiquadGainDb takes its magnitude from BiquadResponse, while FirstOrderGain evaluates its own
 * shorter formula and returns a linear gain. The comparison helpers use EXPECT macros, so one
 * differing coefficient still lets the others be checked and reported.
 */
#pragma once

// Test helpers for filter sections: frequency responses evaluated on the unit
// circle, and exact or near comparisons of coefficient sets.

#include "engine/dsp/Biquad.h"

#include <cmath>
#include <complex>

#include <gtest/gtest.h>

inline std::complex<double> BiquadResponse(const BiquadCoefs& c, double fs, double f)
{
    const double w = 2.0 * M_PI * f / fs;
    // One sample of delay. At f = fs / 2 it is -1, giving (b0 - b1 + b2) / (1 - a1 + a2); a1 and
    // a2 are added as they stand in the denominator.
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

inline double BiquadGainDb(const BiquadCoefs& c, double fs, double f)
{
    return 20.0 * std::log10(std::abs(BiquadResponse(c, fs, f)));
}

inline double FirstOrderGain(const FirstOrderCoefs& c, double fs, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
    return std::abs((c.b0 + c.b1 * z1) / (1.0 + c.a1 * z1));
}

inline void ExpectCoefsEq(const BiquadCoefs& a, const BiquadCoefs& b)
{
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

inline void ExpectCoefsNear(const BiquadCoefs& a, const BiquadCoefs& b, double tol)
{
    EXPECT_NEAR(a.b0, b.b0, tol);
    EXPECT_NEAR(a.b1, b.b1, tol);
    EXPECT_NEAR(a.b2, b.b2, tol);
    EXPECT_NEAR(a.a1, b.a1, tol);
    EXPECT_NEAR(a.a2, b.a2, tol);
}
