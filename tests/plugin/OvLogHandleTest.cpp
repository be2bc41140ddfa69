/*
 * Runs initLogFromPrefs against a temporary preferences store and then looks at the log's global
 * level, decor and flush level and at the log file itself. Tests that read the file store their
 * settings, call init and close the log first. The log settings are process-wide and the log file
 * lies in the real user data folder, so the fixture restores the one and deletes the other.
 */
#include "plugin/OvLogHandle.h"

#include "engine/base/OvLog.h"
#include "plugin/OvPrefs.h"

#include <gtest/gtest.h>

namespace
{

// Preferences in a temporary folder; puts the log's settings back and closes it afterwards.
class InitLogFromPrefs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        getLogFile().deleteFile();
        store = openPrefsStore(folder.getChildFile("prefs.xml"));
    }

    void TearDown() override
    {
        OvLogCloseFile();
        OvLogSetLevel(savedLevel);
        OvLogSetDecor(savedDecor);
        OvLogSetFlushLevel(savedFlush);
        // Emptied before its folder is deleted, since the store was opened on prefs.xml in there.
        store = {};
        folder.deleteRecursively();
        getLogFile().deleteFile();
    }

    void init()
    {
        // The handle ends with this call, yet a test logs after it and finds the line in the file,
        // so the open log must outlive the handle.
        OvLogHandle handle;
        initLogFromPrefs(handle, *store.file);
    }

    // Read while the fixture is constructed, so before SetUp and the test body can change them.
    const int savedLevel = OvLogGetLevel();
    const int savedDecor = OvLogGetDecor();
    const int savedFlush = OvLogGetFlushLevel();
    juce::File folder = juce::File::createTempFile("logprefs");
    OvPrefsStore store;
};

TEST_F(InitLogFromPrefs, LogFileLiesInTheUserDataFolder)
{
    EXPECT_EQ(getLogFile(), juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                .getChildFile("Orvell/Tarvex 6/Tarvex 6 log.txt"));
}

TEST_F(InitLogFromPrefs, NoLevelOrLevelZeroLeavesTheLogClosedAndCreatesNoFile)
{
    for (const char* stored : {"", "0"})
    {
        // The empty entry leaves the key unset; it has to come first, as the next round stores 0
        // in the same file.
        if (*stored != '\0')
            store.file->setValue(OvPrefKey::logLevel, stored);
        // A level other than 0, so that the 0 found afterwards must come from init.
        OvLogSetLevel(3);
        init();
        EXPECT_EQ(OvLogGetLevel(), 0) << "LogLevel '" << stored << "'";
        EXPECT_FALSE(getLogFile().exists());
    }
}

TEST_F(InitLogFromPrefs, OpensTheFileWithTheBannerAndClampedSettings)
{
    getLogFile().getParentDirectory().createDirectory();
    store.file->setValue(OvPrefKey::logLevel, 9);
    store.file->setValue(OvPrefKey::logFlushLevel, -3);
    store.file->setValue(OvPrefKey::logDecor, 0x0c);
    init();
    EXPECT_EQ(OvLogGetLevel(), 5);
    EXPECT_EQ(OvLogGetFlushLevel(), 0);
    EXPECT_EQ(OvLogGetDecor(), 0x0c);
    OvLogInfo("Test", "after the banner");
    OvLogCloseFile();
    const auto lines = juce::StringArray::fromLines(getLogFile().loadFileAsString());
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].isEmpty()); // the banner starts with a newline
    EXPECT_TRUE(lines[1].endsWith("OvLog ============================== Log started at level 5")) << lines[1];
    EXPECT_EQ(lines[2], "Test after the banner");
}

TEST_F(InitLogFromPrefs, UnsetDecorAndFlushLevelKeepTheCurrentSettings)
{
    getLogFile().getParentDirectory().createDirectory();
    OvLogSetDecor(0x4e);
    OvLogSetFlushLevel(1);
    store.file->setValue(OvPrefKey::logLevel, 3);
    init();
    EXPECT_EQ(OvLogGetLevel(), 3);
    EXPECT_EQ(OvLogGetDecor(), 0x4e);
    EXPECT_EQ(OvLogGetFlushLevel(), 1);
}

TEST_F(InitLogFromPrefs, ALargeLogKeepsOnlyItsLastMebibyteBeforeTheBanner)
{
    const auto file = getLogFile();
    file.getParentDirectory().createDirectory();
    // 3 MiB of numbered 16-byte lines. The cut falls at the start of line 131072 (2 MiB in);
    // JUCE keeps the text from the first line break at or after the cut, so the kept part is
    // that break and then line 131073 onwards.
    juce::MemoryOutputStream text;
    // 15 digits and a newline make 16 bytes, and 196608 lines make 3145728.
    for (int i = 0; i < 3 * 65536; ++i)
        text << juce::String(i).paddedLeft('0', 15) << "\n";
    ASSERT_TRUE(file.replaceWithData(text.getData(), text.getDataSize()));
    store.file->setValue(OvPrefKey::logLevel, 2);
    init();
    OvLogCloseFile();

    const auto content = file.loadFileAsString();
    EXPECT_TRUE(content.startsWith("\n" + juce::String(2 * 65536 + 1).paddedLeft('0', 15) + "\n"))
        << content.substring(0, 40);
    EXPECT_TRUE(content.contains("Log started at level 2"));
    // The kept part is 1048576 - 15 = 1048561 bytes, which leaves a little over 200 for the
    // banner.
    EXPECT_LT(file.getSize(), kLogTrimBytes + 200);
}

} // namespace
