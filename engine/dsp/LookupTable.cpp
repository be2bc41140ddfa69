#include "engine/dsp/LookupTable.h"

float BreakpointTableLookup(const BreakpointTable* table, float x)
{
    const int n = table->count;
    if (n <= 0 || table->points == nullptr)
        return 0.0f;
    const BreakpointPoint* p = table->points;
    if (x <= p[0].x)
        return p[0].y;
    if (x >= p[n - 1].x)
        return p[n - 1].y;
    int lo = 0;
    int hi = n - 1;
    while (hi > lo + 1)
    {
        const int mid = (lo + hi) / 2;
        if (p[mid].x <= x)
            lo = mid;
        else
            hi = mid;
    }
    const float t = (x - p[lo].x) / (p[hi].x - p[lo].x);
    return p[lo].y + t * (p[hi].y - p[lo].y);
}

float UniformTableLookup(const UniformTable* table, float x)
{
    const int n = table->n;
    if (n <= 0 || table->segments == nullptr)
        return 0.0f;
    const float a = (x - table->x0) * table->invStep;
    int i;
    float fraction;
    // Anything below the start (and NaN) takes the first segment's base: a
    // truncation toward zero alone would extrapolate one step below x0 and
    // then jump.
    if (!(a >= 0.0f))
    {
        i = 0;
        fraction = 0.0f;
    }
    else if (a >= static_cast<float>(n))
    {
        i = n - 1;
        fraction = 1.0f;
    }
    else
    {
        i = static_cast<int>(a);
        if (i >= n) // a just below n can round up when converted
            i = n - 1;
        fraction = a - static_cast<float>(i);
    }
    return table->segments[i].base + fraction * table->segments[i].slope;
}
