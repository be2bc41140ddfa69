// One preset list of the preset manager: the factory and user presets of one plug name over
// a range of host parameters, the current preset, the shown name and its modified mark. The
// preset manager (OvPluginPresetMgr) owns the settings the list is compared with; this product
// has one list, the main list, over all ten parameters. Message thread only.
#pragma once

#include "plugin/core/PresetRecord.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

struct FactoryPreset;
struct ProductDesc;
class OvPluginPresetMgr;

class OvPresetMgr
{
public:
    // An empty list with no presets (initFromProductDesc fills it).
    OvPresetMgr() = default;
    // key stored (not owned), first parameter 0, count parameters, current index 0, one record per factory
    // preset; no user presets, empty display name.
    OvPresetMgr(const char* key, int version, const FactoryPreset* table, int factoryCount, int count);
    // Logs "~OvPresetMgr" and frees every record.
    ~OvPresetMgr();
    OvPresetMgr(const OvPresetMgr&) = delete;
    OvPresetMgr& operator=(const OvPresetMgr&) = delete;

    // Refills the list from desc: key = the product name, its version, factory presets and parameter count.
    void initFromProductDesc(const ProductDesc& desc);

    // Preset i (clamped); a factory preset first, then the user presets; null only for an empty list.
    PresetRecord* getPreset(int i) const;
    // i clamped to 0 .. total - 1 (0 for an empty list).
    int clampPresetIndex(int i) const;
    int getNumPresets() const { return m_factory.size() + m_user.size(); }
    // Selects preset i (clamped) and applies it.
    void selectPreset(int i);
    // The next preset (after the last: the first) and applies it.
    void nextPreset();
    // The previous preset (before the first: the last) and applies it.
    void prevPreset();
    // Applies the current preset through the owner (with an undo copy), names the setting after it and
    // tells the editor. Without host parameters for the list's range nothing is sent.
    void PutCurPreset();

    // A preset equal to the current setting, searched from the current index, then from the start.
    bool findMatchingPreset(int* found) const;
    // The first preset from index start on (factory presets, then user presets) equal to the current setting
    // within 0.001 normalised per parameter; false without an owner or host parameters.
    bool findMatchingPresetFrom(int start, int* found) const;
    // Whether preset equals the current setting within 0.001 normalised on every parameter of the range.
    bool presetMatchesSetting(const PresetRecord* preset) const;
    // Plain value i of the list's range as preset applies it: a value the record does not hold comes from the
    // first factory preset, a non-finite one is the host row's default, and each is clamped to its row's
    // range (records are kept as read, of any version and count, and made fit only here).
    float appliedValue(const PresetRecord* preset, int i) const;
    // When a parameter of the range changed: moves to the matching preset and shows its name, or marks the
    // shown name modified with a trailing "*".
    void updateModifiedMark();
    // Clamps the index, sets the check flag and runs updateModifiedMark.
    void refreshMark();

    // Appends record (adopted) to the user presets; with select it becomes current, named and unmodified.
    void addUserPreset(PresetRecord* record, bool select);
    void setDisplayName(const char* text);
    void clearDisplayName();
    // The main list's name is the current setting's name; other lists have their own.
    const char* getDisplayName() const;

    // How the editor runs the user preset manager dialog: it gets copies of the user presets (adopted) and
    // calls done once, with 1 (OK) and the edited list (adopted by done) or 0 and an empty list.
    using ManagerDialog =
        std::function<void(juce::Array<PresetRecord*>& working,
                           std::function<void(int result, juce::Array<PresetRecord*>& edited)> done)>;
    // Runs the user preset manager dialog (through the hook the editor installs) over copies of the user
    // presets; on OK the list takes the dialog's presets and the owner saves. A list gone by then frees them.
    void showUserPresetManager();
    void setUserPresetManagerDialog(ManagerDialog dialog) { m_managerDialog = std::move(dialog); }
    // Takes a dialog's edited list on OK (adopted) as the user's edits to the user presets as they are now,
    // which a reload may have changed while the dialog was open: each preset the dialog showed is found again
    // and renamed, moved or deleted as the user did; presets the dialog never showed are kept, after the
    // dialog's; one another writer removed meanwhile stays removed. Then saves through the owner and re-marks.
    void applyUserPresetManagerResult(juce::Array<PresetRecord*>& array);

