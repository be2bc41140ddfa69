/*
 * Turns meter readings into bar lengths and peak texts. A reading goes into a value holder, which
 * applies its timeout or its hold and fall by the clock whenever it is written or read. A bar
 * reads its holders, maps them through the breakpoint scale to pixel stretches and repaints when
 * these differ from the last painted ones. The peak text keeps its own maximum until it is reset.
 */
#include "editor/OvMeters.h"

#include "editor/OvEditor.h"
#include "editor/SecondsNow.h"
#include "editor/SkinImages.h"
#include "engine/fx/CLocale.h"

#include <algorithm>
#include <cmath>

// ---- OvMeterVal ----

OvMeterVal::OvMeterVal(float floor) : m_value(floor), m_floor(floor) {}

float OvMeterVal::sanitise(float x) const
{
    return std::isfinite(x) ? x : m_floor;
}

void OvMeterVal::store(float x)
{
    // The flag is set here but cleared only by takeChanged, so a change followed by a return to
    // the old value still counts.
    if (x != m_value)
        m_changed = true;
    m_value = x;
}

float OvMeterVal::getValue()
{
    return m_value;
}

void OvMeterVal::setValue(float x, bool valid)
{
    if (valid)
        store(sanitise(x));
}

void OvMeterVal::reset()
{
    m_value = m_floor;
    m_changed = true;
}

