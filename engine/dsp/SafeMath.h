#pragma once

// Guarded arithmetic for the filter designs: degenerate divisions, tangents,
// logarithms and square roots give fixed, finite values instead of trapping.

// The value the guarded operations return in place of an infinity.
constexpr double kSafeMathHuge = 1e10;

// a / b; for b == 0 gives +1e10 when a >= 0 and -1e10 when a < 0.
double SafeDiv(double a, double b);

// tan x as sin x / cos x; for cos x == 0 gives +-1e10 by the sign of sin x.
double SafeTan(double x);

// Natural logarithm; -1e10 for x <= 0.
double SafeLog(double x);

// Square root; 0 for x < 0.
double SafeSqrt(double x);
