// The crackle remover bank on stereo 48 kHz speech, in 256-sample calls as the chain's click
// section runs it (in place, with its residual and its event queues attached and drained).
//
//   CrackRemoverBench                  Google Benchmark run: time per stereo frame and real-time
//                                      factor; input from TARVEX_BENCH_WAV when set, else synthetic speech
//   CrackRemoverBench --render=FILE [--call=N]
//                                      one pass over a float WAV in calls of N samples (256 by default)
//
// Instructions per stereo frame: the render pass under valgrind --tool=callgrind over a 60 s file
// minus the same over a 10 ms file, divided by the frame difference (see RestGateBench.cpp).
#include "bench/BenchAudio.h"
#include "engine/dsp/EventFifo.h"
#include "engine/effects/CrackRemover.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{

constexpr size_t kCall = 256;
constexpr int kChannels = 2;
constexpr double kSyntheticSeconds = 4.0;

// The bank as the chain sets it up: "Crack thresh" 24 dB, "Onset bypass" on, "Onset thresh" 12 dB.
struct CrackRig
{
    CrackRemoverBank* bank = CrackRemoverBankCreate(48000.0f, kChannels);
    EventFifo* events = EventFifoCreate(48000.0f, kChannels, 1600);
    std::vector<float> data[2 * kChannels];
    float* ptrs[2 * kChannels];
    explicit CrackRig(size_t call)
    {
        CrackRemoverBankSetFifo(bank, events);
        CrackRemoverBankSetThreshold(bank, 24.0f);
        CrackRemoverBankSetOnsetBypass(bank, 1);
        CrackRemoverBankSetOnsetThresh(bank, 12.0f);
        for (int c = 0; c < 2 * kChannels; ++c)
        {
            data[c].assign(call, 0.0f);
            ptrs[c] = data[c].data();
        }
    }
    ~CrackRig()
    {
        CrackRemoverBankDestroy(bank);
        EventFifoDestroy(events);
    }
    void Process(size_t n)
    {
        CrackRemoverBankProcess(bank, ptrs, ptrs, ptrs + kChannels, static_cast<int>(n));
        EventFifoAdvance(events, n);
    }
    void DrainEvents()
    {
        FxEvent buffer[200];
        for (int q = 0; q < kChannels; ++q)
        {
            int count = 200;
            EventFifoPop(events, q, buffer, &count);
        }
    }
};

void BM_CrackRemoverBank(benchmark::State& state)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    CrackRig rig(kCall);
    benchaudio::CallWalk walk;
    size_t calls = 0;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, kCall), kCall, rig.ptrs[0], rig.ptrs[1]);
        rig.Process(kCall);
        benchmark::DoNotOptimize(rig.ptrs[0][0]);
        if (++calls % 8 == 0)
            rig.DrainEvents();
    }
    benchaudio::SetFrameCounters(state, kCall, 48000.0f);
}
BENCHMARK(BM_CrackRemoverBank)->Unit(benchmark::kMicrosecond);

int RenderFile(const benchaudio::RenderArgs& args)
{
    benchaudio::Audio audio;
    if (!benchaudio::ReadFloatWav(args.path.c_str(), &audio))
    {
        std::fprintf(stderr, "cannot read %s as a float WAV\n", args.path.c_str());
        return 1;
    }
    CrackRig rig(args.callSize);
    size_t calls = 0;
    benchaudio::RenderInCalls(audio, args.callSize, rig.ptrs[0], rig.ptrs[1],
                              [&](size_t n)
                              {
                                  rig.Process(n);
                                  if (++calls % 8 == 0)
                                      rig.DrainEvents();
                              });
    std::printf("%zu frames through the crackle remover in calls of %zu\n", audio.frames, args.callSize);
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
