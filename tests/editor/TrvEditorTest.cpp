// The product's editor: what a fresh editor shows after its first tick, the controls following
// the parameters, the meters read through the processor, the interface scale, the axis menus,
// and edits by mouse and keyboard on the on-screen editor as the host sees them.
#include "editor/TrvEditor.h"

#include "editor/SecondsNow.h"
#include "engine/base/OvLog.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPrefs.h"
#include "plugin/OvfxC.h"
#include "tests/editor/EditorAudio.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{

using editortest::makeProcessor;
using editortest::TestClock;

constexpr int kThresh = 2;
constexpr int kMon = 1;

// Clears the preference keys the editor reads, so each test starts from the defaults.
void clearEditorPrefs(OvProcessor& processor)
{
    if (juce::PropertiesFile* prefs = processor.getPrefs())
        for (const char* key : {OvPrefKey::interfaceScale, OvPrefKey::knobDragMode, OvPrefKey::meterUpdateMsec,
                                OvPrefKey::gateHorizAxis, OvPrefKey::gateVertAxis, OvPrefKey::logLevel})
            prefs->removeValue(key);
    if (juce::PropertiesFile* prefs = processor.getPrefs())
        prefs->save();
}

// Prepares the processor for 48 kHz in 512-sample blocks, then runs seconds of a 1 kHz sine through it.
void processSine(OvProcessor& processor, float peak, double seconds)
{
    processor.prepareToPlay(48000.0, 512);
    editortest::processSine(processor, seconds, peak);
}

// Records what a host learns through the processor's listeners.
struct HostRecorder : juce::AudioProcessorListener
{
    struct Change
    {
        int index;
        float value;
        int openGestures; // gestures open on the parameter when the change arrived
    };
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back({index, value, open[static_cast<size_t>(index)]});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++open[static_cast<size_t>(index)];
        ++begins;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        --open[static_cast<size_t>(index)];
        ++ends;
    }
    // Whether every change of index came inside a gesture.
    bool allInsideGestures(int index) const
    {
        bool any = false;
        for (const Change& c : changes)
            if (c.index == index)
            {
                any = true;
                if (c.openGestures <= 0)
                    return false;
            }
        return any;
    }
    std::vector<Change> changes;
    std::vector<int> open = std::vector<int>(16, 0);
    int begins = 0;
    int ends = 0;
};

class TrvEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        clearEditorPrefs(*processor);
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }
    TrvEditor& open()
    {
        editor = std::make_unique<TrvEditor>(*processor);
        return *editor;
    }

    std::unique_ptr<TrvProcessor> processor;
    std::unique_ptr<TrvEditor> editor;
};

TEST_F(TrvEditorTest, FreshEditorShowsTheDefaultsAfterItsFirstTick)
{
    TrvEditor& e = open();
    EXPECT_EQ(e.getWidth(), 768);
    EXPECT_EQ(e.getHeight(), 268);
    EXPECT_EQ(e.getField(0)->getText(), "-40.0 dB");
    EXPECT_EQ(e.getStepText(0)->getText(), "2 ms");
    EXPECT_EQ(e.getStepText(1)->getText(), "Soft");
    // -40 dB on the threshold's range lies at 0.444 of the knob: frame int(131 x 0.444) = 58.
    EXPECT_EQ(OvLookAndFeel::frameForPosition(e.getKnob(0)->getValue(), 131), 58);
    // The thumb (14 x 16) travels 88 - 16 = 72 pixels: (1 - 0.444) x 72 = 40.
    EXPECT_EQ(e.getMeterSlider().getThumbY(), 40);
    EXPECT_EQ(e.getMeterSlider().getBounds(), juce::Rectangle<int>(548, 151, 14, 88));
    for (int i = 0; i < TrvEditor::kNumKnobs; ++i)
    {
        EXPECT_EQ(e.getKnob(i)->getParameterIndex(), e.getField(i)->getParameterIndex()) << i;
        EXPECT_EQ(e.getField(i)->getExplicitFocusOrder(), i + 1) << i;
    }
    EXPECT_EQ(e.getKnob(4)->getParameterIndex(), 8);
    // Label frames of the default axes: 24 dB is frame 0, 1 s is frame 0.
    EXPECT_EQ(e.getVertLabels().getFrame(), 0);
    EXPECT_EQ(e.getHorizLabels().getFrame(), 0);
    EXPECT_TRUE(e.isTimerRunning());
    EXPECT_EQ(e.getTimerInterval(), 50);
}

