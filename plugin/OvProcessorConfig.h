// The product-specific objects that OvProcessor asks for: the effect context, the shared
// log and preset-change manager, and the user manual's location.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

class OvfxC;
class OvLogHandle;
class OvPresetChangeMgr;

class OvProcessorConfig
{
public:
    virtual ~OvProcessorConfig() = default;
    // A new effect context (owned by the caller), or null.
    virtual OvfxC* createEffectContext() = 0;
    // Takes the module's shared log, setting it up from prefs on first use.
    virtual OvLogHandle* acquireLog(juce::PropertiesFile* prefs) = 0;
    // Gives one hold on the shared log back; the last one closes the log.
    virtual void releaseLog() = 0;
    // Takes the module's shared preset-change manager, making it on first use.
    virtual OvPresetChangeMgr* acquirePresetChangeMgr() = 0;
    // Gives one hold on the manager back; the last one deletes it.
    virtual void releasePresetChangeMgr() = 0;
    // The user manual.
    virtual juce::File getManualFile() = 0;
};
