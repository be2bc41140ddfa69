// A linear or logarithmic map from an axis value to a proportion 0..1 of the axis, optionally
// inverted (1 at the low end). The gate display's axes and the meters share it.
#pragma once

struct AxisMap
{
    float low = 0.0f;
    float high = 1.0f;
    bool logScale = false;
    bool inverted = false;

    // The axis from low to high, linear and not inverted.
    void set(float newLow, float newHigh);
    // The proportion of x along the axis: (x - low) / (high - low), or ln(x / low) / ln(high / low) on a
    // logarithmic axis; 1 minus that when inverted. Values outside low..high give proportions outside 0..1;
    // a degenerate axis (low equal to high, or a logarithm of a non-positive quotient) gives NaN or infinity.
    float toProportion(float x) const;
};