TEST_F(TrvEditorTest, MonitorSwitchRebindsTheFifthKnobAndFieldToMonitorGainAndBack)
{
    TrvEditor& e = open();
    processor->getOvParameter(kMon)->setValueNotifyingHost(1.0f);
    e.timerCallback();
    EXPECT_EQ(e.getKnob(4)->getParameterIndex(), 9);
    EXPECT_EQ(e.getField(4)->getParameterIndex(), 9);
    EXPECT_EQ(e.getField(4)->getText(), processor->getOvParameter(9)->getTextWithUnit(processor->getParamNormalised(9)));
    EXPECT_TRUE(e.getToggleButton()->getToggleState());

    // Host automation of the output gain while the monitor is on moves no knob.
    const double knobBefore = e.getKnob(4)->getValue();
    processor->getOvParameter(8)->setValueNotifyingHost(0.9f);
    e.timerCallback();
    EXPECT_EQ(e.getKnob(4)->getValue(), knobBefore);

    processor->getOvParameter(kMon)->setValueNotifyingHost(0.0f);
    e.timerCallback();
    EXPECT_EQ(e.getKnob(4)->getParameterIndex(), 8);
    EXPECT_EQ(e.getField(4)->getParameterIndex(), 8);
    EXPECT_FLOAT_EQ(static_cast<float>(e.getKnob(4)->getValue()), 0.9f);
    EXPECT_FALSE(e.getToggleButton()->getToggleState());
}

TEST_F(TrvEditorTest, MinusSixDbSineShowsOnThePeakReadoutAndTheOutputBar)
{
    TestClock clock;
    TrvEditor& e = open();
    processSine(*processor, 0.5f, 0.5);
    e.timerCallback();
    EXPECT_EQ(e.getPeakText(0).getText(), "-6.0");
    EXPECT_EQ(e.getPeakText(1).getText(), "-6.0");
    // -6.02 dB lies between (1/2, -12) and (2/3, -6): 0.666 x 109 = 72.6, so 73 rows light.
    EXPECT_EQ(e.getOutputBar(0).computeRows().level.to, 73);
    // The gate meters got readings too.
    EXPECT_GT(e.getGateLevelBar().computeRows().level.to, 0);

    // Without new readings the level falls to the floor 200 ms after the last one.
    clock.advanceMs(250);
    e.timerCallback();
    EXPECT_EQ(e.getOutputBar(0).computeRows().level.to, 0);
}

TEST_F(TrvEditorTest, TicksWithoutAnEffectReadNothingAndLogNothing)
{
    TrvEditor& e = open();
    processor->getEffectContext()->deleteEffect();
    LogCapture log(5);
    for (int i = 0; i < 5; ++i)
    {
        e.timerCallback();
        e.getGateView().timerCallback();
    }
    EXPECT_FALSE(log.contains("Dispatcher"));
    EXPECT_EQ(e.getGateView().getNumEventsRead(), 0);
}

// The editor's tests that share the processor with another thread.
class TrvEditorThreads : public TrvEditorTest
{
};

TEST_F(TrvEditorThreads, TicksSkipTheReadWhileTheProcessorLockIsHeldElsewhere)
{
    TrvEditor& e = open();
    processSine(*processor, 0.5f, 0.2);
    juce::WaitableEvent locked, release;
    std::thread holder([&]() {
        const juce::ScopedLock hold(processor->getProcessLock());
        locked.signal();
        release.wait();
    });
    locked.wait();
    e.timerCallback();
    EXPECT_FALSE(e.getGateView().fetchEvents());
    EXPECT_EQ(e.getPeakText(0).getText(), "-96");
    release.signal();
    holder.join(); // the lock is free again
    e.timerCallback();
    EXPECT_EQ(e.getPeakText(0).getText(), "-6.0");
}

