#include "plugin/OvPrefs.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// A preferences file in a folder of its own that the test removes.
class OvPrefs : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile("prefs");
    juce::File file = folder.getChildFile("Orvell/Tarvex 6/Tarvex 6 Prefs.xml");
};

TEST_F(OvPrefs, PreferencesLieInTheUserDataFolder)
{
    EXPECT_EQ(getPrefsFile(), juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                  .getChildFile("Orvell/Tarvex 6/Tarvex 6 Prefs.xml"));
}

TEST_F(OvPrefs, FreshUserGetsAnEmptyFileWithItsFoldersAndTheDefaults)
{
    auto store = openPrefsStore(file);
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getSize(), 0);
    const auto& prefs = *store.file;
    EXPECT_EQ(readPrefInterfaceScale(prefs), 100);
    EXPECT_EQ(readPrefKnobDragMode(prefs), 2);
    EXPECT_EQ(readPrefMeterUpdateMsec(prefs), 50);
    EXPECT_TRUE(readPrefShowValuePopups(prefs));
    EXPECT_EQ(readPrefLogLevel(prefs), 0);
    EXPECT_EQ(readPrefInt(prefs, OvPrefKey::gateHorizAxis, 0), 0);
}

TEST_F(OvPrefs, ReadersClampWhatTheWritersStoreUnchanged)
{
    using Reader = std::function<int(const juce::PropertySet&)>;
    const struct
    {
        const char* key;
        const char* stored;
        Reader read;
        int expected;
    } cases[] = {
        {OvPrefKey::interfaceScale, "0", readPrefInterfaceScale, 100},
        {OvPrefKey::interfaceScale, "-5", readPrefInterfaceScale, 100},
        {OvPrefKey::interfaceScale, "110", readPrefInterfaceScale, 110}, // not offered, but kept
        {OvPrefKey::meterUpdateMsec, "5", readPrefMeterUpdateMsec, 20},
        {OvPrefKey::meterUpdateMsec, "1000", readPrefMeterUpdateMsec, 500},
        {OvPrefKey::meterUpdateMsec, "fast", readPrefMeterUpdateMsec, 50}, // malformed: the default
        {OvPrefKey::knobDragMode, "7", readPrefKnobDragMode, 3},
        {OvPrefKey::knobDragMode, "-1", readPrefKnobDragMode, 0},
        {OvPrefKey::logLevel, "-1", readPrefLogLevel, 0},
        {OvPrefKey::logLevel, "9", readPrefLogLevel, 5},
    };
    auto store = openPrefsStore(file);
    for (const auto& c : cases)
    {
        store.file->setValue(c.key, c.stored);
        EXPECT_EQ(c.read(*store.file), c.expected) << c.key << " = " << c.stored;
    }
    writePrefInt(*store.file, OvPrefKey::meterUpdateMsec, 1000);
    EXPECT_EQ(store.file->getValue(OvPrefKey::meterUpdateMsec), "1000");
}

TEST_F(OvPrefs, ChangesAreSavedAsXmlAndReadBackByAnotherInstance)
{
    {
        auto store = openPrefsStore(file);
        writePrefInt(*store.file, OvPrefKey::knobDragMode, 1);
        writePrefInt(*store.file, OvPrefKey::gateVertAxis, 2);
    } // destroying the file object writes the pending change
    const auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");

    auto other = openPrefsStore(file);
    EXPECT_EQ(readPrefKnobDragMode(*other.file), 1);
    EXPECT_EQ(readPrefInt(*other.file, OvPrefKey::gateVertAxis, 0), 2);
}

TEST_F(OvPrefs, TwoInstancesOnOneFileKeepEachOthersKeys)
{
    // Both open the file before either writes; each then writes its own key and goes away.
    auto first = std::make_unique<OvPrefsStore>(openPrefsStore(file));
    auto second = std::make_unique<OvPrefsStore>(openPrefsStore(file));
    writePrefInt(*first->file, OvPrefKey::gateVertAxis, 2);
    writePrefInt(*second->file, OvPrefKey::gateHorizAxis, 1);
    writePrefInt(*first->file, OvPrefKey::knobDragMode, 0);
    first.reset();
    second.reset();

    auto reader = openPrefsStore(file);
    EXPECT_EQ(readPrefInt(*reader.file, OvPrefKey::gateVertAxis, 0), 2);
    EXPECT_EQ(readPrefInt(*reader.file, OvPrefKey::gateHorizAxis, 0), 1);
    EXPECT_EQ(readPrefKnobDragMode(*reader.file), 0);
}

TEST_F(OvPrefs, TheLockFileLiesBesideThePreferencesNotOnThem)
{
    EXPECT_EQ(getPrefsLockName(file), file.getFullPathName() + ".lock");
    auto store = openPrefsStore(file);
    writePrefInt(*store.file, OvPrefKey::logLevel, 3);
    ASSERT_TRUE(store.file->save());
    EXPECT_TRUE(juce::File(file.getFullPathName() + ".lock").existsAsFile());
    EXPECT_NE(juce::parseXML(file), nullptr); // the lock never truncated or replaced the preferences
    EXPECT_EQ(store.file->getFile(), file);
}

} // namespace
