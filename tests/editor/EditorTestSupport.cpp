/*
 * Lets the tests drive time by hand, draw widgets without a window and read from a single pixel
 * what was drawn there. makeStripImage and makeGlyphImage store an index in the red channel;
 * frameAt and glyphAt get it back from an image, usually one made by snapshot. TestClock replaces
 * the time source with a static value, so two clocks alive at once would share it.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/OvComponents.h"
#include "editor/SecondsNow.h"

namespace editortest
{

double TestClock::s_now = 0.0;

TestClock::TestClock(double start)
{
    s_now = start;
    setSecondsNowClock(&TestClock::read);
}

TestClock::~TestClock()
{
    setSecondsNowClock(nullptr);
}

void TestClock::advanceMs(double ms)
{
    s_now += ms / 1000.0;
}

double TestClock::read()
{
    return s_now;
}

std::unique_ptr<TrvProcessor> makeProcessor()
{
    auto processor = std::make_unique<TrvProcessor>();
    processor->initialise();
    return processor;
}

juce::Image makeStripImage(int frameWidth, int frameHeight, int frames)
{
    juce::Image image(juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    // The index is cast to a uint8, so reds stay distinct for up to 256 frames.
    for (int i = 0; i < frames; ++i)
        image.clear({0, i * frameHeight, frameWidth, frameHeight},
                    juce::Colour::fromRGB((juce::uint8)i, 0x40, 0x80));
    return image;
}

int frameAt(const juce::Image& image, int x, int y)
{
    const juce::Colour c = image.getPixelAt(x, y);
    // Alpha decides first, because frame 0 has red 0 just like an untouched transparent pixel.
    return c.getAlpha() == 0 ? -1 : c.getRed();
}

juce::Image makeGlyphImage(int height)
{
    juce::Image image(juce::Image::ARGB, 567, height, true);
    int x = 0;
    for (int k = 0; k < 95; ++k)
    {
        const int width = BitmapFont::kGlyphWidths[k];
        image.clear({x, 0, width, height}, juce::Colour::fromRGB((juce::uint8)(k + 1), 0x20, 0x20));
        x += width;
    }
    return image;
}

int glyphAt(const juce::Image& image, int x, int y)
{
    const juce::Colour c = image.getPixelAt(x, y);
    return c.getAlpha() == 0 ? -1 : c.getRed() - 1;
}

juce::Image snapshot(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}

juce::MouseEvent mouseAt(juce::Component& component, float x, float y, juce::ModifierKeys mods, int clicks)
{
    const juce::Point<float> p(x, y);
    // The press position is p too, so a drag event made here reports no distance from its start.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), clicks, false);
}

RepaintProbe* RepaintProbe::install(juce::Component& component)
{
    auto* probe = new RepaintProbe();
    component.setVisible(true);
    // The component deletes the probe, so the returned pointer is valid until the component dies
    // or gets another cached image.
    component.setCachedComponentImage(probe);
    probe->take(); // installing repaints once
    return probe;
}

bool RepaintProbe::invalidateAll()
{
    ++m_count;
    // False tells JUCE to stop here, so the repaint is not passed on to a parent or window.
    return false;
}

bool RepaintProbe::invalidate(const juce::Rectangle<int>&)
{
    ++m_count;
    return false;
}

int RepaintProbe::take()
{
    const int count = m_count;
    m_count = 0;
    return count;
}

TestEditor::TestEditor(OvProcessor& processor) : OvEditor(processor)
{
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    setSize(400, 120);
}

TestEditor::~TestEditor()
{
    if (isOnDesktop())
        removeFromDesktop();
}

void TestEditor::clearEditFocus()
{
    ++clearEditFocusCalls;
    OvEditor::clearEditFocus();
}

void TestEditor::resetPeaks(int index)
{
    lastResetIndex = index;
}

bool putOnScreen(juce::Component& component)
{
    component.addToDesktop(juce::ComponentPeer::windowHasTitleBar |
                           juce::ComponentPeer::windowAppearsOnTaskbar);
    // Focus can go only to a component that is showing, so this comes before toFront(true), which
    // asks for it.
    component.setVisible(true);
    component.toFront(true);
    return waitForWindowFocus(component);
}

bool TestEditor::showOnScreen()
{
    return putOnScreen(*this);
}

void TestEditor::pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

} // namespace editortest
