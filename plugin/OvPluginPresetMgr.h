// The preset manager of one open editor: settings A and B with an undo copy each, the
// parameter edits the processor and the editor report (ParamEditIFace), applying presets and
// settings to the host parameters, and the user preset file shared by every instance. The
// settings and their undo copies belong to the plug-in instance: they are kept in the processor
// while editors come and go. After a save the module's preset-change manager tells the other
// managers, which reload the file; a file another process wrote is noticed on the 100 ms tick.
// Message thread only.
#pragma once

#include "plugin/OvPresetFile.h"
#include "plugin/ParamEditIFace.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

struct ProductDesc;
class OvPresetMgr;
class OvProcessor;

// The settings of one instance: A and B (values in plain units and the shown name) and their undo copies.
struct OvPresetSettings
{
    PresetRecord* setting[2] = {nullptr, nullptr};
    PresetRecord* undo[2] = {nullptr, nullptr};
    int current = 0; // 0 = A, 1 = B
    ~OvPresetSettings();
};

class OvPluginPresetMgr : public juce::ChangeListener, public ParamEditIFace
{
public:
    // The manager of processor's editor (may be null in tests): takes the instance's settings (both factory
    // preset 0 the first time), listens to the processor's preset-change manager and becomes the
    // processor's parameter-edit interface.
    explicit OvPluginPresetMgr(OvProcessor& processor, juce::AudioProcessorEditor* editor = nullptr);
    // Stops listening, clears the processor's parameter-edit interface, forgets the lists (the editor's).
    ~OvPluginPresetMgr() override;

    // ---- ParamEditIFace ----
    // The current setting goes to its undo copy.
    void beginEdit() override;
    // Stores plainValue in the current setting (index outside the parameters: ignored) and marks the lists
    // whose range holds it; unless quiet the value goes to the host.
    void setParam(int index, float plainValue, bool quiet) override;
    void endEdit() override;
    bool isEditing() override { return m_editing; }

