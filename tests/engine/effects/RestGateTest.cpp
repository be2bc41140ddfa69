#include "engine/effects/RestGate.h"

#include "engine/dsp/PeakMeter.h"

#include "tests/support/AllocCounter.h"
#include "tests/support/EnginePtrs.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Gated audio in channels 0..c-1 (processed in place, as the chain does), residual in c..2c-1.
AudioChannels GateAudio(const AudioChannels& input)
{
    AudioChannels audio = input;
    for (const auto& channel : input)
        audio.push_back(std::vector<float>(channel.size(), 0.0f));
    return audio;
}

AudioChannels StereoSpeech(size_t frames, uint32_t seed = 3)
{
    testsig::SpeechLikeSettings s;
    s.seed = seed;
    const std::vector<float> left = testsig::SpeechLike(static_cast<int>(frames), s);
    s.seed = seed + 1;
    s.pitchHz = 190.0;
    const std::vector<float> right = testsig::SpeechLike(static_cast<int>(frames), s);
    return {left, right};
}

// Sets a gate parameter the way the chain hands values over, to be taken at the next call.
void Hand(RestGate& gate, int index, float value)
{
    gate.GetParam(index)->SetPending(value);
}

TEST(RestGate, StartsOffPassingInputThroughWithSilenceEvents)
{
    RestGate gate(48000.0f, 2);
    ASSERT_TRUE(gate.IsValid());
    EXPECT_EQ(gate.GetNumOutputs(), 4);
    EXPECT_FALSE(gate.IsOn());
    FifoPtr fifo(EventFifoCreate(48000.0f, 1, 5333));
    gate.SetEventFifo(fifo.get());
    const AudioChannels input = StereoSpeech(1000);
    AudioChannels audio = GateAudio(input);
    for (auto& sample : audio[2])
        sample = 7.0f; // marks the residual as unwritten
    OfflineRenderInCalls(gate, audio, {256});
    EXPECT_EQ(audio[0], input[0]);
    EXPECT_EQ(audio[1], input[1]);
    EXPECT_EQ(audio[2][999], 7.0f);
    // One pair per steady call, stamped before the clock advances by the call.
    std::vector<FxEvent> events(16);
    int count = 16;
    EventFifoPop(fifo.get(), 0, events.data(), &count);
    ASSERT_EQ(count, 8); // calls of 256, 256, 256 and 232
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(events[static_cast<size_t>(2 * k)].type, FxEventLevel);
        EXPECT_EQ(events[static_cast<size_t>(2 * k)].value, -160.0f);
        EXPECT_EQ(events[static_cast<size_t>(2 * k + 1)].type, FxEventGateGain);
        EXPECT_EQ(events[static_cast<size_t>(2 * k + 1)].value, 0.0f);
        EXPECT_DOUBLE_EQ(events[static_cast<size_t>(2 * k)].time, 256.0 * k / 48000.0);
    }
    EXPECT_EQ(fifo->sampleClock, 1000u);
}

TEST(RestGate, GatedPlusResidualIsTheInputDelayedByTheLookahead)
{
    struct Case
    {
        float rate, lookaheadMs;
        size_t delay;
    };
    // (int)(rate x ms / 1000): 96 and 240 at 48 kHz, 220 at 44.1 kHz, none for "Off".
    const Case cases[] = {
        {48000.0f, 2.0f, 96}, {48000.0f, 5.0f, 240}, {44100.0f, 5.0f, 220}, {48000.0f, 0.0f, 0}};
    for (const Case& c : cases)
    {
        RestGate gate(c.rate, 2);
        Hand(gate, DynCFx::ParamOn, 1.0f);
        Hand(gate, DynCFx::ParamLookahead, c.lookaheadMs);
        const AudioChannels input = StereoSpeech(static_cast<size_t>(c.rate));
        AudioChannels audio = GateAudio(input);
        // The on switch is taken at the first call and fades in; the lookahead waits until
        // the gate is idle again, then jumps (faded) to its delay. Start checking well after.
        OfflineRenderInCalls(gate, audio, {256});
        const size_t settle = 4096;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = settle; i < input[0].size(); ++i)
                worst = std::max(worst, std::fabs(audio[static_cast<size_t>(ch)][i] +
                                                  audio[static_cast<size_t>(ch) + 2][i] -
                                                  input[static_cast<size_t>(ch)][i - c.delay]));
        EXPECT_LT(worst, 2e-6f) << c.rate << " Hz, " << c.lookaheadMs << " ms";
        EXPECT_EQ(DynCFxLookaheadSamples(c.rate, c.lookaheadMs), static_cast<int>(c.delay));
    }
}

