// The skin images: every file the editor loads exists in the build tree and is built in, with the
// sizes and frame counts the editor's layout needs; the fonts follow the glyph width table; the
// generator draws the same pixels on every run; getSkinImage takes only a same-size disk copy.
#include "editor/SkinImages.h"
#include "editor/skingen/GlyphWidths.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/resource.h>

namespace
{
// Frame sizes: each frame is the size of the component that draws it (editor and menu bar layouts).
struct SkinCase
{
    const char* file;
    int frameWidth, frameHeight, frames;
};
const SkinCase kSkin[] = {
    {"orvell_TARVEX_panel.png", 768, 268, 1},
    {"Orvell_STANDARDS_dial.png", 44, 36, 131},
    {"Orvell_Standards_SelectButton.png", 32, 32, 2},
    {"Orvell_VL_MONITORbutton.png", 58, 32, 4},
    {"Orvell_VL_DISPLAYlabels_HORIZONTAL.png", 399, 13, 4},
    {"Orvell_VL_DISPLAYlabels_VERTICAL.png", 22, 184, 14},
    {"Orvell_VL_DISPLAYgridMONO.png", 393, 177, 1},
    {"Orvell_STANDARD_meterslider_L.png", 14, 16, 1},
    {"Orvell_DQ_OUTPUTmeter.png", 11, 109, 1},
    {"Orvell_HJ_dynmeter_brightgreen.png", 11, 73, 1},
    {"Orvell_HJ_dynmeter_darkblue.png", 11, 73, 1},
    {"Orvell_STANDARDS_displayfont_blue.png", 567, 13, 1},
    {"Orvell_STANDARDS_displayfont_blueneg.png", 567, 13, 1},
    {"Orvell_STANDARDS_displayfont_red.png", 567, 13, 1},
    {"Orvell_STANDARDS_TB_BYPASS.png", 47, 30, 4},
    {"Orvell_STANDARDS_TB_UNDO.png", 41, 30, 2},
    {"Orvell_STANDARDS_TB_COPY.png", 41, 30, 2},
    {"Orvell_STANDARDS_TB_CACHE_A.png", 21, 30, 4},
    {"Orvell_STANDARDS_TB_CACHE_B.png", 21, 30, 4},
    {"Orvell_STANDARDS_TB_PREVIOUS.png", 21, 30, 2},
    {"Orvell_STANDARDS_TB_NEXT.png", 21, 30, 2},
    {"Orvell_STANDARDS_TB_PRESET_2st.png", 41, 30, 2},
    {"Orvell_STANDARDS_TB_TOOLS_2st.png", 41, 30, 2},
};

const juce::File kBuiltGui(TARVEX_TEST_SKIN_GUI_DIR);

juce::Image loadBuilt(const char* file)
{
    return juce::ImageFileFormat::loadFrom(kBuiltGui.getChildFile(file));
}

bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> ra, juce::Rectangle<int> rb)
{
    for (int y = 0; y < ra.getHeight(); ++y)
        for (int x = 0; x < ra.getWidth(); ++x)
            if (a.getPixelAt(ra.getX() + x, ra.getY() + y).getARGB() !=
                b.getPixelAt(rb.getX() + x, rb.getY() + y).getARGB())
                return false;
    return true;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && samePixels(a, b, a.getBounds(), b.getBounds());
}

// Runs the generator into folder; true when it ran and reported success.
bool runGenerator(const juce::File& folder)
{
    juce::ChildProcess generator;
    if (!generator.start(juce::StringArray{TARVEX_TEST_SKINGEN, folder.getFullPathName()}))
        return false;
    generator.readAllProcessOutput();
    return generator.getExitCode() == 0;
}
} // namespace

