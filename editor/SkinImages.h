// The editor's skin images: every image is built into the plug-in (drawn by the skin generator at
// build time), and a copy in the common-data "gui" folder replaces it when it has the same size.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The skin image of that file name: the copy in the common-data "gui" folder when it decodes to exactly the
// built-in image's size, otherwise the built-in one; a null image when neither exists.
juce::Image getSkinImage(const juce::String& fileName);

// The same with the disk copy looked for at diskFile: a file whose PNG header or decoded image has another
// size than the built-in image is not used. A name with no built-in image takes the disk copy as it is.
juce::Image getSkinImage(const juce::String& fileName, const juce::File& diskFile);

// The built-in image of that file name (null when there is none) and its frame count (0 when none).
juce::Image getBuiltInSkinImage(const juce::String& fileName);
int getBuiltInSkinFrames(const juce::String& fileName);

// The About box's logo: PNG bytes built into the plug-in (254 x 114 with alpha), for
// juce::ImageCache::getFromMemory.
const void* getAboutLogoData();
int getAboutLogoSize();
