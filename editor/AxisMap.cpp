/*
 * Turns axis values into proportions; set also clears the log and inverted flags, so they must be
 * chosen after it.
 */
#include "editor/AxisMap.h"

#include <cmath>

void AxisMap::set(float newLow, float newHigh)
{
    low = newLow;
    high = newHigh;
    logScale = false;
    inverted = false;
}

float AxisMap::toProportion(float x) const
{
    float p;
    if (logScale)
    {
        // The quotients in float, the logarithms in double.
        const float ratio = x / low;
        const float range = high / low;
        p = static_cast<float>(std::log(static_cast<double>(ratio)) / std::log(static_cast<double>(range)));
    }
    else
    {
        // On an axis from -60 to 0, -15 gives 45 / 60 = 0.75.
        p = (x - low) / (high - low);
    }
    return inverted ? 1.0f - p : p;
}
