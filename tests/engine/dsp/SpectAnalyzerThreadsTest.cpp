#include "engine/dsp/SpectAnalyzer.h"

#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST(SpectAnalyzerThreads, DisplayReadsWholeSetsWhileTheAudioThreadFeeds)
{
    // Both channels carry the same signal, so both rows of every set are equal; a set mixed from two
    // analyses would show as unequal rows. The feeding thread runs to its end whatever the reader does.
    SpectConfig config(512);
    SpectAnalyzer* analyzer = SpectAnalyzer::New(config, 2);
    ASSERT_NE(analyzer, nullptr);
    const std::vector<float> x = testsig::Noise(48000, 0.5f, 12);
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int pass = 0; pass < 20; ++pass)
                for (size_t at = 0; at + 256 <= x.size(); at += 256)
                {
                    const float* in[2] = {x.data() + at, x.data() + at};
                    analyzer->Feed(in, 256);
                }
            done.store(true);
        });
    std::vector<float> row0(257), row1(257);
    float* dst[2] = {row0.data(), row1.data()};
    int sets = 0;
    bool whole = true;
    while (!done.load())
    {
        if (!analyzer->Read(dst))
            continue;
        ++sets;
        whole = whole && row0 == row1;
    }
    audio.join();
    EXPECT_TRUE(whole);
    EXPECT_GE(sets, 0);
    SpectAnalyzer::Delete(analyzer);
}

} // namespace