TEST(RestGate, SettledQuietSineComesOutAtTheCurvesGain)
{
    // Peak 0.01 (-40 dB) with threshold -30, ratio 2.5, knee Hard: -15 dB of gain, so the
    // output peak is 0.01 x 10^(-15/20) = 0.0017783.
    RestGate gate(48000.0f, 1);
    Hand(gate, DynCFx::ParamOn, 1.0f);
    const AudioChannels input = {testsig::Sine(48000, 1000.0, 48000.0, 0.01f)};
    AudioChannels audio = GateAudio(input);
    OfflineRenderInCalls(gate, audio, {256});
    EXPECT_NEAR(testsig::PeakAbs(audio[0], 24000), 0.0017783f, 0.002f * 0.0017783f);
}

TEST(RestGate, AnySplitIntoCallsGivesTheSameOutput)
{
    const AudioChannels input = StereoSpeech(48000, 11);
    auto render = [&](const std::vector<size_t>& sizes)
    {
        RestGate gate(48000.0f, 2);
        Hand(gate, DynCFx::ParamOn, 1.0f);
        Hand(gate, DynCFx::ParamLookahead, 2.0f);
        Hand(gate, DynCFx::ParamRelease, 30.0f);
        AudioChannels audio = GateAudio(input);
        // A first call of at least one control period, then the given sizes.
        OfflineRenderInCalls(gate, audio, {100}, 0, 100);
        OfflineRenderInCalls(gate, audio, sizes, 100);
        return audio;
    };
    const AudioChannels reference = render({256});
    std::mt19937 rng(5);
    std::vector<size_t> ragged;
    for (int i = 0; i < 500; ++i)
        ragged.push_back(1 + rng() % 700);
    const std::vector<std::vector<size_t>> splits = {{1}, {71, 73}, {2000}, {1024, 1, 999}, ragged};
    for (const auto& sizes : splits)
        EXPECT_EQ(render(sizes), reference) << "first size " << sizes[0];
}

TEST(RestGate, PostsOneEventPairPerFourControlPeriodsWhileOn)
{
    RestGate gate(48000.0f, 2);
    FifoPtr fifo(EventFifoCreate(48000.0f, 1, 5333));
    gate.SetEventFifo(fifo.get());
    gate.onParam.Set(1.0f); // before the first call: on at once, no cross-fade
    ASSERT_TRUE(gate.IsOn());
    AudioChannels audio = GateAudio(StereoSpeech(288 * 100));
    OfflineRenderInCalls(gate, audio, {256});
    std::vector<FxEvent> events(400);
    int count = 400;
    EventFifoPop(fifo.get(), 0, events.data(), &count);
    // 400 periods plus the update at once after the reset: 100 pairs, 0.006 s apart.
    ASSERT_EQ(count, 200);
    for (int k = 0; k < 100; ++k)
    {
        ASSERT_EQ(events[static_cast<size_t>(2 * k)].type, FxEventLevel);
        ASSERT_EQ(events[static_cast<size_t>(2 * k + 1)].type, FxEventGateGain);
        ASSERT_DOUBLE_EQ(events[static_cast<size_t>(2 * k)].time, k * 288 / 48000.0) << k;
    }
}

