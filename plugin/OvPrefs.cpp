#include "plugin/OvPrefs.h"

#include "plugin/OvEnvironment.h"
#include "plugin/core/ProductDesc.h"

#include <map>
#include <mutex>

namespace
{

// JUCE's inter-process lock is a file lock, which on Linux belongs to the whole process: two
// instances in one process would both hold it, and the first to release it would drop it for
// both. This mutex serialises the instances of one process around it.
std::recursive_mutex& prefsProcessMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The inter-process lock of every open preferences file (guarded by the process mutex).
std::map<const juce::PropertySet*, juce::InterProcessLock*>& prefsLocks()
{
    static std::map<const juce::PropertySet*, juce::InterProcessLock*> locks;
    return locks;
}

} // namespace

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
        const std::lock_guard<std::recursive_mutex> guard(prefsProcessMutex());
        if (file != nullptr)
            prefsLocks().erase(file.get());
        file.reset();
        lock = std::move(other.lock);
        file = std::move(other.file);
    }
    return *this;
}

OvPrefsStore::~OvPrefsStore()
{
    const std::lock_guard<std::recursive_mutex> guard(prefsProcessMutex());
    if (file != nullptr)
        prefsLocks().erase(file.get());
    file.reset();
}

OvPrefsStore openPrefsStore(const juce::File& file)
{
    if (!file.existsAsFile())
        file.create();

    OvPrefsStore store;
    store.lock = std::make_unique<juce::InterProcessLock>(getPrefsLockName(file));

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = kPrefsSaveDelayMs;
    options.processLock = store.lock.get();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    const std::lock_guard<std::recursive_mutex> guard(prefsProcessMutex());
    store.file = std::make_unique<juce::PropertiesFile>(file, options);
    prefsLocks()[store.file.get()] = store.lock.get();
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
    auto* file = dynamic_cast<juce::PropertiesFile*>(&prefs);
    if (file == nullptr)
    {
        prefs.setValue(key, value);
        return;
    }
    // Every instance of every process shares the file: take what the others saved, change this key,
    // and save at once, all under the locks, so no instance's save reverts another's keys.
    const std::lock_guard<std::recursive_mutex> guard(prefsProcessMutex());
    const auto found = prefsLocks().find(file);
    std::unique_ptr<juce::InterProcessLock::ScopedLockType> held;
    if (found != prefsLocks().end() && found->second != nullptr)
        held = std::make_unique<juce::InterProcessLock::ScopedLockType>(*found->second);
    if (file->getFile().existsAsFile() && file->getFile().getSize() > 0)
        file->reload();
    file->setValue(key, value);
    file->save();
}
