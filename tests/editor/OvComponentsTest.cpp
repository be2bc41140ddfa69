/*
 * Checks the editor's widgets by drawing them into images and reading back which strip frame or
 * glyph a pixel came from. Most tests use synthetic strips and fonts, so their expected numbers
 * are plain frame or glyph indexes; the ProductSkins tests load the real image files instead. Many
 * tests run a table of cases through one loop and stream the case into the failure message. Mouse
 * events are built by hand and passed straight to the widget, so no test here opens a window.
 * Strips, fonts and look-and-feels are handed over by pointer, so they are declared before the
 * widgets that use them.
 */
#include "editor/OvComponents.h"

#include "editor/OvEditor.h"
#include "plugin/OvEnvironment.h"
#include "plugin/OvParameter.h"
#include "plugin/core/OvLog.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

using namespace editortest;

namespace
{
constexpr int kGateThresh = 2;
// The same height that ProductSkins demands of the real fonts, so the vertical positions worked
// out below apply to them too.
constexpr int kGlyphHeight = 13;
} // namespace

// ---- ImageStrip ----

TEST(ImageStrip, CutsTheImageIntoFramesDownEachColumnThenAcross)
{
    struct Case
    {
        // A 0 for columns or rows asks the strip to derive that number from the image's
        // proportions.
        int imageWidth, imageHeight, columns, rows;
        int frameWidth, frameHeight, frameCount;
    };
    const Case cases[] = {
        {44, 36 * 131, 1, 131, 44, 36, 131}, // the dial
        {58, 128, 1, 4, 58, 32, 4},          // the monitor button
        {64, 32, 2, 1, 32, 32, 2},
        {40, 80, 2, 0, 20, 20, 8}, // rows derived for square frames: 2 x 80 / 40
        {40, 80, 0, 4, 20, 20, 8}, // columns derived: 4 x 40 / 80
        {80, 10, 1, 0, 80, 10, 1}, // a derivation of 0 rows (1 x 10 / 80) keeps one
    };
    for (const Case& c : cases)
    {
        // A new strip for each case, so no frame size or count carries over from the one before.
        ImageStrip strip;
        strip.setImage(juce::Image(juce::Image::ARGB, c.imageWidth, c.imageHeight, true), c.columns, c.rows);
        EXPECT_EQ(strip.getFrameWidth(), c.frameWidth) << c.imageWidth << "x" << c.imageHeight;
        EXPECT_EQ(strip.getFrameHeight(), c.frameHeight) << c.imageWidth << "x" << c.imageHeight;
        EXPECT_EQ(strip.getFrameCount(), c.frameCount) << c.imageWidth << "x" << c.imageHeight;
    }

    ImageStrip grid;
    // Six frames, 0 to 5, numbered down the first column and then down the second. Counting along
    // the rows instead would put frame 4 at x 0, y 20.
    grid.setImage(juce::Image(juce::Image::ARGB, 20, 30, true), 2, 3); // 10 x 10 frames
    EXPECT_EQ(grid.getFrameX(4), 10); // frame 4: column 4 / 3 = 1, row 4 mod 3 = 1
    EXPECT_EQ(grid.getFrameY(4), 10);
    EXPECT_EQ(grid.getFrameX(99), 10); // past the last frame: the last (5: column 1, row 2)
    EXPECT_EQ(grid.getFrameY(99), 20);
    EXPECT_EQ(grid.getFrameX(-3), 0); // negative: the first
    EXPECT_EQ(grid.getFrameY(-3), 0);
}

