// The value fields under the knobs and the value texts of the stepped parameters: both show a
// host parameter's text with its unit in a bitmap font. A field is typed into with its own
// caret and selection and commits to its parameter on Return, Escape, Tab or losing the focus;
// a step text steps its parameter and offers a menu of every value. Message thread only.
#pragma once

#include "editor/OvComponents.h"

class OvEditor;
class OvParameter;
class OvProcessor;

class OvEditText : public OvStaticText, private juce::Timer
{
public:
    // Caret blink period in milliseconds.
    static constexpr int kBlinkIntervalMs = 500;
    // Caret colours while bright and while dim.
    static constexpr juce::uint32 kCaretBright = 0xffd3d3d3;
    static constexpr juce::uint32 kCaretDim = 0xff555555;

    // A centred field in font with selectionFont for selected characters, unbound, registered with editor;
    // I-beam cursor; the caret blink timer runs from here on.
    OvEditText(OvEditor* editor, BitmapFont* font, BitmapFont* selectionFont);
    // Leaves the editor's list of fields and stops the blink.
    ~OvEditText() override;

    // Binds the field to host parameter index of processor and shows its value.
    void bind(OvProcessor* processor, int parameterIndex);
    void setParameterIndex(int parameterIndex);
    int getParameterIndex() const { return m_parameterIndex; }
    // Shows the bound parameter's text with unit. A field with the keyboard focus is left alone, so what
    // the user is typing survives automation; it catches up when it loses the focus.
    void updateFromParameter();
    // Shows text; caret and selection are clamped to its length.
    void setText(const juce::String& text) override;
    // Parses the text with the parameter's format, sets the host parameter (nobody else is told) and shows
    // the value's formatted text. Unbound: nothing.
    void commitText();

    // Stores anchor and moves the caret (each below 0 or beyond the length becomes the length), selecting
    // between them; (0, -1) selects everything, (0, 0) clears the selection.
    void setSelection(int anchor, int caret);
    void moveCaretLeft();
    void moveCaretRight();
    void insertCharacter(juce::juce_wchar character);
    void deleteBackward();
    void deleteForward();
    void deleteSelection();
    // The character boundary nearest to x (a click left of a glyph's middle puts the caret before it).
    int indexAtX(int x) const;
    // Where the whole text starts, as the static text draws it.
    juce::Point<int> getTextOrigin() const;
    bool hasSelection() const { return m_selectionEnd > m_selectionStart; }
    bool isSelected(int index) const { return index >= m_selectionStart && index < m_selectionEnd; }
    void setFocusedFlag(bool focused);
    bool isFocusedFlag() const { return m_focused; }
    // The caret turns bright (it is drawn bright right after it moved).
    void resetCaretBlink();
    bool isCaretBright() const { return m_caretBright; }
    int getCaret() const { return m_caret; }
    int getSelectionStart() const { return m_selectionStart; }
    int getSelectionEnd() const { return m_selectionEnd; }
    int getAnchor() const { return m_anchor; }
    // The key's name for the key log: "backspace", "tab", "return", "escape", "left", "right", "delete", else
    // its text character (at most 15 bytes).
    static juce::String describeKey(const juce::KeyPress& key);

    // Edits by the key table. Printable characters typed without Ctrl or Alt, Backspace, Delete, Tab, Return,
    // Escape, Left and Right are used; every other key (a Ctrl or Alt shortcut, space, Home, End, Up, Down,
    // function keys) is reported unused so the editor and the host still get it.
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    // One blink step: bright and dim alternate; repaints only while focused.
    void timerCallback() override;

private:
    OvParameter* getParameter() const;
    // Shows the parameter's text for normalised value n and remembers it as what the parameter showed.
    void showParameterText(OvParameter* parameter, float n);
    void markTyped();
    // Left or Right: with extend (Shift) the selection grows from the anchor, else a selection collapses to
    // its start or end, else the caret moves by one.
    void moveCaretByKey(bool right, bool extend);

    OvProcessor* m_processor = nullptr;
    OvEditor* m_editor;
    int m_parameterIndex = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_caret = 0;
    bool m_caretBright = true;
    bool m_focused = false;
    int m_anchor = 0;
    BitmapFont* m_selectionFont;
    // The normalised value the shown text was made from, and whether the user typed since.
    float m_shownValue = 0.0f;
    bool m_typed = false;
};

// The value text of a stepped parameter: its step button steps it, a click opens a menu of every value.
class OvStaticTextPopupCtl : public OvStaticText, public juce::ChangeBroadcaster
{
public:
    // A centred text in font bound to host parameter index of processor, showing its value.
    OvStaticTextPopupCtl(BitmapFont* font, OvProcessor* processor, int parameterIndex);

    // Shows the bound parameter's text with unit.
    void updateFromParameter();
    // One step up or down through the parameter's whole-number steps, wrapping at both ends; the processor
    // sets it (host and preset manager told), the text follows and a change message goes out. An index
    // outside the processor's parameters does nothing.
    virtual void stepValue(bool up);
    // The value menu (synchronous): choosing an item sets that step.
    void mouseDown(const juce::MouseEvent& e) override;

    // The menu of every step: item id step + 1, the text of normalised step / last step, the current step
    // ticked; an empty text ends the list. Empty when unbound.
    juce::PopupMenu buildValueMenu() const;
    // What a chosen menu item id does (0, a dismissed menu, does nothing).
    void applyMenuChoice(int itemId);
    int getParameterIndex() const { return m_parameterIndex; }

private:
    OvParameter* getParameter() const;
    // The parameter's step range: int(max) - int(min), and the current step int(value) - int(min).
    int lastStep(const OvParameter& parameter) const;
    int currentStep(const OvParameter& parameter) const;

    OvProcessor* m_processor;
    int m_parameterIndex;
};