TEST(SkinImages, EveryImageHasItsFrameSizeAndCountOnDiskAndBuiltIn)
{
    for (const SkinCase& c : kSkin)
    {
        SCOPED_TRACE(c.file);
        const juce::Image built = loadBuilt(c.file);
        ASSERT_TRUE(built.isValid());
        EXPECT_EQ(built.getWidth(), c.frameWidth);
        EXPECT_EQ(built.getHeight(), c.frameHeight * c.frames);
        EXPECT_EQ(getBuiltInSkinFrames(c.file), c.frames);
        EXPECT_TRUE(samePixels(getBuiltInSkinImage(c.file), built))
            << "the built-in copy is the build tree's image";
    }
    // Nothing else is in the folder: file names are exact, case included.
    EXPECT_EQ(kBuiltGui.findChildFiles(juce::File::findFiles, false, "*").size(),
              static_cast<int>(std::size(kSkin)));
    EXPECT_FALSE(getBuiltInSkinImage("orvell_standards_dial.png").isValid());
}

TEST(SkinImages, FontGlyphsStayInsideTheirCellsAndDigitsHaveInk)
{
    struct FontCase
    {
        const char* file;
        bool negative; // the cell is filled, the glyph drawn dark
    };
    const FontCase fonts[] = {{"Orvell_STANDARDS_displayfont_blue.png", false},
                              {"Orvell_STANDARDS_displayfont_blueneg.png", true},
                              {"Orvell_STANDARDS_displayfont_red.png", false}};
    for (const FontCase& f : fonts)
    {
        SCOPED_TRACE(f.file);
        const juce::Image font = loadBuilt(f.file);
        ASSERT_EQ(font.getWidth(), SkinGlyphs::kFontImageWidth);
        ASSERT_EQ(font.getHeight(), SkinGlyphs::kFontHeight);
        const juce::Colour fill = font.getPixelAt(0, 0); // the space's cell: background only
        for (int i = 0; i < SkinGlyphs::kGlyphCount; ++i)
        {
            const int x0 = SkinGlyphs::glyphX(i), w = SkinGlyphs::kWidths[i];
            const auto isInk = [&](int x, int y)
            {
                const juce::Colour c = font.getPixelAt(x0 + x, y);
                return f.negative ? c != fill : c.getAlpha() != 0;
            };
            int inkInCell = 0, inkAtEdges = 0;
            for (int y = 0; y < font.getHeight(); ++y)
                for (int x = 0; x < w; ++x)
                    if (isInk(x, y))
                        ++((x == 0 || x == w - 1) ? inkAtEdges : inkInCell);
            EXPECT_EQ(inkAtEdges, 0) << "glyph " << (i + SkinGlyphs::kFirstChar)
                                     << ": spacing -1 overlaps these columns";
            const char c = static_cast<char>(i + SkinGlyphs::kFirstChar);
            if (c >= '0' && c <= '9')
            {
                EXPECT_GT(inkInCell, 0) << "digit " << c;
            }
            if (f.negative)
            {
                EXPECT_EQ(font.getPixelAt(x0, 6), fill) << "every cell of the selection font is filled";
            }
        }
    }
}

TEST(SkinImages, DialFramesDifferAndThePointerTurnsFromMinus135To135Degrees)
{
    const juce::Image dial = loadBuilt("Orvell_STANDARDS_dial.png");
    ASSERT_EQ(dial.getHeight(), 36 * 131);
    for (int k = 0; k + 1 < 131; ++k)
        EXPECT_FALSE(samePixels(dial, dial, {0, k * 36, 44, 36}, {0, (k + 1) * 36, 44, 36}))
            << "frames " << k << ", " << k + 1;

    // Frame k points at -135 + 270 k / 130 degrees (0 up, clockwise); the pointer is near white and
    // runs from 3 to 9 pixels out of the centre (22, 18), so 6.5 pixels out lies on it.
    for (const int k : {0, 26, 65, 104, 130})
    {
        const double a = (-135.0 + 270.0 * k / 130.0) * juce::MathConstants<double>::pi / 180.0;
        const int x = static_cast<int>(std::floor(22.0 + 6.5 * std::sin(a)));
        const int y = static_cast<int>(std::floor(18.0 - 6.5 * std::cos(a)));
        EXPECT_GT(dial.getPixelAt(x, k * 36 + y).getBrightness(), 0.7f) << "frame " << k;
        // The opposite side of the cap is dark.
        const int ox = static_cast<int>(std::floor(22.0 - 6.5 * std::sin(a)));
        const int oy = static_cast<int>(std::floor(18.0 + 6.5 * std::cos(a)));
        EXPECT_LT(dial.getPixelAt(ox, k * 36 + oy).getBrightness(), 0.45f) << "frame " << k;
    }
}

