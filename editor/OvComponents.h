// The editor's image widgets: film strips cut into frames, bitmap fonts and the controls drawn
// from them (text, rotary knobs, buttons, a frame display, the background panel and the
// threshold slider beside the gate meter). Message thread only. No widget owns the strips or
// fonts it draws with: the editor owns them and outlives its widgets.
#pragma once

#include "editor/skingen/GlyphWidths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

class OvEditor;
class OvParameter;
class OvProcessor;

// Log tag of the widget library.
constexpr const char* kOvComponentsTag = "OvComponents";

// One image cut into equal frames, numbered down each column, then across.
class ImageStrip
{
public:
    // No image: 1 x 1 with one frame of 0 x 0 pixels.
    ImageStrip();
    // The skin image fileName as one column of rows frames; a missing image leaves the 1 x 1 state.
    ImageStrip(const juce::String& fileName, int rows);

    // Takes the skin image fileName (getSkinImage). When there is none, logs "image load failed: <full
    // path in the gui folder>" at Critical and returns false; the strip then holds no image.
    bool loadImage(const juce::String& fileName);
    // loadImage, then setLayout(columns, rows), or the 1 x 1 state when loading failed.
    bool load(const juce::String& fileName, int columns, int rows);
    // Takes an image drawn elsewhere (a null image gives the 1 x 1 state), then setLayout(columns, rows).
    void setImage(const juce::Image& image, int columns, int rows);
    // Cuts the image: both counts 0 gives one frame of unchanged size; one count 0 is derived from the image
    // for square frames (a derivation below 1 and a negative count count as 1).
    void setLayout(int columns, int rows);
    // 1 column, 1 row, 1 frame of 0 x 0 pixels, no image.
    void reset();

    // Left and top of a frame's source rectangle; the index is clamped to the frames there are.
    int getFrameX(int frame) const;
    int getFrameY(int frame) const;
    // Draws a frame (clamped) scaled into the destination rectangle; nothing without an image.
    void drawFrame(juce::Graphics& g, int frame, int x, int y, int width, int height) const;

    int getFrameWidth() const { return m_frameWidth; }
    int getFrameHeight() const { return m_frameHeight; }
    int getColumns() const { return m_columns; }
    int getRows() const { return m_rows; }
    int getFrameCount() const { return m_frameCount; }
    const juce::Image& getImage() const { return m_image; }

private:
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_columns = 1;
    int m_rows = 1;
    int m_frameCount = 1;
    juce::Image m_image;
};

// A fixed-width-table font over one image of the 95 glyphs of codes 32 to 126 side by side.
class BitmapFont
{
public:
    static constexpr int kFirstCharacter = SkinGlyphs::kFirstChar;
    static constexpr int kGlyphCount = SkinGlyphs::kGlyphCount;
    // Glyph widths in pixels for codes 32 to 126 (they add up to 567, the glyph image's width): the table
    // the skin generator draws the fonts by.
    static constexpr const int* kGlyphWidths = SkinGlyphs::kWidths;

    // The skin image fileName; a missing image (not logged) leaves a font of height 0 that draws nothing
    // while its widths still follow the table.
    explicit BitmapFont(const juce::String& fileName);
    // A font over a glyph image drawn elsewhere.
    explicit BitmapFont(const juce::Image& glyphs);

    // Pixels added after every glyph (may be negative); 0 at construction.
    void setLetterSpacing(int spacing) { m_spacing = spacing; }
    int getLetterSpacing() const { return m_spacing; }
    // Glyph height: the image's height, 0 without an image.
    int getHeight() const { return m_height; }
    // The glyph of a text byte: its value as a signed byte minus 32, clamped to 0..94 (control characters
    // and the bytes of multi-byte UTF-8 sequences draw as a space, byte 127 as the tilde).
    static int getGlyphIndex(int character);
    int getGlyphWidth(int character) const { return kGlyphWidths[getGlyphIndex(character)]; }
    // Glyph width + letter spacing.
    int getAdvance(int character) const { return getGlyphWidth(character) + m_spacing; }
    // The sum of the advances of the text's bytes (the last glyph's spacing included).
    int getTextWidth(const char* utf8) const;
    int getTextWidth(const juce::String& text) const { return getTextWidth(text.toRawUTF8()); }
    // Draws one glyph unscaled with its top left at (x, y).
    void drawChar(juce::Graphics& g, int x, int y, int character) const;
    // Draws the text's bytes from (x, y); returns the x after the last advance.
    int drawText(juce::Graphics& g, int x, int y, const char* utf8) const;
    const juce::Image& getImage() const { return m_image; }

private:
    void setGlyphImage(const juce::Image& glyphs);

