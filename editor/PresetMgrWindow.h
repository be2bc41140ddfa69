// The user preset manager: a window over a working copy of the user presets in which the user
// renames, deletes and reorders them. OK (1) hands the edited list back to the preset manager,
// which files and saves it; Cancel or the close button (0) discards the copy.
#pragma once

#include "plugin/core/PresetRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PresetListEditor;
class RenameDialog;

class PresetListItemModel : public juce::ListBoxModel
{
public:
    explicit PresetListItemModel(PresetListEditor& editor) : m_editor(editor) {}
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    // Double click: rename.
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;
    void selectedRowsChanged(int) override {}
    // Delete and Backspace in the list: delete without asking.
    void deleteKeyPressed(int) override;

private:
    PresetListEditor& m_editor;
};

class PresetListEditor : public juce::Component
{
public:
    PresetListEditor();
    // Frees the records the list still holds.
    ~PresetListEditor() override;
    void resized() override;

    // Adopts records (in the order shown).
    void setPresets(const juce::Array<PresetRecord*>& records);
    // The records in their current order (still the list's).
    const juce::Array<PresetRecord*>& getPresets() const { return m_presets; }
    // Hands the records over to the caller; the list is empty afterwards.
    juce::Array<PresetRecord*> takePresets();

    // The first selected row, -1 when none.
    int getSelectedRow() const;
    // Opens the rename dialog for the selected preset; OK renames it (through the name sanitiser).
    void renameSelected();
    // Removes and frees the selected preset; the selection stays at its index (the last row when it was
    // the last).
    void deleteSelected();
    void moveSelectedUp();
    void moveSelectedDown();

    juce::ListBox& getListBox() { return m_listBox; }
    // The rename dialog while it is open, else null.
    RenameDialog* getRenameDialog() const;

private:
    void moveSelected(int delta);

    PresetListItemModel m_model{*this};
    juce::ListBox m_listBox;
    juce::Array<PresetRecord*> m_presets;
    juce::Component::SafePointer<juce::Component> m_renameDialog;
};

class PresetMgrComponent : public juce::Component, public juce::Button::Listener
{
public:
    // The six buttons and the list; 352 x 408.
    PresetMgrComponent();
    ~PresetMgrComponent() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    void setPresets(const juce::Array<PresetRecord*>& records) { m_list->setPresets(records); }
    const juce::Array<PresetRecord*>& getPresets() const { return m_list->getPresets(); }
    juce::Array<PresetRecord*> takePresets() { return m_list->takePresets(); }
    PresetListEditor& getList() { return *m_list; }
    // The button named name ("renameButton", "deleteButton", "upButton", "downButton", "cancelButton",
    // "okButton"), or null.
    juce::TextButton* getButton(const juce::String& name) const;

private:
    std::unique_ptr<PresetListEditor> m_list;
    juce::OwnedArray<juce::TextButton> m_buttons;
};

class PresetMgrWindow : public juce::DocumentWindow
{
public:
    // "Preset Manager" with a close button only, at the panel's size, centred on parent (on the main display
    // without one) and within the display it is on; visible and always on top.
    explicit PresetMgrWindow(juce::Component* parent = nullptr);
    ~PresetMgrWindow() override;
    // Ends the run with 0, like Cancel.
    void closeButtonPressed() override;
    PresetMgrComponent& getPanel() { return m_panel; }

private:
    PresetMgrComponent m_panel;
};

// Runs the manager window over working (adopted) without a nested loop; done gets 1 and the edited list
// (adopted by done) after OK, or 0 and an empty list. Returns the window (deleted when it closes).
PresetMgrWindow* showPresetMgrWindow(juce::Component* parent, juce::Array<PresetRecord*>& working,
                                     std::function<void(int, juce::Array<PresetRecord*>&)> done);