TEST_F(TrvEditorTest, InterfaceScaleScalesTheContentAndSizesTheEditorClampedToTheOfferedRange)
{
    struct Case
    {
        int stored;
        int width, height; // 768 x 268 times the applied scale
    };
    const Case cases[] = {{0, 768, 268}, {150, 1152, 402}, {200, 1536, 536}, {300, 1536, 536}, {110, 845, 295}};
    for (const Case& c : cases)
    {
        processor->setPrefInterfaceScale(c.stored);
        TrvEditor& e = open();
        EXPECT_EQ(e.getWidth(), c.width) << c.stored;
        EXPECT_EQ(e.getHeight(), c.height) << c.stored;
        EXPECT_EQ(e.getContent().getWidth(), 768);
        EXPECT_NEAR(e.getContent().getLocalArea(&e, e.getLocalBounds()).getWidth(), 768, 1) << c.stored;
        // The preference itself stays as written.
        EXPECT_EQ(processor->getPrefs()->getIntValue(OvPrefKey::interfaceScale), c.stored);
        editor.reset();
    }
}

TEST_F(TrvEditorTest, ReloadPreferencesAppliesDragModeScaleTimersAndTheLogLevelAtOnce)
{
    LogCapture log(0);
    TrvEditor& e = open();
    processor->setPrefKnobDragMode(5);     // clamped to 3
    processor->setPrefMeterUpdateMsec(5);  // clamped to 20
    processor->setPrefInterfaceScale(125); // 960 x 335
    processor->setPrefLogLevel(4);
    e.reloadPreferences();
    EXPECT_EQ(e.getKnob(0)->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(e.getTimerInterval(), 20);
    EXPECT_EQ(e.getGateView().getTimerInterval(), 20);
    EXPECT_EQ(e.getWidth(), 960);
    EXPECT_EQ(OvLogGetLevel(), 4);
}

TEST_F(TrvEditorTest, AxisMenusStoreTheChoiceAndLabelsFollowTheAxisMapping)
{
    TrvEditor& e = open();
    // Choosing "96 dB" (item 3) stores 2, sets -96..0 and shows label frame 5.
    e.getVertAxisCtl().applyChoice(3);
    EXPECT_EQ(processor->getPrefs()->getIntValue(OvPrefKey::gateVertAxis), 2);
    EXPECT_EQ(e.getGateView().getLevelAxis().low, -96.0f);
    EXPECT_EQ(e.getVertLabels().getFrame(), 5);
    // A dismissed menu changes nothing.
    e.getVertAxisCtl().applyChoice(0);
    EXPECT_EQ(processor->getPrefs()->getIntValue(OvPrefKey::gateVertAxis), 2);
    e.getHorizAxisCtl().applyChoice(3);
    EXPECT_EQ(processor->getPrefs()->getIntValue(OvPrefKey::gateHorizAxis), 2);
    EXPECT_EQ(e.getGateView().getTimeAxis().low, -4.0f);
    EXPECT_EQ(e.getHorizLabels().getFrame(), 2);

    // Hand-edited values: labels and axes agree (vertical other -> 48 dB, horizontal other -> 1 s).
    struct Case
    {
        int stored;
        float levelLow;
        int vertFrame;
        float timeLow;
        int horizFrame;
    };
    const Case cases[] = {{0, -24.0f, 0, -1.0f, 0}, {1, -48.0f, 3, -2.0f, 1}, {2, -96.0f, 5, -4.0f, 2},
                          {3, -48.0f, 3, -1.0f, 0}, {-1, -48.0f, 3, -1.0f, 0}, {7, -48.0f, 3, -1.0f, 0}};
    for (const Case& c : cases)
    {
        writePrefInt(*processor->getPrefs(), OvPrefKey::gateVertAxis, c.stored);
        writePrefInt(*processor->getPrefs(), OvPrefKey::gateHorizAxis, c.stored);
        e.getGateView().updateVertAxis();
        e.getGateView().updateHorizAxis();
        e.updateVertAxisLabels();
        e.updateHorizAxisLabels();
        EXPECT_EQ(e.getGateView().getLevelAxis().low, c.levelLow) << c.stored;
        EXPECT_EQ(e.getVertLabels().getFrame(), c.vertFrame) << c.stored;
        EXPECT_EQ(e.getGateView().getTimeAxis().low, c.timeLow) << c.stored;
        EXPECT_EQ(e.getHorizLabels().getFrame(), c.horizFrame) << c.stored;
    }
    EXPECT_EQ(e.getVertAxisCtl().buildMenu().getNumItems(), 3);
}

TEST_F(TrvEditorTest, StepButtonStepsUpAndShiftStepsDownInsideGestures)
{
    TrvEditor& e = open();
    HostRecorder host;
    processor->addListener(&host);
    const float knee = processor->getParamValue(7);
    e.getStepButton(1)->triggerClick(); // asynchronous click
    ASSERT_TRUE(editortest::waitUntil([&] { return processor->getParamValue(7) != knee; }));
    e.timerCallback();
    EXPECT_EQ(e.getStepText(1)->getText(), "Medium");
    EXPECT_TRUE(host.allInsideGestures(7));
    // Going down from the first step wraps to the last.
    e.getStepText(0)->stepValue(false);
    e.getStepText(0)->stepValue(false);
    e.getStepText(0)->stepValue(false);
    EXPECT_EQ(e.getStepText(0)->getText(), "5 ms");
    dynamic_cast<TrvStepText*>(e.getStepText(1))->applyChosen(3);
    EXPECT_EQ(e.getStepText(1)->getText(), "Hard");
    EXPECT_TRUE(host.allInsideGestures(6));
    EXPECT_EQ(host.begins, host.ends);
    processor->removeListener(&host);
}

TEST_F(TrvEditorTest, OpeningAndClosingManyTimesLeavesNoWindowsOrTimersBehind)
{
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    for (int i = 0; i < 30; ++i)
    {
        TrvEditor& e = open();
        e.timerCallback();
        editor.reset();
    }
    // Windows closed along the way may go on the next message.
    EXPECT_TRUE(editortest::waitUntil(
        [&] { return juce::Desktop::getInstance().getNumComponents() == desktopBefore; }))
        << juce::Desktop::getInstance().getNumComponents() << " windows, " << desktopBefore << " before";
}

// ---- the editor on screen, driven through its window's mouse and key events ----

class TrvEditorOnScreenTest : public TrvEditorTest
{
protected:
    bool showOnScreen()
    {
        open();
        return editortest::putOnScreen(*editor);
    }
    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        TrvEditorTest::TearDown();
    }
    void mouse(juce::Point<float> at, juce::ModifierKeys mods)
    {
        m_time += 20;
        editor->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, m_time);
    }
    void click(juce::Point<float> at)
    {
        mouse(at, {});
        mouse(at, juce::ModifierKeys::leftButtonModifier);
        mouse(at, {});
    }
    void type(const juce::KeyPress& key) { editor->getPeer()->handleKeyPress(key); }

    juce::int64 m_time = juce::Time::currentTimeMillis();
};