TEST(ImageStrip, AMissingImageGivesAOneByOneStripAndOneCriticalLineWithTheFullPath)
{
    // The capture must exist before the strip, because the strip's constructor loads the file and
    // writes the line.
    LogCapture log(OvLogLevelCritical);
    const juce::String name = "Orvell_no_such_image.png";
    ImageStrip strip(name, 131);
    EXPECT_TRUE(strip.getImage().isNull());
    // The 131 rows asked for are dropped, but the count stays at 1 and not 0, so the last frame
    // index is 0 rather than -1. The frame size of 0 x 0 is what marks the strip as empty.
    EXPECT_EQ(strip.getFrameCount(), 1);
    EXPECT_EQ(strip.getColumns(), 1);
    EXPECT_EQ(strip.getRows(), 1);
    EXPECT_EQ(strip.getFrameWidth(), 0);
    EXPECT_EQ(strip.getFrameHeight(), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.levels()[0], OvLogLevelCritical);
    // The path is built with getGuiImageFile, so the test does not depend on the folder where the
    // images are looked up.
    const std::string expected =
        "image load failed: " + getGuiImageFile(name).getFullPathName().toStdString();
    EXPECT_TRUE(log.contains(expected)) << log.lines()[0];

    // Every widget drawing the empty strip draws nothing.
    juce::Image canvas(juce::Image::ARGB, 8, 8, true);
    juce::Graphics g(canvas);
    strip.drawFrame(g, 0, 0, 0, 8, 8);
    EXPECT_EQ(frameAt(canvas, 4, 4), -1);
}

TEST(ImageStrip, ALogLevelOfNoneWritesNoLine)
{
    // Same missing file as above, but with this level even the critical line is held back.
    LogCapture log(OvLogLevelNone);
    ImageStrip strip("Orvell_no_such_image.png", 2);
    EXPECT_TRUE(log.lines().empty());
}

// ---- BitmapFont ----

TEST(BitmapFont, GlyphTableSpansTheGlyphImage)
{
    const int* widths = BitmapFont::kGlyphWidths;
    // 567 is also the width of the image that makeGlyphImage fills cell by cell. If a width in the
    // table changed without the image, later glyphs would be cut at the wrong x.
    EXPECT_EQ(std::accumulate(widths, widths + BitmapFont::kGlyphCount, 0), 567);
    BitmapFont font(makeGlyphImage(kGlyphHeight));
    EXPECT_EQ(font.getHeight(), kGlyphHeight);
    EXPECT_EQ(font.getLetterSpacing(), 0);
}

TEST(BitmapFont, TextWidthsFollowTheTableAndTheSpacing)
{
    struct Case
    {
        const char* text;
        int spacing;
        int width;
    };
    // Spacing counts once for each glyph, the last one included: "A~" at -1 is 15 - 2 = 13, not
    // 14. The UTF-8 string is split in two because a hex escape takes in all hex digits that
    // follow, so a joined "a" would become part of the escape.
    const Case cases[] = {
        {"A~", -1, 13}, // 6 + 9 - 2
        {"A~", 0, 15},  // 6 + 9
        {"", -1, 0},
        {"-12.3 dB", -1, 37}, // 6+6+6+3+6+6+6+6 = 45, eight glyphs each one pixel closer
        {"\xc3\xa9"
         "a",
         0, 18},        // two bytes of a UTF-8 sequence draw as spaces (6 each), then a (6)
        {"\x7f", 0, 9}, // byte 127 draws as the tilde
        {"\t", 0, 6},   // control characters draw as a space
    };
    for (const Case& c : cases)
    {
        BitmapFont font(makeGlyphImage(kGlyphHeight));
        font.setLetterSpacing(c.spacing);
        EXPECT_EQ(font.getTextWidth(c.text), c.width) << c.text;
    }
    // The 95 cells run from 0 for the space to 94 for the tilde, as 126 - 32 = 94. Byte 127 would
    // give 95, one past the table, and 0xc3 (195) lies far beyond it, so both have to be mapped
    // back into range.
    EXPECT_EQ(BitmapFont::getGlyphIndex(0xc3), 0);
    EXPECT_EQ(BitmapFont::getGlyphIndex('a'), 'a' - 32);
    EXPECT_EQ(BitmapFont::getGlyphIndex(127), 94);
}

TEST(BitmapFont, AMissingImageDrawsNothingButKeepsItsWidths)
{
    // The height comes from the image and the widths from the fixed table, so text layout stays
    // the same when the file cannot be loaded.
    BitmapFont font(juce::String("Orvell_no_such_font.png"));
    EXPECT_EQ(font.getHeight(), 0);
    EXPECT_EQ(font.getTextWidth("A~"), 15);
}

