#include "editor/OvMeters.h"

#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace editortest;

namespace
{
constexpr float kFloor = -96.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The editor's three meter scales; each point is {k / 6, dB}.
const MeterPoint kOutputPoints[] = {{0.0f, -96.0f},        {1.0f / 6.0f, -48.0f}, {2.0f / 6.0f, -24.0f},
                                    {3.0f / 6.0f, -12.0f}, {4.0f / 6.0f, -6.0f},  {5.0f / 6.0f, -3.0f},
                                    {1.0f, 0.0f}};
const MeterPoint kGainPoints[] = {{0.0f, -36.0f},        {1.0f / 6.0f, -30.0f}, {2.0f / 6.0f, -24.0f},
                                  {3.0f / 6.0f, -18.0f}, {4.0f / 6.0f, -12.0f}, {5.0f / 6.0f, -6.0f},
                                  {1.0f, 0.0f}};
const MeterBarSpec kOutputSpec = {"Orvell_DQ_OUTPUTmeter.png", false, false, true, kOutputPoints, 7};
const MeterBarSpec kGainSpec = {"Orvell_HJ_dynmeter_darkblue.png", false, true, false, kGainPoints, 7};

// Every row of a bar image says which row from the bottom it is: red = rows - 1 - y.
juce::Image makeBarImage(int width, int rows)
{
    juce::Image image(juce::Image::ARGB, width, rows, true);
    for (int y = 0; y < rows; ++y)
        image.clear({0, y, width, 1}, juce::Colour::fromRGB((juce::uint8)(rows - 1 - y), 0x10, 0x10));
    return image;
}

// How many rows of a bar snapshot are drawn.
int drawnRows(const juce::Image& image)
{
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(5, y).getAlpha() != 0)
            ++rows;
    return rows;
}
} // namespace

// ---- values ----

TEST(OvMeterVal, TakesValidReadingsAndFlagsChangesOnce)
{
    OvMeterVal value(kFloor);
    EXPECT_FLOAT_EQ(value.getValue(), kFloor);
    EXPECT_FALSE(value.takeChanged());
    value.setValue(-10.0f, false); // invalid: nothing
    EXPECT_FALSE(value.takeChanged());
    value.setValue(-10.0f, true);
    EXPECT_TRUE(value.takeChanged());
    EXPECT_FALSE(value.takeChanged()); // read and cleared
    value.setValue(-10.0f, true);      // same value: no change
    EXPECT_FALSE(value.takeChanged());
    value.reset();
    EXPECT_TRUE(value.takeChanged());
    EXPECT_FLOAT_EQ(value.getValue(), kFloor);
}

TEST(OvMeterVal, ANaNOrInfiniteReadingCountsAsTheFloor)
{
    for (float reading : {kNaN, kInf, -kInf})
    {
        TestClock clock;
        OvValidMeterVal level(kFloor);
        level.setValue(-6.0f, true);
        level.setValue(reading, true);
        EXPECT_FLOAT_EQ(level.getValue(), kFloor) << reading;

        OvPeakIndMeterVal peak(kFloor, 24.0f);
        peak.setValue(-6.0f, true);
        peak.setValue(reading, true); // below the held -6: ignored
        EXPECT_FLOAT_EQ(peak.getValue(), -6.0f) << reading;
    }
}

TEST(OvValidMeterVal, FallsToTheFloorOnTheFirstReadMoreThan200msAfterTheLastValidReading)
{
    TestClock clock(0.0); // from 0, so 200 ms later is exactly 0.2 s
    OvValidMeterVal level(kFloor);
    level.setValue(-20.0f, true);
    ASSERT_TRUE(level.takeChanged());
    clock.advanceMs(200.0); // exactly 200 ms: not yet (strictly greater)
    level.setValue(0.0f, false);
    EXPECT_FLOAT_EQ(level.getValue(), -20.0f);
    EXPECT_FALSE(level.takeChanged());
    clock.advanceMs(1.0);
    level.setValue(0.0f, false);
    EXPECT_FLOAT_EQ(level.getValue(), kFloor);
    EXPECT_TRUE(level.takeChanged());
    clock.advanceMs(500.0);
    level.setValue(0.0f, false);
    EXPECT_FLOAT_EQ(level.getValue(), kFloor);
    EXPECT_FALSE(level.takeChanged()); // flagged once
}

