// Speed of the plug-in's processBlock at 48 kHz stereo in 512-sample host blocks with the start-up
// preset ("Fast Gate"), beside the same chain called directly through Fx::Process under flush-to-zero
// in the same run, so the difference is what the processor and the effect context add per block
// (block timing and statistics, the channel checks, clearing outputs without inputs).
//
//   ProcessorBench                          Google Benchmark run: ns per stereo frame
//   ProcessorBench --render <seconds> <processor|chain>
//                                           renders that many seconds once and exits; for
//                                           instruction counts run it under callgrind for 20 s
//                                           and for 0.01 s, subtract, divide by the frames
#include "engine/fx/DenormalGuard.h"
#include "engine/fx/Fx.h"
#include "plugin/OvfxC.h"
#include "plugin/TrvProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSourceFrames = 48000; // 1 s: two burst-and-pause periods

// 300 ms tone bursts at about -12 dB between 200 ms pauses of -60 dB noise: the gate opens and closes.
struct Source
{
    std::vector<float> left, right;
    Source() : left(kSourceFrames), right(kSourceFrames)
    {
        uint32_t state = 7;
        for (int i = 0; i < kSourceFrames; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float noise = (float)(state >> 8) / 8388608.0f - 1.0f;
            const int phase = i % 24000;
            float x = 0.001f * noise;
            if (phase < 14400)
                x += 0.25f * (float)std::sin(2.0 * 3.14159265358979 * 180.0 * i / kRate);
            left[(size_t)i] = x;
            right[(size_t)i] = 0.9f * x;
        }
    }
};

// A prepared instance and a host buffer that walks through the source.
struct Rig
{
    Rig() : processor(std::make_unique<TrvProcessor>()), buffer(2, kBlock)
    {
        processor->initialise();
        processor->prepareToPlay(kRate, kBlock);
    }

    // Copies the next block of the source into the buffer.
    void fill()
    {
        buffer.copyFrom(0, 0, source.left.data() + position, kBlock);
        buffer.copyFrom(1, 0, source.right.data() + position, kBlock);
        position = (position + kBlock) % (kSourceFrames - kBlock);
    }

    void processorBlock()
    {
        fill();
        processor->processBlock(buffer, midi);
    }

    void chainBlock()
    {
        fill();
        DenormalGuard denormalsOff; // as every owner of the chain runs it
        float* const* channels = buffer.getArrayOfWritePointers();
        processor->getEffectContext()->getEffect()->Process(channels, channels, kBlock);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    Source source;
    std::unique_ptr<TrvProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

void BM_ProcessorProcessBlock(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
    {
        rig.processorBlock();
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns/frame"] = benchmark::Counter(
        (double)state.iterations() * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessorProcessBlock)->Unit(benchmark::kMicrosecond);

void BM_ChainThroughFxProcess(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
    {
        rig.chainBlock();
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns/frame"] = benchmark::Counter(
        (double)state.iterations() * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainThroughFxProcess)->Unit(benchmark::kMicrosecond);

// Renders seconds of audio through the processor or the chain alone (for callgrind).
int render(double seconds, bool throughProcessor)
{
    Rig rig;
    const long blocks = (long)(seconds * kRate / kBlock);
    for (long b = 0; b < blocks; ++b)
        throughProcessor ? rig.processorBlock() : rig.chainBlock();
    std::printf("rendered %ld blocks of %d frames through the %s\n", blocks, kBlock,
                throughProcessor ? "processor" : "chain");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--render") == 0)
        return render(std::atof(argv[2]), std::strcmp(argv[3], "chain") != 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
