// The editor's skin images: every image is built into the plug-in (drawn by the skin generator at
// build time), and a copy in the common-data "gui" folder replaces it when it has the same size.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The skin image of that file name: the PNG copy in the common-data "gui" folder when its header declares
// exactly the built-in image's size, otherwise the built-in one; a null image when neither exists.
juce::Image getSkinImage(const juce::String& fileName);

// The same with the disk copy looked for at diskFile: only a PNG file is used, and only when its header
// declares the built-in image's size (it is not decoded otherwise). A name with no built-in image takes a
// PNG disk copy of at most 2048 x 2048 pixels.
juce::Image getSkinImage(const juce::String& fileName, const juce::File& diskFile);

// The built-in image of that file name (null when there is none) and its frame count (0 when none).
juce::Image getBuiltInSkinImage(const juce::String& fileName);
int getBuiltInSkinFrames(const juce::String& fileName);

// The About box's logo: PNG bytes built into the plug-in (254 x 114 with alpha), for
// juce::ImageCache::getFromMemory.
const void* getAboutLogoData();
int getAboutLogoSize();
