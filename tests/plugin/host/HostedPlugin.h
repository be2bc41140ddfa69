#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in formats the host-side tests load.
enum class HostFormat
{
    vst3,
    lv2
};

// "VST3" or "LV2".
const char* formatName(HostFormat format);

// One plug-in instance loaded from the user's plug-in folders through JUCE's hosting
// classes, as a host loads it (message thread).
class HostedPlugin
{
public:
    explicit HostedPlugin(HostFormat format);
    ~HostedPlugin();

    // Scans the installed bundle; false (with error()) when the host cannot find it.
    bool describe();
    // Scans and instantiates; false (with error()) on failure.
    bool load(double sampleRate, int blockSize);
    // Releases, sets the layout's channel counts and prepares again.
    void prepare(double sampleRate, int blockSize);
    // Stops processing, asks for the layout and prepares again at the last rate and block
    // size, as a host does when the user changes a track's channels; false when refused.
    bool relayout(const juce::AudioProcessor::BusesLayout& layout);
    // Processes one block in place, as the host's audio callback would.
    void process(juce::AudioBuffer<float>& buffer);
    // Lets the message loop of this process run for the given time, in ms.
    static void pumpMessages(int milliseconds);

    const juce::PluginDescription& description() const { return m_description; }
    juce::AudioPluginInstance& instance() { return *m_instance; }
    // The host-side parameter with the given name, or null.
    juce::AudioProcessorParameter* findParameter(const juce::String& name);
    const juce::String& error() const { return m_error; }
    HostFormat format() const { return m_format; }

private:
    HostFormat m_format;
    std::unique_ptr<juce::AudioPluginFormat> m_pluginFormat;
    juce::PluginDescription m_description;
    std::unique_ptr<juce::AudioPluginInstance> m_instance;
    juce::MidiBuffer m_midi;
    double m_sampleRate = 48000.0;
    int m_blockSize = 512;
    juce::String m_error;
};
