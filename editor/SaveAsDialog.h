// The naming dialogs: "Save As" names a new user preset, "Rename" a preset in the preset
// manager. Both show SaveAsPresetComponent ("Preset Name:", the name field, Cancel, OK):
// OK and Return give 1, Cancel, Escape and the close button 0. Every name entered goes
// through the preset file's name sanitiser on OK.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SaveAsPresetComponent : public juce::Component,
                              public juce::TextEditor::Listener,
                              public juce::Button::Listener
{
public:
    // 408 x 104; the name field holds initialName, all of it selected.
    explicit SaveAsPresetComponent(const juce::String& initialName);
    ~SaveAsPresetComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override {}
    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor&) override {}
    // Return in the name field is OK.
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    // Escape in the name field is Cancel.
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override {}

    // The name field's text as typed (may be empty).
    juce::String getPresetName() const;
    juce::TextEditor& getNameField() { return *m_name; }
    juce::TextButton& getOkButton() { return *m_ok; }
    juce::TextButton& getCancelButton() { return *m_cancel; }

private:
    std::unique_ptr<juce::Label> m_label;
    std::unique_ptr<juce::TextEditor> m_name;
    std::unique_ptr<juce::TextButton> m_cancel;
    std::unique_ptr<juce::TextButton> m_ok;
};

// A naming dialog titled title ("Save As" or "Rename"): close button only, Escape closes, desktop scale 1.
class OvNameDialog : public juce::DialogWindow, private juce::Timer
{
public:
    OvNameDialog(const juce::String& title, const juce::String& initialName);
    ~OvNameDialog() override;
    // Ends the run with 0, like Cancel.
    void closeButtonPressed() override;
    // Escape anywhere in the dialog is Cancel (JUCE's own handling would only hide the window and leave
    // it modal).
    bool escapeKeyPressed() override;
    // Once the window is on screen (mapped), the name field takes the keyboard focus: asked for before that,
    // while another window of the program (a modal one underneath) holds it, the focus stays there.
    void broughtToFront() override;
    SaveAsPresetComponent& getPanel() { return *m_panel; }

private:
    // Until the window has the focus with the name field in it (for up to two seconds), asks for it again
    // once the window is showing: a window manager that does not activate new windows, or one that maps the
    // window late, would otherwise leave the keys elsewhere until the field is clicked.
    void timerCallback() override;

    SaveAsPresetComponent* m_panel;
    int m_focusTries = 0;
};

class RenameDialog : public OvNameDialog
{
public:
    explicit RenameDialog(const juce::String& currentName) : OvNameDialog("Rename", currentName) {}
};

class SaveAsDialog : public OvNameDialog
{
public:
    SaveAsDialog() : OvNameDialog("Save As", juce::String()) {}
};

// Opens the save-as dialog with an empty name; onClosed gets (true, the sanitised name) after OK or Return
// and (false, "") otherwise; the dialog is deleted when it closes. Returns the dialog.
SaveAsDialog* showSaveAsDialog(std::function<void(bool ok, const juce::String& name)> onClosed);
// Opens the rename dialog with currentName; onClosed as for save-as.
RenameDialog* showRenameDialog(const juce::String& currentName,
                               std::function<void(bool ok, const juce::String& name)> onClosed);
