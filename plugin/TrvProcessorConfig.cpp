/*
 * Makes effect contexts and hands out two objects shared by the whole module, the log handle and
 * the preset-change manager. Each has its own lock, pointer and count: the first acquire creates
 * the object, the last release deletes it, and a later acquire starts afresh. Every acquire needs
 * one matching release.
 */
#include "plugin/TrvProcessorConfig.h"

#include "engine/base/OvLog.h"
#include "plugin/OvEnvironment.h"
#include "plugin/OvLogHandle.h"
#include "plugin/OvPresetChangeMgr.h"
#include "plugin/OvRestC.h"

namespace
{

// The module-wide shared objects; the locks live as long as the module.
juce::CriticalSection sharedLogLock;
OvLogHandle* sharedLogHandle = nullptr;
int sharedLogRefCount = 0;

juce::CriticalSection sharedPresetChangeMgrLock;
TrvPresetChangeMgr* sharedPresetChangeMgr = nullptr;
int sharedPresetChangeMgrRefCount = 0;

} // namespace

OvfxC* TrvProcessorConfig::createEffectContext()
{
    return new OvRestC();
}

OvLogHandle* TrvProcessorConfig::acquireLog(juce::PropertiesFile* prefs)
{
    const juce::ScopedLock lock(sharedLogLock);
    if (sharedLogHandle == nullptr)
    {
        // Only the acquire that creates the handle applies preferences; prefs passed by later
        // holders are ignored while it lives.
        sharedLogHandle = new OvLogHandle();
        if (prefs != nullptr)
            initLogFromPrefs(*sharedLogHandle, *prefs);
    }
    ++sharedLogRefCount;
    return sharedLogHandle;
}

void TrvProcessorConfig::releaseLog()
{
    const juce::ScopedLock lock(sharedLogLock);
    if (sharedLogRefCount <= 0)
        return;
    // With two holders the count goes 2, 1, 0, and only the second release gets in here. Parked
    // lines are written first because they need the file still open.
    if (--sharedLogRefCount == 0 && sharedLogHandle != nullptr)
    {
        OvLogClearWriterThread(); // writes what other threads parked
        OvLogCloseFile();
        delete sharedLogHandle;
        sharedLogHandle = nullptr;
    }
}

OvPresetChangeMgr* TrvProcessorConfig::acquirePresetChangeMgr()
{
    const juce::ScopedLock lock(sharedPresetChangeMgrLock);
    if (sharedPresetChangeMgr == nullptr)
        sharedPresetChangeMgr = new TrvPresetChangeMgr();
    ++sharedPresetChangeMgrRefCount;
    return sharedPresetChangeMgr;
}

void TrvProcessorConfig::releasePresetChangeMgr()
{
    const juce::ScopedLock lock(sharedPresetChangeMgrLock);
    // An extra release stops here, so the count cannot go below 0 and throw off the next acquire.
    if (sharedPresetChangeMgrRefCount <= 0)
        return;
    if (--sharedPresetChangeMgrRefCount == 0 && sharedPresetChangeMgr != nullptr)
    {
        delete sharedPresetChangeMgr;
        sharedPresetChangeMgr = nullptr;
    }
}

juce::File TrvProcessorConfig::getManualFile()
{
    return getCommonDataFolder().getChildFile("Velmora Suite 6 Manual.pdf");
}

int TrvProcessorConfig::sharedLogHolders()
{
    const juce::ScopedLock lock(sharedLogLock);
    return sharedLogRefCount;
}

int TrvProcessorConfig::sharedPresetChangeMgrHolders()
{
    const juce::ScopedLock lock(sharedPresetChangeMgrLock);
    return sharedPresetChangeMgrRefCount;
}
