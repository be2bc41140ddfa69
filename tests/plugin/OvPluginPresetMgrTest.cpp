#include "plugin/OvPluginPresetMgr.h"

#include "engine/fx/FxUIParam.h"
#include "plugin/OvPresetFile.h"
#include "tests/plugin/PresetMgrFixture.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kEnable = 0;
constexpr int kThresh = 2;
constexpr int kRatio = 3;

using OvPluginPresetMgrTest = PresetFileTest;

// Records values and gestures a parameter's listeners are sent.
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float value) override { values.push_back(value); }
    void parameterGestureChanged(int, bool starting) override { gestures.push_back(starting); }
    std::vector<float> values;
    std::vector<bool> gestures;
};

std::string header(const char* name, const char* plug = "Tarvex 6", int numparam = 10)
{
    return std::string("preset name = \"") + name + "\", plug = " + plug +
           ", version = 607, numparam = " + std::to_string(numparam) + "\n";
}

TEST_F(OvPluginPresetMgrTest, UndoAfterAPresetRestoresTheValuesAndTheName)
{
    PresetInstance instance;
    instance.manager->selectPreset(2);
    ASSERT_EQ(instance.name(), "Medium Gate");
    instance.manager->Undo();
    EXPECT_EQ(instance.name(), "Fast Gate");
    EXPECT_FLOAT_EQ(instance.processor->getParamValue(kThresh), -40.0f); // Fast Gate's threshold
    instance.manager->Undo(); // a second undo returns to the preset
    EXPECT_EQ(instance.name(), "Medium Gate");
    EXPECT_FLOAT_EQ(instance.processor->getParamValue(kThresh), -18.0f);
}

TEST_F(OvPluginPresetMgrTest, SettingsAAndBKeepTheirOwnValuesAndUndoAndOutliveTheEditor)
{
    PresetInstance instance;
    instance.manager->selectB();
    instance.manager->selectPreset(3); // B := Mild Gate (-24 dB)
    instance.manager->selectA();
    EXPECT_FLOAT_EQ(instance.processor->getParamValue(kThresh), -40.0f);
    instance.manager->selectPreset(2); // A := Medium Gate, its undo copy Fast Gate
    instance.manager->selectB();
    EXPECT_FLOAT_EQ(instance.processor->getParamValue(kThresh), -24.0f); // B's values reach the host
    EXPECT_EQ(instance.name(), "Mild Gate");
    instance.manager->Undo(); // B's undo copy: the factory preset 0 it started as
    EXPECT_EQ(instance.name(), "Fast Gate");

    // The editor closes and opens again: A, B and both undo copies are as they were.
    instance.close();
    instance.open();
    EXPECT_EQ(instance.manager->getCurrentSettingIndex(), 1);
    EXPECT_STREQ(PresetRecordGetName(instance.manager->getSetting(0)), "Medium Gate");
    EXPECT_STREQ(PresetRecordGetName(instance.manager->getUndoSetting(0)), "Fast Gate");
    EXPECT_STREQ(PresetRecordGetName(instance.manager->getUndoSetting(1)), "Mild Gate");
    instance.manager->selectA();
    EXPECT_FLOAT_EQ(instance.processor->getParamValue(kThresh), -18.0f);
    instance.manager->Undo();
    EXPECT_EQ(instance.name(), "Fast Gate");
}

TEST_F(OvPluginPresetMgrTest, CopyDuplicatesTheSettingWithoutApplyingAndBadIndexesAreIgnored)
{
    PresetInstance instance;
    instance.manager->selectPreset(2);
    instance.manager->copyToOtherSetting();
    EXPECT_STREQ(PresetRecordGetName(instance.manager->getSetting(1)), "Medium Gate");
    EXPECT_FLOAT_EQ(instance.manager->getSetting(1)->values[kThresh], -18.0f);

    const float before = instance.processor->getParamValue(kThresh);
    instance.manager->setParam(10, 5.0f, false); // index 10 = the parameter count
    instance.manager->setParam(-1, 5.0f, false);
    instance.manager->sendParamToHost(10, 5.0f);
    EXPECT_FLOAT_EQ(instance.processor->getParamValue(kThresh), before);
}

