// The skin generator: draws every skin image of the editor and the About logo, writes them as PNG
// files (the skin images into <out>/gui, the logo into <out>) and as C++ byte arrays into
// <out>/SkinImageData.cpp, which the plug-in compiles in.
//   usage: TarvexSkinGen <output folder>
#include "editor/skingen/SkinPainter.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
constexpr const char* kLogoFileName = "Tarvex6_AboutLogo.png";

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    png.writeImageToStream(image, out);
    return out.getMemoryBlock();
}

bool writeFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Only a changed file is rewritten, so an unchanged skin does not make the build copy it again.
    if (file.existsAsFile())
    {
        juce::MemoryBlock old;
        if (file.loadFileAsData(old) && old == bytes)
            return true;
    }
    return file.replaceWithData(bytes.getData(), bytes.getSize());
}

void appendArray(juce::String& source, const juce::String& name, const juce::MemoryBlock& bytes)
{
    source << "const unsigned char " << name << "[] = {";
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (i % 24 == 0)
            source << "\n    ";
        source << static_cast<int>(data[i]) << ",";
    }
    source << "\n};\n\n";
}

int fail(const juce::String& message)
{
    std::fprintf(stderr, "TarvexSkinGen: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
        return fail("usage: TarvexSkinGen <output folder>");
    // JUCE's shutdown frees what drawing set up (its typeface cache) before the program ends.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    const juce::File gui = out.getChildFile("gui");
    if (!gui.createDirectory())
        return fail("cannot create " + gui.getFullPathName());

    juce::String source;
    source << "// Made by TarvexSkinGen from editor/skingen: do not edit.\n"
           << "#include \"editor/skingen/SkinImageData.h\"\n\n"
           << "namespace SkinImageData\n{\nnamespace\n{\n";
    juce::String entries;
    const std::vector<SkinPainter::SkinFile> files = SkinPainter::paintSkin();
    for (size_t i = 0; i < files.size(); ++i)
    {
        const SkinPainter::SkinFile& f = files[i];
        const juce::MemoryBlock png = encodePng(f.image);
        if (png.isEmpty() || !writeFile(gui.getChildFile(f.fileName), png))
            return fail("cannot write " + gui.getChildFile(f.fileName).getFullPathName());
        const juce::String name = "kImage" + juce::String(static_cast<int>(i));
        appendArray(source, name, png);
        entries << "    {\"" << f.fileName << "\", " << name << ", " << static_cast<int>(png.getSize())
                << ", " << f.image.getWidth() << ", " << f.image.getHeight() << ", " << f.frames << "},\n";
    }
    source << "} // namespace\n\n";

    const juce::MemoryBlock logo = encodePng(SkinPainter::paintAboutLogo());
    if (logo.isEmpty() || !writeFile(out.getChildFile(kLogoFileName), logo))
        return fail("cannot write " + out.getChildFile(kLogoFileName).getFullPathName());
    appendArray(source, "kAboutLogo", logo);
    source << "const int kAboutLogoSize = " << static_cast<int>(logo.getSize()) << ";\n\n";

    source << "const Entry kEntries[] = {\n"
           << entries << "};\n"
           << "const int kNumEntries = " << static_cast<int>(files.size()) << ";\n"
           << "} // namespace SkinImageData\n";
    // Always rewritten: it is the build's record that the images are up to date.
    if (!out.getChildFile("SkinImageData.cpp").replaceWithText(source))
        return fail("cannot write " + out.getChildFile("SkinImageData.cpp").getFullPathName());
    return 0;
}
