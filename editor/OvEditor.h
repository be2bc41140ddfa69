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
    explicit OvEditor(OvProcessor& processor);
    // Empties the list of edit fields (they belong to the product's editor and are gone by now).
    ~OvEditor() override;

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

    // Resets the peak readouts of group index; the base has none.
    virtual void resetPeaks(int index);
    // Takes the keyboard focus from the edit fields (unfocusEditTexts).
    virtual void clearEditFocus();

    // An OvKeyboardFocusTraverser; JUCE asks this one for keyboard focus and Tab.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    // Draws nothing: the panel is a child image.
    void paint(juce::Graphics& g) override;

protected:
    OvProcessor* m_processor;
    juce::Array<OvEditText*> m_editTexts;
};
