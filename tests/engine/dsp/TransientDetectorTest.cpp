#include "engine/dsp/TransientDetector.h"

#include "tests/support/AllocCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct DetectorDeleter
{
    void operator()(TransientDetector* detector) const { TransientDetectorDestroy(detector); }
};
using DetectorPtr = std::unique_ptr<TransientDetector, DetectorDeleter>;

struct FifoDeleter
{
    void operator()(EventFifo* fifo) const { EventFifoDestroy(fifo); }
};
using FifoPtr = std::unique_ptr<EventFifo, FifoDeleter>;

// Pops every event of a queue.
std::vector<FxEvent> Drain(EventFifo* fifo, int queue)
{
    std::vector<FxEvent> events;
    FxEvent buffer[64];
    for (;;)
    {
        int count = 64;
        EventFifoPop(fifo, queue, buffer, &count);
        events.insert(events.end(), buffer, buffer + count);
        if (count < 64)
            return events;
    }
}

// Mono processing of x in blocks of the given length: output and residual.
void RunMono(TransientDetector* detector, const std::vector<float>& x, std::vector<float>& out,
             std::vector<float>& residual, int block)
{
    out.assign(x.size(), 0.0f);
    residual.assign(x.size(), 0.0f);
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
    {
        const int n = std::min<int>(block, static_cast<int>(x.size() - at));
        const float* in[1] = {x.data() + at};
        float* o[1] = {out.data() + at};
        float* r[1] = {residual.data() + at};
        TransientDetectorProcess(detector, in, o, r, n);
    }
}

// A detector at 48 kHz posting into a queue of its own.
struct MonoDetectorWithEvents
{
    DetectorPtr detector{TransientDetectorCreate(48000.0f, 1)};
    FifoPtr fifo{EventFifoCreate(48000.0f, 1, 64)};
    MonoDetectorWithEvents()
    {
        if (detector && fifo)
            TransientDetectorSetFifo(detector.get(), fifo.get());
    }
};

// At 48 kHz: the spike enters the variance window winNewOffset = 480 - 96 = 384 samples after it
// arrives and starts the attack; attackLen 48 samples of attack, one sample to enter the hold,
// holdLen 48 samples of hold and one to confirm: the repair starts 384 + 98 = 482 samples after the
// spike, on the output sample that is the input of 482 - 504 = -22 samples (relative to the spike),
// and lasts repairLen = 24 + 96 = 120 samples.
constexpr int kConfirmAfterSpike = 482;
constexpr int kRepairLen = 120;
constexpr int kDelay48k = 504;

} // namespace

TEST(TransientDetector, SizesFollowTheSampleRate)
{
    struct Case
    {
        float sampleRate;
        int winLen, delay, ringSize, repairLen;
    };
    const Case cases[] = {
        {48000.0f, 24, 504, 512, 120}, // 0.5 ms; 24 + 480; 2.5 ms
        {44100.0f, 22, 463, 512, 110}, // (int)22.05; 22 + 441; 22 + (int)88.2
        {96000.0f, 48, 1008, 1024, 240},
    };
    for (const Case& c : cases)
    {
        DetectorPtr detector(TransientDetectorCreate(c.sampleRate, 2));
        ASSERT_NE(detector, nullptr);
        const TransientChannel* ch = detector->ch[1];
        EXPECT_EQ(ch->winLen, c.winLen) << c.sampleRate;
        EXPECT_EQ(TransientDetectorLatency(detector.get()), c.delay) << c.sampleRate;
        EXPECT_EQ(ch->ringSize, c.ringSize) << c.sampleRate;
        EXPECT_EQ(ch->repairLen, c.repairLen) << c.sampleRate;
    }
    DetectorPtr detector(TransientDetectorCreate(48000.0f, 1));
    ASSERT_NE(detector, nullptr);
    EXPECT_NEAR(detector->ch[0]->onRatio, 15.848932f, 1e-4f);   // 10^1.2 at 12 dB
    EXPECT_NEAR(detector->ch[0]->offRatio, 0.12589254f, 1e-6f); // 10^-0.9
    TransientDetectorSetRepairTime(detector.get(), 10.0f);
    EXPECT_EQ(detector->ch[0]->repairTargetOffset, 0); // the repair ends on the newest input
    EXPECT_EQ(detector->ch[0]->repairLen, 504);
}

