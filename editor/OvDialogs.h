// What the editor's modal windows share: their colours and the one way each of them ends its
// modal run (the title-bar close button is Cancel). The windows run asynchronously
// (enterModalState with a callback), so a host's timers keep running while one is open.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace OvDialogColours
{
// Background of the About, Rename and Save As dialog windows.
constexpr uint32_t dialogBackground = 0xfff0ffff;
// Background of the preset manager window.
constexpr uint32_t presetManagerBackground = 0xffffffff;
// Fill of the dialogs' panels.
constexpr uint32_t panelFill = 0xff323e44;
// Outline around the preset list.
constexpr uint32_t listOutline = 0xff808080;
} // namespace OvDialogColours

// Ends the modal run of the top-level window that holds component with result (1 OK, 0 Cancel); nothing
// when component is in no window.
void OvDialogExit(juce::Component& component, int result);

// Shows window centred at its own size on its display, always on top, and runs it modally without a nested
// loop; onResult gets the modal result, then the window is deleted.
void OvDialogLaunch(juce::Component* window, std::function<void(int result)> onResult);
