#include "plugin/TrvProcessor.h"

TrvProcessor::TrvProcessor() : juce::AudioProcessor(makeBusesProperties()) {}

TrvProcessor::~TrvProcessor() = default;

juce::AudioProcessor::BusesProperties TrvProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String TrvProcessor::getName() const
{
    return "Tarvex 6";
}

juce::StringArray TrvProcessor::getAlternateDisplayNames() const
{
    return {"TRV6", "TRVx6"};
}

void TrvProcessor::prepareToPlay(double, int) {}

void TrvProcessor::releaseResources() {}

void TrvProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());
}

bool TrvProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void TrvProcessor::getStateInformation(juce::MemoryBlock& block)
{
    block.setSize(0);
}

void TrvProcessor::setStateInformation(const void*, int) {}

// The factory every format wrapper calls for each new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TrvProcessor();
}