TEST_F(OvPluginPresetMgrTest, BypassMovesTheEnableAndTheHostBypassTogetherInsideGestures)
{
    PresetInstance instance;
    auto* enable = instance.processor->getOvParameter(kEnable);
    auto* bypass = instance.processor->getBypassParameter();
    HostRecorder enableSeen, bypassSeen;
    enable->addListener(&enableSeen);
    bypass->addListener(&bypassSeen);

    instance.manager->setBypass(true);
    EXPECT_TRUE(instance.manager->isBypassed());
    EXPECT_EQ(enableSeen.values, std::vector<float>{0.0f});
    EXPECT_EQ(bypassSeen.values, std::vector<float>{1.0f});
    EXPECT_EQ(enableSeen.gestures, (std::vector<bool>{true, false}));
    EXPECT_EQ(bypassSeen.gestures, (std::vector<bool>{true, false}));

    instance.manager->setBypass(false);
    EXPECT_FALSE(instance.manager->isBypassed());
    EXPECT_EQ(enableSeen.values.back(), 1.0f);
    EXPECT_EQ(bypassSeen.values.back(), 0.0f);
    enable->removeListener(&enableSeen);
    bypass->removeListener(&bypassSeen);
}

TEST_F(OvPluginPresetMgrTest, SaveAsWritesTheRecordAndTheOtherManagerReloadsKeepingItsName)
{
    PresetInstance saver, other;
    other.manager->selectPreset(2);
    ASSERT_TRUE(saver.manager->saveAsNewPreset("My"));
    EXPECT_EQ(readBytes(presetFile()), header("My") + "1 0 -40 50 0.1 30\n2 0 0 0\n");
    EXPECT_EQ(saver.name(), "My");
    EXPECT_EQ(saver.list->getCurrentIndex(), 4);

    deliverMessages();
    EXPECT_EQ(other.list->getUserPresetNames(), juce::StringArray("My"));
    EXPECT_EQ(other.name(), "Medium Gate");
    EXPECT_EQ(other.list->getCurrentIndex(), 2);
    EXPECT_EQ(saver.list->getNumUserPresets(), 1);
}

TEST_F(OvPluginPresetMgrTest, AManagerWindowOpenedBeforeAnotherSaveKeepsBothNewPresets)
{
    writeBytes(presetFile(), twoUserPresets());
    PresetInstance first, second;
    juce::Array<PresetRecord*> working = first.list->copyUserPresets(); // the window opens

    second.manager->selectPreset(3);
    ASSERT_TRUE(second.manager->saveAsNewPreset("From Second"));

    // The window still holds the older list; it renames one preset and reorders, then OK.
    PresetRecordSetName(working[0], "Renamed One");
    working.swap(0, 1);
    first.list->applyUserPresetManagerResult(working);
    EXPECT_EQ(first.list->getUserPresetNames(), juce::StringArray("User Two", "Renamed One", "From Second"));

    deliverMessages();
    second.manager->refreshModifiedMarks();
    EXPECT_EQ(second.list->getUserPresetNames(), first.list->getUserPresetNames());
}

TEST_F(OvPluginPresetMgrTest, AManagerWindowOpenWhileReloadsRunKeepsThePresetAnotherInstanceSaved)
{
    writeBytes(presetFile(), twoUserPresets());
    PresetInstance first, second;
    juce::Array<PresetRecord*> working = first.list->copyUserPresets(); // the window opens

    ASSERT_TRUE(second.manager->saveAsNewPreset("From Second"));
    // While the window is open the first editor goes on living: the change message arrives and its tick
    // runs, so its list is read again and now holds the new preset.
    deliverMessages();
    first.manager->refreshModifiedMarks();
    ASSERT_EQ(first.list->getNumUserPresets(), 3);

    PresetRecordSetName(working[1], "Renamed Two");
    first.list->applyUserPresetManagerResult(working); // OK
    EXPECT_EQ(first.list->getUserPresetNames(), juce::StringArray("User One", "Renamed Two", "From Second"));
    const std::string file = readBytes(presetFile());
    EXPECT_NE(file.find("\"From Second\""), std::string::npos);
    EXPECT_EQ(file.find("\"User Two\""), std::string::npos); // renamed, not duplicated
}

