// The skin lookup of a build without built-in skin images: no image exists.
#include "editor/SkinImages.h"

juce::Image getSkinImage(const juce::String&)
{
    return {};
}
