/*
 * Drives one plug-in through JUCE's hosting classes: the chosen format yields a description, and
 * from it an instance that is prepared and fed blocks. load() must succeed before anything that
 * processes, prepares or looks up parameters, since these use the instance unchecked.
 */
#include "tests/plugin/host/HostedPlugin.h"

const char* formatName(HostFormat format)
{
    return format == HostFormat::vst3 ? "VST3" : "LV2";
}

HostedPlugin::HostedPlugin(HostFormat format) : m_format(format)
{
    if (format == HostFormat::vst3)
        m_pluginFormat = std::make_unique<juce::VST3PluginFormat>();
    else
        m_pluginFormat = std::make_unique<juce::LV2PluginFormat>();
}

HostedPlugin::~HostedPlugin()
{
    // Null when load() was never called or failed.
    if (m_instance != nullptr)
        m_instance->releaseResources();
    m_instance.reset();
}

bool HostedPlugin::describe()
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // A VST3 is looked up by its bundle path, an LV2 by its URI.
    const juce::String id = m_format == HostFormat::vst3
                                ? home.getChildFile(".vst3").getChildFile("Tarvex 6.vst3").getFullPathName()
                                : juce::String(TARVEX_LV2_URI);
    juce::OwnedArray<juce::PluginDescription> found;
    m_pluginFormat->findAllTypesForFile(found, id);
    if (found.isEmpty())
    {
        m_error = juce::String(formatName(m_format)) + " host found nothing at " + id;
        return false;
    }
    // Copied, because the array deletes its descriptions on return.
    m_description = *found[0];
    return true;
}

bool HostedPlugin::load(double sampleRate, int blockSize)
{
    if (!describe())
        return false;
    m_instance = m_pluginFormat->createInstanceFromDescription(m_description, sampleRate, blockSize, m_error);
    if (m_instance == nullptr)
        return false;
    prepare(sampleRate, blockSize);
    return true;
}

void HostedPlugin::prepare(double sampleRate, int blockSize)
{
    m_sampleRate = sampleRate;
    m_blockSize = blockSize;
    m_instance->releaseResources();
    m_instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    m_instance->prepareToPlay(sampleRate, blockSize);
}

bool HostedPlugin::relayout(const juce::AudioProcessor::BusesLayout& layout)
{
    m_instance->releaseResources();
    // The answer is kept while prepare() runs either way, so a refused layout still leaves the
    // plug-in ready to process.
    const bool accepted = m_instance->setBusesLayout(layout);
    prepare(m_sampleRate, m_blockSize);
    return accepted;
}

void HostedPlugin::process(juce::AudioBuffer<float>& buffer)
{
    // The buffer is reused, so events the plug-in wrote in one block would otherwise be its input
    // in the next.
    m_midi.clear();
    m_instance->processBlock(buffer, m_midi);
}

void HostedPlugin::pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::AudioProcessorParameter* HostedPlugin::findParameter(const juce::String& name)
{
    // Names are compared in full, up to 128 characters, and the first match wins.
    for (auto* param : m_instance->getParameters())
        if (param->getName(128) == name)
            return param;
    return nullptr;
}
