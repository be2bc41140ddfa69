// Draws every skin image of the editor and the About box's logo. The drawing depends on nothing
// but this code (no system fonts, no clock, no randomness), so every run gives the same pixels.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace SkinPainter
{
struct SkinFile
{
    juce::String fileName; // the name the editor loads it by, case as it is
    juce::Image image;
    int frames; // frames stacked in one column, frame i at i x frame height
};

// Every image the editor and its menu bar read from the "gui" folder.
std::vector<SkinFile> paintSkin();

// The About box's logo: 254 x 114 with alpha.
juce::Image paintAboutLogo();
} // namespace SkinPainter