TEST_F(OvPluginPresetMgrTest, AFileThatExistsButCannotBeOpenedIsNeverReplaced)
{
    struct Case
    {
        const char* how;
        bool byPermissions;
    };
    // The fault hook fails the opening as missing read permission does; a file without read permission does
    // it for real, where the tests do not run as root (root reads any file).
    const Case cases[] = {{"fault hook", false}, {"permissions", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        writeBytes(presetFile(), twoUserPresets());
        PresetInstance instance;
        if (c.byPermissions)
        {
            ::chmod(presetFile().getFullPathName().toRawUTF8(), 0);
            if (::access(presetFile().getFullPathName().toRawUTF8(), R_OK) == 0)
            {
                ::chmod(presetFile().getFullPathName().toRawUTF8(), 0644);
                continue; // this user reads it anyway
            }
        }
        else
        {
            OvPresetFileSetFaultHook([](const char* step) { return std::strcmp(step, "read") != 0; });
        }
        juce::String title, why;
        instance.manager->onFileError = [&](const juce::String& t, const juce::String& w)
        {
            title = t;
            why = w;
        };
        LogCapture log(2);
        EXPECT_FALSE(instance.manager->saveAsNewPreset("New"));
        OvPresetFileSetFaultHook(nullptr);
        ::chmod(presetFile().getFullPathName().toRawUTF8(), 0644);
        EXPECT_EQ(readBytes(presetFile()), twoUserPresets());
        EXPECT_EQ(title, "Presets not saved");
        EXPECT_TRUE(why.contains("cannot be read")) << why;
        EXPECT_TRUE(log.contains("cannot write preset file"));

        // Once it can be read again, the next save writes the new preset beside the others.
        ASSERT_TRUE(instance.manager->save());
        EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("User One", "User Two", "New"));
    }
}

TEST_F(OvPluginPresetMgrTest, EditsWhoseSaveFailedSurviveReloadsAndTheNextGoodSaveWritesThem)
{
    writeBytes(presetFile(), twoUserPresets());
    PresetInstance failing, other;
    OvPresetFileSetFaultHook([](const char* step) { return std::strcmp(step, "rename") != 0; });
    EXPECT_FALSE(failing.manager->saveAsNewPreset("Pending"));
    juce::Array<PresetRecord*> edited = failing.list->copyUserPresets();
    PresetRecordFree(edited.removeAndReturn(0)); // deletes "User One" in the manager window, then OK
    failing.list->applyUserPresetManagerResult(edited);
    OvPresetFileSetFaultHook(nullptr);
    EXPECT_EQ(failing.list->getUserPresetMenuNames(), juce::StringArray("User Two", "Pending (not saved)"));

    // Another instance saves; the failing one reloads twice (message and tick) and keeps its edits.
    deliverMessages();
    ASSERT_TRUE(other.manager->saveAsNewPreset("From Other"));
    deliverMessages();
    failing.manager->reloadUserPresets();
    EXPECT_EQ(failing.list->getUserPresetMenuNames(),
              juce::StringArray("User Two", "Pending (not saved)", "From Other"));

    ASSERT_TRUE(failing.manager->save());
    EXPECT_EQ(failing.list->getUserPresetMenuNames(), juce::StringArray("User Two", "Pending", "From Other"));
    const std::string file = readBytes(presetFile());
    EXPECT_EQ(file.find("User One"), std::string::npos); // the user's own delete
    EXPECT_NE(file.find("\"Pending\""), std::string::npos);
    EXPECT_NE(file.find("\"From Other\""), std::string::npos);
}

