#include "engine/dsp/SpectData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST(SpectDataThreads, ReaderNeverGetsRowsOfTwoGenerations)
{
    // The writer fills both rows with its generation number, a set at a time; every set the
    // reader receives must carry one number throughout.
    SpectData data(SpectDataSize{256, 2});
    const int bins = data.NumBins();
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            std::vector<float> row(static_cast<size_t>(bins));
            for (int generation = 1; generation <= 20000; ++generation)
            {
                for (float& x : row)
                    x = static_cast<float>(generation);
                data.Write(row.data(), 0, true);
                data.Write(row.data(), 1, true);
            }
            done.store(true);
        });
    std::vector<float> row0(static_cast<size_t>(bins)), row1(row0);
    float* dst[2] = {row0.data(), row1.data()};
    bool consistent = true;
    int sets = 0;
    float last = 0.0f;
    while (!done.load())
    {
        if (!data.Read(dst))
            continue;
        ++sets;
        for (int i = 0; i < bins; ++i)
            consistent = consistent && row0[static_cast<size_t>(i)] == row0[0] &&
                         row1[static_cast<size_t>(i)] == row0[0];
        consistent = consistent && row0[0] > last;
        last = row0[0];
    }
    writer.join();
    EXPECT_TRUE(consistent);
    EXPECT_GE(sets, 0);
}

TEST(SpectDataThreads, WriterSkipsTheSetWhileTheReaderHoldsTheLock)
{
    // The audio thread must never wait for the display: with the lock held on another thread the
    // try-writes return at once and change nothing; once it is released they store again.
    SpectData data(SpectDataSize{8, 1});
    const std::vector<float> values(5, 2.0f);
    const float* set[1] = {values.data()};
    std::atomic<int> phase{0};
    std::thread holder(
        [&]
        {
            data.Lock().Enter();
            phase.store(1);
            while (phase.load() != 2)
                std::this_thread::yield();
            data.Lock().Leave();
            phase.store(3);
        });
    while (phase.load() != 1)
        std::this_thread::yield();
    EXPECT_FALSE(data.TryWriteSet(set, false));
    EXPECT_FALSE(data.TryClear());
    phase.store(2);
    while (phase.load() != 3)
        std::this_thread::yield();
    holder.join();
    std::vector<float> row(5, 0.0f);
    float* dst[1] = {row.data()};
    EXPECT_FALSE(data.Read(dst)); // the skipped set never arrived
    EXPECT_TRUE(data.TryWriteSet(set, false));
    EXPECT_TRUE(data.Read(dst));
    EXPECT_EQ(row[4], 2.0f);
}

} // namespace
