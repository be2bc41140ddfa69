#include "editor/OvEditText.h"

#include "editor/OvEditor.h"
#include "plugin/OvParameter.h"
#include "plugin/OvProcessor.h"
#include "plugin/core/OvLog.h"

#include <algorithm>

namespace
{
// Pixels a character advances: the advance of each of its UTF-8 bytes (the font draws bytes).
int charAdvance(const BitmapFont& font, juce::juce_wchar c)
{
    if (c < 0x80)
        return font.getAdvance(static_cast<int>(c));
    // Bytes of a multi-byte sequence draw as spaces.
    return static_cast<int>(juce::CharPointer_UTF8::getBytesRequiredFor(c)) * font.getAdvance(0x80);
}

// Draws one character's bytes from x; returns the x after it, advanced by advanceFont's widths.
int drawCharacter(juce::Graphics& g, const BitmapFont& glyphFont, const BitmapFont& advanceFont, int x, int y,
                  juce::juce_wchar c)
{
    char bytes[8] = {};
    juce::CharPointer_UTF8(bytes).write(c);
    for (const char* p = bytes; *p != 0; ++p)
    {
        glyphFont.drawChar(g, x, y, *p);
        x += advanceFont.getAdvance(*p);
    }
    return x;
}
} // namespace

// ---- OvEditText ----

OvEditText::OvEditText(OvEditor* editor, BitmapFont* font, BitmapFont* selectionFont)
    : OvStaticText(font), m_editor(editor), m_selectionFont(selectionFont)
{
    if (m_editor != nullptr)
        m_editor->addEditText(this);
    setMouseCursor(juce::MouseCursor::IBeamCursor);
    startTimer(kBlinkIntervalMs);
}

OvEditText::~OvEditText()
{
    if (m_editor != nullptr)
        m_editor->removeEditText(this);
    stopTimer();
}

OvParameter* OvEditText::getParameter() const
{
    return m_processor != nullptr ? m_processor->getOvParameter(m_parameterIndex) : nullptr;
}

void OvEditText::bind(OvProcessor* processor, int parameterIndex)
{
    m_processor = processor;
    m_parameterIndex = parameterIndex;
    updateFromParameter();
}

void OvEditText::setParameterIndex(int parameterIndex)
{
    m_parameterIndex = parameterIndex;
    updateFromParameter();
}

void OvEditText::showParameterText(OvParameter* parameter, float n)
{
    setText(parameter->getTextWithUnit(n));
    m_shownValue = parameter->getValue();
    m_typed = false;
}

void OvEditText::updateFromParameter()
{
    if (m_focused || hasKeyboardFocus(false))
        return;
    if (OvParameter* parameter = getParameter())
        showParameterText(parameter, parameter->getValue());
}

void OvEditText::setText(const juce::String& text)
{
    OvStaticText::setText(text);
    const int length = m_text.length();
    m_caret = std::min(m_caret, length);
    m_selectionStart = std::min(m_selectionStart, length);
    m_selectionEnd = std::min(m_selectionEnd, length);
}

void OvEditText::commitText()
{
    OvParameter* parameter = getParameter();
    if (parameter == nullptr)
        return;
    const float n = parameter->getValueForText(m_text);
    parameter->setValue(n);
    showParameterText(parameter, n);
}

void OvEditText::setSelection(int anchor, int caret)
{
    const int length = m_text.length();
    if (anchor < 0 || anchor > length)
        anchor = length;
    if (caret < 0 || caret > length)
        caret = length;
    m_anchor = anchor;
    const int start = std::min(anchor, caret);
    const int end = std::max(anchor, caret);
    if (start == m_selectionStart && end == m_selectionEnd && caret == m_caret)
        return;
    m_selectionStart = start;
    m_selectionEnd = end;
    m_caret = caret;
    repaint();
}

void OvEditText::moveCaretLeft()
{
    if (m_caret > 0)
    {
        --m_caret;
        resetCaretBlink();
    }
}

void OvEditText::moveCaretRight()
{
    if (m_caret < m_text.length())
    {
        ++m_caret;
        resetCaretBlink();
    }
}

void OvEditText::moveCaretByKey(bool right, bool extend)
{
    if (extend)
    {
        if (!hasSelection())
            m_anchor = m_caret;
        if (right)
            moveCaretRight();
        else
            moveCaretLeft();
        setSelection(m_anchor, m_caret);
    }
    else if (hasSelection())
    {
        // The selection collapses to its end in the direction of the key.
        const int edge = right ? m_selectionEnd : m_selectionStart;
        setSelection(edge, edge);
    }
    else if (right)
    {
        moveCaretRight();
    }
    else
    {
        moveCaretLeft();
    }
}

void OvEditText::markTyped()
{
    m_typed = true;
    m_selectionStart = m_selectionEnd = m_caret;
}

