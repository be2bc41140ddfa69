// The preset file layer: how a file is cut into kept text and this product's records, what a
// rewrite puts back, the normalising of read values and the file stamps.
#include "plugin/OvPresetFile.h"

#include "plugin/core/ProductDesc.h"
#include "tests/plugin/PresetMgrFixture.h"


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

} // namespace
