// Speed of the whole restoration chain at 48 kHz stereo in 512-sample host calls with the "Fast
// Gate" start-up preset, on speech-like bursts with noise pauses (the gate opens and closes), beside
// a plain copy of the same buffers in the same run.
//
//   RestFxBench                       Google Benchmark run: ns per stereo frame and real-time factor
//   RestFxBench --render <seconds> [call]
//                                     renders that many seconds once in calls of call samples (512
//                                     by default) and exits; for instruction counts run it under
//                                     callgrind for 60 s and for 0.01 s, subtract, divide by the frames
#include "engine/effects/RestFx.h"
#include "engine/effects/RestGate.h"
#include "plugin/core/ProductDesc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr size_t kCall = 512;
constexpr size_t kSourceFrames = 48000; // 1 s: two burst-and-pause periods

// Speech-like test signal: 300 ms bursts of a vowel-like tone (with syllable envelope) at about
// -12 dB, separated by 200 ms pauses of -60 dB noise.
struct SpeechLike
{
    std::vector<float> left, right;
    explicit SpeechLike(size_t frames) : left(frames), right(frames)
    {
        uint32_t state = 7;
        for (size_t i = 0; i < frames; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float noise = (float)(state >> 8) / 8388608.0f - 1.0f;
            const size_t phase = i % 24000; // 500 ms period
            float x = 0.001f * noise;
            if (phase < 14400)
            {
                const double t = (double)i / kRate;
                const double envelope = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * phase / 14400.0);
                x += (float)(0.25 * envelope *
                             (std::sin(2 * 3.14159265358979 * 180.0 * t) +
                              0.5 * std::sin(2 * 3.14159265358979 * 720.0 * t)));
            }
            left[i] = x;
            right[i] = 0.9f * x + 0.0005f * noise;
        }
    }
};

// Factory preset 0 ("Fast Gate") through the rows the host drives: the gate's own parameters and the
// chain's gate entries.
void ApplyFastGate(RestFx& fx)
{
    const float* v = kProductDesc.factoryPresets[0].values;
    RestGate* gate = fx.GetGate();
    gate->onParam.SetPending(v[0]);
    fx.GetParam(kRestFxGateMon)->SetPending(v[1]);
    gate->thresholdParam.SetPending(v[2]);
    gate->ratioParam.SetPending(v[3]);
    gate->attackParam.SetPending(v[4]);
    gate->releaseParam.SetPending(v[5]);
    fx.GetParam(kRestFxGateLook)->SetPending(v[6]);
    fx.GetParam(kRestFxGateKnee)->SetPending(v[7]);
    gate->gainParam.SetPending(v[8]);
    fx.GetParam(kRestFxGateMonGain)->SetPending(v[9]);
}

// Runs source through fx in place, in host calls of callSize samples.
void Render(RestFx& fx, const SpeechLike& source, std::vector<float>& left, std::vector<float>& right,
            size_t callSize)
{
    for (size_t start = 0; start < left.size(); start += callSize)
    {
        const size_t n = left.size() - start < callSize ? left.size() - start : callSize;
        // Each call's input is copied in just before the call, as a host fills its block buffer
        // (small copies, which also keep the count free of the C library's bulk-copy loop).
        std::memcpy(left.data() + start, source.left.data() + start, n * sizeof(float));
        std::memcpy(right.data() + start, source.right.data() + start, n * sizeof(float));
        float* channels[2] = {left.data() + start, right.data() + start};
        fx.Process(channels, channels, n);
    }
}

void Counters(benchmark::State& state, size_t frames)
{
    const double total = (double)frames * (double)state.iterations();
    // Time per stereo frame (shown in seconds with an SI prefix, e.g. "20n" = 20 ns), and seconds of
    // audio processed per second (the real-time factor, shown as a rate).
    state.counters["time_per_frame"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(total / kRate, benchmark::Counter::kIsRate);
}

constexpr size_t kBenchFrames = 48000 * 2; // 2 s of audio per iteration

void BM_PlainCopy(benchmark::State& state)
{
    const SpeechLike source(kBenchFrames);
    std::vector<float> left(kBenchFrames), right(kBenchFrames);
    const size_t call = (size_t)state.range(0);
    for (auto _ : state)
    {
        for (size_t start = 0; start < kBenchFrames; start += call)
        {
            const size_t n = kBenchFrames - start < call ? kBenchFrames - start : call;
            std::memcpy(left.data() + start, source.left.data() + start, n * sizeof(float));
            std::memcpy(right.data() + start, source.right.data() + start, n * sizeof(float));
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    Counters(state, kBenchFrames);
}

void BM_RestFxFastGate(benchmark::State& state)
{
    const SpeechLike source(kBenchFrames);
    std::vector<float> left(kBenchFrames), right(kBenchFrames);
    RestFx fx(kRate, 2);
    ApplyFastGate(fx);
    const size_t call = (size_t)state.range(0);
    Render(fx, source, left, right, call); // settle
    for (auto _ : state)
    {
        Render(fx, source, left, right, call);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    Counters(state, kBenchFrames);
}

// 512 is the host call the target is stated for; the others show the cost is flat in block size.
BENCHMARK(BM_PlainCopy)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestFxFastGate)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--render") == 0)
    {
        const size_t call = argc == 4 ? (size_t)std::atoi(argv[3]) : kCall;
        // One second of source, generated once (also for shorter runs) and fed again for every further
        // second, so the difference of two runs holds the chain and the input copy, not the signal
        // generator or the output check.
        const size_t frames = (size_t)(std::atof(argv[2]) * kRate);
        const SpeechLike source(kSourceFrames);
        const size_t chunk = frames < kSourceFrames ? frames : kSourceFrames;
        std::vector<float> left(chunk), right(chunk);
        RestFx fx(kRate, 2);
        ApplyFastGate(fx);
        for (size_t done = 0; done < frames; done += chunk)
            Render(fx, source, left, right, call);
        double energy = 0; // of the last call's first 480 frames, a fixed cost whatever the length
        for (size_t i = 0; i < chunk && i < 480; ++i)
            energy += (double)left[i] * left[i];
        std::printf("rendered %zu frames, output energy %g\n", frames, energy);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