void OvEditText::insertCharacter(juce::juce_wchar character)
{
    const int caret = std::min(m_caret, m_text.length());
    setText(m_text.substring(0, caret) + juce::String::charToString(character) + m_text.substring(caret));
    m_caret = caret + 1;
    markTyped();
}

void OvEditText::deleteBackward()
{
    if (m_caret <= 0)
        return;
    const int caret = m_caret;
    setText(m_text.substring(0, caret - 1) + m_text.substring(caret));
    m_caret = caret - 1;
    markTyped();
}

void OvEditText::deleteForward()
{
    if (m_caret >= m_text.length())
        return;
    setText(m_text.substring(0, m_caret) + m_text.substring(m_caret + 1));
    markTyped();
}

void OvEditText::deleteSelection()
{
    const int start = m_selectionStart;
    const int end = m_selectionEnd;
    setText(m_text.substring(0, start) + m_text.substring(end));
    m_caret = start;
    m_anchor = 0;
    markTyped();
}

juce::Point<int> OvEditText::getTextOrigin() const
{
    return originFor(getTextWidth());
}

int OvEditText::indexAtX(int x) const
{
    if (m_font == nullptr)
        return 0;
    const int x0 = getTextOrigin().x;
    int sum = 0;
    const int length = m_text.length();
    for (int j = 0; j < length; ++j)
    {
        const int advance = charAdvance(*m_font, m_text[j]);
        if (x0 + sum + advance / 2 > x)
            return j;
        sum += advance;
    }
    return length;
}

void OvEditText::setFocusedFlag(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    repaint();
}

void OvEditText::resetCaretBlink()
{
    m_caretBright = true;
}

juce::String OvEditText::describeKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey)
        return "backspace";
    if (code == juce::KeyPress::tabKey)
        return "tab";
    if (code == juce::KeyPress::returnKey)
        return "return";
    if (code == juce::KeyPress::escapeKey)
        return "escape";
    if (code == juce::KeyPress::leftKey)
        return "left";
    if (code == juce::KeyPress::rightKey)
        return "right";
    if (code == juce::KeyPress::deleteKey)
        return "delete";
    const juce::juce_wchar c = key.getTextCharacter();
    if (c == 0)
        return {};
    const juce::String text = juce::String::charToString(c);
    return juce::String::fromUTF8(text.toRawUTF8(), std::min(static_cast<int>(text.getNumBytesAsUTF8()), 15));
}

bool OvEditText::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kOvComponentsTag, "keyPressed: %d (%s)", code, describeKey(key).toRawUTF8());
    if (!isEnabled())
        return false;

    // The field has no Ctrl or Alt bindings: such keys are the host's and the editor's shortcuts.
    const juce::ModifierKeys mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const juce::juce_wchar character = key.getTextCharacter();
    if (code == juce::KeyPress::backspaceKey)
    {
        if (hasSelection())
            deleteSelection();
        else
            deleteBackward();
    }
    else if (code == juce::KeyPress::deleteKey)
    {
        if (hasSelection())
            deleteSelection();
        else
            deleteForward();
    }
    else if (code == juce::KeyPress::tabKey)
    {
        commitText();
        moveKeyboardFocusToSibling(!mods.isShiftDown());
    }
    else if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
    {
        commitText();
        if (m_editor != nullptr)
            m_editor->unfocusEditTexts();
        else
            giveAwayKeyboardFocus();
    }
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        moveCaretByKey(code == juce::KeyPress::rightKey, mods.isShiftDown());
    }
    else if (character > 32 && character < 127)
    {
        // Printable ASCII only; space stays the host's (transport) key.
        if (hasSelection())
            deleteSelection();
        insertCharacter(character);
    }
    else
    {
        return false;
    }
    repaint();
    return true;
}

void OvEditText::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    if (!hasKeyboardFocus(false))
    {
        if (m_editor != nullptr)
            m_editor->refocusEditTexts();
        else
            setWantsKeyboardFocus(true);
        grabKeyboardFocus();
    }
    if (e.getNumberOfClicks() == 2)
    {
        setSelection(0, -1);
        return;
    }
    const int index = indexAtX(juce::roundToInt(e.position.x));
    if (e.mods.isShiftDown())
        setSelection(m_anchor, index);
    else
        setSelection(index, index);
    resetCaretBlink();
}

void OvEditText::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    setSelection(m_anchor, indexAtX(juce::roundToInt(e.position.x)));
}

void OvEditText::mouseUp(const juce::MouseEvent&) {}

