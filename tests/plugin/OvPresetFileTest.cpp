// The preset file layer: how a file is cut into kept text and this product's records, what a
// rewrite puts back, the normalising of read values and the file stamps.
#include "plugin/OvPresetFile.h"

#include "plugin/core/ProductDesc.h"
#include "tests/plugin/PresetMgrFixture.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>


namespace
{

using OvPresetFileTest = PresetFileTest;

TEST_F(OvPresetFileTest, AWindowsFileWithAByteOrderMarkKeepsItsTextAndGivesUpItsRecords)
{
    const std::string kept = "\xEF\xBB\xBF; written on another system\r\n\r\n";
    const std::string foreign =
        "preset name = \"X\", plug = Someone Else, version = 1, numparam = 1\r\n7\r\n";
    const std::string own = "preset name = \"Mine\", plug = Tarvex 6, version = 607, numparam = 10\r\n"
                            "1 0 -30 10 1 100\r\n2 1 0 0\r\n";
    writeBytes(presetFile(), kept + foreign + own);
    OvPresetFileContents contents;
    OvPresetFileRead(presetFile(), kProductDesc, contents);
    EXPECT_TRUE(contents.opened);
    EXPECT_FALSE(contents.readError) << contents.message;
    ASSERT_EQ(contents.records().size(), 1u);
    EXPECT_STREQ(PresetRecordGetName(contents.records()[0]), "Mine");

    // Rewritten with no records of this product, only the other text stays, byte for byte.
    EXPECT_EQ(OvPresetFileCompose(contents, {}), kept + foreign);
    // With two, the first takes the old record's place and the second follows at the end.
    PresetRecord* a = PresetRecordClone(contents.records()[0]);
    PresetRecord* b = PresetRecordClone(contents.records()[0]);
    PresetRecordSetName(b, "Second");
    const std::string text = OvPresetFileCompose(contents, {a, b});
    EXPECT_EQ(text.rfind(kept + foreign + "preset name = \"Mine\"", 0), 0u);
    EXPECT_NE(text.find("preset name = \"Second\""), std::string::npos);
    PresetRecordFree(a);
    PresetRecordFree(b);
}

TEST_F(OvPresetFileTest, AnAtomicWriteChangesTheStampAndAFailedOneChangesNothing)
{
    writeBytes(presetFile(), "; one\n");
    const OvPresetFileStamp before = OvPresetFileGetStamp(presetFile());
    EXPECT_TRUE(before.exists);
    EXPECT_EQ(before, OvPresetFileGetStamp(presetFile()));

    std::string error;
    OvPresetFileSetFaultHook([](const char* step) { return std::string(step) != "sync"; });
    EXPECT_FALSE(OvPresetFileWriteAtomically(presetFile(), "; two\n", error));
    EXPECT_NE(error.find("cannot sync"), std::string::npos);
    EXPECT_EQ(before, OvPresetFileGetStamp(presetFile()));
    EXPECT_EQ(readBytes(presetFile()), "; one\n");

    OvPresetFileSetFaultHook(nullptr);
    ASSERT_TRUE(OvPresetFileWriteAtomically(presetFile(), "; two\n", error)) << error;
    EXPECT_NE(before, OvPresetFileGetStamp(presetFile())); // a new inode at least
    EXPECT_EQ(readBytes(presetFile()), "; two\n");
    EXPECT_FALSE(OvPresetFileGetStamp(presetFile().getSiblingFile("none.txt")).exists);
}

TEST_F(OvPresetFileTest, TwoLockHoldersInOneProcessExcludeEachOtherAndReleaseOnlyTheirOwn)
{
    // Two holders in one thread stand for two plug-in libraries of one host: neither shares a mutex with the
    // other, only the lock itself can keep them apart.
    presetFile().getParentDirectory().createDirectory();
    auto first = std::make_unique<OvPresetFileLock>(presetFile(), 0);
    ASSERT_TRUE(first->isLocked());
    auto second = std::make_unique<OvPresetFileLock>(presetFile(), 0);
    EXPECT_FALSE(second->isLocked());
    second.reset(); // a holder that gives up must not drop the first one's lock
    EXPECT_FALSE(OvPresetFileLock(presetFile(), 0).isLocked());
    first.reset();
    EXPECT_TRUE(OvPresetFileLock(presetFile(), 0).isLocked());
}

TEST_F(OvPresetFileTest, LockHoldersOnSeveralThreadsNeverOverlap)
{
    presetFile().getParentDirectory().createDirectory();
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> taken{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // Long enough that every holder gets its turn even on a loaded machine.
                    OvPresetFileLock lock(presetFile(), 60000);
                    if (!lock.isLocked())
                        continue;
                    taken.fetch_add(1);
                    if (inside.fetch_add(1) != 0)
                        overlapped = true;
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(taken.load(), kThreads * kRounds);
}

TEST_F(OvPresetFileTest, ARecordTheUserDidNotChangeGoesBackAsTheBytesItWasReadFrom)
{
    // Values written by hand (extra blanks, a leading '+', seven significant digits) and no final newline.
    const std::string own = "preset name = \"Hand\", plug = Tarvex 6, version = 607, numparam = 10\n"
                            "1  0 -30.12345 +4 1 100\n2 1 0 0";
    writeBytes(presetFile(), own);
    OvPresetFileContents contents;
    OvPresetFileRead(presetFile(), kProductDesc, contents);
    ASSERT_EQ(contents.records().size(), 1u);
    PresetRecord* added = PresetRecordCreate("Added", "Tarvex 6", 607, 10);
    const std::string text = OvPresetFileCompose(contents, {contents.records()[0], added});
    // The old record as it was, the missing newline supplied only because a record follows.
    EXPECT_EQ(text.rfind(own + "\npreset name = \"Added\"", 0), 0u) << text;
    EXPECT_EQ(OvPresetFileCompose(contents, {contents.records()[0]}), own);
    PresetRecordFree(added);
}

TEST_F(OvPresetFileTest, AFileUpToTheLimitIsReadAndOneByteMoreIsRefusedUnread)
{
    const std::string record = "preset name = \"Last\", plug = Tarvex 6, version = 607, numparam = 0\n";
    std::string atLimit(static_cast<size_t>(kPresetFileMaxBytes) - record.size(), '\n');
    writeBytes(presetFile(), atLimit + record);
    OvPresetFileContents contents;
    OvPresetFileRead(presetFile(), kProductDesc, contents);
    EXPECT_TRUE(contents.opened);
    EXPECT_EQ(contents.records().size(), 1u);

    writeBytes(presetFile(), atLimit + "\n" + record);
    OvPresetFileRead(presetFile(), kProductDesc, contents);
    EXPECT_FALSE(contents.opened);
    EXPECT_TRUE(contents.unreadable);
    EXPECT_TRUE(contents.bytes.empty());
    EXPECT_NE(contents.message.find("larger than the 1024 KiB"), std::string::npos) << contents.message;
}

} // namespace
