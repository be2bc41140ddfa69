#include "engine/dsp/RealFft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

TEST(RealFftThreads, InstancesMadeOnEightThreadsAtOnceAllWork)
{
    // Eight threads start together and each makes, uses and destroys FFTs of the sizes the modules use;
    // the planner must be guarded, and every instance must still transform correctly.
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                for (int round = 0; round < 6; ++round)
                {
                    const size_t n = size_t{256} << ((t + round) % 8); // 256 .. 32768
                    RealFft* fft = RealFftCreate((t + round) % 2, n);
                    if (fft == nullptr)
                    {
                        failures.fetch_add(1);
                        continue;
                    }
                    std::vector<float> buffer(2 * n, 0.0f);
                    buffer[1] = 1.0f; // an impulse at 1: |X[k]| = 1 for every bin
                    RealFftForward(fft, buffer.data());
                    if (std::fabs(std::hypot(buffer[2], buffer[3]) - 1.0) > 1e-5)
                        failures.fetch_add(1);
                    RealFftInverse(fft, buffer.data());
                    if (std::fabs(buffer[1] - 1.0f) > 1e-5f || std::fabs(buffer[0]) > 1e-5f)
                        failures.fetch_add(1);
                    RealFftDestroy(fft);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