TEST_F(OvPluginPresetMgrTest, RecordsOfAnotherVersionAreWrittenBackAsReadAndMadeFitOnlyWhenApplied)
{
    // A record of a later version with twelve values, and one of this version spaced by hand.
    const std::string twelve = "preset name = \"Twelve\", plug = Tarvex 6, version = 700, numparam = 12\n"
                               "1 0 -30 4 1 100\n2 1 0 0 11 12\n";
    const std::string spaced = header("Spaced") + "1  0 -20   4 1 100\n\t2 1 0 0\n";
    writeBytes(presetFile(), twelve + spaced);
    PresetInstance instance;
    ASSERT_TRUE(instance.manager->saveAsNewPreset("Unrelated"));
    EXPECT_EQ(readBytes(presetFile()).rfind(twelve + spaced, 0), 0u);

    instance.manager->selectPreset(4); // "Twelve": its first ten values reach the host
    EXPECT_EQ(instance.processor->getParamValue(kThresh), -30.0f);
    EXPECT_EQ(instance.processor->getParamValue(kRatio), 4.0f);
    EXPECT_EQ(instance.name(), "Twelve");
    EXPECT_FALSE(instance.manager->isModified());
}

TEST_F(OvPluginPresetMgrTest, SavingOverARecordWithFewerValuesStoresThemAll)
{
    writeBytes(presetFile(), header("Three", "Tarvex 6", 3) + "1 0 -20\n");
    PresetInstance instance;
    instance.manager->selectPreset(4); // the other seven from factory preset 0
    instance.processor->setParamNormalised(kRatio, 0.5f);
    instance.manager->refreshModifiedMarks();
    ASSERT_TRUE(instance.manager->saveOverCurrentPreset());
    const PresetRecord* saved = instance.list->getPreset(4);
    ASSERT_EQ(saved->numparam, 10);
    EXPECT_EQ(saved->values[kThresh], -20.0f);
    // Read back from the file, which keeps six significant digits.
    EXPECT_NEAR(saved->values[kRatio], instance.processor->getParamValue(kRatio), 1e-4f);
    EXPECT_NE(readBytes(presetFile()).find("numparam = 10"), std::string::npos);
}

TEST_F(OvPluginPresetMgrTest, AFileBeyondTheSizeLimitIsRefusedUnreadAndNeverReplaced)
{
    writeBytes(presetFile(), twoUserPresets());
    PresetInstance instance;
    juce::StringArray told;
    instance.manager->onFileError = [&](const juce::String& title, const juce::String&) { told.add(title); };
    // The file grows to 32 MiB, far beyond the limit (sparse, so the test writes nothing).
    ASSERT_EQ(::truncate(presetFile().getFullPathName().toRawUTF8(), 32 << 20), 0);
    instance.manager->refreshModifiedMarks();
    instance.manager->refreshModifiedMarks(); // the same file on the next tick: not read, not told again
    EXPECT_EQ(told, juce::StringArray("Presets not read"));
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("User One", "User Two")); // kept
    EXPECT_FALSE(instance.manager->saveAsNewPreset("New"));
    EXPECT_EQ(told, juce::StringArray("Presets not read", "Presets not saved"));
    EXPECT_EQ(presetFile().getSize(), 32 << 20);
}

TEST_F(OvPluginPresetMgrTest, AnImportThatIsRefusedOrHoldsNoPresetTellsTheUserWhy)
{
    PresetInstance instance;
    const juce::File folder = presetFile().getParentDirectory();
    const juce::File huge = folder.getChildFile("huge.txt");
    writeBytes(huge, ";");
    ASSERT_EQ(::truncate(huge.getFullPathName().toRawUTF8(), 32 << 20), 0);
    const juce::File wav = folder.getChildFile("take.wav");
    writeBytes(wav, std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24));
    const juce::File text = folder.getChildFile("notes.txt");
    writeBytes(text, "; presets to try\nshopping list\n");
    struct Case
    {
        juce::File file;
        int added;
        const char* because;
    };
    const Case cases[] = {{huge, -1, "larger than"},
                          {wav, 0, "holds no preset"},
                          {text, 0, "holds no preset"},
                          {folder.getChildFile("missing.txt"), -1, "no such file"}};
    for (const Case& c : cases)
    {
        juce::String title, why;
        instance.manager->onFileError = [&](const juce::String& t, const juce::String& w)
        {
            title = t;
            why = w;
        };
        EXPECT_EQ(instance.manager->loadPresetFile(c.file), c.added) << c.file.getFileName();
        EXPECT_EQ(title, "Presets not imported") << c.file.getFileName();
        EXPECT_TRUE(why.contains(c.because)) << why;
    }
    EXPECT_EQ(instance.list->getNumUserPresets(), 0);
}

