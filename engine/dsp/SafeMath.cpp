/*
 * Tests for the exact degenerate input first and otherwise computes plainly, so a tiny but nonzero
 * divisor can still give a quotient far beyond 1e10.
 */
#include "engine/dsp/SafeMath.h"

#include <cmath>

double SafeDiv(double a, double b)
{
    if (b == 0.0)
        return a >= 0.0 ? kSafeMathHuge : -kSafeMathHuge;
    return a / b;
}

double SafeTan(double x)
{
    const double s = std::sin(x);
    const double c = std::cos(x);
    if (c == 0.0)
        return s >= 0.0 ? kSafeMathHuge : -kSafeMathHuge;
    return s / c;
}

double SafeLog(double x)
{
    if (x <= 0.0)
        return -kSafeMathHuge;
    return std::log(x);
}

double SafeSqrt(double x)
{
    if (x < 0.0)
        return 0.0;
    return std::sqrt(x);
}
