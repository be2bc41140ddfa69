// The noise reducer's audio thread never waits for a display reader that holds a spectrum lock.
#include "engine/effects/Denoise.h"

#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

// Holds every spectrum lock on the test thread while a second thread processes audio, then checks
// that processing finished and that its display copies were dropped rather than queued.
TEST(DenoiseThreads, ProcessingSkipsTheDisplayCopyWhileAReaderHoldsTheLock)
{
    Denoise* d = DenoiseCreate(48000.0f, 1);
    ASSERT_NE(d, nullptr);
    const std::vector<float> x = testsig::Noise(128 * 40, 0.3f, 3);
    std::vector<float> out(x.size()), residual(x.size());
    std::vector<float> row(d->numBins);
    float* rows[1] = {row.data()};
    // Reading takes this first profile, so the false result further down shows that the
    // republished one never reached the spectrum.
    EXPECT_TRUE(DenoiseReadProfile(d, rows)); // the profile published at creation

    // The reader (this thread) holds every spectrum lock while another thread processes frames.
    SpectData* spectra[3] = {d->inputSpect, d->outputSpect, d->profileSpect};
    for (SpectData* s : spectra)
        s->Lock().Enter();
    // The async policy forces a real thread; a deferred task would run only inside wait(), on the
    // thread that held the locks.
    auto audio = std::async(std::launch::async,
                            [&]
                            {
                                const float* in[1] = {x.data()};
                                float* outs[1] = {out.data()};
                                float* res[1] = {residual.data()};
                                DenoiseSetFloor(d, 0, 3, -50.0f); // the next block republishes the profile
                                DenoiseProcess(d, in, outs, res, static_cast<int>(x.size()));
                            });
    // The result is kept rather than asserted here, because the locks must be released first: a
    // blocked task would otherwise never end, and the future's destructor would wait for it
    // forever.
    const bool finished = audio.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    for (SpectData* s : spectra)
        s->Lock().Leave();
    audio.wait();
    EXPECT_TRUE(finished) << "the audio thread waited for the reader's lock";

    // Every copy was skipped, so nothing fresh arrived; the next frame writes again.
    EXPECT_FALSE(DenoiseReadInput(d, rows));
    EXPECT_FALSE(DenoiseReadProfile(d, rows));
    const float* in[1] = {x.data()};
    float* outs[1] = {out.data()};
    float* res[1] = {residual.data()};
    DenoiseProcess(d, in, outs, res, 128);
    EXPECT_TRUE(DenoiseReadInput(d, rows));
    DenoiseDestroy(d);
}

// Runs a reader that polls without pause against 400 processing calls, so the two threads meet at
// the locks often.
TEST(DenoiseThreads, ReaderAndAudioThreadShareTheSpectra)
{
    Denoise* d = DenoiseCreate(48000.0f, 2);
    ASSERT_NE(d, nullptr);
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            std::vector<float> a(d->numBins), b(d->numBins);
            float* rows[2] = {a.data(), b.data()};
            while (!done.load())
            {
                DenoiseReadInput(d, rows);
                DenoiseReadOutput(d, rows);
                DenoiseReadProfile(d, rows);
            }
        });
    const std::vector<float> x = testsig::Noise(256, 0.3f, 5);
    std::vector<float> o0(256), o1(256), r0(256), r1(256);
    const float* in[2] = {x.data(), x.data()};
    float* outs[2] = {o0.data(), o1.data()};
    float* res[2] = {r0.data(), r1.data()};
    DenoiseSetLearnMode(d, 1);
    // 400 x 256 = 102400 samples, about 2.1 s at 48 kHz, after which learnArmed is expected to be
    // back at 0.
    for (int call = 0; call < 400; ++call)
        DenoiseProcess(d, in, outs, res, 256);
    done.store(true);
    // The reader uses d until it exits, so it must be joined before DenoiseDestroy.
    reader.join();
    EXPECT_EQ(d->learnArmed, 0);
    DenoiseDestroy(d);
}
