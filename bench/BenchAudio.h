// Audio for the benchmarks: a 32-bit float WAV read whole into memory, cut into host calls and
// de-interleaved into the work channels of each call, or a synthetic speech-like signal when no file
// is given. Used by every benchmark that quotes figures on speech, so they all run on the same input
// the same way.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace benchaudio
{

// Interleaved samples of one or two channels. Read from a file they are not zero-filled first, so a
// pass over a long file adds next to nothing to an instruction count beyond the code under test.
struct Audio
{
    std::unique_ptr<float[]> samples;
    size_t frames = 0;
    int channels = 0;
    float sampleRate = 48000.0f;
};

// Reads a 32-bit float WAV of one or two channels into *audio; false (audio unchanged in use) when the
// file is missing, truncated or of another kind.
bool ReadFloatWav(const char* path, Audio* audio);

// Copies n frames from frame pos into the two work channels (a mono file feeds both); the caller keeps
// pos + n within audio.frames. Cheap enough to run before every host call.
void Deinterleave(const Audio& audio, size_t pos, size_t n, float* left, float* right);

// Stereo 48 kHz speech-like material (voiced bursts between low-level noise pauses, so a gate opens
// and closes), frames long; the channels differ slightly. The same samples on every run.
Audio SyntheticSpeech(size_t frames);

// The benchmark input: the WAV named by TARVEX_BENCH_WAV when that is set (null when it cannot be read),
// else seconds of synthetic speech. *what := a line naming the source. Loaded once per process.
const Audio* BenchSource(double seconds, std::string* what);

// BenchSource for a running benchmark: labels the benchmark with the source, or skips it with an error
// when the WAV cannot be read (then returns null).
const Audio* BenchSourceFor(benchmark::State& state, double seconds);

// Runs process(n) once per host call of callSize frames (the last call may be shorter) over the whole
// of audio, copying each call's input into left and right (callSize floats each) just before the
// call, as a host fills its buffers. Nothing else runs per frame, so an instruction count of the pass
// holds the code under test and the copy only.
template <typename Process>
void RenderInCalls(const Audio& audio, size_t callSize, float* left, float* right, Process&& process)
{
    for (size_t pos = 0; pos < audio.frames; pos += callSize)
    {
        const size_t n = audio.frames - pos < callSize ? audio.frames - pos : callSize;
        Deinterleave(audio, pos, n, left, right);
        process(n);
    }
}

// The start frames of successive host calls of one size, walking through the audio and starting over
// before a call that would run past its end.
struct CallWalk
{
    size_t pos = 0;
    // The start of the next call of callSize frames in audio of frames frames (0 when shorter).
    size_t Next(size_t frames, size_t callSize)
    {
        const size_t start = pos + callSize <= frames ? pos : 0;
        pos = start + callSize;
        return start;
    }
};

// Reports framesPerIteration stereo frames per benchmark iteration as time per frame
// ("time_per_frame", shown in seconds with an SI prefix, e.g. "20n" = 20 ns) and as the real-time
// factor ("realtime_factor": seconds of audio at sampleRate per second of processing).
void SetFrameCounters(benchmark::State& state, size_t framesPerIteration, float sampleRate);

// Settings of a render pass, given as --render=FILE [--call=N].
struct RenderArgs
{
    std::string path;
    size_t callSize = 512; // samples per host call
};
// Fills *args from the arguments and returns true when --render= is among them; callSize keeps the
// value it had without --call=, and a --call= below 1 becomes 1.
bool ParseRenderArgs(int argc, char** argv, RenderArgs* args);

// Reads the WAV of a render pass into *audio; false, with a line on stderr, when it cannot be read.
bool ReadRenderAudio(const RenderArgs& args, Audio* audio);

// Work buffers of one host call: channels 0..1 hold the audio (processed in place), 2..3 the
// residual outputs of the effects that have them.
struct WorkChannels
{
    static constexpr int kCount = 4;
    std::vector<float> data[kCount];
    float* ptrs[kCount];
    explicit WorkChannels(size_t call)
    {
        for (int c = 0; c < kCount; ++c)
        {
            data[c].assign(call, 0.0f);
            ptrs[c] = data[c].data();
        }
    }
};

// The main of a benchmark program. With --render=FILE [--call=N] (the call size defaulting to
// defaultCall), render runs one pass over the file and its result is the exit code; otherwise the
// registered benchmarks run (an unknown argument is an error). render may be empty: no render mode.
int BenchMain(int argc, char** argv, size_t defaultCall, const std::function<int(const RenderArgs&)>& render);

// A digest of every output sample's bits (FNV-1a, 64 bits), fed call by call, frame by frame, channel
// by channel, to show that a change leaves an output bit for bit the same.
struct OutputDigest
{
    uint64_t hash = 14695981039346656037ull;
    // Adds n frames of numChannels channels.
    void Add(const float* const* channels, int numChannels, size_t n);
};

// Value of an argument "--name=value" (name given with its leading dashes and "="), or null.
const char* FindArg(int argc, char** argv, const char* prefix);

} // namespace benchaudio
