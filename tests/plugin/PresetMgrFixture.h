// A plug-in instance with the preset list and manager its editor would make, over the user preset
// file in the tests' temporary HOME; helpers to read and write that file directly.
#pragma once

#include "plugin/OvEnvironment.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPresetMgr.h"
#include "plugin/TrvProcessor.h"
#include "plugin/core/ProductDesc.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>

struct PresetInstance
{
    // A processor initialised as the wrappers do, then the editor's list and manager (reloaded).
    explicit PresetInstance(bool initialise = true)
    {
        processor = std::make_unique<TrvProcessor>();
        if (initialise)
            processor->initialise();
        open();
    }
    ~PresetInstance() { close(); }

    // What the editor does when it opens and closes.
    void open()
    {
        list = std::make_unique<OvPresetMgr>();
        list->initFromProductDesc(kProductDesc);
        manager = std::make_unique<OvPluginPresetMgr>(*processor);
        manager->addList(list.get());
        manager->reloadUserPresets();
    }
    void close()
    {
        manager.reset();
        list.reset();
    }

    float normalised(int i) const { return processor->getOvParameter(i)->getValue(); }
    std::string name() const { return manager->getCurrentSettingName().toStdString(); }

    std::unique_ptr<TrvProcessor> processor;
    std::unique_ptr<OvPresetMgr> list;
    std::unique_ptr<OvPluginPresetMgr> manager;
};

inline juce::File presetFile()
{
    return getPresetTextFile(kProductDesc.name);
}

inline std::string readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block.toString().toStdString();
}

inline void writeBytes(const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
}

// Lets the message thread deliver pending change messages.
inline void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

#include "plugin/OvPresetFile.h"

#include <gtest/gtest.h>

// Every test starts without a user preset file and without a simulated write failure.
class PresetFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OvPresetFileSetFaultHook(nullptr);
        presetFile().getParentDirectory().deleteRecursively();
    }
    void TearDown() override { OvPresetFileSetFaultHook(nullptr); }
};

// Two records of this product, as the writer writes them.
inline std::string twoUserPresets()
{
    return "preset name = \"User One\", plug = Tarvex 6, version = 607, numparam = 10\n"
           "1 0 -30 10 1 100\n2 1 0 0\n"
           "preset name = \"User Two\", plug = Tarvex 6, version = 607, numparam = 10\n"
           "1 0 -50 20 1 200\n0 2 -3 0\n";
}