TEST(OvPeakIndMeterVal, HoldsFor500msThenFallsAt24dBPerSecondToTheFloor)
{
    TestClock clock;
    OvPeakIndMeterVal peak(kFloor, 24.0f);
    peak.setValue(-6.0f, true);
    EXPECT_EQ(peak.getState(), OvPeakIndMeterVal::kHolding);
    clock.advanceMs(500.0);
    EXPECT_FLOAT_EQ(peak.getValue(), -6.0f); // still holding at exactly 500 ms
    clock.advanceMs(1.0);
    EXPECT_FLOAT_EQ(peak.getValue(), -6.0f); // the fall starts now
    EXPECT_EQ(peak.getState(), OvPeakIndMeterVal::kFalling);
    clock.advanceMs(250.0);
    EXPECT_NEAR(peak.getValue(), -12.0f, 1e-3f); // 24 dB/s x 0.25 s
    peak.takeChanged();
    peak.setValue(-20.0f, true); // below the falling line: no new hold
    EXPECT_EQ(peak.getState(), OvPeakIndMeterVal::kFalling);
    clock.advanceMs(3500.0 - 1.0); // 3.749 s into the fall: -6 - 89.98
    EXPECT_NEAR(peak.getValue(), -95.976f, 1e-3f);
    clock.advanceMs(2.0); // past 3.75 s (90 dB): the floor, idle
    EXPECT_FLOAT_EQ(peak.getValue(), kFloor);
    EXPECT_EQ(peak.getState(), OvPeakIndMeterVal::kIdle);
    EXPECT_TRUE(peak.takeChanged());
}

TEST(OvPeakIndMeterVal, AReadingAtOrAboveTheFallingLineStartsANewHold)
{
    TestClock clock;
    OvPeakIndMeterVal peak(kFloor, 24.0f);
    peak.setValue(-6.0f, true);
    clock.advanceMs(501.0);
    peak.getValue();
    clock.advanceMs(500.0); // fallen 12 dB
    const float fallen = peak.getValue();
    EXPECT_NEAR(fallen, -18.0f, 1e-3f);
    peak.setValue(fallen, true); // equal restarts the hold
    EXPECT_EQ(peak.getState(), OvPeakIndMeterVal::kHolding);
    clock.advanceMs(400.0);
    EXPECT_FLOAT_EQ(peak.getValue(), fallen);
    peak.reset();
    EXPECT_EQ(peak.getState(), OvPeakIndMeterVal::kIdle);
    EXPECT_FLOAT_EQ(peak.getValue(), kFloor);
}

// ---- scale and bars ----

