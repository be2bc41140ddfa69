// Cost of the open editor on the message thread while audio runs, per meter tick at the default
// 50 ms (20 ticks a second): the editor's tick (parameter poll and three meter reads), the gate
// display's tick (drain, trim), and the drawing those ticks cause: the gate display on the 4 s,
// 48 dB axes with its two lines and the threshold, the four meter bars and the two peak readouts,
// painted into images of their size. Between ticks 50 ms of speech with pauses run through the
// processor (not timed).
//
//   EditorTickBench    Google Benchmark run: time per tick; "cpu_percent" is that time x 20 / s
//
// Instructions per tick: valgrind --tool=callgrind build-rel/bench/EditorTickBench
// --benchmark_min_time=0.01, then the benchmark function's inclusive count over its iterations.
#include "bench/BenchAudio.h"
#include "editor/TrvEditor.h"
#include "plugin/OvPrefs.h"
#include "plugin/TrvProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kTickSamples = 2400; // 50 ms at 48 kHz
constexpr int kBlock = 480;

void paintInto(juce::Component& component, juce::Image& canvas)
{
    juce::Graphics g(canvas);
    component.paintEntireComponent(g, true);
}

void BM_EditorTickWithAudio(benchmark::State& state)
{
    std::string what;
    const benchaudio::Audio* audio = benchaudio::BenchSource(60.0, &what);
    auto processor = std::make_unique<TrvProcessor>();
    processor->initialise();
    writePrefInt(*processor->getPrefs(), OvPrefKey::gateHorizAxis, 2);
    writePrefInt(*processor->getPrefs(), OvPrefKey::gateVertAxis, 1);
    processor->prepareToPlay(48000.0, kBlock);
    TrvEditor editor(*processor);
    editor.stopTimer();
    editor.getGateView().stopTimer();

    juce::Image viewCanvas(juce::Image::ARGB, 393, 177, true);
    juce::Image barCanvas(juce::Image::ARGB, 11, 109, true);
    juce::Image textCanvas(juce::Image::ARGB, 18, 15, true);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    size_t pos = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int done = 0; done < kTickSamples; done += kBlock)
        {
            if (pos + kBlock > audio->frames)
                pos = 0;
            benchaudio::Deinterleave(*audio, pos, kBlock, buffer.getWritePointer(0),
                                     buffer.getWritePointer(1));
            processor->processBlock(buffer, midi);
            pos += kBlock;
        }
        state.ResumeTiming();

        editor.timerCallback();
        editor.getGateView().timerCallback();
        paintInto(editor.getGateView(), viewCanvas);
        for (int ch = 0; ch < 2; ++ch)
        {
            paintInto(editor.getOutputBar(ch), barCanvas);
            paintInto(editor.getPeakText(ch), textCanvas);
        }
        paintInto(editor.getGateLevelBar(), barCanvas);
        paintInto(editor.getGateGainBar(), barCanvas);
    }
    state.counters["cpu_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / (20.0 * 100.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(what);
    benchmark::DoNotOptimize(viewCanvas.getPixelAt(200, 100));
}
BENCHMARK(BM_EditorTickWithAudio)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return benchaudio::BenchMain(argc, argv, 0, {});
}