// ---- OvStaticText ----

TEST(OvStaticText, DrawsGlyphsUnscaledAtTheJustifiedOrigin)
{
    BitmapFont font(makeGlyphImage(kGlyphHeight));
    OvStaticText text(&font);
    text.setSize(40, 15);
    text.setText("A~"); // 15 pixels wide with spacing 0

    struct Case
    {
        int horizontal, vertical;
        int x, y; // origin of the text
    };
    // Horizontally 25 pixels are spare, so centring gives 12.5 and the half is dropped. A
    // whole-pixel origin keeps the glyph colours unmixed, which glyphAt relies on.
    const Case cases[] = {
        {0, 0, 0, 0},
        {1, 1, 12, 1}, // (40 - 15) / 2, (15 - 13) / 2
        {2, 2, 25, 2}, // 40 - 15, 15 - 13
    };
    for (const Case& c : cases)
    {
        text.setHorizontalJustification(c.horizontal);
        text.setVerticalJustification(c.vertical);
        const juce::Image image = snapshot(text);
        // 'A' is 6 wide and the tilde 9, so the probes at +5 and +6 lie on either side of the
        // border between them, and +14 and +15 on either side of the text's end. A shift by one
        // pixel fails at least one of them.
        EXPECT_EQ(glyphAt(image, c.x, c.y), 'A' - 32) << c.horizontal;
        EXPECT_EQ(glyphAt(image, c.x + 5, c.y + 12), 'A' - 32) << c.horizontal; // the glyph's last column/row
        EXPECT_EQ(glyphAt(image, c.x + 6, c.y), '~' - 32) << c.horizontal;
        EXPECT_EQ(glyphAt(image, c.x + 14, c.y), '~' - 32) << c.horizontal;
        // With the origin at 0 there is no pixel to the left inside the image, so this check is
        // left to the other two cases.
        if (c.x > 0)
        {
            EXPECT_EQ(glyphAt(image, c.x - 1, c.y), -1) << c.horizontal;
        }
        EXPECT_EQ(glyphAt(image, c.x + 15, c.y), -1) << c.horizontal;
    }
}

TEST(OvStaticText, TruncatesATooWideTextWithDots)
{
    BitmapFont font(makeGlyphImage(kGlyphHeight));
    // a..h are 6 pixels each, the full stop 3: available 40 - 9 = 31, five glyphs fit (30), four stay.
    EXPECT_EQ(OvStaticText::truncatedLength(font, "abcdefgh", 40), 4);
    // -1 means that the text fits and is drawn whole. It must be kept apart from 0, where no
    // letter is left in front of the dots: a field of 8 is narrower than the 9 pixels they take.
    EXPECT_EQ(OvStaticText::truncatedLength(font, "abcdef", 36), -1); // exactly as wide as the field
    EXPECT_EQ(OvStaticText::truncatedLength(font, "abcdefgh", 8), 0); // nothing fits: only "..."

    OvStaticText text(&font);
    text.setSize(40, 13);
    text.setHorizontalJustification(0);
    // Truncation is switched on explicitly. The next test leaves it alone, and there the
    // component's edge cuts the text off.
    text.setTruncate(true);
    text.setText("abcdefgh");
    const juce::Image image = snapshot(text);
    // 'd' is the fourth letter and starts at 3 x 6 = 18. The dots start at 24, 27 and 30, so the
    // last one ends at 32 and 33 is the first empty column.
    EXPECT_EQ(glyphAt(image, 18, 0), 'd' - 32);
    EXPECT_EQ(glyphAt(image, 24, 0), '.' - 32); // "abcd" is 24 wide, then three dots of 3
    EXPECT_EQ(glyphAt(image, 32, 0), '.' - 32);
    EXPECT_EQ(glyphAt(image, 33, 0), -1);
}