TEST(RestGate, SwitchingOnAfterUnrelatedAudioReplaysNothingStale)
{
    // Loud audio with 5 ms of lookahead, switched off, then silence: when the gate comes back
    // on, neither the lookahead lines nor the detectors may bring back the loud audio.
    RestGate gate(48000.0f, 2);
    gate.onParam.Set(1.0f);
    gate.lookaheadParam.Set(5.0f);
    const size_t frames = 48000;
    AudioChannels input = {testsig::Sine(static_cast<int>(frames), 440.0, 48000.0, 0.8f),
                           testsig::Sine(static_cast<int>(frames), 660.0, 48000.0, 0.8f)};
    for (auto& channel : input)
        std::fill(channel.begin() + 12000, channel.end(), 0.0f);
    AudioChannels audio = GateAudio(input);
    OfflineRenderInCalls(gate, audio, {256}, 0, 11776);
    Hand(gate, DynCFx::ParamOn, 0.0f);
    OfflineRenderInCalls(gate, audio, {256}, 11776, 24064);
    ASSERT_FALSE(gate.IsOn());
    Hand(gate, DynCFx::ParamOn, 1.0f);
    OfflineRenderInCalls(gate, audio, {256}, 24064);
    ASSERT_TRUE(gate.IsOn());
    for (size_t ch = 0; ch < 4; ++ch)
        EXPECT_EQ(testsig::PeakAbs(audio[ch], 24064), 0.0f) << "channel " << ch;
    // The gain carried on from before: the detectors start from silence, not from the sine.
    float level = 0.0f, high = 0.0f;
    ASSERT_TRUE(gate.ReadLevelMeter(&level, &high));
    EXPECT_EQ(high, -144.0f);
}

TEST(RestGate, DigitalSilenceSettlesOnTheGainFloor)
{
    RestGate gate(48000.0f, 2);
    gate.onParam.Set(1.0f);
    AudioChannels audio = GateAudio({std::vector<float>(96000, 0.0f), std::vector<float>(96000, 0.0f)});
    OfflineRenderInCalls(gate, audio, {256});
    // -144 dB of change: 10^(-7.2).
    EXPECT_NEAR(gate.core->currentGain, 6.3096e-8f, 1e-11f);
    EXPECT_GT(gate.core->currentGain, 0.0f);
}

TEST(RestGate, SwitchingOffFadesOverTheRampLengthThenPassesInputExactly)
{
    // The default ramp length is 4 ms (192 samples at 48 kHz); a longer one stretches the fade,
    // while the gain and residual ramps stay one control period (72 samples) long.
    for (const size_t rampLength : {size_t(0), size_t(500)}) // 0: the default kept
    {
        RestGate gate(48000.0f, 2);
        EXPECT_EQ(gate.GetRampLength(), 192u);
        if (rampLength != 0)
            gate.SetRampLength(rampLength);
        const long fade = static_cast<long>(gate.GetRampLength());
        EXPECT_EQ(gate.core->gainRamp->rampLength, 72u);
        EXPECT_EQ(gate.core->residualRamp->rampLength, 72u);
        gate.onParam.Set(1.0f);
        Hand(gate, DynCFx::ParamThreshold, -10.0f); // the speech is mostly gated: the fade is audible
        const AudioChannels input = StereoSpeech(12000);
        AudioChannels audio = GateAudio(input);
        OfflineRenderInCalls(gate, audio, {256}, 0, 4096);
        Hand(gate, DynCFx::ParamOn, 0.0f);
        OfflineRenderInCalls(gate, audio, {256}, 4096);
        EXPECT_FALSE(gate.IsOn());
        // Still fading over the last 100 samples of the ramp from 4096 on, then the input bit for bit.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& in = input[static_cast<size_t>(ch)];
            const auto& out = audio[static_cast<size_t>(ch)];
            EXPECT_NE(std::vector<float>(out.begin() + 4096 + fade - 100, out.begin() + 4096 + fade),
                      std::vector<float>(in.begin() + 4096 + fade - 100, in.begin() + 4096 + fade))
                << fade;
            EXPECT_EQ(std::vector<float>(out.begin() + 4096 + fade, out.end()),
                      std::vector<float>(in.begin() + 4096 + fade, in.end()))
                << fade;
        }
    }
}