    // Frees the user presets and adopts array's records, as new presets the file does not hold yet; the index
    // goes to the last preset when it lies beyond the end.
    void replaceUserPresets(juce::Array<PresetRecord*>& array);
    // Copies of every user preset (owned by the caller); the list remembers what it showed them as, for
    // applyUserPresetManagerResult.
    juce::Array<PresetRecord*> copyUserPresets();
    void clearUserPresets();
    void clearFactoryPresets();
    // Writes every user preset in order; false on a write error.
    bool writeUserPresets(FILE* stream) const;
    // The user presets of this list.
    const juce::Array<PresetRecord*>& userPresetList() const { return m_user; }
    // Which preset of the last file reading each user preset came from (-1: not from the file).
    const juce::Array<int>& userPresetOrigins() const { return m_origins; }
    // Replaces the user presets by what the file holds (adopted), each its own origin.
    void setUserPresetsFromFile(juce::Array<PresetRecord*>& records);
    // Replaces the user presets by records (adopted) with these origins (parallel; -1: not from the file).
    void setUserPresets(juce::Array<PresetRecord*>& records, const juce::Array<int>& origins);

    // Remembers the current preset by name and values (before a reload or a reorder).
    void rememberCurrentPreset();
    // Finds the remembered preset again (same name and values, else the same name); when it is gone the
    // current preset cannot be saved over.
    void findRememberedPreset();

    const char* getKey() const { return m_key; }
    int getFirstParameter() const { return m_first; }
    int getParameterCount() const { return m_count; }
    int getCurrentIndex() const { return m_index; }
    int getNumFactoryPresets() const { return m_factory.size(); }
    int getNumUserPresets() const { return m_user.size(); }
    // The values of preset i as its record holds them (its own count: a user preset is kept as read).
    const float* getPresetValues(int i) const;
    juce::StringArray getFactoryPresetNames() const;
    juce::StringArray getUserPresetNames() const;
    // The user presets' names as the preset menu shows them: one the owner could not write to the file yet
    // is followed by " (not saved)".
    juce::StringArray getUserPresetMenuNames() const;
    bool isModified() const { return m_modified; }
    // The current preset is a user preset, still the one remembered, and the shown name is not empty.
    bool canSaveOverCurrent() const;
    // Saves the current setting's values into the current user preset (when canSaveOverCurrent) and saves.
    bool saveOverCurrent();
    bool isMainList() const;
    void setOwner(OvPluginPresetMgr* owner) { m_owner = owner; }
    OvPluginPresetMgr* getOwner() const { return m_owner; }
    // Sets the check flag when index lies in the list's range.
    void markIfInRange(int index);
    bool getCheckFlag() const { return m_check; }

private:
    // Frees what the manager dialog was shown.
    void forgetShown();
    // Sets the shown name (the main list's is the current setting's name).
    void putName(const char* text);

    const char* m_key = "";
    int m_first = 0;
    int m_count = 0;
    int m_index = 0;
    juce::Array<PresetRecord*> m_factory;
    juce::Array<PresetRecord*> m_user;
    juce::Array<int> m_origins;                       // parallel to m_user
    juce::Array<PresetRecord*> m_shown;             // what the manager dialog was shown (owned copies)
    std::map<const PresetRecord*, int> m_copyShown; // each copy handed to the dialog: its index in m_shown
    OvPluginPresetMgr* m_owner = nullptr;
    std::string m_displayName;
    bool m_check = false;
    bool m_modified = false;
    std::string m_rememberedName;
    std::vector<float> m_rememberedValues;
    bool m_rememberedIsUser = false;
    bool m_currentGone = false;
    ManagerDialog m_managerDialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE(OvPresetMgr)
};
