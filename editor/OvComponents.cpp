/*
 * Draws the editor's controls from bitmaps. ImageStrip cuts an image into equal frames and
 * BitmapFont cuts one into glyphs; the components pick a frame or a run of glyphs from their state
 * and paint it. They hold strips and fonts as plain pointers and do not free them, so these must
 * outlive the components. OvSlider mirrors a parameter's normalised value, while OvMeterSlider
 * keeps its own value and reports user changes to its listeners.
 */
#include "editor/OvComponents.h"

#include "editor/OvEditor.h"
#include "editor/SkinImages.h"
#include "plugin/OvEnvironment.h"
#include "plugin/OvParameter.h"
#include "plugin/OvProcessor.h"
#include "plugin/core/OvLog.h"

#include <algorithm>
#include <cmath>

// ---- ImageStrip ----

ImageStrip::ImageStrip() = default;

// One column; with rows 0 the count is derived for square frames, so a 40 x 400 image gives 10
// frames.
ImageStrip::ImageStrip(const juce::String& fileName, int rows)
{
    load(fileName, 1, rows);
}

// Replaces the image even when loading fails and leaves the layout alone, so the caller must
// follow with setLayout or reset.
bool ImageStrip::loadImage(const juce::String& fileName)
{
    m_image = getSkinImage(fileName);
    if (m_image.isNull())
    {
        if (OvLogGetLevel() >= OvLogLevelCritical)
            OvLogCritical(kOvComponentsTag, "image load failed: %s",
                          getGuiImageFile(fileName).getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

bool ImageStrip::load(const juce::String& fileName, int columns, int rows)
{
    if (!loadImage(fileName))
    {
        reset();
        return false;
    }
    setLayout(columns, rows);
    return true;
}

void ImageStrip::setImage(const juce::Image& image, int columns, int rows)
{
    if (image.isNull())
    {
        reset();
        return;
    }
    m_image = image;
    setLayout(columns, rows);
}

void ImageStrip::setLayout(int columns, int rows)
{
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    if (columns == 0 && rows == 0)
    {
        m_columns = 1;
        m_rows = 1;
        m_frameCount = 1;
        return;
    }
    const int width = m_image.getWidth();
    const int height = m_image.getHeight();
    // A single missing count is derived on the assumption of square frames: 4 columns of a 200 x
    // 100 image give 4 * 100 / 200 = 2 rows, hence frames of 50 x 50.
    if (columns != 0 && rows == 0)
        rows = width > 0 ? columns * height / width : 1;
    else if (columns == 0)
        columns = height > 0 ? rows * width / height : 1;
    // A derivation that gives no frames would divide by zero below: one frame instead.
    m_columns = std::max(columns, 1);
    m_rows = std::max(rows, 1);
    // Integer division: pixels left over at the right or bottom edge belong to no frame. A height
    // of 100 in 3 rows gives frames of 33 and one unused line.
    m_frameWidth = width / m_columns;
    m_frameHeight = height / m_rows;
    m_frameCount = m_columns * m_rows;
}

void ImageStrip::reset()
{
    m_columns = 1;
    m_rows = 1;
    m_frameCount = 1;
    m_frameWidth = 0;
    m_frameHeight = 0;
    m_image = juce::Image();
}

// Frames are numbered down a column before moving to the next one. With 4 rows, frame 6 lies in
// column 6 / 4 = 1 and row 6 % 4 = 2. Numbers outside the strip are clamped to its first or last
// frame.
int ImageStrip::getFrameX(int frame) const
{
    frame = std::clamp(frame, 0, m_frameCount - 1);
    return (frame / m_rows) * m_frameWidth;
}

int ImageStrip::getFrameY(int frame) const
{
    frame = std::clamp(frame, 0, m_frameCount - 1);
    return (frame % m_rows) * m_frameHeight;
}

void ImageStrip::drawFrame(juce::Graphics& g, int frame, int x, int y, int width, int height) const
{
    // Also covers an image smaller than its layout, whose frame size came out as 0.
    if (m_image.isNull() || m_frameWidth <= 0 || m_frameHeight <= 0)
        return;
    // The frame is stretched to the target size, so a strip may be drawn larger or smaller than
    // its pixels.
    g.drawImage(m_image, x, y, width, height, getFrameX(frame), getFrameY(frame), m_frameWidth,
                m_frameHeight);
}

// ---- BitmapFont ----

BitmapFont::BitmapFont(const juce::String& fileName)
{
    setGlyphImage(getSkinImage(fileName));
}

BitmapFont::BitmapFont(const juce::Image& glyphs)
{
    setGlyphImage(glyphs);
}

// Glyphs lie side by side in one row, and each offset is the sum of the widths before it: widths
// 5, 3, 6 would give offsets 0, 5, 8. A null image sets the height to 0, which makes drawChar draw
// nothing while the offsets are still filled.
void BitmapFont::setGlyphImage(const juce::Image& glyphs)
{
    m_image = glyphs;
    m_height = glyphs.isNull() ? 0 : glyphs.getHeight();
    int x = 0;
    for (int i = 0; i < kGlyphCount; ++i)
    {
        m_xOffsets[static_cast<size_t>(i)] = x;
        x += kGlyphWidths[i];
    }
}

int BitmapFont::getGlyphIndex(int character)
{
    // The signed char cast turns bytes from 0x80 up negative, so with a first character at or
    // above zero they clamp to glyph 0. Text is handled byte by byte, so a two-byte UTF-8
    // character takes up two glyphs.
    const int index = static_cast<int>(static_cast<signed char>(character)) - kFirstCharacter;
    return std::clamp(index, 0, kGlyphCount - 1);
}

int BitmapFont::getTextWidth(const char* utf8) const
{
    int width = 0;
    if (utf8 != nullptr)
        for (const char* p = utf8; *p != 0; ++p)
            width += getAdvance(*p);
    return width;
}

void BitmapFont::drawChar(juce::Graphics& g, int x, int y, int character) const
{
    if (m_height <= 0)
        return;
    const int index = getGlyphIndex(character);
    const int width = kGlyphWidths[index];
    g.drawImage(m_image, x, y, width, m_height, m_xOffsets[static_cast<size_t>(index)], 0, width, m_height);
}

// Returns the x just past the last glyph, where further text can continue; null text returns x
// unchanged.
int BitmapFont::drawText(juce::Graphics& g, int x, int y, const char* utf8) const
{
    if (utf8 != nullptr)
        for (const char* p = utf8; *p != 0; ++p)
        {
            drawChar(g, x, y, *p);
            x += getAdvance(*p);
        }
    return x;
}

// ---- OvStaticText ----

OvStaticText::OvStaticText(BitmapFont* font) : m_font(font) {}

void OvStaticText::setText(const juce::String& text)
{
    // Unchanged text returns early, so frequent updates with the same string cost no repaint.
    if (text == m_text)
        return;
    m_text = text;
    repaint();
}

void OvStaticText::setFont(BitmapFont* font)
{
    m_font = font;
    repaint();
}

void OvStaticText::setHorizontalJustification(int justification)
{
    m_horizontalJustification = justification;
    repaint();
}

void OvStaticText::setVerticalJustification(int justification)
{
    m_verticalJustification = justification;
    repaint();
}

void OvStaticText::setTruncate(bool truncate)
{
    if (truncate == m_truncate)
        return;
    m_truncate = truncate;
    repaint();
}

// Measures the full text, even when paint would shorten it.
int OvStaticText::getTextWidth() const
{
    return m_font != nullptr ? m_font->getTextWidth(m_text) : 0;
}

// Returns the number of bytes to keep before the dots, or -1 when the text fits whole. With 10
// glyphs of advance 6 and a width of 40, the text needs 60; the dots leave 40 - 18 = 22, three
// glyphs fit (18), and 2 is returned. When even the dots do not fit, the result is 0 and paint
// draws the dots alone.
int OvStaticText::truncatedLength(const BitmapFont& font, const char* utf8, int width)
{
    if (font.getTextWidth(utf8) <= width)
        return -1;
    const int available = width - 3 * font.getAdvance('.');
    int fitting = 0;
    int used = 0;
    for (const char* p = utf8; *p != 0; ++p)
    {
        used += font.getAdvance(*p);
        if (used > available)
            break;
        ++fitting;
    }
    // One byte fewer than fit, so the dots never touch the last kept glyph.
    return std::max(fitting - 1, 0);
}

// Places text of the given width by the two justifications; any value other than centre or end
// means left or top. Text wider than the component gets a negative x when centred or end-aligned,
// so its start is cut off.
juce::Point<int> OvStaticText::originFor(int shownWidth) const
{
    const int fontHeight = m_font != nullptr ? m_font->getHeight() : 0;
    int x = 0;
    if (m_horizontalJustification == kJustifyCentre)
        x = (getWidth() - shownWidth) / 2;
    else if (m_horizontalJustification == kJustifyEnd)
        x = getWidth() - shownWidth;
    int y = 0;
    if (m_verticalJustification == kJustifyCentre)
        y = (getHeight() - fontHeight) / 2;
    else if (m_verticalJustification == kJustifyEnd)
        y = getHeight() - fontHeight;
    return {x, y};
}

void OvStaticText::paint(juce::Graphics& g)
{
    if (m_font == nullptr)
        return;
    const char* bytes = m_text.toRawUTF8();
    const int kept = m_truncate ? truncatedLength(*m_font, bytes, getWidth()) : -1;
    if (kept < 0)
    {
        const juce::Point<int> origin = originFor(m_font->getTextWidth(bytes));
        m_font->drawText(g, origin.x, origin.y, bytes);
        return;
    }
    // The dots count towards the width, so centring and end alignment apply to what is really
    // drawn.
    int shownWidth = 3 * m_font->getAdvance('.');
    for (int i = 0; i < kept; ++i)
        shownWidth += m_font->getAdvance(bytes[i]);
    const juce::Point<int> origin = originFor(shownWidth);
    int x = origin.x;
    for (int i = 0; i < kept; ++i)
    {
        m_font->drawChar(g, x, origin.y, bytes[i]);
        x += m_font->getAdvance(bytes[i]);
    }
    m_font->drawText(g, x, origin.y, "...");
}

// ---- OvLookAndFeel ----

int OvLookAndFeel::frameForPosition(double position, int frameCount)
{
    // Written as a negated comparison so that NaN also lands on frame 0.
    if (!(position > 0.0) || frameCount <= 0)
        return 0;
    // Scaling by the full count gives the frames equal shares of the travel: with 64 frames, 0.5
    // gives frame 32. Position 1.0 would give 64, one past the end, hence the cap below.
    const double scaled = static_cast<double>(frameCount) * position;
    if (scaled >= static_cast<double>(frameCount - 1))
        return frameCount - 1;
    return static_cast<int>(scaled);
}

void OvLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float, float, juce::Slider& slider)
{
    // A disabled slider is not drawn, leaving whatever lies behind it visible.
    if (!slider.isEnabled())
        return;
    const auto* knob = dynamic_cast<const OvSlider*>(&slider);
    // A slider that is not an OvSlider, or has no strip, draws nothing; there is no fallback to
    // the stock JUCE knob.
    const ImageStrip* strip = knob != nullptr ? knob->getKnobStrip() : nullptr;
    if (strip == nullptr)
        return;
    strip->drawFrame(g, frameForPosition(sliderPos, strip->getFrameCount()), x, y, width, height);
}

// ---- OvSlider, OvImageKnob ----

OvSlider::OvSlider(const juce::String& name, OvProcessor* processor, int parameterIndex)
    : juce::Slider(name), m_processor(processor)
{
    // The value is the parameter's normalised value.
    setRange(0.0, 1.0, 0.0);
    // Comes after setRange because the slider holds its value to its range.
    setParameterIndex(parameterIndex);
}

// Gives null without a processor or with a negative index, so callers must check the result.
OvParameter* OvSlider::getParameter() const
{
    if (m_processor == nullptr || m_parameterIndex < 0)
        return nullptr;
    return m_processor->getOvParameter(m_parameterIndex);
}

void OvSlider::setParameterIndex(int index)
{
    m_parameterIndex = index;
    if (OvParameter* parameter = getParameter())
    {
        setDoubleClickReturnValue(true, parameter->getDefaultValue());
        // No notification: the value comes from the parameter and must not be reported back as a
        // user's change.
        setValue(parameter->getValue(), juce::dontSendNotification);
    }
}

void OvSlider::refreshFromParameter()
{
    if (OvParameter* parameter = getParameter())
        setValue(parameter->getValue(), juce::dontSendNotification);
}

juce::String OvSlider::getTextFromValue(double value)
{
    if (OvParameter* parameter = getParameter())
        return parameter->getTextWithUnit(static_cast<float>(value));
    return {};
}

OvImageKnob::OvImageKnob(const juce::String& name, OvProcessor* processor, int parameterIndex)
    : OvSlider(name, processor, parameterIndex)
{
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
}

// ---- OvImageButton ----

OvImageButton::OvImageButton(const juce::String& name) : juce::Button(name)
{
    setWantsKeyboardFocus(false);
}

void OvImageButton::setImageStrip(const ImageStrip* strip)
{
    m_strip = strip;
    if (strip == nullptr)
        return;
    // The table maps a state to a frame: normal, highlighted, down, disabled, then the same four
    // when toggled on. Two frames show off and on, with a press shown as on. Four frames are off,
    // off pressed, on, on pressed. Eight give each state its own frame. Any other count keeps the
    // table already in place.
    switch (strip->getFrameCount())
    {
    case 2:
        m_frameTable = {0, 0, 1, 0, 1, 1, 1, 1};
        break;
    case 4:
        m_frameTable = {0, 0, 1, 0, 2, 2, 3, 2};
        break;
    case 8:
        m_frameTable = {0, 1, 2, 3, 4, 5, 6, 7};
        break;
    default:
        break;
    }
}

int OvImageButton::frameForState(bool highlighted, bool down) const
{
    // Disabled wins over down, and down over highlighted. A toggled button held down is state 2 +
    // 4 = 6, which a four-frame strip shows as frame 3.
    int state = 0;
    if (!isEnabled())
        state = 3;
    else if (down)
        state = 2;
    else if (highlighted)
        state = 1;
    if (getToggleState())
        state += 4;
    return m_frameTable[static_cast<size_t>(state)];
}

void OvImageButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if (m_strip == nullptr)
        return;
    m_strip->drawFrame(g, frameForState(highlighted, down), 0, 0, getWidth(), getHeight());
}

// ---- OvImageStripComponent ----

void OvImageStripComponent::setStrip(const ImageStrip* strip)
{
    if (strip == m_strip)
        return;
    m_strip = strip;
    repaint();
}

void OvImageStripComponent::setFrame(int frame)
{
    if (frame == m_frame)
        return;
    // Stored unchecked; drawFrame clamps it to the strip when painting.
    m_frame = frame;
    repaint();
}

void OvImageStripComponent::paint(juce::Graphics& g)
{
    if (m_strip != nullptr)
        m_strip->drawFrame(g, m_frame, 0, 0, getWidth(), getHeight());
}

// ---- OvBackgroundImageComponent ----

OvBackgroundImageComponent::OvBackgroundImageComponent(OvEditor& editor) : m_editor(editor)
{
    setImagePlacement(juce::RectanglePlacement::centred);
    // The click itself does not take the keyboard focus; mouseDown asks the editor to clear it
    // instead.
    setMouseClickGrabsKeyboardFocus(false);
}

void OvBackgroundImageComponent::mouseDown(const juce::MouseEvent&)
{
    m_editor.clearEditFocus();
}

// ---- OvMeterSlider ----

OvMeterSlider::OvMeterSlider(OvProcessor* processor) : m_processor(processor) {}

void OvMeterSlider::setThumbStrip(const ImageStrip* strip)
{
    m_thumbStrip = strip;
    // The thumb takes its size from one frame; without a strip it is empty and cannot be grabbed.
    m_thumbWidth = strip != nullptr ? strip->getFrameWidth() : 0;
    m_thumbHeight = strip != nullptr ? strip->getFrameHeight() : 0;
    updateThumb();
    // updateThumb repaints only when the thumb moves, so a new image at the same place needs this
    // full repaint.
    repaint();
}

void OvMeterSlider::addListener(Listener* listener)
{
    // A listener added twice is still called once per event.
    m_listeners.addIfNotAlreadyThere(listener);
}

void OvMeterSlider::removeListener(Listener* listener)
{
    m_listeners.removeFirstMatchingValue(listener);
}

// m_value runs from 0 at the top of the track to 1 at the bottom, and inversion is applied only on
// the way in and out. An inverted slider given 0.8 stores 0.2 and, on a 100 pixel track, puts the
// thumb at y 20. Listeners are not told.
void OvMeterSlider::setValue(float value)
{
    // NaN is caught separately because clamp would let it through to the rounding in updateThumb.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    m_value = m_inverted ? 1.0f - value : value;
    updateThumb();
}

float OvMeterSlider::getValue() const
{
    return m_inverted ? 1.0f - m_value : m_value;
}

void OvMeterSlider::updateThumb()
{
    // A track shorter than the thumb keeps the thumb at the top.
    const int track = std::max(trackLength(), 0);
    const int y = static_cast<int>(std::lround(static_cast<double>(track) * static_cast<double>(m_value)));
    if (y == m_thumbY)
        return;
    // The old area must be marked before m_thumbY changes and the new one after it, or a stale
    // thumb would stay on screen.
    repaint(m_thumbX, m_thumbY, m_thumbWidth, m_thumbHeight);
    m_thumbY = y;
    repaint(m_thumbX, m_thumbY, m_thumbWidth, m_thumbHeight);
}

void OvMeterSlider::mouseDown(const juce::MouseEvent& e)
{
    const juce::Point<int> p = e.position.roundToInt();
    // A drag starts only on the thumb itself, edges included; clicks elsewhere on the track do
    // nothing.
    if (p.x < m_thumbX || p.x > m_thumbX + m_thumbWidth - 1 || p.y < m_thumbY ||
        p.y > m_thumbY + m_thumbHeight - 1)
        return;
    m_dragStartPoint = p;
    m_dragStartValue = m_value;
    m_dragging = true;
    // Walking backwards lets a listener remove itself during the call without another being
    // skipped.
    for (int i = m_listeners.size(); --i >= 0;)
        m_listeners.getUnchecked(i)->meterSliderDragStarted(this);
}

void OvMeterSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!m_dragging)
        return;
    // No track to move along: nothing to divide by.
    const int track = trackLength();
    if (track <= 0)
        return;
    const juce::Point<int> p = e.position.roundToInt();
    const bool fine = e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isRightButtonDown();
    if (fine != m_fineMode)
    {
        // A new reference, so switching modes mid-drag never makes the thumb jump.
        m_dragStartValue = m_value;
        m_dragStartPoint = p;
        m_fineMode = fine;
    }
    const float factor = fine ? 0.1f : 1.0f;
    // The distance is taken from the reference point, not from the last event, so rounding does
    // not build up. On a 200 pixel track, 20 pixels down from 0.5 gives 0.6, or 0.51 in fine mode.
    const float moved = static_cast<float>(p.y - m_dragStartPoint.y) * factor / static_cast<float>(track);
    m_value = std::clamp(m_dragStartValue + moved, 0.0f, 1.0f);
    updateThumb();
    for (int i = m_listeners.size(); --i >= 0;)
        m_listeners.getUnchecked(i)->meterSliderValueChanged(this);
}

void OvMeterSlider::mouseUp(const juce::MouseEvent&)
{
    // Releases after a press that missed the thumb are ignored, so listeners get an end only after
    // a start.
    if (!m_dragging)
        return;
    m_dragging = false;
    for (int i = m_listeners.size(); --i >= 0;)
        m_listeners.getUnchecked(i)->meterSliderDragEnded(this);
}

void OvMeterSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!m_defaultValue.has_value())
        return;
    // The default is in outside terms and passes through the inversion. setValue stays silent, so
    // the listeners are told here; a slider without a default ignores the double click.
    setValue(*m_defaultValue);
    for (int i = m_listeners.size(); --i >= 0;)
        m_listeners.getUnchecked(i)->meterSliderValueChanged(this);
}

void OvMeterSlider::paint(juce::Graphics& g)
{
    if (m_thumbStrip == nullptr)
        return;
    m_thumbStrip->drawFrame(g, 0, m_thumbX, m_thumbY, m_thumbWidth, m_thumbHeight);
}

void OvMeterSlider::resized()
{
    // Feeding the value back leaves it the same but recomputes the thumb's pixel position for the
    // new track length.
    setValue(getValue());
}