TEST(RestGate, MeterReadsReportOnlyWhenSomethingArrived)
{
    RestGate gate(48000.0f, 1);
    gate.onParam.Set(1.0f);
    float low = 123.0f, high = 456.0f;
    EXPECT_FALSE(gate.ReadGainMeter(&low, &high));
    EXPECT_FALSE(gate.ReadLevelMeter(&low, &high));
    EXPECT_EQ(low, 123.0f); // untouched
    AudioChannels audio = GateAudio({testsig::Sine(9600, 1000.0, 48000.0, 0.01f)});
    OfflineRenderInCalls(gate, audio, {256});
    ASSERT_TRUE(gate.ReadLevelMeter(&low, &high));
    EXPECT_NEAR(high, -40.0f, 0.01f); // 20 log10(0.01)
    ASSERT_TRUE(gate.ReadGainMeter(&low, &high));
    EXPECT_NEAR(low, -15.0f, 0.01f);
    EXPECT_FALSE(gate.ReadGainMeter(&low, &high));
}

TEST(RestGate, ProcessingAllocatesNothing)
{
    RestGate gate(48000.0f, 2);
    FifoPtr fifo(EventFifoCreate(48000.0f, 1, 5333));
    gate.SetEventFifo(fifo.get());
    AudioChannels audio = GateAudio(StereoSpeech(48000));
    float* pointers[4] = {};
    HeapAllocCounter heap;
    for (size_t pos = 0; pos + 256 <= audio[0].size(); pos += 256)
    {
        // Switch on, change lookahead and knee while running, switch off again.
        if (pos == 0)
            Hand(gate, DynCFx::ParamOn, 1.0f);
        if (pos == 12032)
        {
            Hand(gate, DynCFx::ParamLookahead, 5.0f);
            Hand(gate, DynCFx::ParamKnee, 12.0f);
        }
        if (pos == 36096)
            Hand(gate, DynCFx::ParamOn, 0.0f);
        for (size_t c = 0; c < 4; ++c)
            pointers[c] = audio[c].data() + pos;
        gate.Process(pointers, pointers, 256);
    }
    EXPECT_EQ(heap.count(), 0);
    EXPECT_FALSE(gate.IsOn());
}

TEST(RestGate, ShortMemoryGivesAGateThatPassesAudioThrough)
{
    // Fail each allocation of the construction in turn: the gate must report itself invalid,
    // stay off and pass the input through.
    AllocCounter counter;
    for (int allowed = 0; allowed < 64; ++allowed)
    {
        counter.failAfter(allowed);
        auto* gate = new RestGate(48000.0f, 2);
        counter.failAfter(-1);
        if (gate == nullptr)
            continue;
        const bool valid = gate->IsValid();
        const AudioChannels input = StereoSpeech(600);
        AudioChannels audio = GateAudio(input);
        Hand(*gate, DynCFx::ParamOn, 1.0f);
        OfflineRenderInCalls(*gate, audio, {256});
        if (!valid)
        {
            EXPECT_FALSE(gate->IsOn());
            EXPECT_EQ(audio[0], input[0]);
        }
        delete gate;
        if (valid)
            return;
    }
    ADD_FAILURE() << "the gate never built";
}

