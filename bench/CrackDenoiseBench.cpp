// The crackle remover bank and the noise reducer on stereo 48 kHz speech, in 256-sample calls as
// the chain's click and noise sections run them (in place, with their residuals; the crackle
// events drained and the noise spectra read as the display does on its timer).
//
//   CrackDenoiseBench             Google Benchmark run: time per stereo frame and real-time factor
//                                 of each; input from TARVEX_BENCH_WAV when set, else synthetic speech
//   CrackDenoiseBench --render=FILE --module=crack|denoise [--call=N]
//                                 one pass of one module over a float WAV in calls of N samples
//                                 (256 by default)
//
// Instructions per stereo frame: the render pass under valgrind --tool=callgrind over a 60 s file
// minus the same over a 10 ms file, divided by the frame difference (see RestGateBench.cpp). For the
// noise reducer 128 times that is the cost of one hop (one analysis of both channels at 48 kHz).
#include "bench/BenchAudio.h"
#include "engine/dsp/EventFifo.h"
#include "engine/effects/CrackRemover.h"
#include "engine/effects/Denoise.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

constexpr size_t kCall = 256;
constexpr int kChannels = 2;
constexpr double kSyntheticSeconds = 4.0;

// Work buffers of one call: channels 0..1 the audio in place, 2..3 the residual.
using Work = benchaudio::WorkChannels;

// The bank as the chain sets it up: "Crack thresh" 24 dB, "Onset bypass" on, "Onset thresh" 12 dB.
struct CrackRig
{
    static constexpr const char* kName = "the crackle remover";
    CrackRemoverBank* bank = CrackRemoverBankCreate(48000.0f, kChannels);
    EventFifo* events = EventFifoCreate(48000.0f, kChannels, 1600);
    CrackRig()
    {
        CrackRemoverBankSetFifo(bank, events);
        CrackRemoverBankSetThreshold(bank, 24.0f);
        CrackRemoverBankSetOnsetBypass(bank, 1);
        CrackRemoverBankSetOnsetThresh(bank, 12.0f);
    }
    ~CrackRig()
    {
        CrackRemoverBankDestroy(bank);
        EventFifoDestroy(events);
    }
    void Process(Work& work, size_t n)
    {
        CrackRemoverBankProcess(bank, work.ptrs, work.ptrs, work.ptrs + kChannels, static_cast<int>(n));
        EventFifoAdvance(events, n);
    }
    void ReadDisplay()
    {
        FxEvent buffer[200];
        for (int q = 0; q < kChannels; ++q)
        {
            int count = 200;
            EventFifoPop(events, q, buffer, &count);
        }
    }
};

// The reducer as the chain sets it up: "Noise amount" 40 dB, the other settings at their defaults,
// learn mode on from the start (the learn ends after 0.5 s of signal).
struct DenoiseRig
{
    static constexpr const char* kName = "the noise reducer";
    Denoise* denoise = DenoiseCreate(48000.0f, kChannels);
    std::vector<float> display[kChannels];
    float* rows[kChannels];
    DenoiseRig()
    {
        DenoiseSetAmount(denoise, 40.0f);
        DenoiseSetLearnMode(denoise, 1);
        for (int c = 0; c < kChannels; ++c)
        {
            display[c].assign(static_cast<size_t>(denoise->numBins), 0.0f);
            rows[c] = display[c].data();
        }
    }
    ~DenoiseRig() { DenoiseDestroy(denoise); }
    void Process(Work& work, size_t n)
    {
        DenoiseProcess(denoise, work.ptrs, work.ptrs, work.ptrs + kChannels, static_cast<int>(n));
    }
    void ReadDisplay()
    {
        DenoiseReadInput(denoise, rows);
        DenoiseReadOutput(denoise, rows);
        DenoiseReadProfile(denoise, rows);
    }
};

template <typename Rig> void BM_Module(benchmark::State& state)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    Rig rig;
    Work work(kCall);
    benchaudio::CallWalk walk;
    size_t calls = 0;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, kCall), kCall, work.ptrs[0], work.ptrs[1]);
        rig.Process(work, kCall);
        benchmark::DoNotOptimize(work.ptrs[0][0]);
        if (++calls % 8 == 0)
            rig.ReadDisplay();
    }
    benchaudio::SetFrameCounters(state, kCall, 48000.0f);
}
BENCHMARK_TEMPLATE(BM_Module, CrackRig)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Module, DenoiseRig)->Unit(benchmark::kMicrosecond);

template <typename Rig> int RenderFile(const benchaudio::RenderArgs& args)
{
    benchaudio::Audio audio;
    if (!benchaudio::ReadRenderAudio(args, &audio))
        return 1;
    Rig rig;
    Work work(args.callSize);
    size_t calls = 0;
    benchaudio::RenderInCalls(audio, args.callSize, work.ptrs[0], work.ptrs[1],
                              [&](size_t n)
                              {
                                  rig.Process(work, n);
                                  if (++calls % 8 == 0)
                                      rig.ReadDisplay();
                              });
    std::printf("%zu frames through %s in calls of %zu\n", audio.frames, Rig::kName, args.callSize);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return benchaudio::BenchMain(argc, argv, kCall,
                                 [&](const benchaudio::RenderArgs& args)
                                 {
                                     const char* module = benchaudio::FindArg(argc, argv, "--module=");
                                     if (module != nullptr && std::strcmp(module, "crack") == 0)
                                         return RenderFile<CrackRig>(args);
                                     if (module != nullptr && std::strcmp(module, "denoise") == 0)
                                         return RenderFile<DenoiseRig>(args);
                                     std::fprintf(stderr,
                                                  "--render needs --module=crack or --module=denoise\n");
                                     return 1;
                                 });
}