TEST_F(OvPluginPresetMgrTest, AReadErrorIsLoggedWithTheReadersMessageAndOnlyTheRecordsBeforeItAreUsed)
{
    const std::string file = twoUserPresets() + "presets name = \"Typo\"\n" + header("After") +
                             "1 0 -30 10 1 100\n2 1 0 0\n";
    writeBytes(presetFile(), file);
    PresetInstance instance;
    LogCapture log(2); // after the instance, whose start sets the log level from the preferences
    instance.manager->reloadUserPresets();
    // Line 7 is the typo: the reader's own "unknown command" message, with its line.
    EXPECT_TRUE(log.contains("error reading preset file " + presetFile().getFullPathName().toStdString() +
                             ":\nunknown command 'presets', line 7"));
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("User One", "User Two"));

    // A save keeps the unread rest as it was and puts the new preset before it, where it reads back.
    ASSERT_TRUE(instance.manager->saveAsNewPreset("New"));
    const std::string saved = readBytes(presetFile());
    EXPECT_NE(saved.find("presets name = \"Typo\"\n" + header("After")), std::string::npos);
    EXPECT_LT(saved.find("\"New\""), saved.find("Typo"));
    instance.manager->reloadUserPresets();
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("User One", "User Two", "New"));
}

TEST_F(OvPluginPresetMgrTest, AFailedSaveStillTellsTheOtherInstancesWhichReadTheFileAgain)
{
    writeBytes(presetFile(), twoUserPresets());
    PresetInstance saver, other;
    writeBytes(presetFile(), twoUserPresets() + header("Outside") + "1 0 -30 10 1 100\n2 1 0 0\n");
    OvPresetFileSetFaultHook([](const char* step) { return std::strcmp(step, "write") != 0; });
    EXPECT_FALSE(saver.manager->saveAsNewPreset("Not Written"));
    OvPresetFileSetFaultHook(nullptr);
    deliverMessages(); // the other reloads without waiting for its tick
    EXPECT_EQ(other.list->getUserPresetNames(), juce::StringArray("User One", "User Two", "Outside"));
}

TEST_F(OvPluginPresetMgrTest, OtherProductsRecordsAndCommentsSurviveASaveByteForByte)
{
    const std::string comment = "; my presets, do not touch\n";
    const std::string foreign =
        "preset name = \"Theirs\", plug = Other Product 3, version = 100, numparam = 2\n"
        "0.5 7\n";
    const std::string suite = header("Suite", "Velmora 6 Gate", 9) + "0 -30 8 1 90 1\n2 0 0\n";
    writeBytes(presetFile(), comment + foreign + suite + "\n");
    PresetInstance instance;
    ASSERT_EQ(instance.list->getUserPresetNames(), juce::StringArray("Suite"));
    // The suite's gate record becomes this product's: enable 1, then its nine values.
    const float* suiteValues = instance.list->getPresetValues(4);
    EXPECT_EQ(suiteValues[0], 1.0f);
    EXPECT_EQ(suiteValues[kThresh], -30.0f);

    ASSERT_TRUE(instance.manager->saveAsNewPreset("Mine"));
    EXPECT_EQ(readBytes(presetFile()), comment + foreign + header("Suite") + "1 0 -30 8 1 90\n1 2 0 0\n\n" +
                                           header("Mine") + "1 0 -40 50 0.1 30\n2 0 0 0\n");
}