    // Another manager saved the file: reload it (the saver only clears its own flag).
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Sets host parameter index to plainValue (clamped to its row, a non-finite value becomes the row's
    // default) through the host-notifying path inside one gesture; an index beyond the parameters: nothing.
    void sendParamToHost(int index, float plainValue);
    // Sends every value of the current setting to the host, re-marks the lists, tells the editor.
    void applyCurrentSetting();
    void selectA();
    void selectB();
    void toggleAB();
    // The other setting := a copy of the current one; nothing is applied.
    void copyToOtherSetting();
    // Swaps the current setting with its undo copy and applies it.
    void Undo();
    void snapshotUndo();
    // Switches the product off (bypass) or on: "Tarvex enable" and the host's "Bypass" both move through
    // the host-notifying path inside gestures.
    void setBypass(bool bypass);
    bool isBypassed() const;

    // Writes the user presets into the user preset file (read-modify-write under the file lock), then tells
    // the other managers, whether it succeeded or not. False (logged as an error, the error callback told) on
    // failure; an existing file that cannot be read is never replaced, and the presets it could not write
    // stay with this manager (across reloads) for the next save that succeeds.
    bool save();
    // Writes the user presets (only those) to path; false when any step failed.
    bool writePresetFile(const juce::File& path);
    // Adds the presets of path (converted and filed as the user file's) after the user presets, leaving out
    // exact duplicates; the caller saves. The number added, -1 when the file cannot be read (missing, not
    // readable, larger than kPresetFileMaxBytes: refused unread). A file refused or holding no preset of the
    // product is reported through the error callback.
    int loadPresetFile(const juce::File& path);
    // Reads the user preset file again: the lists' user presets become what it holds, with this manager's
    // edits that a failed save could not write applied on top; the settings stay. A file that cannot be read
    // leaves the presets as they are (and is reported once per version of the file).
    void reloadUserPresets();
    // Reloads when the file changed since this manager last read or wrote it (another process, another
    // plug-in format). Returns whether it reloaded.
    bool checkPresetFile();
    // Clamps every list's index and re-marks it; lists other than the main one lose their names.
    void resetListNames();
    // The 100 ms tick: looks for a changed file, then re-marks every list.
    void refreshModifiedMarks();
    // A new user preset named name (sanitised) with the current setting's values, selected, then saved.
    bool saveAsNewPreset(const juce::String& name);
    // Saves the current setting's values over the current user preset.
    bool saveOverCurrentPreset();
    void addList(OvPresetMgr* list);
    void clearSecondaryListNames();

    // The name as the preset file can carry it, through the preset text format's one sanitiser.
    static juce::String sanitizeName(const juce::String& name);

    // Called after a setting or a preset was applied (1: the main list), for the editor.
    std::function<void(int)> onPresetChanged;
    // Called with a title and the reason when a preset file could not be written, read or imported, for the
    // editor to show.
    std::function<void(const juce::String& title, const juce::String& why)> onFileError;
    // Whether user preset u of the main list is in the file as this manager holds it (false: a new or edited
    // preset that a failed save could not write yet).
    bool isUserPresetSaved(int u) const;

    int getNumLists() const { return m_lists.size(); }
    OvPresetMgr* getList(int i) const { return m_lists[i]; }
    bool hasSecondaryLists() const { return m_lists.size() > 1; }
    bool isMainList(const OvPresetMgr* list) const { return list != nullptr && m_lists[0] == list; }
    bool isModified() const;
    bool canSaveOverCurrent() const;
    juce::AudioProcessorEditor* getEditor() const { return m_editor; }
    OvProcessor* getProcessor() const { return &m_processor; }
    const ProductDesc& getProduct() const { return *m_product; }
    PresetRecord* getCurrentSetting() const { return m_settings->setting[m_settings->current]; }
    PresetRecord* getSetting(int which) const { return m_settings->setting[which & 1]; }
    PresetRecord* getUndoSetting(int which) const { return m_settings->undo[which & 1]; }
    int getCurrentSettingIndex() const { return m_settings->current; }
    juce::String getCurrentSettingName() const;
    juce::StringArray getFactoryPresetNames() const;
    juce::StringArray getUserPresetNames() const;
    void selectPreset(int i);
    void nextPreset();
    void prevPreset();
    const juce::File& getPresetFile() const { return m_presetFile; }
    // Whether the host parameters cover the product's parameters (false after a failed initialisation).
    bool hasHostParameters() const;
    // Sets the current setting's name (the main list's shown name).
    void setCurrentSettingName(const char* name);

private:
    // One preset of a merge: the record and the index of the file record it stands for (-1: none, a new one).
    struct Merged
    {
        const PresetRecord* record;
        int fileIndex;
    };
    // This manager's edits (its user presets against what it last read) applied to the records the file holds
    // now: presets it left as read that another writer removed or changed are dropped, the presets others
    // added are appended.
    std::vector<Merged> mergeWithFile(const std::vector<const PresetRecord*>& now) const;
    // Whether the main list holds edits the file does not have (a new, changed, deleted or moved preset).
    bool hasUnsavedEdits() const;
    // Makes the main list's user presets records (copies) with these origins, remembers the file's records
    // as last read and its stamp.
    void takeRecords(const OvPresetFileContents& contents, const std::vector<Merged>& merged);
    // Replaces the main list's user presets with the file's records and remembers them as last read.
    void takeFileRecords(const OvPresetFileContents& contents);
    // The one write path of the user file: re-reads it under the lock, re-applies this manager's edits
    // to what it holds now, writes it, reads it back.
    bool commitUserPresets();
    void fileError(const juce::String& what);
    void tellUser(const juce::String& title, const juce::String& why);

    bool m_justSaved = false;
    OvProcessor& m_processor;
    juce::AudioProcessorEditor* m_editor;
    juce::Array<OvPresetMgr*> m_lists;
    juce::File m_presetFile;
    const ProductDesc* m_product;
    std::shared_ptr<OvPresetSettings> m_settings;
    PresetRecord* m_spare = nullptr;
    bool m_editing = false;
    // What this manager last read from or wrote to the file, and the file's stamp then.
    std::vector<OvPresetRecordPtr> m_lastRead;
    OvPresetFileStamp m_stamp;
    OvPresetFileStamp m_copiedAsideStamp;
    OvPresetFileStamp m_unreadableStamp; // the unreadable file last reported to the user
};
