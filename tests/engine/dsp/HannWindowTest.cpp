#include "engine/dsp/HannWindow.h"

#include "engine/base/AllocHooks.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(HannWindow, HasNoZeroAtEitherEndAndIsSymmetric)
{
    const int n = 1024;
    float* w = HannWindowCreate(n);
    ASSERT_NE(w, nullptr);
    // w[0] = (1 - cos(2 pi / 1025)) / 2, about 9.39e-6; the peak lies between the two middle samples.
    EXPECT_NEAR(w[0], (1.0 - std::cos(2.0 * M_PI / 1025.0)) / 2.0, 1e-9);
    EXPECT_GT(w[0], 0.0f);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR(w[i], w[n - 1 - i], 1e-6f) << i;
        sum += w[i];
    }
    EXPECT_NEAR(w[511], 1.0f, 1e-5f);
    EXPECT_NEAR(sum, 512.5, 1e-3); // (n + 1) / 2: the cosines over a full period sum to -1
    MemFree(w);

    float* one = HannWindowCreate(1);
    ASSERT_NE(one, nullptr);
    EXPECT_NEAR(one[0], 1.0f, 1e-6f); // (1 - cos(pi)) / 2
    MemFree(one);
    EXPECT_EQ(HannWindowCreate(0), nullptr);
}