TEST(TransientDetector, CleanStreamComesOutExactlyDelayedWithZeroResidual)
{
    // Two channels of tones that start at once: the step in variance starts an attack, but it lasts
    // through the hold, so nothing is repaired.
    DetectorPtr detector(TransientDetectorCreate(48000.0f, 2));
    ASSERT_NE(detector, nullptr);
    const int n = 20000;
    std::vector<float> a = testsig::Sine(n, 440.0, 48000.0, 0.5f), b = testsig::Sine(n, 97.0, 48000.0, 0.25f);
    const std::vector<float> a0 = a, b0 = b;
    std::vector<float> ra(n, 1.0f), rb(n, 1.0f);
    const int blocks[] = {256, 1, 511, 64};
    int at = 0;
    for (int k = 0; at < n; ++k)
    {
        const int len = std::min(blocks[k % 4], n - at);
        float* io[2] = {a.data() + at, b.data() + at}; // in place
        float* res[2] = {ra.data() + at, rb.data() + at};
        TransientDetectorProcess(detector.get(), io, io, res, len);
        at += len;
    }
    for (int i = 0; i < n; ++i)
    {
        const float ea = i >= kDelay48k ? a0[i - kDelay48k] : 0.0f;
        const float eb = i >= kDelay48k ? b0[i - kDelay48k] : 0.0f;
        ASSERT_EQ(a[i], ea) << i;
        ASSERT_EQ(b[i], eb) << i;
        ASSERT_EQ(ra[i], 0.0f) << i;
        ASSERT_EQ(rb[i], 0.0f) << i;
    }
}

