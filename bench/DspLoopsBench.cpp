// Per-sample loops of the DSP primitives, run by hand:
//   build-rel/bench/DspLoopsBench --benchmark_counters_tabular=true
// Block sizes are the engine's 256-sample blocks; items are samples per channel.

#include "engine/dsp/Biquad.h"
#include "engine/dsp/EqObjInterp.h"
#include "engine/dsp/FadeDelay.h"
#include "engine/dsp/GainRamp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int kBlock = 256;

struct Buffers
{
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    explicit Buffers(int channels) : data(channels, std::vector<float>(kBlock)), ptrs(channels)
    {
        unsigned s = 1;
        for (int ch = 0; ch < channels; ++ch)
        {
            for (float& x : data[ch])
            {
                s = s * 1664525u + 1013904223u;
                x = static_cast<float>(static_cast<int>(s >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
            }
            ptrs[ch] = data[ch].data();
        }
    }
};

void BM_BiquadProcessMulti(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    Buffers buf(channels);
    const BiquadCoefs c = BiquadDesignPeak(48000, 1000, 1.0f, -6.0f, 1.0f);
    std::vector<BiquadState> states(channels, BiquadState{0, 0});
    std::vector<const float*> in(channels);
    std::vector<float*> out(channels);
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            in[ch] = out[ch] = buf.ptrs[ch];
        BiquadProcessMulti(channels, in.data(), out.data(), kBlock, &c, states.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * channels);
}
BENCHMARK(BM_BiquadProcessMulti)->Arg(1)->Arg(2)->Arg(8);

void BM_BiquadProcessInterp(benchmark::State& state)
{
    Buffers buf(2);
    BiquadCoefs c = BiquadDesignPeak(48000, 1000, 1.0f, -6.0f, 1.0f);
    const BiquadCoefs inc = {0, 0, 0, 0, 0};
    BiquadState states[2] = {};
    const float* in[2];
    float* out[2];
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            in[ch] = out[ch] = buf.ptrs[ch];
        BiquadProcessInterp(2, in, out, kBlock, &c, &inc, states);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 2);
}
BENCHMARK(BM_BiquadProcessInterp);

void BM_BiquadProcessCrossfade(benchmark::State& state)
{
    Buffers buf(2);
    const BiquadCoefs a = BiquadDesignPeak(48000, 1000, 1.0f, -6.0f, 1.0f);
    const BiquadCoefs b = BiquadDesignHighpass(48000, 200, 1.0f);
    BiquadState sa[2] = {}, sb[2] = {};
    const float* in[2];
    float* out[2];
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            in[ch] = out[ch] = buf.ptrs[ch];
        benchmark::DoNotOptimize(BiquadProcessCrossfade(2, in, out, kBlock, &a, sa, &b, sb, 0.0f, 0.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 2);
}
BENCHMARK(BM_BiquadProcessCrossfade);

// range(0): 1 = a ramp runs through every block, 0 = steady gain.
void BM_GainRampProcess(benchmark::State& state)
{
    const bool ramping = state.range(0) != 0;
    // Out of place from a fixed input: ramps applied in place block after block
    // would shrink the signal into denormals and time those instead.
    Buffers buf(2), out(2);
    GainRamp ramp;
    GainRampInit(&ramp, 2);
    GainRampSetLength(&ramp, kBlock);
    float g = 0.5f;
    for (auto _ : state)
    {
        if (ramping)
        {
            g = g == 0.5f ? 1.0f : 0.5f;
            GainRampSetGain(&ramp, g, true);
        }
        GainRampProcess(&ramp, buf.ptrs.data(), out.ptrs.data(), kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 2);
}
BENCHMARK(BM_GainRampProcess)->Arg(0)->Arg(1);

// range(0): 1 = a fade (0 -> 100 -> 0 ...) runs through every block, 0 = steady 100-sample delay.
void BM_FadeDelayProcess(benchmark::State& state)
{
    const bool fading = state.range(0) != 0;
    // Out of place from a fixed input, as for the gain ramp: fades fed back
    // into their own input would decay it to silence.
    Buffers buf(1), out(1);
    FadeDelay* line = FadeDelayCreate(4096);
    FadeDelaySetFadeLength(line, kBlock / 2); // one whole fade per block
    FadeDelaySetDelay(line, 100);
    size_t d = 100;
    for (auto _ : state)
    {
        if (fading)
        {
            d = d == 100 ? 300 : 100;
            FadeDelaySetDelayFaded(line, d);
        }
        FadeDelayProcess(line, buf.ptrs[0], out.ptrs[0], kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    FadeDelayDestroy(line);
}
BENCHMARK(BM_FadeDelayProcess)->Arg(0)->Arg(1);

void BM_EqObjInterpProcess(benchmark::State& state)
{
    Buffers buf(2);
    EqObjInterp* eq = EqObjInterpCreate(EqTypePeak, 2);
    const EqParams p = {48000, 1000, 1.0f, -6.0f, 1.0f};
    EqObjInterpSetFilter(eq, p, EqTypePeak, false);
    for (auto _ : state)
    {
        EqObjInterpProcess(eq, buf.ptrs.data(), buf.ptrs.data(), kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 2);
    EqObjInterpDestroy(eq);
}
BENCHMARK(BM_EqObjInterpProcess);

} // namespace

BENCHMARK_MAIN();
