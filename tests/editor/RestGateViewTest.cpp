// The gate display: draining the gate queue in reads of 200, clear events, the time reference,
// trimming to 4 seconds, the threshold and event lines on each level and time axis, and the axis
// menus.
#include "editor/RestGateView.h"

#include "editor/TrvEditor.h"
#include "engine/dsp/EventFifo.h"
#include "engine/effects/RestFx.h"
#include "plugin/OvPrefs.h"
#include "plugin/OvfxC.h"
#include "tests/editor/DialogTestSupport.h"
#include "tests/editor/EditorAudio.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RestFxTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    void setHorizAxis(int choice)
    {
        writePrefInt(*processor->getPrefs(), OvPrefKey::gateHorizAxis, choice);
        view().updateHorizAxis();
    }
    // Posts an event into the gate's queue as the engine would, at engine time seconds (no audio runs
    // meanwhile, so the test is the queue's one producer).
    void post(double time, int type, float value)
    {
        auto* chain = dynamic_cast<RestFx*>(processor->getEffectContext()->getEffect());
        ASSERT_NE(chain, nullptr);
        EventFifo* queue = RestFxTestAccess::gateEvents(*chain);
        queue->sampleClock = static_cast<uint64_t>(std::llround(time * queue->sampleRate));
        EventFifoPush(queue, 0, type, value);
    }
    // Posts a level and a gain event every 6 ms (as the gate does at 48 kHz) over seconds from start;
    // event k's values come from level(k) and gain(k).
    template <typename Level, typename Gain>
    void postSeries(double start, double seconds, Level level, Gain gain)
    {
        const int count = static_cast<int>(std::lround(seconds / kEventPeriod));
        for (int k = 0; k < count; ++k)
        {
            post(start + k * kEventPeriod, FxEventLevel, level(k));
            post(start + k * kEventPeriod, FxEventGateGain, gain(k));
        }
    }
    // Row of a level on the plot (rows 1 to 176) for the level axis low..0 dB.
    static float rowOfLevel(float db, float low) { return (1.0f - (db - low) / -low) * 175.0f + 1.0f; }
    // Column of an event age on the plot (columns 1 to 392) for the time axis -span..0 s.
    static float columnOfAge(double age, double span)
    {
        return static_cast<float>((age + span) / span * 391.0 + 1.0);
    }

    static constexpr double kEventPeriod = 288.0 / 48000.0; // 6 ms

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

// Which line a pixel of the view's picture belongs to: the level line (0xff95ff9c), the gain line
// (0xff0078ff), or neither (the yellow threshold line, nothing drawn, or a faint anti-aliased edge).
enum class Line
{
    none,
    level,
    gain
};
Line lineAt(const juce::Image& picture, int x, int y)
{
    const juce::Colour p = picture.getPixelAt(x, y);
    if (p.getAlpha() < 100)
        return Line::none;
    if (p.getGreen() > 200 && p.getRed() > 100 && p.getBlue() > 100)
        return Line::level;
    if (p.getBlue() > 200 && p.getRed() < 80 && p.getGreen() < 180)
        return Line::gain;
    return Line::none;
}
// The topmost and bottommost rows of line in columns x0..x1 (rows 176 and 0, i.e. top > bottom, when
// none).
std::pair<int, int> rowsOf(const juce::Image& picture, Line line, int x0, int x1)
{
    int top = 176, bottom = 0;
    for (int x = std::max(0, x0); x <= std::min(picture.getWidth() - 1, x1); ++x)
        for (int y = 0; y < picture.getHeight(); ++y)
            if (lineAt(picture, x, y) == line)
            {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {top, bottom};
}

TEST_F(RestGateViewTest, AFetchReadsAgainOnlyAfterAFullBlockOf200Events)
{
    view().timerCallback(); // whatever the preparation left in the queue
    const struct
    {
        int posted;
        int reads; // a block of 200 asks for more; a shorter one (0 included) ends the fetch
    } cases[] = {{199, 1}, {200, 2}, {201, 2}, {400, 3}, {401, 3}, {0, 1}};
    double time = 1.0;
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.posted; ++i, time += 0.001)
            post(time, FxEventLevel, -30.0f);
        const int readsBefore = view().getNumReads();
        const int eventsBefore = view().getNumEventsRead();
        view().timerCallback();
        EXPECT_EQ(view().getNumReads() - readsBefore, c.reads) << c.posted;
        EXPECT_EQ(view().getNumEventsRead() - eventsBefore, c.posted) << c.posted;
    }
}

