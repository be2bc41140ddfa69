// Audio for the editor tests: a sine run through a processor as a host runs it.
#pragma once

#include "plugin/OvProcessor.h"
#include "tests/support/Signals.h"

#include <vector>

namespace editortest
{

// Runs seconds of a frequency Hz sine of peak amplitude through processor on both channels, in
// 512-sample blocks at 48 kHz (whole blocks only).
inline void processSine(OvProcessor& processor, double seconds, float peak, double frequency = 1000.0)
{
    const int total = static_cast<int>(seconds * 48000.0);
    const std::vector<float> sine = testsig::Sine(total, frequency, 48000.0, peak);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int start = 0; start + 512 <= total; start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, sine.data() + start, 512);
        processor.processBlock(buffer, midi);
    }
}

} // namespace editortest
