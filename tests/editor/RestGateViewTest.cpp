// The gate display: draining the gate queue in reads of 200, the time reference, trimming to
// 4 seconds, and the threshold and event lines on each level axis.
#include "editor/RestGateView.h"

#include "editor/TrvEditor.h"
#include "plugin/OvPrefs.h"
#include "tests/editor/EditorAudio.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using editortest::makeProcessor;
using editortest::TestClock;

void feedSine(OvProcessor& processor, double seconds, float peak = 0.1f)
{
    editortest::processSine(processor, seconds, peak, 440.0);
}

class RestGateViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        for (const char* key : {OvPrefKey::gateVertAxis, OvPrefKey::gateHorizAxis, OvPrefKey::meterUpdateMsec})
            processor->getPrefs()->removeValue(key);
        processor->getPrefs()->save();
        processor->prepareToPlay(48000.0, 512);
        editor = std::make_unique<TrvEditor>(*processor);
        view().stopTimer();
        editor->stopTimer();
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }
    RestGateView& view() { return editor->getGateView(); }
    void setVertAxis(int choice)
    {
        writePrefInt(*processor->getPrefs(), OvPrefKey::gateVertAxis, choice);
        view().updateVertAxis();
    }

    TestClock clock{1000.0};
    std::unique_ptr<TrvProcessor> processor;
    std::unique_ptr<TrvEditor> editor;
};

TEST_F(RestGateViewTest, OneSecondOfAudioIsDrainedInReadsOf200InOneTick)
{
    ASSERT_TRUE(editor->isGateEnabled());
    feedSine(*processor, 1.0);
    LogCapture log(3);
    view().timerCallback();
    // A level and a gain event every 288 samples: 2 x ceil(47616 / 288) = 2 x 166 = 332 to 334 events
    // in the 93 blocks of 512, read as 200 + the rest.
    EXPECT_GE(view().getNumEventsRead(), 330);
    EXPECT_LE(view().getNumEventsRead(), 336);
    EXPECT_GT(view().getNumEventsRead(), RestGateView::kReadBlock);
    EXPECT_EQ(view().getNumEventsRead(), 333);
    EXPECT_LE(static_cast<int>(view().getEvents().size()), view().getNumEventsRead());
    // The first fetch compares with the reference (0, 0): the clock's 1000 s count as a time jump.
    EXPECT_TRUE(log.contains("resetting events, time jump"));
    EXPECT_EQ(view().getSyncTime(), 1000.0);
    // The newest event lies within the last two event periods of the 47616 samples fed.
    EXPECT_NEAR(view().getNewestEventTime(), 47616.0 / 48000.0, 2 * 0.006);
    // The newest event is now; nothing is older than the second of audio.
    EXPECT_FLOAT_EQ(view().ageOf(view().getNewestEventTime()), 0.0f);
    EXPECT_GE(view().ageOf(view().getEvents().front().time), -1.0f);
}

TEST_F(RestGateViewTest, EventsOlderThanFourSecondsAreTrimmedAndTheListKeepsScrolling)
{
    feedSine(*processor, 1.0);
    view().timerCallback();
    const int stored = static_cast<int>(view().getEvents().size());
    // 2.9 s later with no audio, the oldest event (about 1 s older than the newest) is 3.9 s old.
    clock.advanceMs(2900);
    view().timerCallback();
    EXPECT_EQ(static_cast<int>(view().getEvents().size()), stored);
    EXPECT_EQ(view().getNumEventsFlushed(), 0);
    // At 3.5 s the first half second of events (about 165) has aged out.
    clock.advanceMs(600);
    view().timerCallback();
    EXPECT_GT(view().getNumEventsFlushed(), 150);
    EXPECT_LT(view().getNumEventsFlushed(), 185);
    EXPECT_EQ(view().getNumEventsFlushed() + static_cast<int>(view().getEvents().size()), stored);
    for (const FxEvent& event : view().getEvents())
        EXPECT_GE(view().ageOf(event.time), -4.0f);
}

TEST_F(RestGateViewTest, AudioResumingAfterAStallRestartsTheList)
{
    feedSine(*processor, 0.5);
    view().timerCallback();
    ASSERT_FALSE(view().getEvents().empty());
    // The clock runs on 2 s while the engine's clock runs on 0.1 s: a jump of 1.9 s.
    clock.advanceMs(2000);
    feedSine(*processor, 0.1);
    LogCapture log(3);
    view().timerCallback();
    EXPECT_TRUE(log.contains("resetting events, time jump"));
    EXPECT_LT(static_cast<int>(view().getEvents().size()), 40);
}

TEST_F(RestGateViewTest, ThresholdLineLiesAtTheComputedRowOnEachAxis)
{
    // Threshold -40 dB on a plot of 175 rows starting at row 1: y = (1 - (-40 - low) / -low) x 175 + 1.
    struct Case
    {
        int vertAxis;
        bool drawn;
        float row;
    };
    const Case cases[] = {
        {1, true, (1.0f - 8.0f / 48.0f) * 175.0f + 1.0f},  // 48 dB: 146.83
        {2, true, (1.0f - 56.0f / 96.0f) * 175.0f + 1.0f}, // 96 dB: 73.92
        {0, false, 0.0f},                                  // 24 dB: -40 lies below the plot
    };
    feedSine(*processor, 1.0, 0.001f); // -60 dBFS: the level line lies below the threshold
    view().timerCallback();
    for (const Case& c : cases)
    {
        setVertAxis(c.vertAxis);
        float y = 0.0f;
        ASSERT_EQ(view().thresholdRow(y), c.drawn) << c.vertAxis;
        const juce::Image picture = editortest::snapshot(view());
        int yellowRows = 0;
        for (int row = 0; row < picture.getHeight(); ++row)
        {
            const juce::Colour p = picture.getPixelAt(200, row);
            yellowRows += p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() < 80 && p.getAlpha() > 200 ? 1 : 0;
        }
        if (c.drawn)
        {
            EXPECT_NEAR(y, c.row, 1e-3) << c.vertAxis;
            const juce::Colour onLine = picture.getPixelAt(200, juce::roundToInt(c.row));
            EXPECT_GT(onLine.getRed(), 200) << c.vertAxis;
            EXPECT_GT(onLine.getGreen(), 200) << c.vertAxis;
            EXPECT_GE(yellowRows, 1) << c.vertAxis;
            EXPECT_LE(yellowRows, 3) << c.vertAxis;
        }
        else
        {
            EXPECT_EQ(yellowRows, 0);
        }
    }
}

TEST_F(RestGateViewTest, LevelLineIsDrawnAtTheLevelOfTheEvents)
{
    setVertAxis(2);
    feedSine(*processor, 1.0, 0.1f); // -20 dBFS
    view().timerCallback();
    const juce::Image picture = editortest::snapshot(view());
    // Somewhere in the newest part of the plot a column holds the level colour.
    bool found = false;
    for (int x = 300; x < 390 && !found; ++x)
        for (int y = 1; y < 176 && !found; ++y)
        {
            const juce::Colour p = picture.getPixelAt(x, y);
            found = p.getGreen() > 200 && p.getRed() > 100 && p.getBlue() > 100 && p.getBlue() < 200;
        }
    EXPECT_TRUE(found);
}

} // namespace
