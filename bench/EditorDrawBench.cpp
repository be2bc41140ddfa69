// Cost of the editor's most frequent drawing, as the meter timer causes it: one output meter bar
// (11 x 109, level and peak line) and one knob (44 x 36 dial frame) painted into an image of
// their size, each with what it shows changing on every pass, beside the check a bar makes when
// the meter timer finds nothing new to draw.
//
//   EditorDrawBench                Google Benchmark run: time per repaint
//
// Instructions per repaint: valgrind --tool=callgrind build-rel/bench/EditorDrawBench
// --benchmark_filter=<name> --benchmark_min_time=0.01, then the inclusive count of the benchmark's
// function divided by its iterations.
#include "bench/BenchAudio.h"
#include "editor/OvComponents.h"
#include "editor/OvMeters.h"
#include "plugin/TrvProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
const MeterPoint kOutputPoints[] = {{0.0f, -96.0f},        {1.0f / 6.0f, -48.0f}, {2.0f / 6.0f, -24.0f},
                                    {3.0f / 6.0f, -12.0f}, {4.0f / 6.0f, -6.0f},  {5.0f / 6.0f, -3.0f},
                                    {1.0f, 0.0f}};
const MeterBarSpec kOutputSpec = {"Orvell_DQ_OUTPUTmeter.png", false, false, true, kOutputPoints, 7};

// A level that walks down the scale and back, so every pass draws a different row count.
float walkingLevel(int64_t i)
{
    return -48.0f + static_cast<float>(i % 96) * 0.5f;
}

void BM_MeterBarRepaint(benchmark::State& state)
{
    OvValidMeterVal level(-96.0f);
    OvPeakIndMeterVal peak(-96.0f, 24.0f);
    OvMeterBar bar(kOutputSpec, &level, &peak);
    bar.setBounds(0, 0, 11, 109);
    juce::Image canvas(juce::Image::ARGB, 11, 109, true);
    int64_t i = 0;
    for (auto _ : state)
    {
        level.setValue(walkingLevel(i), true);
        peak.setValue(walkingLevel(i) + 3.0f, true);
        juce::Graphics g(canvas);
        bar.paintEntireComponent(g, true);
        ++i;
    }
    benchmark::DoNotOptimize(canvas.getPixelAt(5, 100));
}
BENCHMARK(BM_MeterBarRepaint);

void BM_MeterBarUnchangedCheck(benchmark::State& state)
{
    OvValidMeterVal level(-96.0f);
    OvMeterBar bar(kOutputSpec, &level, nullptr);
    bar.setBounds(0, 0, 11, 109);
    level.setValue(-12.0f, true);
    juce::Image canvas(juce::Image::ARGB, 11, 109, true);
    {
        juce::Graphics g(canvas);
        bar.paintEntireComponent(g, true);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bar.refresh());
}
BENCHMARK(BM_MeterBarUnchangedCheck);

void BM_KnobRepaint(benchmark::State& state)
{
    auto processor = std::make_unique<TrvProcessor>();
    processor->initialise();
    ImageStrip dial("Orvell_STANDARDS_dial.png", 131);
    OvLookAndFeel look;
    OvImageKnob knob("thresh", processor.get(), 2);
    knob.setLookAndFeel(&look);
    knob.setKnobStrip(&dial);
    knob.setBounds(0, 0, 44, 36);
    juce::Image canvas(juce::Image::ARGB, 44, 36, true);
    int64_t i = 0;
    for (auto _ : state)
    {
        knob.setValue(static_cast<double>(i % 131) / 130.0, juce::dontSendNotification);
        juce::Graphics g(canvas);
        knob.paintEntireComponent(g, true);
        ++i;
    }
    benchmark::DoNotOptimize(canvas.getPixelAt(22, 18));
    knob.setLookAndFeel(nullptr);
}
BENCHMARK(BM_KnobRepaint);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return benchaudio::BenchMain(argc, argv, 0, {});
}
