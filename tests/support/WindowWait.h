// Waits of the tests that put windows on screen (JUCE's message loop on a virtual X display with
// a window manager): each pumps the message loop until what the test needs holds, returning as soon
// as it does, and gives up only after 30 s (a loaded machine under the sanitizers can take seconds).
// Header only: the engine's test support has no JUCE.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace windowwait
{

// Pumps the message loop until done() holds (at most 30 s); whether it holds.
inline bool waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 1500 && !done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return done();
}

// Whether window (a component on the desktop) has the keyboard focus as JUCE itself sees it: its peer is
// focused, the focus change has reached this process (popup menus close at once while it has not) and, for a
// top-level window, it is the active window (whose title-bar buttons are enabled).
inline bool hasWindowFocus(juce::Component& window)
{
    juce::ComponentPeer* peer = window.getPeer();
    if (peer == nullptr || !peer->isFocused() || !juce::Process::isForegroundProcess())
        return false;
    auto* topLevel = dynamic_cast<juce::TopLevelWindow*>(&window);
    return topLevel == nullptr || topLevel->isActiveWindow();
}

// Waits (see waitUntil) until window has the focus (hasWindowFocus), bringing it to the front now and then as
// a user would (a loaded window manager may pass over the first request); whether it got it. Once it has, the
// window manager has also placed the window.
inline bool waitForWindowFocus(juce::Component& window)
{
    int pumps = 0;
    return waitUntil(
        [&]
        {
            if (hasWindowFocus(window))
                return true;
            if (++pumps % 10 == 0)
                window.toFront(true);
            return false;
        });
}

} // namespace windowwait
