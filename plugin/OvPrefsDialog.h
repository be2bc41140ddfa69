// The preferences dialog: interface scale, knob drag mode, meter update time and, when asked
// for, the log level, as rows of a property panel over the values read from the preferences,
// with OK and Cancel. It runs modal but asynchronously (a nested loop would freeze the host's
// own window): OK writes the four keys, Cancel, the close button and Escape write nothing.
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OvProcessor;

// The dialog's content: the property panel (owned by the dialog) above OK and Cancel.
class OvPrefsComponent : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr juce::uint32 kFillColour = 0xff323e44;
    static constexpr int kWidth = 400;

    // Lays out panel (0, 1, 400, h), OK (296, h + 12, 80, 24) and Cancel (24, h + 12, 80, 24), h being the
    // panel's content height; the component is 400 x (h + 48).
    explicit OvPrefsComponent(juce::PropertyPanel& panel);
    ~OvPrefsComponent() override;

    // OK ends the modal state of the window holding this with 1, Cancel with 0.
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    juce::TextButton& getOkButton() { return *m_okButton; }
    juce::TextButton& getCancelButton() { return *m_cancelButton; }

private:
    juce::PropertyPanel& m_panel;
    std::unique_ptr<juce::TextButton> m_okButton;
    std::unique_ptr<juce::TextButton> m_cancelButton;
};

// The dialog window: "Preferences", a close button only, Escape closes, always on top.
class OvPrefsDialog : public juce::DialogWindow
{
public:
    static constexpr juce::uint32 kBackgroundColour = 0xfff0ffff;

    // Reads the current values of processor's preferences and builds the rows (the logging row only when
    // withLogging); scale is the desktop scale of the editor the dialog belongs to.
    OvPrefsDialog(OvProcessor& processor, bool withLogging, float scale);
    ~OvPrefsDialog() override;

    // Ends the modal state with 0 (the close button and Escape).
    void closeButtonPressed() override;

    // Writes "InterfaceScale", "KnobDragMode", "MeterUpdateMsec" and "LogLevel" from the rows' values, in
    // this order (the log level also when its row is not shown: then unchanged).
    void storeValues();

    juce::PropertyPanel& getPanel() { return *m_panel; }
    OvPrefsComponent& getContent() { return *m_content; }
    juce::Value& getValue(int row) { return m_values[row]; }

private:
    OvProcessor& m_processor;
    juce::Value m_values[4];
    std::unique_ptr<juce::PropertyPanel> m_panel;
    OvPrefsComponent* m_content; // owned by the window
};

// Opens the dialog centred on parent (null: the screen) with parent's scale and enters its modal state.
// When it closes: after OK the four keys are written, then onClosed(true); after Cancel, the close button
// or Escape nothing is written, then onClosed(false). onClosed runs only while parent still exists; a
// dialog deleted before it closes (its editor went away) writes nothing. Returns the dialog, which deletes
// itself when it closes.
OvPrefsDialog* showPreferencesDialog(OvProcessor& processor, bool withLogging, juce::Component* parent,
                                     std::function<void(bool ok)> onClosed);
