#include "engine/dsp/PeakFollower.h"

#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

TEST(PeakFollower, BlocksMatchTheOneSampleStepExactly)
{
    // The envelope decays by the factor, then jumps up to |x| (a not-a-number input leaves it as
    // it is), stored in single precision: the same bits for every block length and in place.
    for (float decay : {0.1f, 0.0005f, 0.0f})
    {
        PeakFollower follower;
        PeakFollowerInit(&follower, 48000.0f, decay);
        std::vector<float> x = testsig::Noise(5000, 1.0f, 3);
        for (size_t i = 0; i < x.size(); i += 101)
            x[i] = (i % 202 == 0) ? -0.0f : 2.5f;
        x[777] = NAN;
        x[4990] = -INFINITY; // near the end: from here the envelope stays infinite (or, without hold, not a number)
        x[1300] = 1e-42f; // a denormal
        double env = 0.0;
        std::vector<float> expected(x.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            env *= static_cast<double>(follower.coef);
            const double a = std::fabs(static_cast<double>(x[i]));
            env = a > env ? a : env;
            expected[i] = static_cast<float>(env);
        }
        const int blocks[] = {1, 2, 3, 4, 5, 7, 8, 513, 64, 0, 31};
        std::vector<float> y = x;
        size_t at = 0;
        for (int b = 0; at < y.size(); ++b)
        {
            const int n = std::min<int>(blocks[b % 11], static_cast<int>(y.size() - at));
            PeakFollowerProcess(&follower, y.data() + at, y.data() + at, n);
            at += static_cast<size_t>(n);
        }
        for (size_t i = 0; i < x.size(); ++i)
        {
            uint32_t got, want;
            std::memcpy(&got, &y[i], sizeof(got));
            std::memcpy(&want, &expected[i], sizeof(want));
            ASSERT_EQ(got, want) << decay << " sample " << i;
        }
        EXPECT_EQ(std::memcmp(&follower.env, &env, sizeof(env)), 0) << decay;
    }
}
