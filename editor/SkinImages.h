// The editor's skin images: every image is built into the plug-in (drawn by the skin generator at
// build time), and a copy in the common-data "gui" folder replaces it when it has the same size.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The skin image of that file name: the copy in the common-data "gui" folder when it decodes to exactly the
// built-in image's size, otherwise the built-in one; a null image when neither exists.
juce::Image getSkinImage (const juce::String& fileName);