TEST_F(RestGateViewTest, AClearEventEmptiesTheListAndTheEventsAfterItInTheSameFetchAreStored)
{
    view().timerCallback();
    const struct
    {
        int before, after; // events before and after the clear event, in one fetch
    } cases[] = {
        {50, 30},  // in the first read
        {250, 49}, // in the second read: the first read's 200 go too
        {0, 10},
        {120, 0},
    };
    double time = 1.0;
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.before; ++i, time += 0.001)
            post(time, FxEventLevel, -30.0f);
        post(time, FxEventClear, 0.0f);
        const double firstAfter = time + 0.001;
        for (int i = 0; i < c.after; ++i)
        {
            time += 0.001;
            post(time, FxEventGateGain, -6.0f);
        }
        time += 0.001;
        view().timerCallback();
        ASSERT_EQ(static_cast<int>(view().getEvents().size()), c.after) << c.before;
        for (const FxEvent& event : view().getEvents())
        {
            EXPECT_EQ(event.type, FxEventGateGain) << c.before; // the clear itself is not stored
            EXPECT_GE(event.time, firstAfter - 1e-6) << c.before;
        }
    }
}

TEST_F(RestGateViewTest, TheOneSecondAxisDrawsNoEventOlderThanASecondThoughItKeepsThem)
{
    setVertAxis(2); // -96..0 dB
    view().timerCallback();
    // Three seconds of events: the first two at -10 dB, the last at -80 dB.
    postSeries(
        10.0, 3.0, [](int k) { return k < 333 ? -10.0f : -80.0f; }, [](int) { return -90.0f; });
    view().timerCallback();
    EXPECT_EQ(static_cast<int>(view().getEvents().size()), 2 * 500);

    // Rows: -10 dB at (1 - 86/96) x 175 + 1 = 19.2, -80 dB at (1 - 16/96) x 175 + 1 = 146.8.
    const struct
    {
        int horizAxis;
        bool oldLevelDrawn;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const auto& c : cases)
    {
        setHorizAxis(c.horizAxis);
        const juce::Image picture = editortest::snapshot(view());
        const auto [top, bottom] = rowsOf(picture, Line::level, 1, 391);
        EXPECT_EQ(top <= juce::roundToInt(rowOfLevel(-10.0f, -96.0f)) + 2, c.oldLevelDrawn) << c.horizAxis;
        EXPECT_NEAR(bottom, rowOfLevel(-80.0f, -96.0f), 2.0) << c.horizAxis;
        if (!c.oldLevelDrawn)
        {
            // Not even the edge of a line towards a hidden event.
            EXPECT_GE(top, juce::roundToInt(rowOfLevel(-80.0f, -96.0f)) - 2) << c.horizAxis;
        }
    }
}

