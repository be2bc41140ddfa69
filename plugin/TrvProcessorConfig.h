// Tarvex 6's configuration of the shared processor: a restoration context, and the
// module-wide log handle and preset-change manager, each reference-counted under its own
// module-wide lock (never both locks at once, never with the processor's lock).
#pragma once

#include "plugin/OvProcessorConfig.h"

class TrvProcessorConfig : public OvProcessorConfig
{
public:
    // A new OvRestC.
    OvfxC* createEffectContext() override;
    // Under the shared-log lock: the first holder makes the handle and sets the log up from prefs.
    OvLogHandle* acquireLog(juce::PropertiesFile* prefs) override;
    // Under the shared-log lock: the last holder closes the log file and deletes the handle.
    void releaseLog() override;
    // Under the manager's lock: the first holder makes the manager.
    OvPresetChangeMgr* acquirePresetChangeMgr() override;
    // Under the manager's lock: the last holder deletes it.
    void releasePresetChangeMgr() override;
    // common application data / "Orvell" / "Tarvex 6" / "Velmora Suite 6 Manual.pdf".
    juce::File getManualFile() override;

    // The module's holds on the shared log and on the manager (for tests).
    static int sharedLogHolders();
    static int sharedPresetChangeMgrHolders();
};