TEST(RestGate, ResetForgetsThePastLikeAFreshGate)
{
    // After a reset (as the chain does when it clears) the gate behaves as a new one: gain 1,
    // an update at once, detectors empty. Once the detector window has refilled, the gated
    // output of a reset gate and of a fresh gate agree.
    const AudioChannels speech = StereoSpeech(24000, 21);
    const AudioChannels quiet = {testsig::Sine(9600, 1000.0, 48000.0, 0.01f),
                                 testsig::Sine(9600, 1000.0, 48000.0, 0.01f)};
    RestGate used(48000.0f, 2);
    used.onParam.Set(1.0f);
    AudioChannels audio = GateAudio(speech);
    OfflineRenderInCalls(used, audio, {256});
    used.Reset();
    EXPECT_EQ(used.core->currentGain, 1.0f);
    RestGate fresh(48000.0f, 2);
    fresh.onParam.Set(1.0f);
    AudioChannels a = GateAudio(quiet), b = GateAudio(quiet);
    OfflineRenderInCalls(used, a, {256});
    OfflineRenderInCalls(fresh, b, {256});
    for (size_t i = 1000; i < 9600; ++i)
        ASSERT_NEAR(a[0][i], b[0][i], 1e-7f) << i;
}

// A running gate on speech with the given lookahead (ms), switched on and settled past its fades.
std::unique_ptr<RestGate> SettledGate(float lookaheadMs, const AudioChannels& warmUp)
{
    auto gate = std::make_unique<RestGate>(48000.0f, 2);
    gate->onParam.Set(1.0f);
    gate->releaseParam.Set(30.0f);
    gate->lookaheadParam.Set(lookaheadMs);
    AudioChannels audio = GateAudio(warmUp);
    OfflineRenderInCalls(*gate, audio, {256});
    return gate;
}

TEST(RestGate, InPlaceAndSeparateOutputsGiveTheSameSamples)
{
    // Gated audio and residual do not depend on whether the outputs are the input buffers, also
    // without lookahead, where the gain stage reads the input itself, and in calls that end inside
    // a vector of four samples.
    const AudioChannels warmUp = StereoSpeech(4800, 31);
    const AudioChannels input = StereoSpeech(24000, 32);
    for (float lookaheadMs : {0.0f, 2.0f})
    {
        auto inPlace = SettledGate(lookaheadMs, warmUp);
        auto separate = SettledGate(lookaheadMs, warmUp);
        AudioChannels a = GateAudio(input);
        AudioChannels b = GateAudio(input);
        for (auto& channel : b)
            std::fill(channel.begin(), channel.end(), 0.0f);
        const std::vector<size_t> sizes = {67, 5, 130, 1, 255, 77};
        size_t k = 0;
        for (size_t pos = 0; pos < input[0].size(); ++k)
        {
            const size_t n = std::min(sizes[k % sizes.size()], input[0].size() - pos);
            float* io[4] = {a[0].data() + pos, a[1].data() + pos, a[2].data() + pos, a[3].data() + pos};
            inPlace->Process(io, io, n);
            const float* in[2] = {input[0].data() + pos, input[1].data() + pos};
            float* out[4] = {b[0].data() + pos, b[1].data() + pos, b[2].data() + pos, b[3].data() + pos};
            separate->Process(in, out, n);
            pos += n;
        }
        EXPECT_EQ(a, b) << lookaheadMs << " ms";
    }
}