TEST_F(TrvEditorOnScreenTest, DraggingTheThresholdKnobUpRaisesItInsideAGestureTheHostSees)
{
    ASSERT_TRUE(showOnScreen());
    HostRecorder host;
    processor->addListener(&host);
    const float before = processor->getParamValue(kThresh);
    const juce::Point<float> knob(677.0f, 119.0f); // the centre of knob 0 (655, 101, 44, 36)
    mouse(knob, {});
    mouse(knob, juce::ModifierKeys::leftButtonModifier);
    for (int dy = 5; dy <= 60; dy += 5)
        mouse(knob.translated(0.0f, static_cast<float>(-dy)), juce::ModifierKeys::leftButtonModifier);
    mouse(knob.translated(0.0f, -60.0f), {});
    EXPECT_GT(processor->getParamValue(kThresh), before);
    EXPECT_TRUE(host.allInsideGestures(kThresh));
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    editor->timerCallback();
    EXPECT_EQ(editor->getField(0)->getText(), processor->getOvParameter(kThresh)->getTextWithUnit(
                                                  processor->getParamNormalised(kThresh)));
    processor->removeListener(&host);
}

TEST_F(TrvEditorOnScreenTest, ClickingTheMonitorButtonTogglesTheMonitor)
{
    ASSERT_TRUE(showOnScreen());
    HostRecorder host;
    processor->addListener(&host);
    const juce::Point<float> button(594.0f, 106.0f); // the centre of (565, 90, 58, 32)
    click(button);
    EXPECT_EQ(processor->getParamValue(kMon), 1.0f);
    EXPECT_TRUE(host.allInsideGestures(kMon));
    editor->timerCallback();
    EXPECT_EQ(editor->getKnob(4)->getParameterIndex(), 9);
    click(button);
    EXPECT_EQ(processor->getParamValue(kMon), 0.0f);
    processor->removeListener(&host);
}

