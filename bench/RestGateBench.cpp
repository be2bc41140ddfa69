// The gate on stereo 48 kHz speech (bursts with noise pauses, so it opens and closes), in 256-sample
// calls as the chain runs it, beside a plain copy of the same buffers.
//
//   RestGateBench                  Google Benchmark run, lookahead 0 and 2 ms: time per stereo frame
//                                  and real-time factor; input from TARVEX_BENCH_WAV when set, else
//                                  synthetic speech
//   RestGateBench --render=FILE [--call=N] [--lookahead=MS]
//                                  one pass over a float WAV in calls of N samples (256 by default)
//
// Instructions per stereo frame: the render pass under valgrind --tool=callgrind over a 60 s file
// minus the same over a 10 ms file, divided by the frame difference:
//   bash /work/shared/bench/mktestwav.sh /tmp/speech60.wav
//   bash /work/shared/bench/mktestwav.sh /tmp/speech10ms.wav 0.01
//   valgrind --tool=callgrind build-rel/bench/RestGateBench --render=/tmp/speech60.wav
#include "bench/BenchAudio.h"
#include "engine/dsp/EventFifo.h"
#include "engine/effects/RestGate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr size_t kCall = 256;
constexpr int kChannels = 2;
constexpr double kSyntheticSeconds = 4.0;

// The gate as the chain drives it: on, "Soft" knee, threshold -40 dB, ratio 2.5, attack 2 ms,
// release 30 ms, lookahead in ms, its event queue attached.
struct GateRig
{
    RestGate gate{48000.0f, kChannels};
    EventFifo* events = EventFifoCreate(48000.0f, 1, 5333);
    explicit GateRig(float lookaheadMs)
    {
        gate.SetEventFifo(events);
        gate.onParam.Set(1.0f);
        gate.kneeParam.Set(12.0f);
        gate.thresholdParam.Set(-40.0f);
        gate.releaseParam.Set(30.0f);
        gate.lookaheadParam.Set(lookaheadMs);
    }
    ~GateRig()
    {
        gate.SetEventFifo(nullptr);
        EventFifoDestroy(events);
    }
    // Drains the queue as the display does on its timer.
    void DrainEvents()
    {
        FxEvent buffer[200];
        int count = 200;
        do
        {
            count = 200;
            EventFifoPop(events, 0, buffer, &count);
        } while (count == 200);
    }
};

// Work buffers of one call: channels 0..1 the audio in place, 2..3 the residual.
using Work = benchaudio::WorkChannels;

void BM_RestGate(benchmark::State& state)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    GateRig rig(static_cast<float>(state.range(0)));
    Work work(kCall);
    benchaudio::CallWalk walk;
    size_t calls = 0;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, kCall), kCall, work.ptrs[0], work.ptrs[1]);
        rig.gate.Process(work.ptrs, work.ptrs, kCall);
        benchmark::DoNotOptimize(work.ptrs[0][0]);
        if (++calls % 8 == 0)
            rig.DrainEvents();
    }
    benchaudio::SetFrameCounters(state, kCall, 48000.0f);
}
BENCHMARK(BM_RestGate)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same input copied into the same buffers and nothing else: the floor under the gate's figure.
void BM_PlainCopy(benchmark::State& state)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    Work work(kCall);
    benchaudio::CallWalk walk;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, kCall), kCall, work.ptrs[0], work.ptrs[1]);
        benchmark::DoNotOptimize(work.ptrs[0][0]);
        benchmark::ClobberMemory();
    }
    benchaudio::SetFrameCounters(state, kCall, 48000.0f);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

// One pass of the gate over a whole file in place, for instruction counts.
int RenderFile(const benchaudio::RenderArgs& args, float lookaheadMs)
{
    benchaudio::Audio audio;
    if (!benchaudio::ReadRenderAudio(args, &audio))
        return 1;
    GateRig rig(lookaheadMs);
    Work work(args.callSize);
    size_t calls = 0;
    benchaudio::RenderInCalls(audio, args.callSize, work.ptrs[0], work.ptrs[1],
                              [&](size_t n)
                              {
                                  rig.gate.Process(work.ptrs, work.ptrs, n);
                                  if (++calls % 8 == 0)
                                      rig.DrainEvents();
                              });
    std::printf("%zu frames through the gate in calls of %zu, lookahead %g ms\n", audio.frames, args.callSize,
                static_cast<double>(lookaheadMs));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return benchaudio::BenchMain(argc, argv, kCall,
                                 [&](const benchaudio::RenderArgs& args)
                                 {
                                     const char* look = benchaudio::FindArg(argc, argv, "--lookahead=");
                                     return RenderFile(
                                         args, look != nullptr ? static_cast<float>(std::atof(look)) : 0.0f);
                                 });
}