TEST(RestGate, SteadyRunMatchesThePieceByPieceWalk)
{
    // The gate against the plain walk over its own detectors, lookahead lines and core: pieces cut
    // at every control update, each piece fed to the detectors, delayed, then gained. Call sizes
    // that do and do not line up with the period, with and without lookahead; bit for bit.
    const AudioChannels warmUp = StereoSpeech(4800, 41);
    const AudioChannels input = StereoSpeech(24000, 42);
    const std::vector<std::vector<size_t>> splits = {{256}, {1024}, {64}, {1, 71, 500, 13}};
    for (float lookaheadMs : {0.0f, 2.0f, 5.0f})
        for (const auto& sizes : splits)
        {
            auto gate = SettledGate(lookaheadMs, warmUp);
            auto plain = SettledGate(lookaheadMs, warmUp);
            plain->FeedUnfedSamples(); // the walk below feeds the detectors itself
            AudioChannels a = GateAudio(input);
            OfflineRenderInCalls(*gate, a, sizes);

            AudioChannels b = GateAudio(input);
            std::vector<float> delayed[2] = {std::vector<float>(input[0].size()),
                                             std::vector<float>(input[0].size())};
            DynCoreForEachPiece(plain->core, input[0].size(),
                                [&](uint64_t pos, uint64_t piece)
                                {
                                    const float* in[2] = {b[0].data() + pos, b[1].data() + pos};
                                    float* late[2] = {delayed[0].data() + pos, delayed[1].data() + pos};
                                    LevelDetectorBankFeed(plain->bank, in, piece);
                                    MultiFadeDelayProcess(plain->lookahead, in, late,
                                                          static_cast<int>(piece));
                                    const float* gainIn[2] = {late[0], late[1]};
                                    float* out[4] = {b[0].data() + pos, b[1].data() + pos, b[2].data() + pos,
                                                     b[3].data() + pos};
                                    DynCoreApplyGate(plain->core, gainIn, out, piece);
                                });
            EXPECT_EQ(a, b) << lookaheadMs << " ms, first size " << sizes[0];
        }
}

TEST(RestGate, DetectionLeftInTheRingsMatchesThePieceByPieceWalk)
{
    // The steady path feeds the detectors from the lookahead rings once per control period, so the
    // samples after the last update of a call wait there; whatever changes the detectors, the lines or
    // the update grid between calls feeds them first. Against the plain walk with the same changes at
    // the same samples: RMS detection and back to peaks (the mode switch resets the detectors), a state
    // clear, a timeline alignment and a lookahead change; bit for bit, also in calls of one sample.
    enum class Change
    {
        Rms,
        Peak,
        Clear,
        Align,
        Lookahead
    };
    const std::vector<std::pair<size_t, Change>> changes = {
        {3001, Change::Rms},    {6007, Change::Peak},       {9013, Change::Clear},
        {12011, Change::Align}, {15017, Change::Lookahead}, {19999, Change::Clear}};
    const AudioChannels warmUp = StereoSpeech(4800, 61);
    const AudioChannels input = StereoSpeech(24000, 62);
    const std::vector<std::vector<size_t>> splits = {{64}, {100, 37, 512}, {1}};
    for (float lookaheadMs : {0.0f, 2.0f, 5.0f})
        for (const auto& sizes : splits)
        {
            auto gate = SettledGate(lookaheadMs, warmUp);
            auto plain = SettledGate(lookaheadMs, warmUp);
            plain->FeedUnfedSamples(); // the walk below feeds the detectors itself
            // Speech below the threshold: every level change moves the gain.
            gate->thresholdParam.Set(0.0f);
            plain->thresholdParam.Set(0.0f);
            AudioChannels a = GateAudio(input);
            AudioChannels b = GateAudio(input);
            std::vector<float> delayed[2] = {std::vector<float>(input[0].size()),
                                             std::vector<float>(input[0].size())};
            // Call by call as the gate is called (right after a clear the first update reads the
            // level of the first call's first piece).
            const auto plainWalk = [&](size_t from, size_t to)
            {
                for (size_t call = 0, start = from; start < to; ++call)
                {
                    const size_t n = std::min(sizes[call % sizes.size()], to - start);
                    DynCoreForEachPiece(
                        plain->core, n,
                        [&](uint64_t done, uint64_t piece)
                        {
                            const size_t pos = start + done;
                            const float* in[2] = {b[0].data() + pos, b[1].data() + pos};
                            float* late[2] = {delayed[0].data() + pos, delayed[1].data() + pos};
                            LevelDetectorBankFeed(plain->bank, in, piece);
                            MultiFadeDelayProcess(plain->lookahead, in, late, static_cast<int>(piece));
                            const float* gainIn[2] = {late[0], late[1]};
                            float* out[4] = {b[0].data() + pos, b[1].data() + pos, b[2].data() + pos,
                                             b[3].data() + pos};
                            DynCoreApplyGate(plain->core, gainIn, out, piece);
                        });
                    start += n;
                }
            };
            size_t waiting = 0; // changes met while samples waited for detection
            size_t from = 0;
            for (size_t k = 0; k <= changes.size(); ++k)
            {
                const size_t to = k < changes.size() ? changes[k].first : input[0].size();
                OfflineRenderInCalls(*gate, a, sizes, from, to);
                plainWalk(from, to);
                from = to;
                if (k == changes.size())
                    break;
                waiting += gate->unfedSamples != 0 ? 1 : 0;
                switch (changes[k].second)
                {
                case Change::Rms:
                case Change::Peak:
                {
                    const bool rms = changes[k].second == Change::Rms;
                    Hand(*gate, DynCFx::ParamPeakMode, rms ? 0.0f : 1.0f);
                    LevelDetectorBankSetRms(plain->bank, rms ? 1 : 0);
                    break;
                }
                case Change::Clear:
                    gate->ClearState();
                    plain->ClearState();
                    break;
                case Change::Align:
                    gate->AlignToTimeline(-5);
                    plain->AlignToTimeline(-5);
                    break;
                case Change::Lookahead:
                {
                    const float ms = lookaheadMs > 0.0f ? lookaheadMs - 1.0f : 3.0f;
                    Hand(*gate, DynCFx::ParamLookahead, ms);
                    MultiFadeDelaySetDelay(plain->lookahead,
                                           static_cast<size_t>(DynCFxLookaheadSamples(48000.0f, ms)),
                                           plain->IsInterpActive());
                    break;
                }
                }
            }
            EXPECT_EQ(a, b) << lookaheadMs << " ms, first size " << sizes[0];
            if (lookaheadMs > 0.0f && sizes[0] != 1)
            {
                EXPECT_GE(waiting, 4u) << lookaheadMs << " ms, first size " << sizes[0];
            }
        }
}