TEST_F(RestGateViewTest, OneEventPeaksOfTheLevelAndDipsOfTheGainShowAtTheFourSecondSpan)
{
    setVertAxis(2);  // -96..0 dB
    setHorizAxis(2); // -4..0 s: 391 columns for 667 events of each kind, two to a column at most
    view().timerCallback();
    // Level -60 dB with one event at -6 dB; gain -20 dB with one event at -90 dB. Five neighbouring
    // events take each turn as the odd one, so it is first, last and alone in its column in some case.
    const float steadyLevel = -60.0f, peak = -6.0f, steadyGain = -20.0f, dip = -90.0f;
    for (int odd = 300; odd < 305; ++odd)
    {
        clock.advanceMs(10000);
        const double start = 100.0 * (odd - 299);
        view().clearEvents();
        postSeries(
            start, 4.0, [&](int k) { return k == odd ? peak : steadyLevel; },
            [&](int k) { return k == odd ? dip : steadyGain; });
        view().timerCallback();
        const double newest = start + 666 * kEventPeriod;
        const int x = juce::roundToInt(columnOfAge(start + odd * kEventPeriod - newest, 4.0));
        const juce::Image picture = editortest::snapshot(view());
        // Peak row (1 - 90/96) x 175 + 1 = 11.9; dip row (1 - 6/96) x 175 + 1 = 165.1.
        EXPECT_LE(rowsOf(picture, Line::level, x - 2, x + 2).first,
                  juce::roundToInt(rowOfLevel(peak, -96.0f)) + 2)
            << "event " << odd;
        EXPECT_GE(rowsOf(picture, Line::gain, x - 2, x + 2).second,
                  juce::roundToInt(rowOfLevel(dip, -96.0f)) - 2)
            << "event " << odd;
        // Away from them both lines stay at their steady rows (-60 dB: 110.4; -20 dB: 37.5).
        const auto [levelTop, levelBottom] = rowsOf(picture, Line::level, x - 60, x - 20);
        EXPECT_NEAR(levelTop, rowOfLevel(steadyLevel, -96.0f), 2.0) << "event " << odd;
        EXPECT_NEAR(levelBottom, rowOfLevel(steadyLevel, -96.0f), 2.0) << "event " << odd;
        const auto [gainTop, gainBottom] = rowsOf(picture, Line::gain, x + 20, x + 60);
        EXPECT_NEAR(gainTop, rowOfLevel(steadyGain, -96.0f), 2.0) << "event " << odd;
        EXPECT_NEAR(gainBottom, rowOfLevel(steadyGain, -96.0f), 2.0) << "event " << odd;
    }
}

TEST_F(RestGateViewTest, TheGainLineLiesAtTheRowsItsEventsSay)
{
    view().timerCallback();
    const struct
    {
        int vertAxis;
        float low;  // the axis's lower end
        float gain; // dB, held for a second
    } cases[] = {{2, -96.0f, -6.0f}, {2, -96.0f, -45.0f}, {1, -48.0f, -30.0f}, {0, -24.0f, -12.0f}};
    double start = 1.0;
    for (const auto& c : cases)
    {
        setVertAxis(c.vertAxis);
        clock.advanceMs(10000);
        start += 10.0;
        view().clearEvents();
        postSeries(
            start, 1.0, [](int) { return -200.0f; }, [&](int) { return c.gain; });
        view().timerCallback();
        const juce::Image picture = editortest::snapshot(view());
        // Over the whole second drawn (the default 1 s axis) the line lies on the gain's row.
        for (const int x : {20, 200, 380})
        {
            const auto [top, bottom] = rowsOf(picture, Line::gain, x, x);
            EXPECT_NEAR((top + bottom) / 2.0, rowOfLevel(c.gain, c.low), 1.0) << c.gain << " at column " << x;
            EXPECT_LE(bottom - top, 2) << c.gain << " at column " << x;
        }
    }
}

TEST_F(RestGateViewTest, TheAxisMenusOpenInsideTheEditorAndADismissedOneStoresNothing)
{
    // With the focus: a menu closes at once while no window of this process has it.
    ASSERT_TRUE(editortest::putOnScreen(*editor));
    auto* modal = juce::ModalComponentManager::getInstance();
    for (OvTrvAxisCtl* control : {static_cast<OvTrvAxisCtl*>(&editor->getVertAxisCtl()),
                                  static_cast<OvTrvAxisCtl*>(&editor->getHorizAxisCtl())})
    {
        control->mouseDown(editortest::mouseAt(*control, 5.0f, 5.0f));
        ASSERT_TRUE(dialogtest::waitFor([&] { return modal->getNumModalComponents() > 0; }));
        juce::Component* menu = modal->getModalComponent(0);
        EXPECT_EQ(menu->getParentComponent(), editor.get());
        EXPECT_FALSE(menu->isOnDesktop());
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE(dialogtest::waitFor([&] { return modal->getNumModalComponents() == 0; }));
    }
    // Dismissed: nothing stored.
    EXPECT_FALSE(processor->getPrefs()->containsKey(OvPrefKey::gateVertAxis));
    EXPECT_FALSE(processor->getPrefs()->containsKey(OvPrefKey::gateHorizAxis));
    editor->removeFromDesktop();
}

} // namespace
