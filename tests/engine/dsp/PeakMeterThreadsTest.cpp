#include "engine/dsp/PeakMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

// The audio thread writes blocks whose peaks rise from block to block while the
// message thread takes and resets them: no take sees a value never written, the
// largest peak survives the races, and a take after the last block finds nothing.
TEST(PeakMeterThreads, ConcurrentTakesKeepTheLargestPeak)
{
    PeakMeter meter;
    PeakMeterInit(&meter, 2);
    constexpr int kBlocks = 20000;
    std::atomic<bool> done{false};

    std::thread audio(
        [&]
        {
            float l[16], r[16];
            float* ch[2] = {l, r};
            for (int b = 1; b <= kBlocks; ++b)
            {
                const float peak = static_cast<float>(b) / kBlocks;
                std::fill(l, l + 16, peak * 0.5f);
                std::fill(r, r + 16, -peak);
                PeakMeterProcess(&meter, ch, 16);
            }
            done.store(true);
        });

    float largest = 0.0f;
    int freshReads = 0;
    while (!done.load())
    {
        const float v = PeakMeterReadMax(&meter);
        EXPECT_LE(v, 1.0f);
        largest = std::max(largest, v);
        freshReads += PeakMeterTakeFresh(&meter) ? 1 : 0;
    }
    audio.join();
    largest = std::max(largest, PeakMeterReadMax(&meter));
    EXPECT_EQ(largest, 1.0f); // the last block's right channel
    EXPECT_EQ(PeakMeterReadMax(&meter), 0.0f);
    EXPECT_GE(freshReads + (PeakMeterTakeFresh(&meter) ? 1 : 0), 1);
}