TEST(OvStaticText, ARightJustifiedTooWideTextStartsLeftOfTheComponent)
{
    BitmapFont font(makeGlyphImage(kGlyphHeight));
    OvStaticText text(&font);
    text.setSize(10, 13);
    text.setHorizontalJustification(2);
    text.setText("abc"); // 18 wide: starts at 10 - 18 = -8, so 'b' (6..11) shows at 0 and 'c' at 4
    const juce::Image image = snapshot(text);
    EXPECT_EQ(glyphAt(image, 0, 0), 'b' - 32);
    EXPECT_EQ(glyphAt(image, 4, 0), 'c' - 32);
}

// ---- OvLookAndFeel and the knobs ----

TEST(OvLookAndFeel, PicksTheDialFrameOfTheSliderPosition)
{
    struct Case
    {
        double position;
        int frame;
    };
    // The position is multiplied by the frame count, not by the count less one, and the fraction
    // is dropped. This gives each frame an equal share of the range; with 130 as the factor, 0.99
    // would show frame 128. Converting NaN to an int is undefined in C++, so it has to be caught
    // before the cast.
    const Case cases[] = {
        {0.0, 0},     {0.5, 65}, // 131 x 0.5 = 65.5
        {0.99, 129},             // 129.69
        {0.999, 130},            // 130.87
        {1.0, 130},              // 131 clamped to the last frame
        {-0.2, 0},    {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvLookAndFeel::frameForPosition(c.position, 131), c.frame) << c.position;
}

TEST(OvImageKnob, DrawsTheFrameOfItsValueAndNothingWhenDisabledOrWithoutStrip)
{
    auto processor = makeProcessor();
    ImageStrip dial;
    dial.setImage(makeStripImage(44, 36, 131), 1, 131);
    OvLookAndFeel look;
    OvImageKnob knob("thresh", processor.get(), kGateThresh);
    knob.setLookAndFeel(&look);
    knob.setBounds(0, 0, 44, 36);

    EXPECT_EQ(frameAt(snapshot(knob), 22, 18), -1); // no strip yet
    knob.setKnobStrip(&dial);
    // dontSendNotification moves the knob without telling listeners, so the checks below concern
    // the drawing alone.
    knob.setValue(0.5, juce::dontSendNotification);
    EXPECT_EQ(frameAt(snapshot(knob), 22, 18), 65);
    // The opposite corners show that the 44 x 36 frame fills the whole knob with no margin.
    EXPECT_EQ(frameAt(snapshot(knob), 0, 0), 65);
    EXPECT_EQ(frameAt(snapshot(knob), 43, 35), 65);
    knob.setValue(1.0, juce::dontSendNotification);
    EXPECT_EQ(frameAt(snapshot(knob), 22, 18), 130);
    knob.setEnabled(false);
    EXPECT_EQ(frameAt(snapshot(knob), 22, 18), -1);
    // The knob does not own the look-and-feel, so it is detached before the two go out of scope.
    knob.setLookAndFeel(nullptr);
}

TEST(OvSlider, ShowsTheParameterAndItsTextAndReturnsToItsDefault)
{
    auto processor = makeProcessor();
    OvParameter* thresh = processor->getOvParameter(kGateThresh);
    // Set before the knob exists, which shows that the constructor reads the current value and not
    // the default. The checks compare with what the parameter returns, so they hold even if it
    // adjusts the 0.25 it was given.
    thresh->setValue(0.25f);
    OvImageKnob knob("thresh", processor.get(), kGateThresh);
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FLOAT_EQ(static_cast<float>(knob.getValue()), thresh->getValue());
    EXPECT_TRUE(knob.isDoubleClickReturnEnabled());
    EXPECT_FLOAT_EQ(static_cast<float>(knob.getDoubleClickReturnValue()), thresh->getDefaultValue());
    EXPECT_EQ(knob.getTextFromValue(0.75), thresh->getTextWithUnit(0.75f)); // the host's text

    // A later change reaches the knob through refreshFromParameter, which the test calls itself.
    thresh->setValue(0.6f);
    knob.refreshFromParameter();
    EXPECT_FLOAT_EQ(static_cast<float>(knob.getValue()), thresh->getValue());

    // Index -1 names no parameter, so there is nothing to take a text from and the result is
    // empty.
    OvSlider unbound("none", processor.get(), -1);
    EXPECT_EQ(unbound.getTextFromValue(0.5), "");
}

// ---- OvImageButton ----

TEST(OvImageButton, FillsItsFrameTableByTheStripsFrameCount)
{
    struct Case
    {
        int frames;
        std::array<int, 8> table;
    };
    // Entries 0 to 3 serve the off state and 4 to 7 the on state, with the pressed pictures at 2
    // and 6. Four frames give a pressed button its own picture in both states (1 and 3). Two
    // frames do not, so a pressed button that is off looks like one that is on.
    const Case cases[] = {
        {2, {0, 0, 1, 0, 1, 1, 1, 1}},
        {4, {0, 0, 1, 0, 2, 2, 3, 2}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {3, {0, 0, 0, 0, 0, 0, 0, 0}}, // any other count keeps the table
    };
    for (const Case& c : cases)
    {
        ImageStrip strip;
        strip.setImage(makeStripImage(4, 4, c.frames), 1, c.frames);
        OvImageButton button("b");
        button.setImageStrip(&strip);
        EXPECT_EQ(button.getFrameTable(), c.table) << c.frames;
    }
    OvImageButton button("b");
    // JUCE buttons ask for the keyboard focus by default, so this one has to opt out.
    EXPECT_FALSE(button.getWantsKeyboardFocus());
}

TEST(OvImageButton, DrawsTheFrameOfItsState)
{
    ImageStrip strip;
    strip.setImage(makeStripImage(32, 32, 2), 1, 2);
    OvImageButton button("step");
    button.setImageStrip(&strip);
    button.setBounds(0, 0, 32, 32);

    struct Case
    {
        bool on, enabled, down;
        int frame;
    };
    // Disabling does not change the picture: an off button keeps frame 0 and an on button frame 1.
    const Case cases[] = {
        {false, true, false, 0}, {false, true, true, 1},   {true, true, false, 1},
        {true, true, true, 1},   {false, false, false, 0}, {true, false, false, 1},
    };
    for (const Case& c : cases)
    {
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        // This comes last because a change of enablement makes a JUCE button work out its state
        // again, which would undo a press set earlier.
        button.setState(c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);
        EXPECT_EQ(frameAt(snapshot(button), 16, 16), c.frame) << c.on << c.enabled << c.down;
    }

    ImageStrip monitor;
    monitor.setImage(makeStripImage(58, 32, 4), 1, 4);
    OvImageButton toggle("monitor");
    toggle.setImageStrip(&monitor);
    toggle.setBounds(0, 0, 58, 32);
    toggle.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(frameAt(snapshot(toggle), 57, 31), 2); // on, normal
    toggle.setState(juce::Button::buttonDown);
    EXPECT_EQ(frameAt(snapshot(toggle), 0, 0), 3); // on, pressed
}

// ---- OvImageStripComponent, OvBackgroundImageComponent ----

TEST(OvImageStripComponent, ShowsItsFrameClampedToTheStrip)
{
    ImageStrip labels;
    labels.setImage(makeStripImage(22, 184, 14), 1, 14);
    OvImageStripComponent view;
    view.setStrip(&labels);
    view.setBounds(0, 0, 22, 184);
    // No frame has been set yet, so this shows that a new view starts at frame 0.
    EXPECT_EQ(frameAt(snapshot(view), 11, 90), 0);
    view.setFrame(5);
    EXPECT_EQ(view.getFrame(), 5);
    EXPECT_EQ(frameAt(snapshot(view), 11, 90), 5);
    view.setFrame(40); // kept as given, drawn as the last frame
    EXPECT_EQ(view.getFrame(), 40);
    EXPECT_EQ(frameAt(snapshot(view), 11, 90), 13);
}

TEST(OvBackgroundImageComponent, AClickTakesTheFocusFromTheFieldsWithoutTakingItItself)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    OvBackgroundImageComponent background(editor);
    EXPECT_FALSE(background.getMouseClickGrabsKeyboardFocus());
    // Calling mouseDown directly bypasses JUCE's own focus handling for clicks. That is why the
    // flag is checked separately above, while TestEditor counts the request to clear the focus.
    background.mouseDown(mouseAt(background, 1.0f, 1.0f));
    EXPECT_EQ(editor.clearEditFocusCalls, 1);
}

// ---- OvMeterSlider ----

namespace
{
// Writes each callback under the listener's name into a vector owned by the test. Two recorders
// sharing one vector therefore also show the order in which the listeners were called.
struct SliderRecorder : OvMeterSlider::Listener
{
    explicit SliderRecorder(std::vector<std::string>* calls, std::string name)
        : calls(calls), name(std::move(name))
    {
    }
    void meterSliderValueChanged(OvMeterSlider*) override { calls->push_back(name + " changed"); }
    void meterSliderDragStarted(OvMeterSlider*) override { calls->push_back(name + " started"); }
    void meterSliderDragEnded(OvMeterSlider*) override { calls->push_back(name + " ended"); }
    std::vector<std::string>* calls;
    std::string name;
};

// The editor's meter slider: 88 pixels high with the 14 x 16 thumb, so the track is 72 pixels.
struct MeterSliderRig
{
    MeterSliderRig() : slider(nullptr)
    {
        thumb.setImage(makeStripImage(14, 16, 1), 1, 1);
        slider.setThumbStrip(&thumb);
        slider.setBounds(0, 0, 14, 88);
    }
    // Declared before the slider, which is given its address: members are destroyed in reverse
    // order, so the slider goes first.
    ImageStrip thumb;
    OvMeterSlider slider;
};
} // namespace

TEST(OvMeterSlider, IsBoundToTheThresholdAndPutsValueOneAtTheTop)
{
    MeterSliderRig rig;
    EXPECT_EQ(rig.slider.getParameterIndex(), kGateThresh);
    // The stored value grows down the track and the public one grows upwards, so stored = 1 -
    // value and the thumb's y is stored x 72.
    EXPECT_FLOAT_EQ(rig.slider.getStoredValue(), 0.0f); // stored 0 from the top: public value 1
    EXPECT_FLOAT_EQ(rig.slider.getValue(), 1.0f);
    EXPECT_EQ(rig.slider.getThumbY(), 0);
    rig.slider.setValue(0.0f);
    EXPECT_EQ(rig.slider.getThumbY(), 72); // stored 1 (inverted) x 72
    rig.slider.setValue(1.0f);
    EXPECT_EQ(rig.slider.getThumbY(), 0);
    rig.slider.setValue(0.25f);
    EXPECT_EQ(rig.slider.getThumbY(), 54); // 0.75 x 72
    // 7 is clamped to 1, which puts the thumb back at y 0. It then covers rows 0 to 15, and row 16
    // must be empty.
    rig.slider.setValue(7.0f);
    EXPECT_FLOAT_EQ(rig.slider.getValue(), 1.0f);
    const juce::Image image = snapshot(rig.slider);
    EXPECT_EQ(frameAt(image, 7, 0), 0);
    EXPECT_EQ(frameAt(image, 7, 15), 0);
    EXPECT_EQ(frameAt(image, 7, 16), -1);
}

TEST(OvMeterSlider, DragsByTrackLengthPlainOrFineWithoutJumpingWhenTheModeChanges)
{
    MeterSliderRig rig;
    std::vector<std::string> calls;
    SliderRecorder first(&calls, "first"), second(&calls, "second");
    rig.slider.addListener(&first);
    rig.slider.addListener(&second);
    rig.slider.addListener(&first); // no duplicates
    rig.slider.setValue(1.0f);      // thumb at the top, stored 0

    // The press must land on the thumb, here rows 0 to 15, or the drags after it are ignored.
    rig.slider.mouseDown(mouseAt(rig.slider, 7.0f, 8.0f));
    rig.slider.mouseDrag(mouseAt(rig.slider, 7.0f, 44.0f)); // 36 of 72 pixels down
    EXPECT_FLOAT_EQ(rig.slider.getStoredValue(), 0.5f);
    EXPECT_FLOAT_EQ(rig.slider.getValue(), 0.5f); // dragging down lowers the public value

    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
    // Switching to fine mode takes the current y and value as the new starting point. If the 36
    // pixels since the press were rescaled instead, the stored value would jump from 0.5 to 0.05.
    rig.slider.mouseDrag(mouseAt(rig.slider, 7.0f, 44.0f, shift)); // mode change: new reference, no jump
    EXPECT_FLOAT_EQ(rig.slider.getStoredValue(), 0.5f);
    // Fine mode moves a tenth as far: 36 / 72 x 0.1 = 0.05, added to the 0.5 held when the mode
    // changed.
    rig.slider.mouseDrag(mouseAt(rig.slider, 7.0f, 80.0f, shift)); // 36 pixels fine: 0.05
    EXPECT_NEAR(rig.slider.getStoredValue(), 0.55f, 1e-6f);
    rig.slider.mouseUp(mouseAt(rig.slider, 7.0f, 80.0f));

    // Three drag events give three pairs of "changed", so the one that switches the mode notifies
    // as well although the value stays at 0.5.
    const std::vector<std::string> expected = {
        "second started", "first started",  "second changed", "first changed", "second changed",
        "first changed",  "second changed", "first changed",  "second ended",  "first ended"};
    EXPECT_EQ(calls, expected); // last added first
}

TEST(OvMeterSlider, IgnoresPressesBesideTheThumbDoubleClicksWithoutDefaultAndDragsWithoutTrack)
{
    MeterSliderRig rig;
    std::vector<std::string> calls;
    SliderRecorder recorder(&calls, "r");
    rig.slider.addListener(&recorder);
    rig.slider.setValue(1.0f);

    rig.slider.mouseDown(mouseAt(rig.slider, 7.0f, 40.0f)); // on the track, below the thumb (0..15)
    rig.slider.mouseDrag(mouseAt(rig.slider, 7.0f, 60.0f));
    rig.slider.mouseUp(mouseAt(rig.slider, 7.0f, 60.0f));
    // This hits the thumb, but no default value has been set yet, so there is nothing to return
    // to.
    rig.slider.mouseDoubleClick(mouseAt(rig.slider, 7.0f, 8.0f));
    EXPECT_TRUE(calls.empty());
    EXPECT_FLOAT_EQ(rig.slider.getValue(), 1.0f);

    // A slider no taller than its thumb has no track: a drag must not divide by zero.
    rig.slider.setBounds(0, 0, 14, 16);
    // The track is now 16 - 16 = 0 pixels long, while the press still lands on the thumb.
    rig.slider.mouseDown(mouseAt(rig.slider, 7.0f, 8.0f));
    rig.slider.mouseDrag(mouseAt(rig.slider, 7.0f, 12.0f));
    EXPECT_FALSE(std::isnan(rig.slider.getValue()));
    EXPECT_FLOAT_EQ(rig.slider.getValue(), 1.0f);
    // Just the "changed" entries are counted, because a press on the thumb may still report a
    // started drag.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "r changed"), 0);

    // The default is a public value, not a stored one, and the double click applies it even while
    // the slider has no track.
    rig.slider.setDefaultValue(0.25f);
    rig.slider.mouseDoubleClick(mouseAt(rig.slider, 7.0f, 8.0f));
    EXPECT_FLOAT_EQ(rig.slider.getValue(), 0.25f);
}

// ---- the product's skins ----

TEST(ProductSkins, LoadAsStripsAndFontsOfTheLayoutsSizes)
{
    struct Case
    {
        const char* file;
        int rows, frameWidth, frameHeight;
    };
    // A file that cannot be loaded gives one frame of 0 x 0. For the single-frame slider image the
    // count would still match, so there the size checks are what notice it.
    const Case cases[] = {
        {"Orvell_STANDARDS_dial.png", 131, 44, 36},
        {"Orvell_Standards_SelectButton.png", 2, 32, 32},
        {"Orvell_VL_MONITORbutton.png", 4, 58, 32},
        {"Orvell_VL_DISPLAYlabels_HORIZONTAL.png", 4, 399, 13},
        {"Orvell_VL_DISPLAYlabels_VERTICAL.png", 14, 22, 184},
        {"Orvell_STANDARD_meterslider_L.png", 1, 14, 16},
    };
    for (const Case& c : cases)
    {
        ImageStrip strip(c.file, c.rows);
        EXPECT_EQ(strip.getFrameCount(), c.rows) << c.file;
        EXPECT_EQ(strip.getFrameWidth(), c.frameWidth) << c.file;
        EXPECT_EQ(strip.getFrameHeight(), c.frameHeight) << c.file;
    }
    for (const char* file :
         {"Orvell_STANDARDS_displayfont_blue.png", "Orvell_STANDARDS_displayfont_blueneg.png",
          "Orvell_STANDARDS_displayfont_red.png"})
    {
        // The braces matter: with round brackets, C++ would read this line as the declaration of a
        // function named font.
        BitmapFont font{juce::String(file)};
        EXPECT_EQ(font.getHeight(), 13) << file;
        EXPECT_EQ(font.getImage().getWidth(), 567) << file;
    }
}

TEST(ProductSkins, AKnobShowsTheDialFrameOfItsValueUnscaled)
{
    auto processor = makeProcessor();
    ImageStrip dial("Orvell_STANDARDS_dial.png", 131);
    OvLookAndFeel look;
    OvImageKnob knob("thresh", processor.get(), kGateThresh);
    knob.setLookAndFeel(&look);
    knob.setKnobStrip(&dial);
    knob.setBounds(0, 0, 44, 36);
    knob.setValue(0.5, juce::dontSendNotification);
    const juce::Image image = snapshot(knob);
    // Value 0.5 selects frame 65, whose top edge in the single column is 65 x 36 = 2340.
    const juce::Image frame = dial.getImage().getClippedImage({0, 65 * 36, 44, 36});
    // Differences are summed over all 44 x 36 = 1584 pixels and checked once, so a shifted dial
    // gives one failure with a count instead of hundreds of messages.
    int differing = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 44; ++x)
            differing += image.getPixelAt(x, y) != frame.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    knob.setLookAndFeel(nullptr);
}