void OvEditText::paint(juce::Graphics& g)
{
    if (m_font == nullptr)
        return;
    if (!hasSelection())
    {
        OvStaticText::paint(g);
    }
    else
    {
        const juce::Point<int> origin = getTextOrigin();
        const BitmapFont& selected = m_selectionFont != nullptr ? *m_selectionFont : *m_font;
        int x = origin.x;
        const int length = m_text.length();
        for (int i = 0; i < length; ++i)
            x = drawCharacter(g, isSelected(i) ? selected : *m_font, *m_font, x, origin.y, m_text[i]);
    }
    if (m_focused)
    {
        int x = getTextOrigin().x;
        for (int i = 0; i < m_caret; ++i)
            x += charAdvance(*m_font, m_text[i]);
        g.setColour(juce::Colour(m_caretBright ? kCaretBright : kCaretDim));
        g.fillRect(x, 0, 2, m_font->getHeight());
    }
}

void OvEditText::focusGained(FocusChangeType cause)
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kOvComponentsTag, "focusGained cause %d this %p", static_cast<int>(cause),
                  static_cast<void*>(this));
    if (cause == focusChangedByTabKey)
        setSelection(0, -1);
    setFocusedFlag(true);
    resetCaretBlink();
}

void OvEditText::focusLost(FocusChangeType cause)
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kOvComponentsTag, "focusLost cause %d this %p", static_cast<int>(cause),
                  static_cast<void*>(this));
    OvParameter* parameter = getParameter();
    if (parameter != nullptr && !m_typed && parameter->getValue() != m_shownValue)
        showParameterText(parameter, parameter->getValue()); // moved by automation meanwhile, nothing typed
    else
        commitText();
    setSelection(0, 0);
    m_focused = false;
    repaint();
}

void OvEditText::timerCallback()
{
    m_caretBright = !m_caretBright;
    if (m_focused)
        repaint();
}

// ---- OvStaticTextPopupCtl ----

OvStaticTextPopupCtl::OvStaticTextPopupCtl(BitmapFont* font, OvProcessor* processor, int parameterIndex)
    : OvStaticText(font), m_processor(processor), m_parameterIndex(parameterIndex)
{
    updateFromParameter();
}

OvParameter* OvStaticTextPopupCtl::getParameter() const
{
    if (m_processor == nullptr || m_parameterIndex < 0 || m_parameterIndex >= m_processor->getNumParams())
        return nullptr;
    return m_processor->getOvParameter(m_parameterIndex);
}

int OvStaticTextPopupCtl::lastStep(const OvParameter& parameter) const
{
    return static_cast<int>(parameter.getMax()) - static_cast<int>(parameter.getMin());
}

int OvStaticTextPopupCtl::currentStep(const OvParameter& parameter) const
{
    return static_cast<int>(parameter.getPlainValue()) - static_cast<int>(parameter.getMin());
}

void OvStaticTextPopupCtl::updateFromParameter()
{
    if (OvParameter* parameter = getParameter())
        setText(parameter->getTextWithUnit(parameter->getValue()));
}

void OvStaticTextPopupCtl::stepValue(bool up)
{
    OvParameter* parameter = getParameter();
    if (parameter == nullptr)
        return;
    const int last = lastStep(*parameter);
    int step = currentStep(*parameter) + (up ? 1 : -1);
    if (step > last)
        step = 0;
    else if (step < 0)
        step = last;
    m_processor->setParamValue(m_parameterIndex,
                               static_cast<float>(static_cast<int>(parameter->getMin()) + step));
    updateFromParameter();
    sendChangeMessage();
}

juce::PopupMenu OvStaticTextPopupCtl::buildValueMenu() const
{
    juce::PopupMenu menu;
    OvParameter* parameter = getParameter();
    if (parameter == nullptr)
        return menu;
    const int last = lastStep(*parameter);
    const int current = currentStep(*parameter);
    for (int i = 0; i <= last; ++i)
    {
        // A single-step parameter has nothing to divide by: its one item is normalised 0.
        const float n = last > 0 ? static_cast<float>(i) / static_cast<float>(last) : 0.0f;
        const juce::String text = parameter->getTextWithUnit(n);
        if (text.isEmpty())
            break;
        menu.addItem(i + 1, text, true, i == current);
    }
    return menu;
}

void OvStaticTextPopupCtl::applyMenuChoice(int itemId)
{
    OvParameter* parameter = getParameter();
    if (itemId <= 0 || parameter == nullptr)
        return;
    const int last = lastStep(*parameter);
    const float n = last > 0 ? static_cast<float>(itemId - 1) / static_cast<float>(last) : 0.0f;
    m_processor->setParamNormalised(m_parameterIndex, n);
    updateFromParameter();
    sendChangeMessage();
}

void OvStaticTextPopupCtl::mouseDown(const juce::MouseEvent&)
{
    OvParameter* parameter = getParameter();
    if (parameter == nullptr)
        return;
    juce::PopupMenu menu = buildValueMenu();
    if (menu.getNumItems() == 0)
        return;
    // The menu runs a nested loop: the editor may close (and delete this control) before it returns.
    const juce::Component::SafePointer<OvStaticTextPopupCtl> self(this);
    const int chosen = menu.showAt(this, currentStep(*parameter) + 1);
    if (self != nullptr)
        applyMenuChoice(chosen);
}
