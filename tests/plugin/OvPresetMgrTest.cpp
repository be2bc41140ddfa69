#include "plugin/OvPresetMgr.h"

#include "tests/plugin/PresetMgrFixture.h"

#include <cmath>

namespace
{

constexpr int kThresh = 2; // "Gate thresh"

using OvPresetMgrTest = PresetFileTest;

TEST_F(OvPresetMgrTest, SteppingWrapsAroundFactoryAndUserPresets)
{
    {
        PresetInstance noUser;
        // 4 factory presets, no user presets: previous from 0 goes to the last factory preset.
        noUser.list->prevPreset();
        EXPECT_EQ(noUser.list->getCurrentIndex(), 3);
    }
    writeBytes(presetFile(), twoUserPresets());
    PresetInstance instance;
    OvPresetMgr& list = *instance.list;
    ASSERT_EQ(list.getNumPresets(), 6); // 4 factory + 2 user
    list.selectPreset(5);
    EXPECT_EQ(instance.name(), "User Two");
    list.nextPreset();
    EXPECT_EQ(list.getCurrentIndex(), 0);
    list.prevPreset();
    EXPECT_EQ(list.getCurrentIndex(), 5);
    list.selectPreset(999); // beyond the end: the last preset
    EXPECT_EQ(list.getCurrentIndex(), 5);
    list.selectPreset(-3);
    EXPECT_EQ(list.getCurrentIndex(), 0);
}

TEST_F(OvPresetMgrTest, SelectingAPresetSetsTheHostAndTheModifiedMarkFollowsTheValues)
{
    PresetInstance instance;
    instance.manager->selectPreset(2);
    EXPECT_EQ(instance.name(), "Medium Gate");
    // Medium Gate's threshold of -18 dB is 0.75 on the threshold row.
    EXPECT_NEAR(instance.normalised(kThresh), 0.75f, 1e-6f);
    EXPECT_FALSE(instance.manager->isModified());

    struct Case
    {
        float normalised;
        const char* name;
        bool modified;
    };
    // Within 0.001 normalised the preset still matches; beyond it the name is marked once.
    const Case cases[] = {{0.7505f, "Medium Gate", false},
                          {0.76f, "Medium Gate*", true},
                          {0.77f, "Medium Gate*", true},
                          {0.75f, "Medium Gate", false}};
    for (const Case& c : cases)
    {
        instance.processor->setParamNormalised(kThresh, c.normalised);
        instance.manager->refreshModifiedMarks();
        EXPECT_EQ(instance.name(), c.name) << c.normalised;
        EXPECT_EQ(instance.manager->isModified(), c.modified) << c.normalised;
    }
    EXPECT_EQ(instance.list->getCurrentIndex(), 2);
}

TEST_F(OvPresetMgrTest, AnEmptyNameIsMarkedModifiedWithoutAStar)
{
    PresetInstance instance;
    instance.list->setDisplayName("");
    instance.processor->setParamNormalised(kThresh, 0.1f);
    instance.manager->refreshModifiedMarks();
    EXPECT_EQ(instance.name(), "");
    EXPECT_TRUE(instance.manager->isModified());
}

TEST_F(OvPresetMgrTest, WithoutHostParametersNothingIsAppliedOrMatched)
{
    PresetInstance failed(false); // a processor whose initialisation never ran has no host parameters
    ASSERT_FALSE(failed.manager->hasHostParameters());
    failed.list->selectPreset(2);
    failed.manager->applyCurrentSetting();
    failed.manager->refreshModifiedMarks();
    int found = -1;
    EXPECT_FALSE(failed.list->findMatchingPreset(&found));
    EXPECT_EQ(failed.name(), "Fast Gate"); // the setting is untouched
}

TEST_F(OvPresetMgrTest, TheCurrentUserPresetIsFoundAgainAfterAReorderAndSaveIsOffWhenItIsGone)
{
    writeBytes(presetFile(), twoUserPresets());
    PresetInstance instance;
    instance.list->selectPreset(5); // "User Two"
    ASSERT_TRUE(instance.list->canSaveOverCurrent());

    juce::Array<PresetRecord*> edited = instance.list->copyUserPresets();
    edited.swap(0, 1);
    instance.list->applyUserPresetManagerResult(edited);
    EXPECT_EQ(instance.list->getCurrentIndex(), 4); // "User Two" moved to the first user place
    EXPECT_EQ(instance.name(), "User Two");
    EXPECT_TRUE(instance.list->canSaveOverCurrent());

    // Deleting it in the manager: it is gone, so "Save" cannot write over it.
    edited = instance.list->copyUserPresets();
    PresetRecordFree(edited.removeAndReturn(0));
    instance.list->applyUserPresetManagerResult(edited);
    EXPECT_FALSE(instance.list->canSaveOverCurrent());
}

TEST_F(OvPresetMgrTest, TheManagerDialogCommitsOnOkOnlyAndCancelFreesItsWorkingCopy)
{
    writeBytes(presetFile(), twoUserPresets());
    const std::string before = readBytes(presetFile());
    PresetInstance instance;
    int result = 0;
    int shown = 0;
    instance.list->setUserPresetManagerDialog(
        [&](juce::Array<PresetRecord*>& working, std::function<void(int, juce::Array<PresetRecord*>&)> done)
        {
            shown = working.size();
            PresetRecordSetName(working[0], "Renamed");
            juce::Array<PresetRecord*> edited;
            if (result == 1)
                edited.swapWith(working);
            done(result, edited);
        });
    instance.list->showUserPresetManager(); // Cancel: the sanitizer build reports the copies if they leak
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(readBytes(presetFile()), before);
    EXPECT_EQ(instance.list->getUserPresetNames()[0], "User One");

    result = 1;
    instance.list->showUserPresetManager();
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("Renamed", "User Two"));
    EXPECT_NE(readBytes(presetFile()).find("\"Renamed\""), std::string::npos);
}

} // namespace
