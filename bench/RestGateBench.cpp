// The gate on stereo 48 kHz speech-like material (bursts with noise pauses, so it opens and
// closes), in 256-sample calls as the chain runs it, beside a plain copy of the same buffers.
// Run by hand:
//   bash /work/shared/bench/mktestwav.sh /tmp/speech60.wav
//   TARVEX_BENCH_WAV=/tmp/speech60.wav build-rel/bench/RestGateBench --benchmark_counters_tabular=true
// Instructions per stereo frame: one pass over a file without the benchmark loop,
//   valgrind --tool=callgrind build-rel/bench/RestGateBench --render=/tmp/speech60.wav
// minus the same on a 10 ms file, divided by the frame difference.

#include "engine/dsp/EventFifo.h"
#include "engine/effects/RestGate.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace
{

constexpr size_t kCall = 256;
constexpr int kChannels = 2;

// Interleaved samples as read from the file (not zero-filled first, so a pass over a long file
// costs the instruction count next to nothing beyond the gate itself).
struct StereoAudio
{
    std::unique_ptr<float[]> samples;
    size_t frames = 0;
    int channels = 0;
};

uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Reads a 32-bit float WAV of one or two channels; false when the file is missing or of another kind.
bool ReadFloatWav(const char* path, StereoAudio* audio)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    unsigned char riff[12];
    bool ok = std::fread(riff, 1, 12, file) == 12 && std::memcmp(riff, "RIFF", 4) == 0 &&
              std::memcmp(riff + 8, "WAVE", 4) == 0;
    bool isFloat = false;
    while (ok)
    {
        unsigned char header[8];
        if (std::fread(header, 1, 8, file) != 8)
            break;
        const size_t size = ReadU32(header + 4);
        if (std::memcmp(header, "data", 4) == 0)
        {
            if (!isFloat || audio->channels < 1 || audio->channels > 2)
                break;
            audio->frames = size / (4u * static_cast<size_t>(audio->channels));
            const size_t count = audio->frames * static_cast<size_t>(audio->channels);
            audio->samples.reset(new float[count]);
            const bool complete = std::fread(audio->samples.get(), sizeof(float), count, file) == count;
            std::fclose(file);
            return complete;
        }
        std::vector<unsigned char> body(size + (size & 1));
        if (std::fread(body.data(), 1, body.size(), file) != body.size())
            break;
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16)
        {
            const uint16_t format = ReadU16(body.data());
            audio->channels = ReadU16(body.data() + 2);
            const uint16_t bits = ReadU16(body.data() + 14);
            // 3 = IEEE float; 0xFFFE = extensible, whose sub-format starts with the same code.
            isFloat = bits == 32 &&
                      (format == 3 || (format == 0xFFFE && size >= 26 && ReadU16(body.data() + 24) == 3));
        }
    }
    std::fclose(file);
    return false;
}

// Copies n frames from pos into the two work channels, as the chain copies its input into its
// working buffers (a mono file feeds both).
void Deinterleave(const StereoAudio& audio, size_t pos, size_t n, float* left, float* right)
{
    const float* src = audio.samples.get() + pos * static_cast<size_t>(audio.channels);
    if (audio.channels == 1)
    {
        std::memcpy(left, src, n * sizeof(float));
        std::memcpy(right, src, n * sizeof(float));
        return;
    }
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps(src + 2 * i);
        const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
        _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; i < n; ++i)
    {
        left[i] = src[2 * i];
        right[i] = src[2 * i + 1];
    }
}

const StereoAudio* BenchAudio()
{
    static StereoAudio audio;
    static bool loaded = false;
    if (!loaded)
    {
        const char* path = std::getenv("TARVEX_BENCH_WAV");
        loaded = ReadFloatWav(path != nullptr ? path : "/tmp/speech60.wav", &audio);
    }
    return loaded ? &audio : nullptr;
}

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

// Work buffers of one call: the chain copies its input into them and the gate runs in place.
struct Work
{
    std::vector<float> data[2 * kChannels];
    float* ptrs[2 * kChannels];
    Work()
    {
        for (int c = 0; c < 2 * kChannels; ++c)
        {
            data[c].assign(kCall, 0.0f);
            ptrs[c] = data[c].data();
        }
    }
};

void BM_RestGate(benchmark::State& state)
{
    const StereoAudio* audio = BenchAudio();
    if (audio == nullptr)
    {
        state.SkipWithError("no audio: set TARVEX_BENCH_WAV to a float WAV (see the file's header)");
        return;
    }
    GateRig rig(static_cast<float>(state.range(0)));
    Work work;
    const size_t frames = audio->frames / kCall * kCall;
    size_t pos = 0, calls = 0;
    for (auto _ : state)
    {
        Deinterleave(*audio, pos, kCall, work.ptrs[0], work.ptrs[1]);
        rig.gate.Process(work.ptrs, work.ptrs, kCall);
        benchmark::DoNotOptimize(work.ptrs[0][0]);
        pos = pos + kCall < frames ? pos + kCall : 0;
        if (++calls % 8 == 0)
            rig.DrainEvents();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCall));
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kCall),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_RestGate)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same input copied into the same buffers and nothing else: the floor under the gate's figure.
void BM_PlainCopy(benchmark::State& state)
{
    const StereoAudio* audio = BenchAudio();
    if (audio == nullptr)
    {
        state.SkipWithError("no audio: set TARVEX_BENCH_WAV to a float WAV (see the file's header)");
        return;
    }
    Work work;
    const size_t frames = audio->frames / kCall * kCall;
    size_t pos = 0;
    for (auto _ : state)
    {
        Deinterleave(*audio, pos, kCall, work.ptrs[0], work.ptrs[1]);
        benchmark::DoNotOptimize(work.ptrs[0][0]);
        benchmark::ClobberMemory();
        pos = pos + kCall < frames ? pos + kCall : 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCall));
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kCall),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

// One pass of the gate over a whole file in place, 256-sample calls, for instruction counts.
int RenderFile(const char* path, float lookaheadMs)
{
    StereoAudio audio;
    if (!ReadFloatWav(path, &audio))
    {
        std::fprintf(stderr, "cannot read %s as a float WAV\n", path);
        return 1;
    }
    GateRig rig(lookaheadMs);
    Work work;
    const size_t frames = audio.frames;
    for (size_t pos = 0; pos < frames; pos += kCall)
    {
        const size_t n = frames - pos < kCall ? frames - pos : kCall;
        Deinterleave(audio, pos, n, work.ptrs[0], work.ptrs[1]);
        rig.gate.Process(work.ptrs, work.ptrs, n);
        if ((pos / kCall) % 8 == 7)
            rig.DrainEvents();
    }
    std::printf("%zu frames\n", frames);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind("--render=", 0) == 0)
        {
            float lookaheadMs = 0.0f;
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--lookahead=", 0) == 0)
                lookaheadMs = static_cast<float>(std::atof(argv[i + 1] + 12));
            return RenderFile(arg.c_str() + 9, lookaheadMs);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
