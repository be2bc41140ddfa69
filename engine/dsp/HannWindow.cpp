/*
 * Samples a raised cosine at n interior points, leaving out the zeros at both ends, so n = 3 gives
 * 0.5, 1, 0.5.
 */
#include "engine/dsp/HannWindow.h"

#include "engine/base/AllocHooks.h"

#include <cmath>

float* HannWindowCreate(int n)
{
    if (n < 1)
        return nullptr;
    auto* window = static_cast<float*>(MemAllocZeroed(sizeof(float) * static_cast<size_t>(n)));
    if (window == nullptr)
        return nullptr;
    const double twoPi = 6.28318530718;
    for (int i = 0; i < n; ++i)
        window[i] = static_cast<float>((1.0 - std::cos(twoPi * (i + 1) / (n + 1))) / 2.0);
    return window;
}