TEST_F(TrvEditorOnScreenTest, TypingIntoTheThresholdFieldSetsItAndTheHostSeesTheValue)
{
    ASSERT_TRUE(showOnScreen());
    HostRecorder host;
    processor->addListener(&host);
    const juce::Point<float> field(677.0f, 144.0f); // inside field 0 (655, 137, 44, 14)
    click(field);
    ASSERT_TRUE(editor->getField(0)->hasKeyboardFocus(false));
    editor->getField(0)->setSelection(0, -1);
    for (const char c : juce::String("-25"))
        type(juce::KeyPress(c, {}, static_cast<juce::juce_wchar>(c)));
    type(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_NEAR(processor->getParamValue(kThresh), -25.0f, 1e-4);
    ASSERT_FALSE(host.changes.empty());
    EXPECT_EQ(host.changes.back().index, kThresh);
    EXPECT_EQ(processor->getOvParameter(kThresh)->getText(host.changes.back().value, 0), "-25.0");
    EXPECT_TRUE(host.allInsideGestures(kThresh));
    EXPECT_EQ(host.begins, host.ends);
    processor->removeListener(&host);
}

TEST_F(TrvEditorOnScreenTest, TabMovesThroughTheValueFieldsInTheirOrder)
{
    ASSERT_TRUE(showOnScreen());
    click({677.0f, 144.0f}); // field 0
    ASSERT_TRUE(editor->getField(0)->hasKeyboardFocus(false));
    for (int i = 1; i < TrvEditor::kNumKnobs; ++i)
    {
        type(juce::KeyPress(juce::KeyPress::tabKey));
        EXPECT_TRUE(editor->getField(i)->hasKeyboardFocus(false)) << i;
    }
    // Tabbing through commits each field unchanged: nothing moved.
    EXPECT_EQ(editor->getField(0)->getText(), "-40.0 dB");
}

TEST_F(TrvEditorOnScreenTest, MenusOpenWhenTheEditorClosesTouchNothingAfterwards)
{
    // The level-axis menu and the knee's value menu are up when the host closes the editor.
    for (const juce::Point<float> at : {juce::Point<float>(30.0f, 150.0f), juce::Point<float>(582.0f, 57.0f)})
    {
        ASSERT_TRUE(showOnScreen());
        // The button stays down: a release could land on the menu once it is up, which depends on timing.
        mouse(at, {});
        mouse(at, juce::ModifierKeys::leftButtonModifier);
        EXPECT_GT(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << at.toString();
        editor->removeFromDesktop();
        editor.reset();
        // The menus see their editor gone on their next tick.
        EXPECT_TRUE(editortest::waitUntil(
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    }
    // Nothing was chosen: the preferences and the parameters are as they were.
    EXPECT_FALSE(processor->getPrefs()->containsKey(OvPrefKey::gateVertAxis));
    EXPECT_EQ(processor->getParamValue(7), 0.0f);
}

TEST_F(TrvEditorOnScreenTest, EditorDrawsItsPanelAtEveryScale)
{
    for (const int scale : {100, 150, 200})
    {
        processor->setPrefInterfaceScale(scale);
        ASSERT_TRUE(showOnScreen());
        const float s = static_cast<float>(scale) / 100.0f;
        EXPECT_EQ(editor->getWidth(), juce::roundToInt(768 * s));
        const juce::Image shot = editor->createComponentSnapshot(editor->getLocalBounds());
        // The panel is drawn right to the far corner (scaled, not cut) and is not one flat colour.
        const juce::Colour corner = shot.getPixelAt(shot.getWidth() - 3, shot.getHeight() - 3);
        EXPECT_GT(corner.getAlpha(), 0) << scale;
        int distinct = 0;
        juce::Colour last;
        for (int x = 0; x < shot.getWidth(); x += 7)
        {
            const juce::Colour c = shot.getPixelAt(x, shot.getHeight() / 2);
            distinct += c != last ? 1 : 0;
            last = c;
        }
        EXPECT_GT(distinct, 20) << scale;
        editor->removeFromDesktop();
        editor.reset();
    }
}

} // namespace
