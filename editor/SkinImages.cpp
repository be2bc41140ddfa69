#include "editor/SkinImages.h"

#include "editor/skingen/SkinImageData.h"
#include "plugin/OvEnvironment.h"

#include <cstring>

namespace
{
const SkinImageData::Entry* findBuiltIn(const juce::String& fileName)
{
    for (int i = 0; i < SkinImageData::kNumEntries; ++i)
        if (fileName == SkinImageData::kEntries[i].fileName)
            return &SkinImageData::kEntries[i];
    return nullptr;
}

juce::Image decode(const SkinImageData::Entry& entry)
{
    return juce::ImageFileFormat::loadFrom(entry.data, static_cast<size_t>(entry.size));
}

// Largest side of a disk image decoded under a name with no built-in image, in pixels.
constexpr int kMaxSideWithoutBuiltIn = 2048;

// The size a PNG file's header declares, read without decoding. False when the file is not a PNG.
bool readPngSize(const juce::File& file, int& width, int& height)
{
    juce::FileInputStream in(file);
    unsigned char header[24] = {};
    if (!in.openedOk() || in.read(header, sizeof(header)) != static_cast<int>(sizeof(header)))
        return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(header, signature, sizeof(signature)) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    const auto be32 = [](const unsigned char* p)
    {
        return static_cast<juce::int64>(
            (static_cast<juce::uint32>(p[0]) << 24) | (static_cast<juce::uint32>(p[1]) << 16) |
            (static_cast<juce::uint32>(p[2]) << 8) | static_cast<juce::uint32>(p[3]));
    };
    const juce::int64 w = be32(header + 16), h = be32(header + 20);
    width = w > 0x7fffffff ? -1 : static_cast<int>(w);
    height = h > 0x7fffffff ? -1 : static_cast<int>(h);
    return true;
}
} // namespace

juce::Image getSkinImage(const juce::String& fileName, const juce::File& diskFile)
{
    const SkinImageData::Entry* builtIn = findBuiltIn(fileName);
    int width = 0, height = 0;
    // Only a PNG whose header declares the size wanted is ever decoded: a file of another format, or one that
    // claims another size, cannot cost a large decode.
    if (diskFile.existsAsFile() && readPngSize(diskFile, width, height))
    {
        const bool sizeWanted = builtIn != nullptr ? width == builtIn->width && height == builtIn->height
                                                   : width > 0 && height > 0 && width <= kMaxSideWithoutBuiltIn &&
                                                         height <= kMaxSideWithoutBuiltIn;
        juce::FileInputStream in(diskFile);
        if (sizeWanted && in.openedOk())
        {
            juce::PNGImageFormat png;
            const juce::Image disk = png.decodeImage(in);
            if (disk.isValid() && disk.getWidth() == width && disk.getHeight() == height)
                return disk;
        }
    }
    return builtIn != nullptr ? decode(*builtIn) : juce::Image();
}

juce::Image getSkinImage(const juce::String& fileName)
{
    return getSkinImage(fileName, getGuiImageFile(fileName));
}

juce::Image getBuiltInSkinImage(const juce::String& fileName)
{
    const SkinImageData::Entry* builtIn = findBuiltIn(fileName);
    return builtIn != nullptr ? decode(*builtIn) : juce::Image();
}

int getBuiltInSkinFrames(const juce::String& fileName)
{
    const SkinImageData::Entry* builtIn = findBuiltIn(fileName);
    return builtIn != nullptr ? builtIn->frames : 0;
}

const void* getAboutLogoData()
{
    return SkinImageData::kAboutLogo;
}

int getAboutLogoSize()
{
    return SkinImageData::kAboutLogoSize;
}