TEST(SkinImages, MeterBarsAreRedAboveMinus3YellowToMinus12GreenBelowAndGateBarsMatchTheDisplay)
{
    const juce::Image out = loadBuilt("Orvell_DQ_OUTPUTmeter.png");
    ASSERT_EQ(out.getHeight(), 109);
    // Rows from the top: the scale puts -3 dB at 5/6 and -12 dB at 1/2 of 109 rows from the bottom,
    // i.e. 18.2 and 54.5 rows from the top.
    struct RowCase
    {
        int row;
        const char* zone;
    };
    const RowCase rows[] = {{0, "red"},     {16, "red"},   {20, "yellow"},
                            {53, "yellow"}, {56, "green"}, {108, "green"}};
    for (const RowCase& r : rows)
    {
        const juce::Colour c = out.getPixelAt(5, r.row);
        const juce::String zone = c.getRed() > 2 * c.getGreen() ? "red"
                                  : c.getGreen() > c.getRed()   ? "green"
                                                                : "yellow";
        EXPECT_EQ(zone, juce::String(r.zone)) << "row " << r.row;
        EXPECT_EQ(c.getAlpha(), 255);
    }
    // The gate bars' middle column is close to the display's level green and gain blue.
    const struct
    {
        const char* file;
        juce::uint32 colour;
    } gates[] = {{"Orvell_HJ_dynmeter_brightgreen.png", 0xff95ff9c},
                 {"Orvell_HJ_dynmeter_darkblue.png", 0xff0078ff}};
    for (const auto& gate : gates)
    {
        const juce::Colour c = loadBuilt(gate.file).getPixelAt(5, 36), want(gate.colour);
        EXPECT_NEAR(c.getRed(), want.getRed(), 40) << gate.file;
        EXPECT_NEAR(c.getGreen(), want.getGreen(), 40) << gate.file;
        EXPECT_NEAR(c.getBlue(), want.getBlue(), 40) << gate.file;
    }
}

TEST(SkinImages, TwoRunsOfTheGeneratorGiveIdenticalPixels)
{
    const juce::TemporaryFile first, second;
    ASSERT_TRUE(runGenerator(first.getFile()));
    ASSERT_TRUE(runGenerator(second.getFile()));
    for (const SkinCase& c : kSkin)
    {
        SCOPED_TRACE(c.file);
        const juce::Image a =
            juce::ImageFileFormat::loadFrom(first.getFile().getChildFile("gui").getChildFile(c.file));
        const juce::Image b =
            juce::ImageFileFormat::loadFrom(second.getFile().getChildFile("gui").getChildFile(c.file));
        ASSERT_TRUE(a.isValid());
        EXPECT_TRUE(samePixels(a, b));
    }
    const juce::Image logoA =
        juce::ImageFileFormat::loadFrom(first.getFile().getChildFile("Tarvex6_AboutLogo.png"));
    const juce::Image logoB =
        juce::ImageFileFormat::loadFrom(second.getFile().getChildFile("Tarvex6_AboutLogo.png"));
    EXPECT_TRUE(logoA.isValid() && samePixels(logoA, logoB));
    first.getFile().deleteRecursively();
    second.getFile().deleteRecursively();
}

TEST(SkinImages, AboutLogoIsBuiltInAt254By114WithAlpha)
{
    const juce::Image logo =
        juce::ImageFileFormat::loadFrom(getAboutLogoData(), static_cast<size_t>(getAboutLogoSize()));
    ASSERT_TRUE(logo.isValid());
    EXPECT_EQ(logo.getWidth(), 254);
    EXPECT_EQ(logo.getHeight(), 114);
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_EQ(logo.getPixelAt(0, 0).getAlpha(), 0);
}

