// Speed of the plug-in's processBlock at 48 kHz stereo in 512-sample host blocks with the start-up
// preset ("Fast Gate"), beside the same chain called directly through Fx::Process under flush-to-zero
// and a plain copy of the same buffers in the same run, so the difference is what the processor and
// the effect context add per block (block timing and statistics, the channel checks, clearing outputs
// without inputs).
//
//   ProcessorBench                  Google Benchmark run: time per stereo frame and real-time factor;
//                                   input from TARVEX_BENCH_WAV when set, else synthetic speech
//   ProcessorBench --render=FILE [--call=N] [--chain] [--digest]
//                                   one pass over a float WAV in blocks of N samples (512 by default)
//                                   through processBlock, or with --chain through the chain alone;
//                                   --digest also prints a digest of every output sample's bits
//                                   (FNV-1a, 64 bits, as RestFxBench), to show that a change leaves
//                                   the output bit for bit the same
//
// Instructions per stereo frame: the render pass under valgrind --tool=callgrind over a 60 s file
// minus the same over a 10 ms file, divided by the frame difference (see bench/RestGateBench.cpp).
#include "bench/BenchAudio.h"
#include "engine/fx/DenormalGuard.h"
#include "engine/fx/Fx.h"
#include "plugin/OvfxC.h"
#include "plugin/TrvProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr double kRate = 48000.0;
constexpr size_t kBlock = 512;
constexpr double kSyntheticSeconds = 4.0;

// A prepared instance and a host buffer of one block.
struct Rig
{
    explicit Rig(size_t block)
        : processor(std::make_unique<TrvProcessor>()), buffer(2, static_cast<int>(block))
    {
        processor->initialise();
        processor->prepareToPlay(kRate, static_cast<int>(block));
    }

    float* left() { return buffer.getWritePointer(0); }
    float* right() { return buffer.getWritePointer(1); }

    // One host block of n samples (the buffer already holds its input) through processBlock.
    void processorBlock(size_t n)
    {
        buffer.setSize(2, static_cast<int>(n), true, false, true);
        processor->processBlock(buffer, midi);
    }

    // The same block through the chain alone.
    void chainBlock(size_t n)
    {
        DenormalGuard denormalsOff; // as every owner of the chain runs it
        float* const* channels = buffer.getArrayOfWritePointers();
        processor->getEffectContext()->getEffect()->Process(channels, channels, n);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<TrvProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// The input walked through the rig in host blocks, each block run by `block` (the processor's callback
// or the chain's own entry), beside the plain copy below.
void RunBlocks(benchmark::State& state, void (Rig::*block)(size_t))
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    Rig rig(kBlock);
    benchaudio::CallWalk walk;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, kBlock), kBlock, rig.left(), rig.right());
        (rig.*block)(kBlock);
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
    }
    benchaudio::SetFrameCounters(state, kBlock, static_cast<float>(kRate));
}

void BM_ProcessorProcessBlock(benchmark::State& state)
{
    RunBlocks(state, &Rig::processorBlock);
}
BENCHMARK(BM_ProcessorProcessBlock)->Unit(benchmark::kMicrosecond);

void BM_ChainThroughFxProcess(benchmark::State& state)
{
    RunBlocks(state, &Rig::chainBlock);
}
BENCHMARK(BM_ChainThroughFxProcess)->Unit(benchmark::kMicrosecond);

// The same input copied into the same host buffer and nothing else.
void BM_PlainCopy(benchmark::State& state)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    juce::AudioBuffer<float> buffer(2, static_cast<int>(kBlock));
    benchaudio::CallWalk walk;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, kBlock), kBlock, buffer.getWritePointer(0),
                                 buffer.getWritePointer(1));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    benchaudio::SetFrameCounters(state, kBlock, static_cast<float>(kRate));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

// One pass over a whole file through the processor or the chain alone, for instruction counts.
int RenderFile(const benchaudio::RenderArgs& args, bool throughProcessor, bool digest)
{
    benchaudio::Audio audio;
    if (!benchaudio::ReadRenderAudio(args, &audio))
        return 1;
    Rig rig(args.callSize);
    // The host's channel pointers stay put for the whole pass; only the last block may be shorter.
    float* left = rig.left();
    float* right = rig.right();
    benchaudio::OutputDigest hash;
    benchaudio::RenderInCalls(audio, args.callSize, left, right,
                              [&](size_t n)
                              {
                                  if (throughProcessor)
                                      rig.processorBlock(n);
                                  else
                                      rig.chainBlock(n);
                                  if (digest)
                                      hash.Add(rig.buffer.getArrayOfReadPointers(), 2, n);
                              });
    std::printf("%zu frames through the %s in blocks of %zu\n", audio.frames,
                throughProcessor ? "processor" : "chain", args.callSize);
    if (digest)
        std::printf("output digest %016llx\n", static_cast<unsigned long long>(hash.hash));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return benchaudio::BenchMain(argc, argv, kBlock,
                                 [&](const benchaudio::RenderArgs& args)
                                 {
                                     return RenderFile(
                                         args, benchaudio::FindArg(argc, argv, "--chain") == nullptr,
                                         benchaudio::FindArg(argc, argv, "--digest") != nullptr);
                                 });
}
