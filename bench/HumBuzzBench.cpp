// The hum and buzz module and its parts on stereo 48 kHz speech, in 512-sample calls processed in
// place, as the chain runs the module:
//   hum3, hum10   HumBuzz with the hum notches at 50 Hz and 3 or 10 harmonics, every other step off
//   all           HumBuzz with every step on (10 harmonics, buzz comb, both band limits) and the
//                 residual on
//   comb          one DeBuzzFx (remove mode, 60 Hz, 40 Hz wide)
//   lowpass       one band-limit cascade: BandLimitFilter with the 8000 Hz low-pass (5 sections) on
//   bandlimit     BandLimitFilter with the 40 Hz high-pass and the 8000 Hz low-pass on
//
//   HumBuzzBench                              Google Benchmark run of every rig: time per stereo frame
//                                             and real-time factor (input from TARVEX_BENCH_WAV when
//                                             set, else synthetic speech)
//   HumBuzzBench --render=FILE --rig=NAME [--call=N]
//                                             one pass of one rig over a float WAV
//
// Instructions per stereo frame: the render pass under valgrind --tool=callgrind over a 60 s file
// minus the same over a 10 ms file, divided by the frame difference:
//   bash /work/shared/bench/mktestwav.sh /tmp/speech60.wav
//   bash /work/shared/bench/mktestwav.sh /tmp/speech10ms.wav 0.01
//   valgrind --tool=callgrind build-rel/bench/HumBuzzBench --render=/tmp/speech60.wav --rig=hum3
#include "bench/BenchAudio.h"
#include "engine/effects/BandLimitFilter.h"
#include "engine/effects/DeBuzzFx.h"
#include "engine/effects/HumBuzz.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr size_t kCall = 512;
constexpr int kChannels = 2;
constexpr double kSyntheticSeconds = 4.0;
constexpr float kRate = 48000.0f;

enum class Rig
{
    hum3,
    hum10,
    all,
    comb,
    lowpass,
    bandlimit,
    count
};

const char* const kRigNames[] = {"hum3", "hum10", "all", "comb", "lowpass", "bandlimit"};

// Work buffers of one call: channels 0..1 the audio in place, 2..3 the residual.
using Work = benchaudio::WorkChannels;

// One rig built and set up before processing, so every setting lands at once.
class Processor
{
public:
    explicit Processor(Rig rig)
    {
        switch (rig)
        {
        case Rig::hum3:
        case Rig::hum10:
        case Rig::all:
            hum.reset(new HumBuzz(kRate, kChannels));
            hum->GetParam(HumBuzz::ParamHumEnable)->Set(1.0f);
            hum->GetParam(HumBuzz::ParamHumFreq)->Set(50.0f);
            hum->GetParam(HumBuzz::ParamHarmonics)->Set(rig == Rig::hum3 ? 3.0f : 10.0f);
            if (rig == Rig::all)
            {
                hum->GetParam(HumBuzz::ParamBuzzEnable)->Set(1.0f);
                hum->GetParam(HumBuzz::ParamLowpassEnable)->Set(1.0f);
                hum->GetParam(HumBuzz::ParamHighpassEnable)->Set(1.0f);
                hum->GetParam(HumBuzz::ParamResidual)->Set(1.0f);
            }
            break;
        case Rig::comb:
            comb.reset(new DeBuzzFx(kRate, kChannels, DeBuzzFx::ModeRemove));
            comb->widthParam.Set(40.0f);
            break;
        case Rig::lowpass:
        case Rig::bandlimit:
            band = BandLimitFilterCreate(kChannels, kRate);
            BandLimitPairSetFreq(&band->sections, BandLimitLowpass, 8000.0f, false);
            BandLimitFilterSetOn(band, BandLimitLowpass, true, false);
            if (rig == Rig::bandlimit)
            {
                BandLimitPairSetFreq(&band->sections, BandLimitHighpass, 40.0f, false);
                BandLimitFilterSetOn(band, BandLimitHighpass, true, false);
            }
            break;
        case Rig::count:
            break;
        }
    }
    ~Processor() { BandLimitFilterDestroy(band); }
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    void Process(float* const* ptrs, size_t n)
    {
        if (hum)
            hum->Process(ptrs, ptrs, n);
        else if (comb)
            comb->Process(ptrs, ptrs, n);
        else
            BandLimitFilterProcess(band, ptrs, ptrs, static_cast<int>(n));
    }

private:
    std::unique_ptr<HumBuzz> hum;
    std::unique_ptr<DeBuzzFx> comb;
    BandLimitFilter* band = nullptr;
};

void BM_HumBuzz(benchmark::State& state)
{
    const benchaudio::Audio* audio = benchaudio::BenchSourceFor(state, kSyntheticSeconds);
    if (audio == nullptr)
        return;
    const Rig rig = static_cast<Rig>(state.range(0));
    state.SetLabel(kRigNames[state.range(0)]);
    Processor processor(rig);
    Work work(kCall);
    benchaudio::CallWalk walk;
    for (auto _ : state)
    {
        benchaudio::Deinterleave(*audio, walk.Next(audio->frames, kCall), kCall, work.ptrs[0], work.ptrs[1]);
        processor.Process(work.ptrs, kCall);
        benchmark::DoNotOptimize(work.ptrs[0][0]);
    }
    benchaudio::SetFrameCounters(state, kCall, kRate);
}
BENCHMARK(BM_HumBuzz)->DenseRange(0, static_cast<int>(Rig::count) - 1)->Unit(benchmark::kMicrosecond);

// One pass of one rig over a whole file, for instruction counts.
int RenderFile(const benchaudio::RenderArgs& args, const char* rigName)
{
    int rig = -1;
    for (int i = 0; i < static_cast<int>(Rig::count); ++i)
        if (std::strcmp(rigName, kRigNames[i]) == 0)
            rig = i;
    if (rig < 0)
    {
        std::fprintf(stderr, "unknown rig %s\n", rigName);
        return 1;
    }
    benchaudio::Audio audio;
    if (!benchaudio::ReadRenderAudio(args, &audio))
        return 1;
    Processor processor(static_cast<Rig>(rig));
    Work work(args.callSize);
    benchaudio::RenderInCalls(audio, args.callSize, work.ptrs[0], work.ptrs[1],
                              [&](size_t n) { processor.Process(work.ptrs, n); });
    std::printf("%zu frames through %s in calls of %zu\n", audio.frames, rigName, args.callSize);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return benchaudio::BenchMain(argc, argv, kCall,
                                 [&](const benchaudio::RenderArgs& args)
                                 {
                                     const char* rig = benchaudio::FindArg(argc, argv, "--rig=");
                                     return RenderFile(args, rig != nullptr ? rig : "hum3");
                                 });
}
