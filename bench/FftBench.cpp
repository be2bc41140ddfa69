// The real FFT at the lengths the engine's modules use, and the users around it, run by hand:
//   build-rel/bench/FftBench --benchmark_counters_tabular=true
// Noise reducer: 4 x frame, 512 (8 kHz) .. 8192 (176.4/192 kHz), a forward and an inverse per hop and
// channel. Display analyser: 8192 (8 kHz) .. 131072 (176.4/192 kHz), one forward per half frame.
// Items are transforms (FFT benchmarks) or samples per channel (the others).

#include "engine/dsp/FirFilter.h"
#include "engine/dsp/RealFft.h"
#include "engine/dsp/SpectAnalyzer.h"
#include "engine/dsp/TransientDetector.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

std::vector<float> Noise(size_t n)
{
    std::vector<float> x(n);
    unsigned s = 1;
    for (float& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int>(s >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
    }
    return x;
}

// Transforms of length state.range(0): forward, then inverse too when roundTrip is set.
void RunFft(benchmark::State& state, int packed, bool roundTrip)
{
    const size_t n = static_cast<size_t>(state.range(0));
    RealFft* fft = RealFftCreate(packed, n);
    const std::vector<float> input = Noise(n);
    std::vector<float> buffer(packed ? n : 2 * n);
    for (auto _ : state)
    {
        std::copy(input.begin(), input.end(), buffer.begin());
        RealFftForward(fft, buffer.data());
        if (roundTrip)
            RealFftInverse(fft, buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    RealFftDestroy(fft);
}

// Forward transform in the full complex layout (both modules' layout).
void BM_RealFftForward(benchmark::State& state)
{
    RunFft(state, 0, false);
}
BENCHMARK(BM_RealFftForward)->RangeMultiplier(2)->Range(512, 131072);

// Forward then inverse, as the noise reducer runs per hop and channel.
void BM_RealFftRoundTrip(benchmark::State& state)
{
    RunFft(state, 0, true);
}
BENCHMARK(BM_RealFftRoundTrip)->RangeMultiplier(2)->Range(512, 8192);

// The packed layout, for comparison with the complex one.
void BM_RealFftForwardPacked(benchmark::State& state)
{
    RunFft(state, 1, false);
}
BENCHMARK(BM_RealFftForwardPacked)->Arg(4096)->Arg(32768);

// The display analyser as the chain runs it: mono sum of two channels, frame = FFT = 2 x the rate's
// base size (32768 at 48 kHz), fed in 256-sample blocks. One second of 48 kHz audio per iteration.
void BM_SpectAnalyzerFeed(benchmark::State& state)
{
    SpectConfig config(static_cast<int>(state.range(0)));
    config.monoSum = true;
    SpectAnalyzer* analyzer = SpectAnalyzer::New(config, 2);
    const std::vector<float> x = Noise(48000);
    for (auto _ : state)
    {
        for (size_t at = 0; at + 256 <= x.size(); at += 256)
        {
            const float* in[2] = {x.data() + at, x.data() + at};
            analyzer->Feed(in, 256);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 48000);
    SpectAnalyzer::Delete(analyzer);
}
BENCHMARK(BM_SpectAnalyzerFeed)->Arg(32768)->Arg(131072);

// The crackle remover's repair filter at 48 kHz (44 taps) over 512-sample chunks.
void BM_FirFilter44Taps(benchmark::State& state)
{
    const std::vector<float> taps = Noise(44);
    FirFilter* filter = FirFilterCreate(43, taps.data());
    std::vector<float> x = Noise(512);
    for (auto _ : state)
    {
        FirFilterProcess(filter, x.data(), x.data(), 512);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
    FirFilterDestroy(filter);
}
BENCHMARK(BM_FirFilter44Taps);

// The click detector, stereo at 48 kHz, in 256-sample blocks.
void BM_TransientDetectorStereo(benchmark::State& state)
{
    TransientDetector* detector = TransientDetectorCreate(48000.0f, 2);
    std::vector<float> a = Noise(256), b = Noise(256);
    for (auto _ : state)
    {
        float* io[2] = {a.data(), b.data()};
        TransientDetectorProcess(detector, io, io, nullptr, 256);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256);
    TransientDetectorDestroy(detector);
}
BENCHMARK(BM_TransientDetectorStereo);

} // namespace

BENCHMARK_MAIN();