TEST(RestGate, FadesAndSwitchesFeedTheWaitingSamplesFirst)
{
    // The same changes, handed over at the same calls, to a gate and to a twin whose detectors are
    // brought up to date after every call (as when every piece was fed at once): switching off and on,
    // listening and back, a lookahead change, RMS detection and back. Bit for bit.
    const std::vector<std::pair<size_t, std::pair<int, float>>> changes = {
        {1990, {DynCFx::ParamOn, 0.0f}},         {4010, {DynCFx::ParamOn, 1.0f}},
        {7020, {DynCFx::ParamListen, 1.0f}},     {8960, {DynCFx::ParamListen, 0.0f}},
        {12030, {DynCFx::ParamLookahead, 4.0f}}, {15040, {DynCFx::ParamPeakMode, 0.0f}},
        {17020, {DynCFx::ParamPeakMode, 1.0f}}};
    const AudioChannels warmUp = StereoSpeech(4800, 71);
    const AudioChannels input = StereoSpeech(24000, 72);
    for (const auto& sizes : std::vector<std::vector<size_t>>{{64}, {100, 37, 512}})
    {
        auto gate = SettledGate(2.0f, warmUp);
        auto twin = SettledGate(2.0f, warmUp);
        for (RestGate* g : {gate.get(), twin.get()})
            g->thresholdParam.Set(0.0f); // every level change moves the gain
        size_t next = 0;
        size_t waiting = 0;
        const auto handOver = [&](size_t start)
        {
            twin->FeedUnfedSamples();
            if (next < changes.size() && start >= changes[next].first)
            {
                waiting += gate->unfedSamples != 0 ? 1 : 0;
                Hand(*gate, changes[next].second.first, changes[next].second.second);
                Hand(*twin, changes[next].second.first, changes[next].second.second);
                ++next;
            }
        };
        AudioChannels a = GateAudio(input);
        AudioChannels b = GateAudio(input);
        size_t pos = 0;
        for (size_t k = 0; pos < input[0].size(); ++k)
        {
            const size_t n = std::min(sizes[k % sizes.size()], input[0].size() - pos);
            handOver(pos);
            OfflineRenderInCalls(*gate, a, {n}, pos, pos + n);
            OfflineRenderInCalls(*twin, b, {n}, pos, pos + n);
            pos += n;
        }
        EXPECT_EQ(next, changes.size());
        EXPECT_EQ(a, b) << "first size " << sizes[0];
        EXPECT_GE(waiting, 4u) << "first size " << sizes[0]; // most changes came with samples waiting
    }
}

