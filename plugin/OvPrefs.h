// The plug-in's per-user preferences: one JUCE properties XML file in the user data
// folder, shared by every instance in every process, guarded by an inter-process lock
// whose lock file lies beside it. Readers apply each key's default and clamp; writers
// store values unchanged. Message thread only.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The preference keys.
namespace OvPrefKey
{
constexpr const char* interfaceScale = "InterfaceScale";
constexpr const char* knobDragMode = "KnobDragMode";
constexpr const char* meterUpdateMsec = "MeterUpdateMsec";
constexpr const char* showValuePopups = "ShowValuePopups";
constexpr const char* logLevel = "LogLevel";
constexpr const char* logDecor = "LogDecor";
constexpr const char* logFlushLevel = "LogFlushLevel";
constexpr const char* gateHorizAxis = "GateHorizAxis";
constexpr const char* gateVertAxis = "GateVertAxis";
} // namespace OvPrefKey

// Milliseconds between the last change and the file being written.
constexpr int kPrefsSaveDelayMs = 3000;

// The preferences file: user data folder / (product name + " Prefs.xml").
juce::File getPrefsFile();
// The name of the inter-process lock that guards file: its full path with ".lock" appended, so that
// JUCE's lock file lies beside the preferences instead of being the preferences file itself.
juce::String getPrefsLockName(const juce::File& file);

// The opened preferences: the properties file and the lock it uses (the lock must outlive the file,
// so it is declared first).
struct OvPrefsStore
{
    OvPrefsStore() = default;
    OvPrefsStore(OvPrefsStore&& other) noexcept = default;
    // Releases the current file (writing pending changes under its lock) before its lock.
    OvPrefsStore& operator=(OvPrefsStore&& other) noexcept;
    ~OvPrefsStore();

    std::unique_ptr<juce::InterProcessLock> lock;
    std::unique_ptr<juce::PropertiesFile> file;
};

// Opens file as the preferences: creates it empty, with its folders, when missing (a failure is not
// reported: JUCE then runs on defaults), makes its lock, and loads it as XML with a save 3 s after
// the last change.
OvPrefsStore openPrefsStore(const juce::File& file);

// "InterfaceScale" in percent (default 0); a value of 0 or less reads as 100.
int readPrefInterfaceScale(const juce::PropertySet& prefs);
// "KnobDragMode" (default 2) clamped to 0..3.
int readPrefKnobDragMode(const juce::PropertySet& prefs);
// "MeterUpdateMsec" in ms (default 50) clamped to 20..500.
int readPrefMeterUpdateMsec(const juce::PropertySet& prefs);
// "ShowValuePopups" (default true).
bool readPrefShowValuePopups(const juce::PropertySet& prefs);
// "LogLevel" (default 0) clamped to 0..5.
int readPrefLogLevel(const juce::PropertySet& prefs);
// An int preference with its default and no clamp ("GateHorizAxis", "GateVertAxis", "LogDecor").
// Everywhere here a text that does not start with a number reads as the default.
int readPrefInt(const juce::PropertySet& prefs, const char* key, int defaultValue);
// Stores value under key unchanged. On a preferences file the write reloads what other instances saved
// and saves at once, under a process-wide mutex and the inter-process lock, so no instance reverts
// another's keys.
void writePrefInt(juce::PropertySet& prefs, const char* key, int value);
