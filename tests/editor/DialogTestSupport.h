// Drives the editor's dialogs as a user would: key presses and mouse clicks through the window's
// peer (so they take JUCE's real routes: focus, key listeners, hit testing), and a wait for
// a modal run to end.
#pragma once

#include "tests/editor/EditorTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dialogtest
{

// Pumps the message loop until done is true (editortest::waitUntil: at most 30 seconds, returning as soon as
// done is true); whether it became true.
template <typename Done> bool waitFor(Done done)
{
    return editortest::waitUntil(done);
}

// Gives component the keyboard focus (waits for its window, up to 30 s) and presses key there; whether it was
// used.
inline bool pressKey(juce::Component& component, const juce::KeyPress& key)
{
    component.grabKeyboardFocus();
    waitFor(
        [&]
        {
            if (component.hasKeyboardFocus(true))
                return true;
            component.grabKeyboardFocus();
            return false;
        });
    juce::ComponentPeer* peer = component.getPeer();
    return peer != nullptr && peer->handleKeyPress(key);
}

// Types text into component, one key press per character.
inline void typeText(juce::Component& component, const juce::String& text)
{
    for (const juce::juce_wchar c : text)
        pressKey(component, juce::KeyPress(static_cast<int>(c), {}, c));
}

// A left click (or a double click) at the centre of component, or at (x, y) in it, through its window. The
// title-bar buttons of a window stay disabled until it is the active window (which follows the focus on a
// timer): a click on one waits for that first (up to 30 s), as a user clicks the button once it is lit.
inline void click(juce::Component& component, int clicks = 1, juce::Point<int> at = {-1, -1})
{
    if (auto* window = dynamic_cast<juce::DocumentWindow*>(component.getTopLevelComponent());
        window != nullptr &&
        (&component == window->getCloseButton() || &component == window->getMinimiseButton() ||
         &component == window->getMaximiseButton()))
        waitFor([window] { return window->isActiveWindow(); });
    juce::ComponentPeer* peer = component.getPeer();
    if (peer == nullptr)
        return;
    const juce::Point<int> local = at.x < 0 ? component.getLocalBounds().getCentre() : at;
    const auto position = peer->getComponent().getLocalPoint(&component, local).toFloat();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    juce::int64 time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(source, position, {}, juce::MouseInputSource::defaultPressure, 0.0f, time);
    for (int i = 0; i < clicks; ++i)
    {
        peer->handleMouseEvent(source, position, juce::ModifierKeys::leftButtonModifier,
                               juce::MouseInputSource::defaultPressure, 0.0f, ++time);
        peer->handleMouseEvent(source, position, {}, juce::MouseInputSource::defaultPressure, 0.0f, ++time);
    }
    editortest::TestEditor::pump(10);
}

} // namespace dialogtest
