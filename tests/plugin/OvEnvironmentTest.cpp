/*
 * Pins the paths, format names, version line and build date that the OvEnvironment functions
 * return. Expected paths are built on the folders JUCE reports, and two checks fix those at
 * .config under the home folder and at /opt, so the path tests fit Linux only. The version line is
 * checked again under a decimal-comma locale.
 */
#include "plugin/OvEnvironment.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{

juce::File userData()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

TEST(OvEnvironment, UserFilesLieInTheMakerAndProductFoldersUnderUserData)
{
    EXPECT_EQ(userData().getFullPathName(), juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                                .getChildFile(".config")
                                                .getFullPathName());
    EXPECT_EQ(getPresetTextFile("Tarvex 6"), userData().getChildFile("Orvell/Tarvex 6/Tarvex 6 Presets.txt"));
    EXPECT_EQ(getUserDataFolder(), userData().getChildFile("Orvell/Tarvex 6"));
    // The product is the first argument, although the maker's folder is the outer one in the path.
    EXPECT_EQ(getUserAppDataFile2("Tarvex 6", "Orvell"), getUserDataFolder());
    EXPECT_EQ(getUserAppDataFile("Orvell"), userData().getChildFile("Orvell"));
}

TEST(OvEnvironment, SkinImagesLieInTheGuiFolderUnderCommonData)
{
    const auto common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
    EXPECT_EQ(common.getFullPathName(), "/opt");
    EXPECT_EQ(getGuiImageFile("knob.png"), common.getChildFile("Orvell/Tarvex 6/gui/knob.png"));
    EXPECT_EQ(getCommonAppDataFile("Orvell"), common.getChildFile("Orvell"));
}

TEST(OvEnvironment, WrapperTypesAreNamedByEnumerator)
{
    using P = juce::AudioProcessor;
    // AudioUnitv3 and Unity share the fallback name with Undefined, so giving either its own name
    // means changing its row here.
    const struct
    {
        P::WrapperType type;
        const char* name;
    } cases[] = {
        {P::wrapperType_Undefined, "unknown"},
        {P::wrapperType_VST, "VST"},
        {P::wrapperType_VST3, "VST3"},
        {P::wrapperType_AudioUnit, "AU"},
        {P::wrapperType_AudioUnitv3, "unknown"},
        {P::wrapperType_AAX, "AAX"},
        {P::wrapperType_Standalone, "Standalone"},
        {P::wrapperType_Unity, "unknown"},
        {P::wrapperType_LV2, "LV2"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(getWrapperTypeName(c.type), c.name) << "wrapper type " << (int)c.type;
}

TEST(OvEnvironment, VersionLineNamesProductVersionAndFormatInAnyLocale)
{
    // 607 / 100 printed with two decimals.
    EXPECT_EQ(getVersionString(juce::AudioProcessor::wrapperType_VST3), "Tarvex 6 v6.07 VST3 64-bit x86");
    // Installed after the first check, so both locales are covered; without it 6.07 could print as
    // 6,07 unnoticed.
    GlobalLocaleGuard comma(kDecimalCommaLocale);
    if (!comma.Active())
        GTEST_SKIP() << MissingLocaleMessage(kDecimalCommaLocale);
    EXPECT_EQ(getVersionString(juce::AudioProcessor::wrapperType_LV2), "Tarvex 6 v6.07 LV2 64-bit x86");
}

TEST(OvEnvironment, BuildDateIsTheCompilersDateAndTime)
{
    // The day may start with a blank, as __DATE__ pads days below 10 that way.
    const std::regex form("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    EXPECT_TRUE(std::regex_match(getBuildDate().toStdString(), form)) << getBuildDate();
}

} // namespace
