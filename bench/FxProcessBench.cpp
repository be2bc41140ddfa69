// Cost of the effect framework per processed call: the pending-value take-over, the block
// splitter and the ramp/command loop around an effect that does no work of its own,
// and of the block statistics the host callback keeps.
#include "engine/base/OvHighResTimer.h"
#include "engine/base/RunningStats.h"
#include "engine/fx/FxParam.h"
#include "engine/fx/InterpFx.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
class NullFx : public InterpFx
{
public:
    explicit NullFx(int params) : InterpFx(48000.0f, 2, 2, "NullFx"), values(static_cast<size_t>(params))
    {
        for (FxParam& p : values)
            p.Init(this, "p", 0.0f, 1.0f, 0.0f, &Changed, false);
        SetRampLength(480);
    }
    void ProcessRamping(const float* const*, float* const* out, size_t n) override
    {
        benchmark::DoNotOptimize(out[0][n - 1]);
    }
    void ProcessSteady(const float* const*, float* const* out, size_t n) override
    {
        benchmark::DoNotOptimize(out[0][n - 1]);
    }
    static void Ramp(InterpFx* fx) { fx->StartRamp(); }
    static void Changed(FxParam* param, void*) { static_cast<InterpFx*>(param->owner)->QueueCommand(&Ramp); }
    std::vector<FxParam> values;
};

// Arguments: parameter count, samples per call. With nothing handed over the pending-value
// take-over reads one hint, so the cost per call does not grow with the parameter count.
void BM_ProcessIdle(benchmark::State& state)
{
    NullFx fx(static_cast<int>(state.range(0)));
    fx.blockMode = true;
    fx.SetBlockSize(256);
    const size_t call = static_cast<size_t>(state.range(1));
    std::vector<float> left(call), right(call);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {left.data(), right.data()};
    for (auto _ : state)
        fx.Process(in, out, call);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(call));
}
BENCHMARK(BM_ProcessIdle)->ArgsProduct({{0, 16, 157}, {64, 512}});

// A value that waits for its ramping owner: every call scans the list while the ramp runs (it is
// longer than any run). Argument: parameter count (at least 1).
void BM_ProcessValueWaiting(benchmark::State& state)
{
    NullFx fx(static_cast<int>(state.range(0)));
    fx.SetRampLength(1 << 30);
    std::vector<float> left(64), right(64);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {left.data(), right.data()};
    fx.Process(in, out, 64);
    fx.QueueCommand(&NullFx::Ramp);
    fx.Process(in, out, 64); // the ramp runs from here
    fx.values.back().SetPending(1.0f);
    for (auto _ : state)
        fx.Process(in, out, 64);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ProcessValueWaiting)->Arg(16)->Arg(157);

void BM_ProcessWithHandOffs(benchmark::State& state)
{
    NullFx fx(16);
    fx.blockMode = true;
    fx.SetBlockSize(256);
    std::vector<float> left(512), right(512);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {left.data(), right.data()};
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v > 0.5f ? 0.0f : v + 0.01f;
        fx.values[0].SetPending(v);
        fx.Process(in, out, 512);
    }
}
BENCHMARK(BM_ProcessWithHandOffs);

void BM_TimerStartStop(benchmark::State& state)
{
    OvHighResTimer timer;
    timer.thresholdSec = 1.0;
    OvHighResTimerInit(&timer);
    for (auto _ : state)
    {
        OvHighResTimerStart(&timer);
        OvHighResTimerStop(&timer);
    }
    benchmark::DoNotOptimize(timer.stats.count);
}
BENCHMARK(BM_TimerStartStop);
} // namespace

BENCHMARK_MAIN();