TEST_F(OvPluginPresetMgrTest, HostileFileValuesAreClampedAndTheBrokenFileIsCopiedAsideBeforeASave)
{
    const std::string longName(200, 'x');
    const std::string file = header("Short", "Tarvex 6", 10) + "1 0 -20\n" +     // three of ten values
                             header("Wild") + "1 0 -30 -1 1e39 100\n2 1 0 0\n" + // ratio -1, attack 1e39
                             "preset name = \"" + longName +
                             "\", plug = Tarvex 6, version = 607, numparam = 10\n" +
                             "1 0 -30 4 1 100\n2 1 0 0\n";
    writeBytes(presetFile(), file);
    PresetInstance instance;
    ASSERT_EQ(instance.list->getUserPresetNames(), juce::StringArray("Short", "Wild"));
    for (int p = 4; p <= 5; ++p)
    {
        instance.manager->selectPreset(p);
        for (int i = 0; i < 10; ++i)
        {
            const float n = instance.normalised(i);
            EXPECT_TRUE(std::isfinite(n) && n >= 0.0f && n <= 1.0f) << p << " " << i;
        }
    }
    instance.manager->selectPreset(4);
    EXPECT_EQ(instance.processor->getParamValue(kThresh), -20.0f);
    EXPECT_EQ(instance.processor->getParamValue(kRatio), 50.0f); // padded from factory preset 0 (ratio 50)
    instance.manager->selectPreset(5);
    const auto* ratioRow = instance.processor->getParamRow(kRatio);
    EXPECT_EQ(instance.processor->getParamValue(kRatio), ratioRow->GetMin());
    EXPECT_EQ(instance.list->getPresetValues(5)[kRatio], -1.0f); // the record itself stays as read

    // The long name's header does not fit a reader's line: the file has a read error, is copied aside whole
    // before the save and the unreadable record is written back as it was.
    ASSERT_TRUE(instance.manager->saveAsNewPreset("Quote \"q\""));
    juce::Array<juce::File> copies;
    presetFile().getParentDirectory().findChildFiles(copies, juce::File::findFiles, false, "*read error*");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(copies[0]), file);
    const std::string saved = readBytes(presetFile());
    EXPECT_NE(saved.find(longName), std::string::npos);
    EXPECT_NE(saved.find("name = \"Quote 'q'\""), std::string::npos); // the name through the sanitiser
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("Short", "Wild", "Quote 'q'"));
}

TEST_F(OvPluginPresetMgrTest, AWriteThatFailsAtAnyStepLeavesTheOldFileWholeAndTellsTheUser)
{
    writeBytes(presetFile(), twoUserPresets());
    const std::string before = readBytes(presetFile());
    PresetInstance saver, other;
    for (const char* step : {"open", "write", "sync", "rename"})
    {
        OvPresetFileSetFaultHook([step](const char* now) { return std::strcmp(now, step) != 0; });
        LogCapture log(2);
        juce::String shown;
        saver.manager->onFileError = [&](const juce::String&, const juce::String& why) { shown = why; };
        EXPECT_FALSE(saver.manager->saveAsNewPreset(juce::String("New ") + step)) << step;
        EXPECT_EQ(readBytes(presetFile()), before) << step;
        EXPECT_TRUE(log.contains("cannot write preset file")) << step;
        EXPECT_EQ(log.levels().back(), 2) << step; // an Error
        EXPECT_TRUE(shown.isNotEmpty()) << step;
        deliverMessages();
        EXPECT_EQ(other.list->getNumUserPresets(), 2) << step;
    }
    juce::Array<juce::File> leftovers;
    presetFile().getParentDirectory().findChildFiles(leftovers, juce::File::findFiles, false, ".*");
    EXPECT_TRUE(leftovers.isEmpty()); // no temporary file stays behind

    // The presets that failed to reach the file are still held; the next good save writes them all.
    OvPresetFileSetFaultHook(nullptr);
    ASSERT_TRUE(saver.manager->save());
    EXPECT_EQ(saver.list->getNumUserPresets(), 6);
    deliverMessages();
    EXPECT_EQ(other.list->getNumUserPresets(), 6);
}

