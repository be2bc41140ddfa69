// Where the plug-in's files are and how it describes itself: folders and files under the
// user's and the common application-data folders, the name of the plug-in format the host
// loaded, the version line and the build date. Nothing here creates a file or a folder.
// On Linux JUCE's user application data is ~/.config and its common application data /opt.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The maker's folder name under the application-data folders.
constexpr const char* kMakerFolderName = "Orvell";

// The product's user data folder: user application data / "Orvell" / product name.
juce::File getUserDataFolder();
// The product's common data folder: common application data / "Orvell" / product name.
juce::File getCommonDataFolder();
// The user preset file: user application data / "Orvell" / name / (name + " Presets.txt"); null name gives
// "".
juce::File getPresetTextFile(const char* name);
// A skin image: common application data / "Orvell" / product name / "gui" / fileName.
juce::File getGuiImageFile(const juce::String& fileName);
// common application data / name; a null name gives the folder itself.
juce::File getCommonAppDataFile(const char* name);
// user application data / name; a null name gives the folder itself.
juce::File getUserAppDataFile(const char* name);
// user application data / folder / name; null texts count as "".
juce::File getUserAppDataFile2(const char* name, const char* folder);
// The user's local (non-roaming) data folder / "Orvell": on Linux $XDG_DATA_HOME or ~/.local/share.
juce::File getLocalAppDataFolder();
// The plug-in format's text: "VST", "VST3", "AU", "AAX", "Standalone", "LV2", else "unknown".
const char* getWrapperTypeName(juce::AudioProcessor::WrapperType wrapperType);
// The version line, e.g. "Tarvex 6 v6.07 VST3 64-bit x86", at most 127 characters.
juce::String getVersionString(juce::AudioProcessor::WrapperType wrapperType);
// The build's date and time as the compiler gives them, e.g. "Mar 16 2023 14:30:50".
juce::String getBuildDate();