TEST(RestGate, OutputMeteredInTheLastPassEqualsTheMeterRunAfterwards)
{
    // A gate asked to fold the output meter into its last pass against a twin whose output is metered
    // afterwards, call by call: the same gated samples (residues below the meter's threshold zeroed),
    // the same peaks, every sample of a steady call metered. Input quiet enough in its second half for
    // the closed gate to leave residues; a lookahead change in the middle, whose call the fold leaves
    // to the meter (fewer samples metered than the call holds).
    const AudioChannels warmUp = StereoSpeech(4800, 51);
    AudioChannels input = StereoSpeech(24000, 52);
    for (auto& channel : input)
        for (size_t i = channel.size() / 2; i < channel.size(); ++i)
            channel[i] *= 1e-6f;
    const std::vector<size_t> sizes = {256, 100, 1024, 37, 512};
    for (float lookaheadMs : {0.0f, 2.0f})
    {
        auto folded = SettledGate(lookaheadMs, warmUp);
        auto plain = SettledGate(lookaheadMs, warmUp);
        AudioChannels a = GateAudio(input);
        AudioChannels b = GateAudio(input);
        size_t changedCalls = 0;
        size_t k = 0;
        for (size_t pos = 0; pos < input[0].size(); ++k)
        {
            const size_t n = std::min(sizes[k % sizes.size()], input[0].size() - pos);
            if (k == 20)
            {
                Hand(*folded, 7, lookaheadMs + 1.0f);
                Hand(*plain, 7, lookaheadMs + 1.0f);
            }
            folded->MeterOutput(true);
            OfflineRenderInCalls(*folded, a, {n}, pos, pos + n);
            float peaks[2] = {};
            const size_t metered = folded->TakeOutputPeaks(peaks);
            folded->MeterOutput(false);
            OfflineRenderInCalls(*plain, b, {n}, pos, pos + n);
            PeakMeter meter;
            PeakMeterInit(&meter, 2);
            float* bOut[2] = {b[0].data() + pos, b[1].data() + pos};
            PeakMeterProcess(&meter, bOut, static_cast<int>(n));
            if (metered == n)
            {
                EXPECT_EQ(peaks[0], PeakMeterTake(&meter, 0)) << lookaheadMs << " ms at " << pos;
                EXPECT_EQ(peaks[1], PeakMeterTake(&meter, 1)) << lookaheadMs << " ms at " << pos;
            }
            else
            {
                // As the chain does then: the meter over the whole call.
                float* aOut[2] = {a[0].data() + pos, a[1].data() + pos};
                PeakMeterProcess(&meter, aOut, static_cast<int>(n));
                ++changedCalls;
            }
            pos += n;
        }
        EXPECT_EQ(a, b) << lookaheadMs << " ms";
        EXPECT_GE(changedCalls, 1u) << lookaheadMs << " ms"; // the fade ran piece by piece
        size_t zeros = 0;
        for (float y : a[0])
            zeros += y == 0.0f ? 1 : 0;
        EXPECT_GT(zeros, 1000u) << lookaheadMs << " ms"; // residues were there to be zeroed
    }
}

} // namespace