TEST_F(OvPluginPresetMgrTest, AFileWrittenByAnotherProcessIsReloadedOnTheTick)
{
    PresetInstance instance;
    instance.manager->refreshModifiedMarks();
    EXPECT_EQ(instance.list->getNumUserPresets(), 0);
    writeBytes(presetFile(), twoUserPresets());
    instance.manager->refreshModifiedMarks();
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("User One", "User Two"));
    EXPECT_FALSE(instance.manager->checkPresetFile()); // nothing changed since
}

TEST_F(OvPluginPresetMgrTest, ImportAddsNoDuplicatesAndExportWritesOnlyUserPresets)
{
    writeBytes(presetFile(), twoUserPresets());
    PresetInstance instance;
    EXPECT_EQ(instance.manager->loadPresetFile(presetFile()), 0); // the user's own file adds nothing

    const juce::File other = presetFile().getSiblingFile("other.txt");
    writeBytes(other, header("User One") + "1 0 -30 10 1 100\n2 1 0 0\n" + header("Third") +
                          "1 0 -10 10 1 100\n2 1 0 0\n");
    EXPECT_EQ(instance.manager->loadPresetFile(other), 1);
    ASSERT_TRUE(instance.manager->save());
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("User One", "User Two", "Third"));

    const juce::File exported = presetFile().getSiblingFile("exported.txt");
    ASSERT_TRUE(instance.manager->writePresetFile(exported));
    EXPECT_EQ(readBytes(exported), readBytes(presetFile())); // user presets only, no factory preset
    EXPECT_EQ(readBytes(exported).find("Fast Gate"), std::string::npos);

    // A folder that cannot be written: failure, and nothing else changes.
    EXPECT_FALSE(instance.manager->writePresetFile(juce::File("/proc/tarvex-nowhere/exported.txt")));
    EXPECT_EQ(instance.manager->loadPresetFile(presetFile().getSiblingFile("missing.txt")), -1);
}

TEST_F(OvPluginPresetMgrTest, ASaveThroughASymbolicLinkReplacesTheLinkedFile)
{
    const juce::File real = presetFile().getParentDirectory().getSiblingFile("real presets.txt");
    writeBytes(real, twoUserPresets());
    presetFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(real.createSymbolicLink(presetFile(), true));
    PresetInstance instance;
    ASSERT_TRUE(instance.manager->saveAsNewPreset("Linked"));
    EXPECT_TRUE(presetFile().isSymbolicLink());
    EXPECT_NE(readBytes(real).find("Linked"), std::string::npos);
    real.deleteFile();
}

} // namespace

namespace
{

// The second process of the test below: saves ten presets into the shared file.
TEST(OvPluginPresetMgrSecondProcess, DISABLED_SavesTenPresets)
{
    if (std::getenv("TARVEX_TEST_HOME") == nullptr)
        GTEST_SKIP();
    PresetInstance instance;
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(instance.manager->saveAsNewPreset("Second " + juce::String(k)));
}

TEST_F(OvPluginPresetMgrTest, TwoProcessesSavingAtOnceKeepEachOthersPresets)
{
    PresetInstance instance;
    const juce::File self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const juce::String home = juce::SystemStats::getEnvironmentVariable("HOME", "");
    setenv("TARVEX_TEST_HOME", home.toRawUTF8(), 1);
    juce::ChildProcess second;
    const bool started =
        second.start(juce::StringArray{self.getFullPathName(), "--gtest_also_run_disabled_tests",
                                       "--gtest_filter=OvPluginPresetMgrSecondProcess.*"});
    unsetenv("TARVEX_TEST_HOME");
    ASSERT_TRUE(started);
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(instance.manager->saveAsNewPreset("First " + juce::String(k)));
    const juce::String output = second.readAllProcessOutput(); // until it ends
    EXPECT_EQ(second.getExitCode(), 0u) << output;

    // The other process's saves reach this manager on its next tick, and no preset of either is lost.
    instance.manager->refreshModifiedMarks();
    const juce::StringArray names = instance.list->getUserPresetNames();
    EXPECT_EQ(names.size(), 20);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_TRUE(names.contains("First " + juce::String(k))) << k;
        EXPECT_TRUE(names.contains("Second " + juce::String(k))) << k;
    }
}

} // namespace