TEST(SkinImages, DiskCopyIsUsedOnlyWhenItHasTheBuiltInSize)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const char* const thumb = "Orvell_STANDARD_meterslider_L.png"; // 14 x 16 built in
    const juce::Image builtIn = getBuiltInSkinImage(thumb);
    const auto writePng = [&](const juce::String& name, int w, int h)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        image.clear(image.getBounds(), juce::Colours::red);
        const juce::File file = folder.getFile().getChildFile(name);
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
        return file;
    };

    const juce::Image same = getSkinImage(thumb, writePng("same.png", 14, 16));
    EXPECT_EQ(same.getPixelAt(7, 8), juce::Colours::red)
        << "a same-size disk copy replaces the built-in image";

    for (const auto& [w, h] : {std::pair{15, 16}, std::pair{14, 15}, std::pair{1, 1}})
    {
        const juce::Image other = getSkinImage(thumb, writePng("other.png", w, h));
        EXPECT_TRUE(samePixels(other, builtIn)) << w << " x " << h << " is turned down";
    }

    const juce::File garbage = folder.getFile().getChildFile("garbage.png");
    ASSERT_TRUE(garbage.replaceWithText("not an image"));
    EXPECT_TRUE(samePixels(getSkinImage(thumb, garbage), builtIn));
    EXPECT_TRUE(samePixels(getSkinImage(thumb, folder.getFile().getChildFile("missing.png")), builtIn));

    // No image on disk and none built in: null.
    EXPECT_FALSE(getSkinImage("no such skin.png", folder.getFile().getChildFile("missing.png")).isValid());
    EXPECT_EQ(getSkinImage("no such skin.png", writePng("extra.png", 5, 7)).getWidth(), 5)
        << "a name with no built-in image takes the disk copy";
    folder.getFile().deleteRecursively();
}

namespace
{

// The process's peak resident memory so far, in KiB.
long peakMemoryKiB()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A JPEG of width x height whose frame header then claims to be declaredWidth x declaredHeight.
juce::MemoryBlock jpegDeclaring(int width, int height, int declaredWidth, int declaredHeight)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    image.clear(image.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream(image, out);
    juce::MemoryBlock data = out.getMemoryBlock();
    auto* bytes = static_cast<unsigned char*>(data.getData());
    for (size_t i = 0; i + 8 < data.getSize(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) // start of frame: length, precision, height, width
        {
            bytes[i + 5] = static_cast<unsigned char>(declaredHeight >> 8);
            bytes[i + 6] = static_cast<unsigned char>(declaredHeight & 0xff);
            bytes[i + 7] = static_cast<unsigned char>(declaredWidth >> 8);
            bytes[i + 8] = static_cast<unsigned char>(declaredWidth & 0xff);
            break;
        }
    return data;
}

TEST(SkinImages, AFileOfAnotherFormatIsNeverDecodedWhateverSizeItClaims)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const char* const thumb = "Orvell_STANDARD_meterslider_L.png"; // 14 x 16 built in
    const juce::Image builtIn = getBuiltInSkinImage(thumb);
    struct Case
    {
        const char* what;
        int declaredWidth, declaredHeight;
    };
    // A JPEG of the built-in size, and one of a few hundred bytes that claims 20000 x 20000 pixels (a full
    // decode would take over a gigabyte).
    const Case cases[] = {{"same size", 14, 16}, {"huge", 20000, 20000}};
    for (const Case& c : cases)
    {
        const juce::File file = folder.getFile().getChildFile(thumb);
        const juce::MemoryBlock jpeg = jpegDeclaring(14, 16, c.declaredWidth, c.declaredHeight);
        ASSERT_TRUE(file.replaceWithData(jpeg.getData(), jpeg.getSize()));
        const long before = peakMemoryKiB();
        const juce::Image image = getSkinImage(thumb, file);
        EXPECT_LT(peakMemoryKiB() - before, 64 * 1024) << c.what; // under 64 MiB more at its peak
        EXPECT_TRUE(samePixels(image, builtIn)) << c.what << ": the built-in image is used";
    }
    folder.getFile().deleteRecursively();
}

} // namespace
