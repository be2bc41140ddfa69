// The base of the maker's editors: holds the processor and the list of numeric edit fields,
// and offers the focus services those fields use. Keyboard focus and the Tab order go
// through OvKeyboardFocusTraverser, which gives no component the focus by default, so a
// click on a knob or on the panel never moves the keyboard focus into a value field.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class OvProcessor;
class OvEditText;

// JUCE's keyboard traverser (next, previous and all components follow the explicit focus order) with no
// default component.
class OvKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    // Always null: nothing takes the keyboard focus just because its container was asked to.
    juce::Component* getDefaultComponent(juce::Component* parentComponent) override;
};

class OvEditor : public juce::AudioProcessorEditor
{
public:
    // Takes the process's shared tooltip window (tips show at once) and adds the content component.
    explicit OvEditor(OvProcessor& processor);
    // Empties the list of edit fields (they belong to the product's editor and are gone by now).
    ~OvEditor() override;
    // The content fills the editor before the scale applies.
    void resized() override;

    // The processor the edit fields are bound to.
    OvProcessor* getProcessor() const { return m_processor; }

    // Appends a field to the list of edit fields.
    void addEditText(OvEditText* field);
    // Removes the field's first occurrence, keeping the order of the rest; an unlisted field changes nothing.
    void removeEditText(OvEditText* field);
    // The listed fields in registration order.
    const juce::Array<OvEditText*>& getEditTexts() const { return m_editTexts; }
    // Takes the keyboard focus from whichever component inside this editor has it (its focus-lost handler
    // runs, so a field being edited commits), then no listed field wants the keyboard focus.
    void unfocusEditTexts();
    // Every listed field wants the keyboard focus again, so Tab moves among them.
    void refocusEditTexts();

    // Sets host parameter index to plainValue through its host-notifying path inside one gesture; an
    // index outside the processor's parameters is ignored.
    virtual void setParameterFromUI(int index, float plainValue);
    // How knobs follow the mouse (0 circular, 1 horizontal, 2 vertical, 3 both); the base has no knobs.
    virtual void setKnobDragMode(int mode);
    // Whether controls show value pop-ups; nothing here.
    virtual void setShowValuePopups(bool show);
    // Scales the content by percent (clamped to the processor's offered scales) and sizes the editor to
    // the base size times that scale; the host window follows the editor's size.
    virtual void setInterfaceScale(int percent);
    // The display timers' period in ms; the base has none.
    virtual void setMeterUpdateInterval(int ms);
    // The preset manager applied a setting or a preset; nothing here.
    virtual void presetChanged(int change);
    // Resets the peak readouts of group index; the base has none.
    virtual void resetPeaks(int index);
    // Takes the keyboard focus from the edit fields (unfocusEditTexts).
    virtual void clearEditFocus();
    // Re-reads the preferences: knob drag mode, value pop-ups, interface scale, meter update time, and
    // the log level, which filters the log at once.
    virtual void reloadPreferences();

    // Opens the preferences dialog centred on the editor at its scale, with the logging row when withLogging;
    // after OK the editor re-reads its preferences. A dialog still open when the editor goes is closed
    // without writing anything.
    void showPreferences(bool withLogging);
    // The open preferences dialog, or null.
    juce::Component* getPreferencesDialog() const { return m_prefsDialog.getComponent(); }

    // The component every control lies in, at base coordinates; the interface scale is its transform.
    juce::Component& getContent() { return m_content; }
    // The unscaled size and the scale applied (1 = 100 %).
    int getBaseWidth() const { return m_baseWidth; }
    int getBaseHeight() const { return m_baseHeight; }
    float getAppliedScale() const { return m_scale; }

    // An OvKeyboardFocusTraverser; JUCE asks this one for keyboard focus and Tab.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    // Draws nothing: the panel is a child image.
    void paint(juce::Graphics& g) override;

protected:
    // Sets the unscaled size and sizes the editor at the current scale.
    void setBaseSize(int width, int height);

    OvProcessor* m_processor;
    juce::Array<OvEditText*> m_editTexts;

private:
    void applyScale();

    int m_baseWidth = 0;
    int m_baseHeight = 0;
    float m_scale = 1.0f;
    juce::SharedResourcePointer<juce::TooltipWindow> m_tooltipWindow;
    juce::Component m_content;
    juce::Component::SafePointer<juce::Component> m_prefsDialog;
};