TEST(TransientDetector, SpikeInNoiseGivesOneEventAndARepairInsideItsWindow)
{
    MonoDetectorWithEvents stage;
    ASSERT_NE(stage.detector, nullptr);
    ASSERT_NE(stage.fifo, nullptr);
    std::vector<float> x = testsig::Noise(24000, 0.001f, 8); // about -60 dBFS
    const int spike = 12000;
    x[spike] = 0.5f;
    std::vector<float> out, residual;
    RunMono(stage.detector.get(), x, out, residual, 256);

    const std::vector<FxEvent> events = Drain(stage.fifo.get(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, FxEventClick);
    // The spike's share of the window variance: 0.25 / 24 (about -19.8 dB), plus a little noise.
    EXPECT_NEAR(events[0].value, 10.0f * std::log10(0.25f / 24.0f), 0.2f);

    const int begin = spike + kConfirmAfterSpike, end = begin + kRepairLen;
    for (int i = kDelay48k; i < static_cast<int>(x.size()); ++i)
    {
        const float delayed = x[i - kDelay48k];
        if (i >= begin && i < end)
        {
            EXPECT_EQ(residual[i], out[i] - delayed) << i;
            continue;
        }
        ASSERT_EQ(out[i], delayed) << i;
        ASSERT_EQ(residual[i], 0.0f) << i;
    }
    EXPECT_LE(std::fabs(out[spike + kDelay48k]), 0.002f); // the spike itself is replaced by the line
    EXPECT_EQ(residual[begin], 0.0f);                      // the line starts on the delayed sample
    EXPECT_NE(residual[spike + kDelay48k], 0.0f);
}

TEST(TransientDetector, BurstLongerThanTheAttackIsLeftAlone)
{
    MonoDetectorWithEvents stage;
    ASSERT_NE(stage.detector, nullptr);
    ASSERT_NE(stage.fifo, nullptr);
    std::vector<float> x = testsig::Noise(24000, 0.001f, 8);
    const std::vector<float> burst = testsig::Noise(480, 0.3f, 9); // 10 ms: still loud during the hold
    std::copy(burst.begin(), burst.end(), x.begin() + 12000);
    std::vector<float> out, residual;
    RunMono(stage.detector.get(), x, out, residual, 512);
    EXPECT_TRUE(Drain(stage.fifo.get(), 0).empty());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(residual[i], 0.0f) << i;
}

TEST(TransientDetector, SilenceNeverTriggersAndResetForgetsEverything)
{
    DetectorPtr detector(TransientDetectorCreate(48000.0f, 1));
    ASSERT_NE(detector, nullptr);
    std::vector<float> out, residual;
    RunMono(detector.get(), std::vector<float>(10000, 0.0f), out, residual, 1000);
    EXPECT_EQ(detector->ch[0]->state, 0);
    for (float r : residual)
        ASSERT_EQ(r, 0.0f);

    std::vector<float> x = testsig::Noise(2000, 0.5f, 1);
    x[1500] = 1.0f;
    RunMono(detector.get(), x, out, residual, 2000);
    TransientDetectorReset(detector.get());
    const TransientChannel* ch = detector->ch[0];
    EXPECT_EQ(ch->sum, 0.0);
    EXPECT_EQ(ch->sumSq, 0.0);
    EXPECT_EQ(ch->peak, 0.0f);
    EXPECT_EQ(ch->repairLeft, 0);
    RunMono(detector.get(), std::vector<float>(1000, 0.0f), out, residual, 1000);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i; // the history went with the reset
}

TEST(TransientDetector, ClickAfterTenMinutesOfLoudNoiseIsFoundWithoutFalseEvents)
{
    // Ten minutes of full-scale noise, then two seconds at about -60 dBFS with one small click in the
    // middle. The window sums are updated incrementally for the whole run: single-precision sums
    // collect rounding errors of about 1e-3 in the sum of squares by then (4e-5 in the variance), more
    // than the click adds (0.025^2 / 24, about 2.6e-5) and far above the quiet passage's variance
    // (about 3e-7): the error either hides the click or fakes events. In double it is about 1e-11.
    const float fs = 48000.0f;
    DetectorPtr detector(TransientDetectorCreate(fs, 1));
    FifoPtr fifo(EventFifoCreate(fs, 1, 4096));
    ASSERT_NE(detector, nullptr);
    ASSERT_NE(fifo, nullptr);
    TransientDetectorSetFifo(detector.get(), fifo.get());
    const int block = 48000;
    std::vector<float> out(block);
    for (int second = 0; second < 600; ++second)
    {
        const std::vector<float> loud = testsig::Noise(block, 1.0f, 100u + static_cast<uint32_t>(second));
        const float* in[1] = {loud.data()};
        float* o[1] = {out.data()};
        TransientDetectorProcess(detector.get(), in, o, nullptr, block);
        EventFifoAdvance(fifo.get(), block);
        Drain(fifo.get(), 0); // whatever the loud noise did is not at issue
    }
    const uint64_t quietStart = fifo->sampleClock;
    std::vector<float> quiet = testsig::Noise(2 * block, 0.001f, 7);
    const int click = block; // one second into the quiet passage
    quiet[click] = 0.025f;
    for (int at = 0; at < 2 * block; at += 256)
    {
        const float* in[1] = {quiet.data() + at};
        float* o[1] = {out.data()};
        TransientDetectorProcess(detector.get(), in, o, nullptr, 256);
        EventFifoAdvance(fifo.get(), 256);
    }
    const std::vector<FxEvent> events = Drain(fifo.get(), 0);
    EXPECT_EQ(events.size(), 1u);
    // Posted in the block that holds the confirmation, kConfirmAfterSpike samples after the click.
    const double confirmed = double(quietStart + click + kConfirmAfterSpike);
    if (!events.empty())
    {
        EXPECT_NEAR(events[0].time, confirmed / fs, 256.0 / fs);
    }

    // Then two seconds of steady noise at about -39 dBFS, whose variance (about 4e-5) is of the size of
    // the single-precision error: no event at all.
    const std::vector<float> murmur = testsig::Noise(2 * block, 0.011f, 17);
    for (int at = 0; at < 2 * block; at += 256)
    {
        const float* in[1] = {murmur.data() + at};
        float* o[1] = {out.data()};
        TransientDetectorProcess(detector.get(), in, o, nullptr, 256);
        EventFifoAdvance(fifo.get(), 256);
    }
    EXPECT_TRUE(Drain(fifo.get(), 0).empty());
}

TEST(TransientDetector, CreateFailsCleanlyWhenMemoryIsShort)
{
    AllocCounter counter;
    for (int allowed = 0; allowed < 7; ++allowed) // container, then record, ring, peak history per channel
    {
        counter.reset();
        counter.failAfter(allowed);
        EXPECT_EQ(TransientDetectorCreate(48000.0f, 2), nullptr) << allowed;
        counter.failAfter(-1);
        EXPECT_EQ(counter.frees(), allowed) << allowed;
    }
}

namespace
{

// One channel of the detector as a plain loop, one sample at a time over a ring of the inputs:
// the window sums, the variance and its decaying peak, the peak of winLen samples before, the
// attack and hold states and the repair line, in the order the detector documents.
struct ReferenceChannel
{
    const TransientChannel& c; // sizes and settings only
    std::vector<float> ring;
    std::vector<float> peakHistory;
    size_t peakPos = 0;
    size_t newest = 0; // ring index of the newest input
    double sum = 0.0, sumSq = 0.0;
    float peak = 0.0f, maxVar = 0.0f, repairValue = 0.0f, repairStep = 0.0f;
    int state = 0, stateCount = 0, repairLeft = 0;
    std::vector<float> clicks; // the values of the click events

    explicit ReferenceChannel(const TransientChannel& channel)
        : c(channel), ring(static_cast<size_t>(channel.ringSize), 0.0f),
          peakHistory(static_cast<size_t>(std::max(channel.winLen, 1)), 0.0f)
    {
    }
    float Ago(int k) const { return ring[(newest + ring.size() - static_cast<size_t>(k & c.ringMask)) % ring.size()]; }

    // The output of x; *residual := output minus the delayed input.
    float Next(float x, float* residual)
    {
        newest = (newest + 1) % ring.size();
        ring[newest] = x;
        const double a = Ago(c.winNewOffset), b = Ago(c.winOldOffset);
        sum += a - b;
        sumSq += a * a - b * b;
        const float var = static_cast<float>((c.winLen * sumSq - sum * sum) * static_cast<double>(c.varNorm));
        if (peak < var)
            peak = var;
        else
        {
            peak *= c.peakDecay;
            if (peak < 1e-16f)
                peak = 0.0f;
        }
        const float old = peakHistory[peakPos];
        peakHistory[peakPos] = peak;
        peakPos = (peakPos + 1) % peakHistory.size();
        if (state == 0)
        {
            if (var > old * c.onRatio)
            {
                state = 1;
                stateCount = 0;
                maxVar = var;
            }
        }
        else if (state == 1)
        {
            if (stateCount >= c.attackLen)
            {
                state = 2;
                stateCount = 0;
            }
            else
            {
                maxVar = std::max(var, maxVar);
                ++stateCount;
            }
        }
        else if (stateCount >= c.holdLen)
        {
            state = 0;
            clicks.push_back(10.0f * std::log10(maxVar));
            const float start = repairLeft >= 1 ? repairValue : Ago(c.delay);
            const float end = Ago(c.repairTargetOffset);
            repairLeft = c.repairLen;
            repairValue = start;
            repairStep = (end - start) / static_cast<float>(c.repairLen);
        }
        else if (var > maxVar * c.offRatio)
            state = 0;
        else
            ++stateCount;
        const float d = Ago(c.delay);
        float y = d;
        if (repairLeft >= 1)
        {
            y = repairValue;
            --repairLeft;
            repairValue += repairStep;
        }
        *residual = y - d;
        return y;
    }
};

} // namespace

TEST(TransientDetector, ChunkedPassesMatchThePlainLoopExactly)
{
    // Noise with clicks of several sizes, bursts and silent stretches, at rates with and without a
    // power-of-two margin, repair times up to where the repair target lies beyond the output tap, in blocks of
    // awkward lengths (beyond the work chunk too), in place, with a null input and null outputs: every
    // output, residual and event bit for bit as the plain loop gives it.
    struct Case
    {
        float rate;
        float repairMs;
        float thresholdDb;
    };
    const Case cases[] = {{48000.0f, 2.0f, 12.0f}, {44100.0f, 10.0f, 6.0f}, {8000.0f, 12.0f, 12.0f},
                          {96000.0f, 12.0f, 9.0f}, {22050.0f, 0.5f, 3.0f}};
    const int blocks[] = {256, 1, 511, 64, 3, 257, 1000, 17, 0, 255};
    for (const Case& c : cases)
    {
        DetectorPtr detector(TransientDetectorCreate(c.rate, 1));
        FifoPtr fifo(EventFifoCreate(c.rate, 1, 4096));
        ASSERT_NE(detector, nullptr);
        ASSERT_NE(fifo, nullptr);
        TransientDetectorSetFifo(detector.get(), fifo.get());
        TransientDetectorSetRepairTime(detector.get(), c.repairMs);
        TransientDetectorSetThreshold(detector.get(), c.thresholdDb);
        ReferenceChannel ref(*detector->ch[0]);

        const int n = static_cast<int>(c.rate) * 2;
        std::vector<float> x = testsig::Noise(n, 0.01f, 31);
        testsig::NoiseStream stream;
        for (int i = 0; i < n; ++i)
        {
            const float u = stream.Next(1.0f);
            if (u > 0.9993f)
                x[i] += 0.8f * stream.Next(1.0f); // a click
            else if (u < -0.9998f)
                for (int k = 0; k < 300 && i + k < n; ++k)
                    x[i + k] += 0.2f * stream.Next(1.0f); // a burst
        }
        std::fill(x.begin() + n / 2, x.begin() + n / 2 + n / 10, 0.0f);

        int at = 0;
        for (int b = 0; at < n; ++b)
        {
            const int len = std::min(blocks[b % 10], n - at);
            const bool silent = b % 7 == 3; // a null input is silence
            std::vector<float> io(x.begin() + at, x.begin() + at + len), residual(static_cast<size_t>(len), 7.0f);
            std::vector<float> expected(static_cast<size_t>(len)), expectedResidual(static_cast<size_t>(len));
            for (int i = 0; i < len; ++i)
                expected[i] = ref.Next(silent ? 0.0f : io[i], &expectedResidual[i]);
            const float* in[1] = {silent ? nullptr : io.data()};
            float* out[1] = {io.data()};
            float* res[1] = {residual.data()};
            const bool noOutput = b % 5 == 2;
            TransientDetectorProcess(detector.get(), in, noOutput ? nullptr : out, res, len);
            for (int i = 0; i < len; ++i)
            {
                ASSERT_EQ(residual[i], expectedResidual[i]) << c.rate << " sample " << at + i;
                if (!noOutput)
                {
                    ASSERT_EQ(io[i], expected[i]) << c.rate << " sample " << at + i;
                }
            }
            at += len;
        }
        EventFifoAdvance(fifo.get(), static_cast<uint64_t>(n));
        const std::vector<FxEvent> events = Drain(fifo.get(), 0);
        ASSERT_EQ(events.size(), ref.clicks.size()) << c.rate;
        EXPECT_GT(events.size(), 3u) << c.rate;
        for (size_t e = 0; e < events.size(); ++e)
            EXPECT_EQ(events[e].value, ref.clicks[e]) << c.rate << " event " << e;
    }
}