// ---- repainting ----

TEST(Widgets, RepaintOnlyWhenWhatTheyShowChanges)
{
    BitmapFont font(makeGlyphImage(kGlyphHeight));
    OvStaticText text(&font);
    text.setSize(40, 15);
    // The size is set before the probe goes in, and install clears its own repaint, so take
    // reports what setText caused. The pointer is reused below, since each component owns its
    // probe.
    RepaintProbe* probe = RepaintProbe::install(text);
    text.setText("-6.0 dB");
    EXPECT_EQ(probe->take(), 1);
    text.setText("-6.0 dB");
    EXPECT_EQ(probe->take(), 0);

    ImageStrip labels;
    labels.setImage(makeStripImage(22, 184, 14), 1, 14);
    OvImageStripComponent view;
    view.setStrip(&labels);
    view.setSize(22, 184);
    probe = RepaintProbe::install(view);
    view.setFrame(3);
    EXPECT_EQ(probe->take(), 1);
    view.setFrame(3);
    EXPECT_EQ(probe->take(), 0);

    ImageStrip thumb;
    thumb.setImage(makeStripImage(14, 16, 1), 1, 1);
    OvMeterSlider slider(nullptr);
    slider.setThumbStrip(&thumb);
    slider.setBounds(0, 0, 14, 88);
    probe = RepaintProbe::install(slider);
    slider.setValue(0.5f);
    // The thumb moves from y 0 to 36. Whether that is asked for as one area or as two is left
    // open, so the test requires just some repaint.
    EXPECT_GT(probe->take(), 0); // the old and the new thumb place
    slider.setValue(0.501f);     // the same pixel row (36.07 -> 36)
    // The value did change, but the thumb stayed in place, so it is the drawn position and not the
    // value that decides on a repaint.
    EXPECT_EQ(probe->take(), 0);
}
