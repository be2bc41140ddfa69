/*
 * Checks how a config derives its frame and FFT sizes: a single size is rounded up to a power of
 * two for both, while a pair is stored as given. Neither way of resizing touches the mono and peak
 * flags.
 */
#include "engine/dsp/SpectConfig.h"

#include <gtest/gtest.h>

TEST(SpectConfig, SizeRoundsUpToAPowerOfTwoWithOverlapTwo)
{
    struct Case
    {
        int n;
        int size;
    };
    // 2 x the chain's base sizes (8192 at 8 kHz .. 131072 at 192 kHz), and the edges of the doubling.
    const Case cases[] = {{1000, 1024}, {1024, 1024}, {1025, 2048}, {8192, 8192}, {131072, 131072},
                          {0, 1},       {-5, 1},      {1, 1},       {(1 << 30) + 1, 1 << 30}};
    // The last case is capped: 1 << 30 is the largest power of two a 32-bit int holds.
    for (const Case& c : cases)
    {
        const SpectConfig config(c.n);
        EXPECT_EQ(config.frameSize, c.size) << c.n;
        EXPECT_EQ(config.fftSize, c.size) << c.n;
        EXPECT_EQ(config.overlap, 2) << c.n;
        EXPECT_FALSE(config.peakHold);
        EXPECT_FALSE(config.IsMonoSum());
    }
    EXPECT_EQ(SpectConfig(1000).NumBins(), 513); // 1024 / 2 + 1
}

TEST(SpectConfig, SettersKeepTheFlags)
{
    SpectConfig config(100);
    config.monoSum = true;
    config.peakHold = true;
    config.overlap = 4;
    config.SetSize(3000);
    EXPECT_EQ(config.frameSize, 4096);
    // SetSize puts the overlap back to 2, so a caller wanting 4 must set it afterwards.
    EXPECT_EQ(config.overlap, 2);
    EXPECT_TRUE(config.IsMonoSum());
    EXPECT_TRUE(config.peakHold);
    config.SetSizes(1024, 4096);
    EXPECT_EQ(config.GetSizes().frameSize, 1024);
    EXPECT_EQ(config.GetSizes().fftSize, 4096);
    EXPECT_EQ(config.NumBins(), 2049);
    config.SetSizes(SpectSizes{512, 512});
    EXPECT_EQ(config.frameSize, 512);
    EXPECT_EQ(config.fftSize, 512);
}
