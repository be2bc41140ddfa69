// The processor's audio block and the host's transport: a render that starts the transport at a
// position gives the same audio whatever the host ran before it, and a run without a jump is the
// same as without a play head.
#include "plugin/TrvProcessor.h"

#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// A host's play head that the test moves by hand: playing or stopped, with or without a position.
struct TestPlayHead : juce::AudioPlayHead
{
    bool playing = false;
    bool hasPosition = true;
    int64_t position = 0; // samples, of the next block's first sample

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        if (hasPosition)
            info.setTimeInSamples(position);
        return info;
    }
};

// A fresh instance (start-up preset "Fast Gate": threshold -40 dB, 2 ms lookahead) prepared for
// 48 kHz stereo.
std::unique_ptr<TrvProcessor> makePrepared(int blockSize)
{
    auto processor = std::make_unique<TrvProcessor>();
    processor->initialise();
    processor->prepareToPlay(kRate, blockSize);
    return processor;
}

// Bursts of a 1 kHz tone at -12 dBFS (well above the threshold) with silence between, the onsets
// at positions that are no multiple of the gate's 72-sample control period, so every onset shows
// where the gate's updates fall.
std::vector<float> toneBursts(size_t frames)
{
    std::vector<float> x(frames, 0.0f);
    for (size_t i = 0; i < frames; ++i)
        if ((i + 3001) % 9001 < 4000)
            x[i] = 0.25f * (float)std::sin(2.0 * kPi * 1000.0 * (double)i / kRate);
    return x;
}

// Runs input (the same on both channels) through processBlock in blocks of blockSize, the play
// head advancing by each block while playing; returns the left output.
std::vector<float> play(TrvProcessor& processor, TestPlayHead* head, const std::vector<float>& input,
                        int blockSize)
{
    std::vector<float> output;
    output.reserve(input.size());
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += (size_t)blockSize)
    {
        const int n = (int)std::min(input.size() - start, (size_t)blockSize);
        buffer.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            std::copy(input.begin() + (long)start, input.begin() + (long)start + n,
                      buffer.getWritePointer(c));
        processor.processBlock(buffer, midi);
        output.insert(output.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        if (head != nullptr && head->playing)
            head->position += n;
    }
    return output;
}

// One export as a host runs it: idleBlocks blocks of silence while the transport stands stopped
// at 0, then (when playedBlocks > 0) that many blocks of silence played from 0, then the transport
// at startPosition playing input; returns the output of input.
struct Session
{
    int idleBlocks;
    int playedBlocks;
    int blockSize;
    int64_t startPosition;

    std::vector<float> run(const std::vector<float>& input) const
    {
        auto processor = makePrepared(blockSize);
        TestPlayHead head;
        processor->setPlayHead(&head);
        play(*processor, &head, std::vector<float>((size_t)(idleBlocks * blockSize), 0.0f), blockSize);
        head.playing = true;
        play(*processor, &head, std::vector<float>((size_t)(playedBlocks * blockSize), 0.0f), blockSize);
        head.position = startPosition;
        std::vector<float> output = play(*processor, &head, input, blockSize);
        processor->setPlayHead(nullptr);
        return output;
    }
};

// Every session gives the first one's output, sample for sample.
void expectSameOutput(const std::vector<Session>& sessions, const std::vector<float>& input)
{
    const std::vector<float> first = sessions.front().run(input);
    for (size_t i = 1; i < sessions.size(); ++i)
    {
        const Session& s = sessions[i];
        EXPECT_EQ(s.run(input), first)
            << s.idleBlocks << " idle blocks, " << s.playedBlocks << " played, blocks of " << s.blockSize;
    }
}

constexpr size_t kRenderFrames = 48000; // 1 s: five onsets
} // namespace

// Exports of one project: however many idle blocks the host ran while stopped (20, 21 and 23 of
// 1024 samples: 1024 mod 72 = 16, so each count leaves the gate's updates elsewhere) and whatever
// block size it renders with, a render from position 0 is the same sample for sample. Every idle
// run lasts at least 20480 samples (284 updates), over which the closed gate's gain settles.
TEST(OvProcessor, RenderFromTheTransportStartDoesNotDependOnIdleBlocksOrBlockSize)
{
    expectSameOutput(
        {{20, 0, 1024, 0}, {21, 0, 1024, 0}, {23, 0, 1024, 0}, {41, 0, 512, 0}, {207, 0, 100, 0}},
        toneBursts(kRenderFrames));
}

// The transport jumps to a later position (a loop, a locate): what follows the jump is the same
// whether the transport started there after idling or played a few blocks from 0 first, and
// whichever number of blocks that was.
TEST(OvProcessor, RenderAfterAJumpDoesNotDependOnWhatPlayedBefore)
{
    constexpr int64_t kJumpTo = 10 * 48000 + 37; // no multiple of the control period
    expectSameOutput({{20, 0, 1024, kJumpTo},
                      {21, 0, 1024, kJumpTo},
                      {20, 2, 1024, kJumpTo},
                      {20, 3, 1024, kJumpTo},
                      {23, 5, 1024, kJumpTo}},
                     toneBursts(kRenderFrames));
}

// Without a jump the transport changes nothing: no play head, a stopped one, one that reports no
// position, and one that plays on from 0 from the first block give the same output bit for bit.
TEST(OvProcessor, TransportWithoutAJumpLeavesTheOutputAsWithoutAPlayHead)
{
    constexpr int kBlock = 512;
    const std::vector<float> input = toneBursts(kRenderFrames);
    auto reference = makePrepared(kBlock);
    const std::vector<float> expected = play(*reference, nullptr, input, kBlock);
    struct Case
    {
        const char* name;
        bool playing;
        bool hasPosition;
    };
    const Case cases[] = {
        {"stopped", false, true}, {"no position", true, false}, {"playing from 0", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto processor = makePrepared(kBlock);
        TestPlayHead head;
        head.playing = c.playing;
        head.hasPosition = c.hasPosition;
        processor->setPlayHead(&head);
        EXPECT_EQ(play(*processor, &head, input, kBlock), expected);
        processor->setPlayHead(nullptr);
    }
}

// Reading the play head, and following a transport that jumps every block, allocates nothing.
TEST(OvProcessor, FollowingTheTransportAllocatesNothing)
{
    auto processor = makePrepared(256);
    TestPlayHead head;
    head.playing = true;
    processor->setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi); // first block outside the count
    long heapCalls = -1;
    {
        HeapAllocCounter heap;
        for (int i = 0; i < 8; ++i)
        {
            head.position = 1000 * i + 7;
            processor->processBlock(buffer, midi);
        }
        heapCalls = heap.count();
    }
    EXPECT_EQ(heapCalls, 0);
    processor->setPlayHead(nullptr);
}