    juce::Image m_image;
    int m_spacing = 0;
    int m_height = 0;
    std::array<int, kGlyphCount> m_xOffsets{};
};

// A text drawn unscaled in a BitmapFont, justified in the component, optionally cut with "...".
class OvStaticText : public juce::Component, public juce::SettableTooltipClient
{
public:
    // Horizontal justification: 0 left, 1 centre, 2 right; vertical: 0 top, 1 centre, 2 bottom.
    enum Justification
    {
        kJustifyStart = 0,
        kJustifyCentre = 1,
        kJustifyEnd = 2
    };

    // Empty text in font (not owned, may be null), centred both ways, not truncated.
    explicit OvStaticText(BitmapFont* font);

    // Stores and repaints when the text differs from the shown one; an equal text changes nothing.
    virtual void setText(const juce::String& text);
    const juce::String& getText() const { return m_text; }
    void setFont(BitmapFont* font);
    BitmapFont* getFont() const { return m_font; }
    void setHorizontalJustification(int justification);
    void setVerticalJustification(int justification);
    // Whether a text wider than the component is cut and ended with "..."; off at construction.
    void setTruncate(bool truncate);
    // The font's width of the text (0 without a font).
    int getTextWidth() const;

    void paint(juce::Graphics& g) override;

    // How many leading bytes of text stay when it is cut to width with "..." appended in font; -1 when the
    // text fits and is shown whole.
    static int truncatedLength(const BitmapFont& font, const char* utf8, int width);

protected:
    // Top left of a text shownWidth pixels wide under the justifications (negative values allowed).
    juce::Point<int> originFor(int shownWidth) const;

    BitmapFont* m_font;
    juce::String m_text;
    int m_horizontalJustification = kJustifyCentre;
    int m_verticalJustification = kJustifyCentre;
    bool m_truncate = false;
};

// Draws rotary sliders as frames of their OvSlider's knob strip; everything else is LookAndFeel_V2's.
class OvLookAndFeel : public juce::LookAndFeel_V2
{
public:
    // A disabled slider or one without a knob strip draws nothing; else the frame of position scaled into
    // (x, y, width, height). The angles are not used.
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The frame of a slider position 0..1 in a strip of frameCount frames: min(int(count x position),
    // count - 1); positions below 0 and NaN give frame 0.
    static int frameForPosition(double position, int frameCount);
};

// A JUCE slider over a host parameter's normalised value; texts come from the parameter.
class OvSlider : public juce::Slider
{
public:
    // A slider named name over 0..1 with no knob strip, bound to host parameter index (below 0: none).
    OvSlider(const juce::String& name, OvProcessor* processor, int parameterIndex);

    // Binds to host parameter index: a double click (or Alt+click) returns to the parameter's default, and
    // the slider shows its current value without notification. An index below 0 binds nothing.
    void setParameterIndex(int index);
    int getParameterIndex() const { return m_parameterIndex; }
    // Shows the bound parameter's current value without notification.
    void refreshFromParameter();
    // The bound parameter's text with unit for normalised value; unbound: "".
    juce::String getTextFromValue(double value) override;

    void setKnobStrip(const ImageStrip* strip) { m_knobStrip = strip; }
    const ImageStrip* getKnobStrip() const { return m_knobStrip; }

protected:
    // The bound host parameter, null when unbound or outside the processor's parameters.
    OvParameter* getParameter() const;

