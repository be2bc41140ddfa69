/*
 * Loads the benchmarks' input once and hands it out, measures it and hashes results. BenchSource
 * picks a WAV through ReadFloatWav or a generated signal through SyntheticSpeech, and keeps the
 * outcome in function-local statics that later callers share. Deinterleave then cuts that
 * interleaved buffer into per-call channel blocks. BenchMain chooses between a render pass and the
 * registered benchmarks, looking for render arguments before the benchmark library sees the
 * command line.
 */
#include "bench/BenchAudio.h"

#include "tests/support/Signals.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace benchaudio
{

namespace
{

// Assembles a little-endian value whatever the host's byte order. Each byte is widened to unsigned
// first, because a byte of 128 or more shifted left by 24 would not fit a signed int. Bytes 80 BB
// 00 00 (hex) give 48000.
uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

bool ReadFloatWav(const char* path, Audio* audio)
{
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return false;
    unsigned char riff[12];
    bool ok = std::fread(riff, 1, 12, file) == 12 && std::memcmp(riff, "RIFF", 4) == 0 &&
              std::memcmp(riff + 8, "WAVE", 4) == 0;
    bool isFloat = false;
    int channels = 0;
    float rate = 0.0f;
    while (ok)
    {
        unsigned char header[8];
        if (std::fread(header, 1, 8, file) != 8)
            break;
        const size_t size = ReadU32(header + 4);
        if (std::memcmp(header, "data", 4) == 0)
        {
            // The format chunk has to come before the data chunk: until one has been parsed
            // isFloat is false, and the read fails here.
            if (!isFloat || channels < 1 || channels > 2)
                break;
            // Rounds down to whole frames: a stereo chunk of 20 bytes gives 20 / 8 = 2 frames, and
            // the last 4 bytes are ignored.
            const size_t frames = size / (4u * static_cast<size_t>(channels));
            const size_t count = frames * static_cast<size_t>(channels);
            std::unique_ptr<float[]> samples(new float[count]);
            const bool complete = std::fread(samples.get(), sizeof(float), count, file) == count;
            std::fclose(file);
            // *audio is written only after a full read, so a truncated file leaves the caller's
            // object as it was.
            if (complete)
            {
                audio->samples = std::move(samples);
                audio->frames = frames;
                audio->channels = channels;
                audio->sampleRate = rate;
            }
            return complete;
        }
        // RIFF chunks are padded to an even length, so a 5-byte body takes 6 bytes. Without the
        // extra byte the next header would be read one byte off.
        std::vector<unsigned char> body(size + (size & 1));
        if (std::fread(body.data(), 1, body.size(), file) != body.size())
            break;
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16)
        {
            const uint16_t format = ReadU16(body.data());
            channels = ReadU16(body.data() + 2);
            rate = static_cast<float>(ReadU32(body.data() + 4));
            // The size check of 16 above covers this last field, at bytes 14 and 15; the
            // sub-format at bytes 24 and 25 needs its own check of 26.
            const uint16_t bits = ReadU16(body.data() + 14);
            // 3 = IEEE float; 0xFFFE = extensible, whose sub-format starts with the same code.
            isFloat = bits == 32 &&
                      (format == 3 || (format == 0xFFFE && size >= 26 && ReadU16(body.data() + 24) == 3));
        }
    }
    std::fclose(file);
    return false;
}

void Deinterleave(const Audio& audio, size_t pos, size_t n, float* left, float* right)
{
    // pos counts frames, not floats: frame 256 of a stereo source starts at float 512.
    const float* src = audio.samples.get() + pos * static_cast<size_t>(audio.channels);
    if (audio.channels == 1)
    {
        std::memcpy(left, src, n * sizeof(float));
        std::memcpy(right, src, n * sizeof(float));
        return;
    }
    size_t i = 0;
#if defined(__SSE2__)
    // Takes four frames per step and leaves the remainder to the scalar loop: with n = 10, frames
    // 0 to 7 go here and 8 and 9 below.
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps(src + 2 * i);
        const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
        // a holds L0 R0 L1 R1 and b holds L2 R2 L3 R3; lanes 0 and 2 of each give L0 L1 L2 L3,
        // lanes 1 and 3 the right channel.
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

Audio SyntheticSpeech(size_t frames)
{
    // The test suite's speech-like generator; the second channel has its own noise and a slightly
    // lower pitch, so the channels differ as a real stereo recording's do.
    testsig::SpeechLikeSettings settings;
    const std::vector<float> left = testsig::SpeechLike(static_cast<int>(frames), settings);
    settings.seed = 2;
    settings.pitchHz = 147.0;
    const std::vector<float> right = testsig::SpeechLike(static_cast<int>(frames), settings);
    Audio audio;
    audio.frames = frames;
    audio.channels = 2;
    audio.sampleRate = static_cast<float>(settings.sampleRate);
    audio.samples.reset(new float[2 * frames]);
    for (size_t i = 0; i < frames; ++i)
    {
        audio.samples[2 * i] = left[i];
        audio.samples[2 * i + 1] = right[i];
    }
    return audio;
}

const Audio* BenchSource(double seconds, std::string* what)
{
    static Audio audio;
    static bool loaded = false;
    static std::string source;
    if (!loaded)
    {
        // Set before the attempt, so a failed read is remembered too and not retried. The first
        // call's seconds also fix the synthetic length for later calls.
        loaded = true;
        const char* path = std::getenv("TARVEX_BENCH_WAV");
        if (path != nullptr && *path != '\0')
        {
            source = std::string("file ") + path;
            if (!ReadFloatWav(path, &audio))
                audio.frames = 0;
        }
        else
        {
            source = "synthetic speech (set TARVEX_BENCH_WAV to a float WAV to use a file)";
            audio = SyntheticSpeech(static_cast<size_t>(seconds * 48000.0));
        }
    }
    if (what != nullptr)
        *what = source;
    // Zero frames stands for failure, so a WAV with an empty data chunk also yields null. The
    // pointer refers to the static object; callers must not free it.
    return audio.frames > 0 ? &audio : nullptr;
}

const Audio* BenchSourceFor(benchmark::State& state, double seconds)
{
    std::string what;
    const Audio* audio = BenchSource(seconds, &what);
    if (audio == nullptr)
        state.SkipWithError(("cannot read " + what + " as a float WAV").c_str());
    else
        state.SetLabel(what);
    return audio;
}

// Call after the timing loop, when iterations() is final. With 256 frames and 1000 iterations in
// 5.12 ms, total is 256000: 20 ns per frame, and 5.33 s of audio gives a real-time factor of about
// 1042.
void SetFrameCounters(benchmark::State& state, size_t framesPerIteration, float sampleRate)
{
    const double total = static_cast<double>(framesPerIteration) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(total));
    state.counters["time_per_frame"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter(total / static_cast<double>(sampleRate), benchmark::Counter::kIsRate);
}

bool ReadRenderAudio(const RenderArgs& args, Audio* audio)
{
    if (ReadFloatWav(args.path.c_str(), audio))
        return true;
    std::fprintf(stderr, "cannot read %s as a float WAV\n", args.path.c_str());
    return false;
}

int BenchMain(int argc, char** argv, size_t defaultCall, const std::function<int(const RenderArgs&)>& render)
{
    RenderArgs args;
    args.callSize = defaultCall;
    // Must precede Initialize and the unrecognized-argument check, which would reject --render=.
    // With an empty render the test short-circuits and that rejection is what happens.
    if (render && ParseRenderArgs(argc, argv, &args))
        return render(args);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The first match wins, and the result points into argv rather than to a copy. "--call=" with
// nothing after it gives an empty string, not null.
const char* FindArg(int argc, char** argv, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, length) == 0)
            return argv[i] + length;
    return nullptr;
}

void OutputDigest::Add(const float* const* channels, int numChannels, size_t n)
{
    // Frames are the outer loop, so the digest does not depend on call size: two calls of 256 hash
    // like one of 512.
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < numChannels; ++c)
        {
            uint32_t bits;
            // Copies the bit pattern, so 0.0 and -0.0 hash differently although they compare
            // equal.
            std::memcpy(&bits, &channels[c][i], sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
}

bool ParseRenderArgs(int argc, char** argv, RenderArgs* args)
{
    const char* path = FindArg(argc, argv, "--render=");
    if (path == nullptr)
        return false;
    args->path = path;
    if (const char* call = FindArg(argc, argv, "--call="))
    {
        const long n = std::atol(call);
        // atol gives 0 for text that is not a number, which also ends up as 1. A size of 0 would
        // keep RenderInCalls from ever advancing.
        args->callSize = n < 1 ? 1 : static_cast<size_t>(n);
    }
    return true;
}

} // namespace benchaudio