TEST(MeterScale, MapsValuesThroughItsBreakpoints)
{
    MeterScale scale;
    scale.set(kOutputPoints, 7);
    struct Case
    {
        float value;
        float position;
    };
    const Case cases[] = {
        {-96.0f, 0.0f},         {-12.0f, 0.5f},  {-3.0f, 5.0f / 6.0f},
        {0.0f, 1.0f},           {-200.0f, 0.0f}, {6.0f, 1.0f}, // beyond the ends
        {-9.0f, 7.0f / 12.0f},                                 // halfway between -12 and -6
        {-72.0f, 1.0f / 12.0f},                                // halfway between -96 and -48
        {kNaN, 0.0f},           {-kInf, 0.0f},   {kInf, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(scale.toPosition(c.value), c.position, 1e-6f) << c.value;

    MeterScale none;
    EXPECT_FLOAT_EQ(none.toPosition(0.3f), 0.3f); // no points: the value itself
}

TEST(OvMeterBar, LightsTheRowsOfItsLevel)
{
    struct Case
    {
        const MeterBarSpec* spec;
        int height;
        float level;
        int from, to; // drawn rows counted from the bottom
    };
    const Case cases[] = {
        {&kOutputSpec, 109, 0.0f, 0, 109},
        {&kOutputSpec, 109, -12.0f, 0, 55}, // 54.5 goes to 55
        {&kOutputSpec, 109, -96.0f, 0, 0},
        {&kOutputSpec, 109, kNaN, 0, 0}, // the floor
        {&kGainSpec, 73, 0.0f, 73, 73},  // drawn from the top: 0 dB draws nothing
        {&kGainSpec, 73, -36.0f, 0, 73}, // all rows
        {&kGainSpec, 73, -50.0f, 0, 73},
        {&kGainSpec, 73, -18.0f, 37, 73}, // n = 36.5 -> 37: the top 36 rows
    };
    for (const Case& c : cases)
    {
        OvMeterVal level(kFloor);
        level.setValue(c.level, true);
        OvMeterBar bar(*c.spec, &level, nullptr);
        bar.setImage(makeBarImage(11, c.height));
        bar.setBounds(0, 0, 11, c.height);
        const OvMeterBar::Rows rows = bar.computeRows();
        EXPECT_EQ(rows.level.from, c.from) << c.level;
        EXPECT_EQ(rows.level.to, c.to) << c.level;

        const juce::Image image = snapshot(bar);
        EXPECT_EQ(drawnRows(image), c.to - c.from) << c.level;
        if (c.to > c.from)
        {
            // The image stays anchored to the bottom: bar row r from the bottom shows image row r.
            EXPECT_EQ(frameAt(image, 5, c.height - 1 - c.from), c.from) << c.level;
            EXPECT_EQ(frameAt(image, 5, c.height - c.to), c.to - 1) << c.level;
        }
    }
}

TEST(OvMeterBar, DrawsAOnePixelPeakLineAndNothingWithoutAnImage)
{
    TestClock clock;
    OvMeterVal level(kFloor);
    OvPeakIndMeterVal peak(kFloor, 24.0f);
    level.setValue(-24.0f, true);
    peak.setValue(-12.0f, true);
    OvMeterBar bar(kOutputSpec, &level, &peak);
    bar.setImage(makeBarImage(11, 109));
    bar.setBounds(0, 0, 11, 109);
    const OvMeterBar::Rows rows = bar.computeRows();
    EXPECT_EQ(rows.level.to, 36);  // 1/3 x 109 = 36.33
    EXPECT_EQ(rows.peak.from, 53); // c = int(54.5) = 54: the row 53..54
    EXPECT_EQ(rows.peak.to, 54);
    const juce::Image image = snapshot(bar);
    EXPECT_EQ(drawnRows(image), 37);
    EXPECT_EQ(frameAt(image, 5, 109 - 54), 53);
    EXPECT_EQ(frameAt(image, 5, 109 - 55), -1);

    OvMeterBar blind(kOutputSpec, &level, &peak); // the test build has no meter image
    blind.setImage({});
    blind.setBounds(0, 0, 11, 109);
    EXPECT_EQ(drawnRows(snapshot(blind)), 0);
    EXPECT_EQ(blind.computeRows().level.to, 36); // still follows its value
}

TEST(OvMeterBar, RepaintsOnlyWhenItsRowsChange)
{
    OvMeterVal level(kFloor);
    level.setValue(-12.0f, true);
    OvMeterBar bar(kOutputSpec, &level, nullptr);
    bar.setBounds(0, 0, 11, 109);
    EXPECT_TRUE(bar.refresh()); // never painted
    snapshot(bar);
    EXPECT_FALSE(bar.refresh());
    level.setValue(-11.99f, true); // a new value on the same row (54.52 rounds to 55 too)
    EXPECT_FALSE(bar.refresh());
    level.setValue(-6.0f, true);
    EXPECT_TRUE(bar.refresh());
}

// ---- readouts ----

TEST(OvPeakText, ShowsTheHeldPeakRoundedAndSwitchesToTheOverFontAbove0dB)
{
    struct Case
    {
        float peak;
        const char* text;
    };
    const Case cases[] = {{-0.04f, "0"}, {0.04f, "0"},    {-3.14f, "-3.1"}, {9.94f, "9.9"},
                          {9.96f, "10"}, {-23.7f, "-24"}, {-12.3f, "-12"},  {0.2f, "0.2"}};
    for (const Case& c : cases)
        EXPECT_EQ(OvPeakText::formatPeak(c.peak), c.text) << c.peak;

    BitmapFont blue(makeGlyphImage(13)), red(makeGlyphImage(13));
    OvPeakText readout(&blue, &red);
    EXPECT_EQ(readout.getText(), "-96");
    readout.setPeak(-3.14f);
    EXPECT_EQ(readout.getText(), "-3.1");
    EXPECT_EQ(readout.getFont(), &blue);
    RepaintProbe* probe = RepaintProbe::install(readout);
    readout.setPeak(-20.0f); // lower: kept, nothing drawn
    readout.setPeak(-3.14f); // equal: the same
    EXPECT_EQ(readout.getText(), "-3.1");
    EXPECT_EQ(probe->take(), 0);
    readout.setPeak(-3.12f); // higher but the same text
    EXPECT_EQ(probe->take(), 0);
    readout.setPeak(kNaN);
    readout.setPeak(kInf);
    EXPECT_EQ(readout.getText(), "-3.1");
    readout.setPeak(0.2f);
    EXPECT_EQ(readout.getText(), "0.2");
    EXPECT_EQ(readout.getFont(), &red);
    readout.mouseDown(mouseAt(readout, 1.0f, 1.0f));
    EXPECT_EQ(readout.getText(), "-96");
    EXPECT_EQ(readout.getFont(), &blue);
    EXPECT_FLOAT_EQ(readout.getHeldPeak(), -96.0f);
}

TEST(OvPeakResetCtl, AClickResetsItsOwnersPeaksOfItsIndex)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    OvPeakResetCtl reset(&editor);
    EXPECT_EQ(reset.getIndex(), 0);
    reset.mouseDown(mouseAt(reset, 1.0f, 1.0f));
    EXPECT_EQ(editor.lastResetIndex, 0);
}