    const ImageStrip* m_knobStrip = nullptr;
    OvProcessor* m_processor;
    int m_parameterIndex = -1;
};

// A rotary knob: an OvSlider dragged vertically, without a text box.
class OvImageKnob : public OvSlider
{
public:
    OvImageKnob(const juce::String& name, OvProcessor* processor, int parameterIndex);
};

// A JUCE button drawn from a strip through a table of frames per state.
class OvImageButton : public juce::Button
{
public:
    // Frame table slots: off normal, over, down, disabled, then the same four when on.
    static constexpr int kTableSize = 8;

    // No strip, all table entries 0; the button never wants the keyboard focus.
    explicit OvImageButton(const juce::String& name);

    // Stores the strip and, for 2, 4 or 8 frames, fills the frame table; other counts keep the table.
    void setImageStrip(const ImageStrip* strip);
    const ImageStrip* getImageStrip() const { return m_strip; }
    // The frame drawn in a state: disabled, else down, else highlighted, else normal; on adds four slots.
    int frameForState(bool highlighted, bool down) const;
    const std::array<int, kTableSize>& getFrameTable() const { return m_frameTable; }

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    std::array<int, kTableSize> m_frameTable{};
    const ImageStrip* m_strip = nullptr;
};

// Shows one chosen frame of a strip scaled into the component.
class OvImageStripComponent : public juce::Component
{
public:
    OvImageStripComponent() = default;

    void setStrip(const ImageStrip* strip);
    // Stores and repaints when the frame differs (no clamping here; drawing clamps).
    void setFrame(int frame);
    int getFrame() const { return m_frame; }
    void paint(juce::Graphics& g) override;

private:
    const ImageStrip* m_strip = nullptr;
    int m_frame = 0;
};

// The panel image behind every control; a click on it takes the focus from the edit fields.
class OvBackgroundImageComponent : public juce::ImageComponent
{
public:
    // Centred image; a click does not take the keyboard focus.
    explicit OvBackgroundImageComponent(OvEditor& editor);
    // The editor's clearEditFocus: a field being edited commits its text.
    void mouseDown(const juce::MouseEvent& e) override;

private:
    OvEditor& m_editor;
};

// A vertical thumb slider (the threshold beside the gate meter), with a fine drag under Shift, Ctrl or
// the right button. Its public value is 1 at the top.
class OvMeterSlider : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void meterSliderValueChanged(OvMeterSlider* slider) = 0;
        virtual void meterSliderDragStarted(OvMeterSlider*) {}
        virtual void meterSliderDragEnded(OvMeterSlider*) {}
    };

    // Vertical, inverted, value 0, bound to host parameter 2, no thumb strip, no listeners.
    explicit OvMeterSlider(OvProcessor* processor);

    // Stores the strip; the thumb is its frame 0 and takes its frame size.
    void setThumbStrip(const ImageStrip* strip);
    // Appends unless present; listeners are called last added first.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    // Clamps to 0..1, stores it (inverted: 1 - value), moves the thumb; repaints when the thumb moved. No
    // listener is called. NaN counts as 0.
    void setValue(float value);
    // 1 - stored when inverted, else stored.
    float getValue() const;
    // The value a double click sets; none at construction.
    void setDefaultValue(std::optional<float> value) { m_defaultValue = value; }
    int getParameterIndex() const { return m_parameterIndex; }
    void setParameterIndex(int index) { m_parameterIndex = index; }
    OvProcessor* getProcessor() const { return m_processor; }
    int getThumbY() const { return m_thumbY; }
    float getStoredValue() const { return m_value; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    // Pixels the thumb travels: height - thumb height.
    int trackLength() const { return getHeight() - m_thumbHeight; }
    void updateThumb();

    juce::Array<Listener*> m_listeners;
    float m_value = 0.0f;
    bool m_inverted = true;
    const ImageStrip* m_thumbStrip = nullptr;
    OvProcessor* m_processor;
    int m_parameterIndex = 2;
    int m_thumbX = 0;
    int m_thumbY = 0;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    bool m_dragging = false;
    juce::Point<int> m_dragStartPoint;
    float m_dragStartValue = 0.0f;
    bool m_fineMode = false;
    std::optional<float> m_defaultValue;
};
