// Speed of the whole restoration chain at 48 kHz stereo in host calls of 64 to 1024 samples with the
// "Fast Gate" start-up preset, on speech (bursts with noise pauses, so the gate opens and closes),
// beside a plain copy of the same buffers in the same run.
//
//   RestFxBench                       Google Benchmark run: time per stereo frame and real-time
//                                     factor; input from TARVEX_BENCH_WAV when set, else synthetic
//                                     speech
//   RestFxBench --render=FILE [--call=N] [--sections=LIST] [--digest]
//                                     one pass over a float WAV in calls of N samples (512 by default);
//                                     LIST switches sections on besides the gate, any of "hum" (10
//                                     harmonics, buzz comb and both band limits), "tap" (the display
//                                     analyser, fed after the hum section), "click", "crack", "noise",
//                                     or "all" for every one of them; --digest also prints a
//                                     digest of every output sample's bits (FNV-1a, 64 bits), to
//                                     show that a change leaves the output bit for bit the same
//
// Instructions per stereo frame: the render pass under valgrind --tool=callgrind over a 60 s file
// minus the same over a 10 ms file, divided by the frame difference (see bench/RestGateBench.cpp).
#include "bench/BenchAudio.h"
#include "engine/effects/RestFx.h"
#include "tests/support/RestFxSetup.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr size_t kCall = 512;
constexpr double kSyntheticSeconds = 4.0;

// A host's stereo buffers of one call, processed in place.
struct CallBuffers
{
    std::vector<float> left, right;
    float* channels[2];
    explicit CallBuffers(size_t call) : left(call), right(call), channels{left.data(), right.data()} {}
};

void BM_PlainCopy(benchmark::State& state)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    const size_t call = static_cast<size_t>(state.range(0));
    CallBuffers buffers(call);
    benchaudio::CallWalk walk;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, call), call, buffers.channels[0],
                                 buffers.channels[1]);
        benchmark::DoNotOptimize(buffers.channels[0][0]);
        benchmark::ClobberMemory();
    }
    benchaudio::SetFrameCounters(state, call, kRate);
}

// The chain with factory preset 0 and the given sections on ("" for none), over host calls of
// the benchmark's argument.
void RunChain(benchmark::State& state, const char* sections)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    const size_t call = static_cast<size_t>(state.range(0));
    CallBuffers buffers(call);
    RestFx fx(kRate, 2);
    RestFxApplyFastGate(fx);
    RestFxSwitchSectionsOn(fx, sections);
    benchaudio::CallWalk walk;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, call), call, buffers.channels[0],
                                 buffers.channels[1]);
        fx.Process(buffers.channels, buffers.channels, call);
        benchmark::DoNotOptimize(buffers.channels[0][0]);
        benchmark::ClobberMemory();
    }
    benchaudio::SetFrameCounters(state, call, kRate);
}

void BM_RestFxFastGate(benchmark::State& state)
{
    RunChain(state, "");
}

// Every section on (hum with 10 harmonics, analyser, click, crackle, noise).
void BM_RestFxAllSections(benchmark::State& state)
{
    RunChain(state, "all");
}

BENCHMARK(BM_PlainCopy)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestFxFastGate)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestFxAllSections)->Arg(512)->Unit(benchmark::kMicrosecond);

// One pass of the chain over a whole file in place, for instruction counts.
int RenderFile(const benchaudio::RenderArgs& args, const std::string& sections, bool digest)
{
    benchaudio::Audio audio;
    if (!benchaudio::ReadRenderAudio(args, &audio))
        return 1;
    CallBuffers buffers(args.callSize);
    RestFx fx(kRate, 2);
    RestFxApplyFastGate(fx);
    RestFxSwitchSectionsOn(fx, sections);
    size_t last = 0;
    benchaudio::OutputDigest hash;
    benchaudio::RenderInCalls(audio, args.callSize, buffers.channels[0], buffers.channels[1],
                              [&](size_t n)
                              {
                                  fx.Process(buffers.channels, buffers.channels, n);
                                  last = n;
                                  if (!digest)
                                      return;
                                  hash.Add(buffers.channels, 2, n);
                              });
    double energy = 0.0; // of the last call, a fixed cost whatever the length
    for (size_t i = 0; i < last; ++i)
        energy += static_cast<double>(buffers.left[i]) * buffers.left[i];
    std::printf("%zu frames through the chain in calls of %zu, last call's energy %g\n", audio.frames,
                args.callSize, energy);
    if (digest)
        std::printf("output digest %016llx\n", static_cast<unsigned long long>(hash.hash));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    return benchaudio::BenchMain(argc, argv, kCall,
                                 [&](const benchaudio::RenderArgs& args)
                                 {
                                     const char* sections = benchaudio::FindArg(argc, argv, "--sections=");
                                     return RenderFile(args, sections != nullptr ? sections : "",
                                                       benchaudio::FindArg(argc, argv, "--digest") != nullptr);
                                 });
}
