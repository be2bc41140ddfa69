/*
 * Joins child names onto a base folder, which comes from JUCE or, for local data, possibly from
 * the environment, and puts the descriptive texts together from the product descriptor, the
 * wrapper type and the compiler's date macros. The product, preset and image paths all go through
 * the generic application-data helpers further down. Nothing is cached, so each call works out its
 * path or text afresh.
 */
#include "plugin/OvEnvironment.h"

#include "engine/base/CLocale.h"
#include "plugin/core/ProductDesc.h"

#include <cstdlib>

namespace
{

juce::File specialFolder(juce::File::SpecialLocationType type)
{
    return juce::File::getSpecialLocation(type);
}

// Decodes as UTF-8 because juce::String's plain const char* constructor expects ASCII.
juce::String text(const char* s)
{
    return juce::String::fromUTF8(s != nullptr ? s : "");
}

} // namespace

juce::File getUserDataFolder()
{
    return getUserAppDataFile2(kProductDesc.name, kMakerFolderName);
}

juce::File getCommonDataFolder()
{
    return getCommonAppDataFile(kMakerFolderName).getChildFile(text(kProductDesc.name));
}

juce::File getPresetTextFile(const char* name)
{
    // The name is used twice: "Foo" gives Orvell/Foo/Foo Presets.txt.
    return getUserAppDataFile2(name, kMakerFolderName).getChildFile(text(name) + " Presets" + ".txt");
}

juce::File getGuiImageFile(const juce::String& fileName)
{
    return getCommonDataFolder().getChildFile("gui").getChildFile(fileName);
}

juce::File getCommonAppDataFile(const char* name)
{
    return specialFolder(juce::File::commonApplicationDataDirectory).getChildFile(text(name));
}

juce::File getUserAppDataFile(const char* name)
{
    return specialFolder(juce::File::userApplicationDataDirectory).getChildFile(text(name));
}

juce::File getUserAppDataFile2(const char* name, const char* folder)
{
    return specialFolder(juce::File::userApplicationDataDirectory)
        .getChildFile(text(folder))
        .getChildFile(text(name));
}

juce::File getLocalAppDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative XDG_DATA_HOME fails this test and falls back to the home folder,
    // since juce::File needs an absolute path.
    const juce::File base = (xdg != nullptr && xdg[0] == '/')
                                ? juce::File(juce::String::fromUTF8(xdg))
                                : specialFolder(juce::File::userHomeDirectory).getChildFile(".local/share");
    return base.getChildFile(kMakerFolderName);
}

const char* getWrapperTypeName(juce::AudioProcessor::WrapperType wrapperType)
{
    switch (wrapperType)
    {
    case juce::AudioProcessor::wrapperType_VST:
        return "VST";
    case juce::AudioProcessor::wrapperType_VST3:
        return "VST3";
    case juce::AudioProcessor::wrapperType_AudioUnit:
        return "AU";
    case juce::AudioProcessor::wrapperType_AAX:
        return "AAX";
    case juce::AudioProcessor::wrapperType_Standalone:
        return "Standalone";
    case juce::AudioProcessor::wrapperType_LV2:
        return "LV2";
    default:
        return "unknown";
    }
}

juce::String getVersionString(juce::AudioProcessor::WrapperType wrapperType)
{
    char line[128];
    // The descriptor holds the version in hundredths: 607 becomes 6.07, and the two fixed decimals
    // print 610 as 6.10.
    const float version = (float)kProductDesc.productInfo[0].version / 100.0f;
    CLocaleFormat(line, sizeof(line), "%s v%.02f %s %s %s", kProductDesc.name, (double)version,
                  getWrapperTypeName(wrapperType), "64-bit", "x86");
    return juce::String::fromUTF8(line);
}

juce::String getBuildDate()
{
    // Both macros expand when this file is compiled, so a build that does not recompile it keeps
    // the earlier stamp.
    return juce::String(__DATE__) + " " + __TIME__;
}
