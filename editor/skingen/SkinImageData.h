// The skin images built into the plug-in: PNG bytes written by the skin generator at build time
// (the generated SkinImageData.cpp defines these).
#pragma once

namespace SkinImageData
{
struct Entry
{
    const char* fileName;      // the name in the "gui" folder, case as it is
    const unsigned char* data; // PNG bytes
    int size;                  // bytes
    int width, height;         // the decoded image's size in pixels
    int frames;                // frames stacked in one column
};

extern const Entry kEntries[];
extern const int kNumEntries;

// The About box's logo (PNG, 254 x 114 with alpha).
extern const unsigned char kAboutLogo[];
extern const int kAboutLogoSize;
} // namespace SkinImageData