bool OvMeterVal::takeChanged()
{
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

// ---- OvValidMeterVal ----

OvValidMeterVal::OvValidMeterVal(float floor) : OvMeterVal(floor) {}

void OvValidMeterVal::expire()
{
    // Exactly 200 ms still keeps the value. The reset clears m_hasValue, so a silent meter is
    // flagged as changed once and not on each read.
    if (m_hasValue && secondsNow() - m_lastValidTime > kTimeoutMs / 1000.0)
        reset();
}

float OvValidMeterVal::getValue()
{
    expire();
    return m_value;
}

void OvValidMeterVal::setValue(float x, bool valid)
{
    if (!valid)
    {
        // An invalid reading does not renew the time, so a run of them lets the old value expire.
        expire();
        return;
    }
    store(sanitise(x));
    m_hasValue = true;
    m_lastValidTime = secondsNow();
}

void OvValidMeterVal::reset()
{
    OvMeterVal::reset();
    m_hasValue = false;
    m_lastValidTime = 0.0;
}

// ---- OvPeakIndMeterVal ----

OvPeakIndMeterVal::OvPeakIndMeterVal(float floor, float decayPerSecond)
    : OvMeterVal(floor), m_decayPerSecond(decayPerSecond)
{
}

// Moves at most one state per call. The fall starts at the moment the end of the hold is noticed,
// so a late call lengthens the hold instead of making the peak jump down.
void OvPeakIndMeterVal::advance()
{
    const double now = secondsNow();
    if (m_state == kHolding)
    {
        if ((now - m_stateTime) * 1000.0 > kHoldMs)
        {
            m_fallFrom = m_value;
            m_stateTime = now;
            m_state = kFalling;
        }
    }
    else if (m_state == kFalling)
    {
        // Computed from the start of the fall, not from the last value, so the speed doesn't
        // depend on how often it is called. From -6 at 20 dB per second, half a second gives -16.
        const float v = static_cast<float>(m_fallFrom - (now - m_stateTime) * m_decayPerSecond);
        if (m_floor > v)
        {
            m_value = m_floor;
            m_changed = true;
            m_stateTime = 0.0;
            m_state = kIdle;
        }
        else
        {
            store(v);
        }
    }
}

float OvPeakIndMeterVal::getValue()
{
    advance();
    return m_value;
}

void OvPeakIndMeterVal::setValue(float x, bool valid)
{
    x = sanitise(x);
    // An equal reading counts too and restarts the hold, so a steady level keeps its peak still.
    if (valid && x >= m_value)
    {
        store(x);
        m_state = kHolding;
        m_stateTime = secondsNow();
    }
    advance();
}

void OvPeakIndMeterVal::reset()
{
    OvMeterVal::reset();
    m_state = kIdle;
    m_stateTime = 0.0;
}

// ---- MeterScale ----

void MeterScale::set(const MeterPoint* newPoints, int newCount)
{
    points = newPoints;
    count = newPoints != nullptr ? std::max(newCount, 0) : 0;
}

float MeterScale::toPosition(float x) const
{
    if (count <= 0)
        return x;
    // NaN counts as the floor: no comparison below would place it.
    if (std::isnan(x) || x <= points[0].value)
        return points[0].position;
    if (x >= points[count - 1].value)
        return points[count - 1].position;
    // The end checks above give points[lo].value <= x < points[hi].value, and the halving keeps
    // it, so the division below never has a zero divisor. Between value -20 at 0.5 and value 0 at
    // 1.0, x = -5 gives 0.5 + 0.5 / 20 * 15 = 0.875.
    int lo = 0;
    int hi = count - 1;
    while (lo + 1 < hi)
    {
        const int mid = (lo + hi) / 2;
        if (x >= points[mid].value)
            lo = mid;
        else
            hi = mid;
    }
    const MeterPoint& a = points[lo];
    const MeterPoint& b = points[hi];
    return a.position + (b.position - a.position) / (b.value - a.value) * (x - a.value);
}

// ---- OvMeterBar ----

OvMeterBar::OvMeterBar(const MeterBarSpec& spec, OvMeterVal* level, OvMeterVal* peak)
    : m_image(spec.file != nullptr ? getSkinImage(spec.file) : juce::Image()), m_level(level), m_peak(peak),
      m_spec(spec)
{
    m_scale.set(spec.points, spec.count);
    setInterceptsMouseClicks(false, false);
}

namespace
{
// p x length in whole pixels within 0..length; NaN and out-of-range positions land on the ends.
int pixelsAlong(float position, int length, bool truncate)
{
    if (!(position > 0.0f))
        return 0;
    if (position >= 1.0f)
        return length;
    const double scaled = static_cast<double>(position) * length;
    const double whole = truncate ? std::trunc(scaled) : std::round(scaled); // halves away from zero
    return std::clamp(static_cast<int>(whole), 0, length);
}
} // namespace

OvMeterBar::Rows OvMeterBar::computeRows() const
{
    Rows rows;
    const int l = length();
    if (m_level != nullptr)
    {
        const int n = pixelsAlong(m_scale.toPosition(m_level->getValue()), l, false);
        // At position 0.25 of 200 pixels n is 50: the stretch is 0..50, or 50..200 with fromTop.
        rows.level = m_spec.fromTop ? Segment{n, l} : Segment{0, n};
    }
    if (m_spec.peakLine && m_peak != nullptr)
    {
        const int c = pixelsAlong(m_scale.toPosition(m_peak->getValue()), l, true);
        // The line is empty when the peak sits at the end the bar starts from: c = 0 gives 0..0,
        // and with fromTop c = l gives l..l.
        rows.peak = m_spec.fromTop ? Segment{c, std::min(c + 1, l)} : Segment{std::max(c - 1, 0), c};
    }
    return rows;
}

bool OvMeterBar::refresh()
{
    // m_lastPainted starts at -1, which no computed stretch contains, so the first call repaints.
    // It is updated in paint, so calls before that keep returning true.
    if (computeRows() == m_lastPainted)
        return false;
    repaint();
    return true;
}

void OvMeterBar::drawSegment(juce::Graphics& g, const Segment& s) const
{
    const int a = s.from;
    const int b = s.to;
    if (b <= a)
        return;
    const int w = getWidth();
    const int h = getHeight();
    // The source slice has the same length as the target, so the image is revealed, not stretched,
    // along the bar. Vertical stretches count from the bottom: 0..30 in a bar 100 high fills rows
    // 70 to 99.
    if (m_spec.horizontal)
        g.drawImage(m_image, a, 0, b - a, h, a, 0, b - a, m_image.getHeight());
    else
        g.drawImage(m_image, 0, h - b, w, b - a, 0, m_image.getHeight() - b, m_image.getWidth(), b - a);
}

void OvMeterBar::paint(juce::Graphics& g)
{
    m_lastPainted = computeRows();
    if (m_image.isNull())
        return;
    drawSegment(g, m_lastPainted.level);
    drawSegment(g, m_lastPainted.peak);
}

// ---- OvPeakText ----

OvPeakText::OvPeakText(BitmapFont* normal, BitmapFont* over)
    : OvStaticText(normal), m_normalFont(normal), m_overFont(over)
{
    reset();
}

void OvPeakText::reset()
{
    m_heldPeak = kResetPeak;
    setText("-96");
    setFont(m_normalFont);
}

juce::String OvPeakText::formatPeak(float x)
{
    const float a = std::fabs(x);
    // The limits follow the rounding: -0.04 gives "0" instead of "-0.0", and 9.96 gives "10"
    // instead of "10.0".
    if (a < 0.05f)
        return "0";
    char text[32];
    CLocaleFormat(text, sizeof text, a < 9.95f ? "%.1f" : "%.0f", static_cast<double>(x));
    return text;
}

void OvPeakText::setPeak(float x)
{
    if (!std::isfinite(x) || !(x > m_heldPeak))
        return;
    m_heldPeak = x;
    // The held peak can only rise until a reset, so there is no way back to the normal font here.
    if (x > 0.0f && m_font != m_overFont)
        setFont(m_overFont);
    setText(formatPeak(x));
}

void OvPeakText::mouseDown(const juce::MouseEvent&)
{
    reset();
}

// ---- OvPeakResetCtl ----

OvPeakResetCtl::OvPeakResetCtl(OvEditor* owner) : m_owner(owner) {}

void OvPeakResetCtl::mouseDown(const juce::MouseEvent&)
{
    if (m_owner != nullptr)
        m_owner->resetPeaks(m_index);
}
