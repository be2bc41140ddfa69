#include "plugin/OvLogHandle.h"

#include "engine/base/OvLog.h"
#include "plugin/OvEnvironment.h"
#include "plugin/OvPrefs.h"
#include "plugin/core/ProductDesc.h"

juce::File getLogFile()
{
    return getUserDataFolder().getChildFile(juce::String::fromUTF8(kProductDesc.name) + " log.txt");
}

namespace
{
// The thread that writes the log: the message thread (the calling thread while there is none).
pthread_t logWriterThread()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return pthread_self();
    // JUCE's thread ids on this platform are the threads' pthread_t values.
    return reinterpret_cast<pthread_t>(messageManager->getCurrentMessageThread());
}
} // namespace

void initLogFromPrefs(OvLogHandle&, juce::PropertiesFile& prefs)
{
    const int level = readPrefLogLevel(prefs);
    OvLogSetLevel(level);
    if (level == 0)
        return;

    // From the first line on only the message thread writes: an instance built on a host's thread (as
    // LV2 hosts build them) parks its lines like the audio thread does, and the message thread writes
    // them at its next line or latency watch tick.
    OvLogNameWriterThread(logWriterThread());

    OvLogSetDecor(readPrefInt(prefs, OvPrefKey::logDecor, OvLogGetDecor()));
    OvLogSetFlushLevel(readPrefInt(prefs, OvPrefKey::logFlushLevel, OvLogGetFlushLevel()));

    const juce::File file = getLogFile();
    juce::FileLogger::trimFileSize(file, kLogTrimBytes);
    if (!OvLogOpenFile(file.getFullPathName().toRawUTF8()))
        return;
    OvLogUseFileSink();
    OvLogBanner();
}
