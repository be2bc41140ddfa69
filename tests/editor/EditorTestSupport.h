// Shared fixtures of the editor tests: a drivable clock for the meters' ballistics, a processor
// as the format wrappers build it, strip and glyph images whose pixels say which frame or glyph
// they belong to, snapshots of components, synthetic mouse events, and a minimal editor that can
// be put on screen for the keyboard-focus tests.
#pragma once

#include "editor/OvEditor.h"
#include "plugin/TrvProcessor.h"
#include "tests/support/WindowWait.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace editortest
{

// While alive, secondsNow returns this clock's time (starting at start seconds).
class TestClock
{
public:
    explicit TestClock(double start = 100.0);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void advanceMs(double ms);

private:
    static double read();
    static double s_now;
};

// An initialised TrvProcessor.
std::unique_ptr<TrvProcessor> makeProcessor();

// A strip of frames stacked in one column; every pixel of frame i has red = i (opaque).
juce::Image makeStripImage(int frameWidth, int frameHeight, int frames);
// The frame a pixel of a drawing of such a strip came from; -1 where nothing was drawn.
int frameAt(const juce::Image& image, int x, int y);

// A glyph image of the 95 glyph cells of the font table side by side, height pixels high; every pixel
// of the cell of glyph index k has red = k + 1 (opaque).
juce::Image makeGlyphImage(int height);
// The glyph index a pixel of a drawing in such a font came from; -1 where nothing was drawn.
int glyphAt(const juce::Image& image, int x, int y);

// The component drawn into an image of its size.
juce::Image snapshot(juce::Component& component);

// A mouse event on component at (x, y) with the given modifiers and click count.
juce::MouseEvent mouseAt(juce::Component& component, float x, float y, juce::ModifierKeys mods = {},
                         int clicks = 1);

// Counts the repaints a component asks for: installed as its cached image (the component owns it), so
// every repaint of the visible component reaches it. Drawing the component draws nothing while it is in.
class RepaintProbe : public juce::CachedComponentImage
{
public:
    // Installs a probe on component (made visible) and returns it.
    static RepaintProbe* install(juce::Component& component);
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>&) override;
    void releaseResources() override {}
    // Repaints since the last call.
    int take();

private:
    int m_count = 0;
};

// The waits for a condition and for a window's focus (tests/support/WindowWait.h).
using windowwait::hasWindowFocus;
using windowwait::waitForWindowFocus;
using windowwait::waitUntil;

// Puts component in a window of its own and waits until that window has the keyboard focus
// (waitForWindowFocus); false when it never got it.
bool putOnScreen(juce::Component& component);

// A minimal editor: counts clearEditFocus and records resetPeaks.
class TestEditor : public OvEditor
{
public:
    explicit TestEditor(OvProcessor& processor);
    ~TestEditor() override;
    void clearEditFocus() override;
    void resetPeaks(int index) override;

    // Puts the editor in a window of its own and waits until that window has the keyboard focus; false
    // when it never got it.
    bool showOnScreen();
    // Runs the message loop for ms milliseconds.
    static void pump(int ms);

    int clearEditFocusCalls = 0;
    int lastResetIndex = -1;
};

} // namespace editortest
