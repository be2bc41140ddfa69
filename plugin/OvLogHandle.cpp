#include "plugin/OvLogHandle.h"

#include "engine/base/OvLog.h"
#include "plugin/OvEnvironment.h"
#include "plugin/OvPrefs.h"
#include "plugin/core/ProductDesc.h"

juce::File getLogFile()
{
    return getUserDataFolder().getChildFile(juce::String::fromUTF8(kProductDesc.name) + " log.txt");
}

void initLogFromPrefs(OvLogHandle&, juce::PropertiesFile& prefs)
{
    const int level = readPrefLogLevel(prefs);
    OvLogSetLevel(level);
    if (level == 0)
        return;

    OvLogSetDecor(readPrefInt(prefs, OvPrefKey::logDecor, OvLogGetDecor()));
    OvLogSetFlushLevel(readPrefInt(prefs, OvPrefKey::logFlushLevel, OvLogGetFlushLevel()));

    const juce::File file = getLogFile();
    juce::FileLogger::trimFileSize(file, kLogTrimBytes);
    if (!OvLogOpenFile(file.getFullPathName().toRawUTF8()))
        return;
    OvLogUseFileSink();
    OvLogBanner();
}
