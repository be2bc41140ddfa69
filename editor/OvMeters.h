// The editor's meters: value holders with their ballistics (a level falls to its floor when
// readings stop; a peak holds, then falls at a fixed rate), the bar that reveals a slice of a
// meter image along a breakpoint scale, the peak readout and the click area that resets the
// readouts. Message thread only: the editor's timer feeds the values, painting reads them.
// Time comes from secondsNow on every read and write, so the values need no timer of their own.
#pragma once

#include "editor/OvComponents.h"

class OvEditor;

// A shown meter value in dB with a floor it rests at and a changed flag for the painter.
class OvMeterVal
{
public:
    explicit OvMeterVal(float floor);
    virtual ~OvMeterVal() = default;

    virtual float getValue();
    // A valid reading x becomes the value (a NaN or infinite reading counts as the floor); an invalid one
    // changes nothing.
    virtual void setValue(float x, bool valid);
    // Back to the floor, changed.
    virtual void reset();
    // Whether the value changed since the last call; clears the flag.
    bool takeChanged();
    float getFloor() const { return m_floor; }

protected:
    // x, or the floor when x is NaN or infinite.
    float sanitise(float x) const;
    // Stores x, flagging a change when it differs.
    void store(float x);

    float m_value;
    float m_floor;
    bool m_changed = false;
};

// A level that falls to its floor when no valid reading came for more than 200 ms.
class OvValidMeterVal : public OvMeterVal
{
public:
    static constexpr int kTimeoutMs = 200;

    explicit OvValidMeterVal(float floor);
    float getValue() override;
    void setValue(float x, bool valid) override;
    void reset() override;

private:
    void expire();

    bool m_hasValue = false;
    double m_lastValidTime = 0.0;
};

// A peak hold: a reading at or above the shown value holds for 500 ms, then falls at decayPerSecond dB per
// second to the floor.
class OvPeakIndMeterVal : public OvMeterVal
{
public:
    static constexpr int kHoldMs = 500;

    enum State
    {
        kIdle = 0,
        kHolding = 1,
        kFalling = 2
    };

    OvPeakIndMeterVal(float floor, float decayPerSecond);
    float getValue() override;
    void setValue(float x, bool valid) override;
    void reset() override;
    int getState() const { return m_state; }

private:
    void advance();

    float m_decayPerSecond;
    int m_state = kIdle;
    double m_stateTime = 0.0;
    float m_fallFrom = 0.0f;
};

// A breakpoint: position 0..1 along a bar for a value in dB.
struct MeterPoint
{
    float position;
    float value;
};

// Breakpoints in increasing order of both position and value.
struct MeterScale
{
    const MeterPoint* points = nullptr;
    int count = 0;

    void set(const MeterPoint* newPoints, int newCount);
    // The position of value x: interpolated between its breakpoints, the first point's position at or below
    // the first value (and for NaN, which counts as the floor), the last's at or above the last; x itself
    // without points.
    float toPosition(float x) const;
};

// A bar meter's constant description: image, direction, peak line and scale.
struct MeterBarSpec
{
    const char* file;
    bool horizontal;
    bool fromTop;  // the bar grows from the far end (it shows what lies above the level)
    bool peakLine; // a one-pixel peak line
    const MeterPoint* points;
    int count;
};

// A bar that reveals its meter image up to its level along the scale, with an optional peak line.
class OvMeterBar : public juce::Component
{
public:
    // A drawn stretch along the bar in pixels, from the bar's bottom (or left) edge: from..to, empty when
    // equal.
    struct Segment
    {
        int from = 0;
        int to = 0;
        bool operator==(const Segment& o) const { return from == o.from && to == o.to; }
    };
    struct Rows
    {
        Segment level;
        Segment peak;
        bool operator==(const Rows& o) const { return level == o.level && peak == o.peak; }
    };

    // The bar over the skin image spec.file (a missing image draws nothing; the bar still follows its value);
    // level and peak belong to the editor, peak may be null.
    OvMeterBar(const MeterBarSpec& spec, OvMeterVal* level, OvMeterVal* peak);

    // Replaces the meter image (an image drawn elsewhere).
    void setImage(const juce::Image& image) { m_image = image; }
    const juce::Image& getImage() const { return m_image; }
    // The stretches the bar shows now.
    Rows computeRows() const;
    // Repaints when the stretches differ from those last painted; returns whether it repainted.
    bool refresh();

    void paint(juce::Graphics& g) override;

private:
    int length() const { return m_spec.horizontal ? getWidth() : getHeight(); }
    void drawSegment(juce::Graphics& g, const Segment& s) const;

    juce::Image m_image;
    OvMeterVal* m_level;
    OvMeterVal* m_peak;
    MeterBarSpec m_spec;
    MeterScale m_scale;
    Rows m_lastPainted{{-1, -1}, {-1, -1}};
};

// A peak readout: the highest peak since the last reset, in the over font above 0 dB.
class OvPeakText : public OvStaticText
{
public:
    // The floor the readout resets to.
    static constexpr float kResetPeak = -96.0f;

    // Centred both ways, then reset.
    OvPeakText(BitmapFont* normal, BitmapFont* over);

    // Back to "-96" in the normal font.
    virtual void reset();
    // A peak above the held one becomes the text ("0" below 0.05 in size, one decimal below 9.95, else
    // none); above 0 dB the over font shows it. NaN and infinite readings are ignored.
    void setPeak(float x);
    float getHeldPeak() const { return m_heldPeak; }
    // The readout text of a peak.
    static juce::String formatPeak(float x);

    void mouseDown(const juce::MouseEvent& e) override;

private:
    float m_heldPeak = kResetPeak;
    BitmapFont* m_normalFont;
    BitmapFont* m_overFont;
};

// An invisible click area over the peak readouts: a click resets the readouts of its index.
class OvPeakResetCtl : public juce::Component
{
public:
    explicit OvPeakResetCtl(OvEditor* owner);
    void setIndex(int index) { m_index = index; }
    int getIndex() const { return m_index; }
    // The owner's resetPeaks(index).
    void mouseDown(const juce::MouseEvent& e) override;

private:
    OvEditor* m_owner;
    int m_index = 0;
};
