#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tarvex 6's processor. Until the restoration chain is wired in it passes audio
// through unchanged, with the product's buses and layouts.
class TrvProcessor : public juce::AudioProcessor
{
public:
    TrvProcessor();
    ~TrvProcessor() override;

    // One stereo input bus "Input" and one stereo output bus "Output", enabled.
    static BusesProperties makeBusesProperties();

    const juce::String getName() const override;
    juce::StringArray getAlternateDisplayNames() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // Audio thread: processes the block in place.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& block) override;
    void setStateInformation(const void* data, int size) override;
};
