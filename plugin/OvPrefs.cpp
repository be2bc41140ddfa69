#include "plugin/OvPrefs.h"

#include "plugin/OvEnvironment.h"
#include "plugin/core/ProductDesc.h"

juce::File getPrefsFile()
{
    return getUserDataFolder().getChildFile(juce::String::fromUTF8(kProductDesc.name) + " Prefs.xml");
}

juce::String getPrefsLockName(const juce::File& file)
{
    return file.getFullPathName() + ".lock";
}

OvPrefsStore& OvPrefsStore::operator=(OvPrefsStore&& other) noexcept
{
    if (this != &other)
    {
        file.reset();
        lock = std::move(other.lock);
        file = std::move(other.file);
    }
    return *this;
}

OvPrefsStore::~OvPrefsStore()
{
    file.reset();
}

OvPrefsStore openPrefsStore(const juce::File& file)
{
    OvPrefsStore store;
    store.lock = std::make_unique<juce::InterProcessLock>(getPrefsLockName(file));

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = kPrefsSaveDelayMs;
    options.processLock = store.lock.get();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;

    // A file that was created but never written is empty: it holds no preferences, yet JUCE would
    // report it unreadable (isValidFile false), as if it were corrupt. It is loaded as the missing
    // file it stands for and made again at once. Under the lock (re-entrant for the properties
    // file's own use), so no other process writes the file in between.
    const juce::InterProcessLock::ScopedLockType held(*store.lock);
    if (held.isLocked() && file.existsAsFile() && file.getSize() == 0)
        file.deleteFile();
    store.file = std::make_unique<juce::PropertiesFile>(file, options);
    if (!file.existsAsFile())
        file.create(); // with its folders; a failure is not reported: JUCE then runs on defaults
    return store;
}

namespace
{

// The int stored under key, or defaultValue when the key is missing or its text does not start
// with a number (JUCE itself would read such a text as 0).
int readIntOrDefault(const juce::PropertySet& prefs, const char* key, int defaultValue)
{
    const juce::String value = prefs.getValue(key).trim();
    const auto digits = value.startsWithChar('-') || value.startsWithChar('+') ? value.substring(1) : value;
    if (digits.isEmpty() || !juce::CharacterFunctions::isDigit(digits[0]))
        return defaultValue;
    return value.getIntValue();
}

} // namespace

int readPrefInterfaceScale(const juce::PropertySet& prefs)
{
    const int scale = readIntOrDefault(prefs, OvPrefKey::interfaceScale, 0);
    return scale > 0 ? scale : 100;
}

int readPrefKnobDragMode(const juce::PropertySet& prefs)
{
    return juce::jlimit(0, 3, readIntOrDefault(prefs, OvPrefKey::knobDragMode, 2));
}

int readPrefMeterUpdateMsec(const juce::PropertySet& prefs)
{
    return juce::jlimit(20, 500, readIntOrDefault(prefs, OvPrefKey::meterUpdateMsec, 50));
}

bool readPrefShowValuePopups(const juce::PropertySet& prefs)
{
    return prefs.getBoolValue(OvPrefKey::showValuePopups, true);
}

int readPrefLogLevel(const juce::PropertySet& prefs)
{
    return juce::jlimit(0, 5, readIntOrDefault(prefs, OvPrefKey::logLevel, 0));
}

int readPrefInt(const juce::PropertySet& prefs, const char* key, int defaultValue)
{
    return readIntOrDefault(prefs, key, defaultValue);
}

void writePrefInt(juce::PropertySet& prefs, const char* key, int value)
{
    prefs.setValue(key, value);
}
