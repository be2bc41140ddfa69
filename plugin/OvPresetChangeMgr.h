// Tells every instance's preset manager in the module that the user preset file was
// rewritten. One object per loaded module, shared by reference count (TrvProcessorConfig).
#pragma once

#include <juce_events/juce_events.h>

class OvPresetChangeMgr : public juce::ChangeBroadcaster
{
};

class TrvPresetChangeMgr : public OvPresetChangeMgr
{
};
