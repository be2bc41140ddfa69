// The open log as the plug-in instances share it. The first instance of the process
// makes the handle through initLogFromPrefs, which reads the logging preferences and
// opens the log file; the last instance to release it closes the file.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Stands for the open log; it carries no data of its own.
class OvLogHandle
{
};

// The log file: user data folder / (product name + " log.txt").
juce::File getLogFile();

// Largest log file kept when the log opens, in bytes: a larger file keeps only its end.
constexpr juce::int64 kLogTrimBytes = 1048576;

// Sets the log up from the preferences: level := "LogLevel" clamped to 0..5; at level 0 the log
// stays closed and no file is touched. Otherwise the message thread becomes the log's writer thread
// (lines of every other thread park, the banner's too when this runs elsewhere), decor := "LogDecor"
// and flush level := "LogFlushLevel" (each defaulting to the current setting), and the log file is
// trimmed to its last 1 MiB, opened for appending and given the banner. An unopenable file leaves the
// log closed. Any thread.
void initLogFromPrefs(OvLogHandle& handle, juce::PropertiesFile& prefs);
