// The noise reducer on stereo 48 kHz speech, in 256-sample calls as the chain's noise section runs
// it (in place, with its residual), after a timed learn of the first half second.
//
//   DenoiseBench                  Google Benchmark run: time per stereo frame and real-time factor;
//                                 input from TARVEX_BENCH_WAV when set, else synthetic speech
//   DenoiseBench --render=FILE [--call=N]
//                                 one pass over a float WAV in calls of N samples (256 by default)
//
// Instructions per stereo frame: the render pass under valgrind --tool=callgrind over a 60 s file
// minus the same over a 10 ms file, divided by the frame difference (see RestGateBench.cpp); per hop
// (128 samples at 48 kHz, one analysis of both channels) it is 128 times that.
#include "bench/BenchAudio.h"
#include "engine/effects/Denoise.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{

constexpr size_t kCall = 256;
constexpr int kChannels = 2;
constexpr double kSyntheticSeconds = 4.0;

// The reducer as the chain sets it up: "Noise amount" 40 dB, the other settings at their defaults,
// learn mode on from the start (the learn ends after 0.5 s of signal).
struct DenoiseRig
{
    Denoise* denoise = DenoiseCreate(48000.0f, kChannels);
    std::vector<float> data[2 * kChannels];
    float* ptrs[2 * kChannels];
    std::vector<float> display[kChannels];
    float* rows[kChannels];
    explicit DenoiseRig(size_t call)
    {
        DenoiseSetAmount(denoise, 40.0f);
        DenoiseSetLearnMode(denoise, 1);
        for (int c = 0; c < 2 * kChannels; ++c)
        {
            data[c].assign(call, 0.0f);
            ptrs[c] = data[c].data();
        }
        for (int c = 0; c < kChannels; ++c)
        {
            display[c].assign(static_cast<size_t>(denoise->numBins), 0.0f);
            rows[c] = display[c].data();
        }
    }
    ~DenoiseRig() { DenoiseDestroy(denoise); }
    void Process(size_t n) { DenoiseProcess(denoise, ptrs, ptrs, ptrs + kChannels, static_cast<int>(n)); }
    // Reads the spectra as the display does on its timer.
    void ReadDisplay()
    {
        DenoiseReadInput(denoise, rows);
        DenoiseReadOutput(denoise, rows);
        DenoiseReadProfile(denoise, rows);
    }
};

void BM_Denoise(benchmark::State& state)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    DenoiseRig rig(kCall);
    benchaudio::CallWalk walk;
    size_t calls = 0;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, kCall), kCall, rig.ptrs[0], rig.ptrs[1]);
        rig.Process(kCall);
        benchmark::DoNotOptimize(rig.ptrs[0][0]);
        if (++calls % 8 == 0)
            rig.ReadDisplay();
    }
    benchaudio::SetFrameCounters(state, kCall, 48000.0f);
}
BENCHMARK(BM_Denoise)->Unit(benchmark::kMicrosecond);

int RenderFile(const benchaudio::RenderArgs& args)
{
    benchaudio::Audio audio;
    if (!benchaudio::ReadFloatWav(args.path.c_str(), &audio))
    {
        std::fprintf(stderr, "cannot read %s as a float WAV\n", args.path.c_str());
        return 1;
    }
    DenoiseRig rig(args.callSize);
    size_t calls = 0;
    benchaudio::RenderInCalls(audio, args.callSize, rig.ptrs[0], rig.ptrs[1],
                              [&](size_t n)
                              {
                                  rig.Process(n);
                                  if (++calls % 8 == 0)
                                      rig.ReadDisplay();
                              });
    std::printf("%zu frames through the noise reducer in calls of %zu\n", audio.frames, args.callSize);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    benchaudio::RenderArgs args;
    args.callSize = kCall;
    if (benchaudio::ParseRenderArgs(argc, argv, &args))
        return RenderFile(args);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
