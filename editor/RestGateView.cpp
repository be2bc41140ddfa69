/*
 * Draws a moving graph from events queued by the effect. Each timer tick takes one clock reading,
 * drains the queue into m_events, drops what is too old and asks for a repaint; paint then builds
 * two paths from the stored events without touching the queue. Events carry engine time, so a
 * fetch that returns some records the pair m_newestEventTime and m_syncTime, and ageOf uses that
 * pair to place an event relative to m_now. The axis controls write a choice to the preferences
 * first and then have the view reread it.
 */
#include "editor/RestGateView.h"

#include "editor/SecondsNow.h"
#include "editor/TrvEditor.h"
#include "engine/base/OvLog.h"
#include "plugin/OvPrefs.h"
#include "plugin/OvProcessor.h"
#include "plugin/OvfxC.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr const char* kTag = "RestGateView";

// Without a processor or its preferences the choice is 0, which the two span functions turn into 1
// second and -24 dB.
int prefOrDefault(OvProcessor* processor, const char* key)
{
    juce::PropertiesFile* prefs = processor != nullptr ? processor->getPrefs() : nullptr;
    return prefs != nullptr ? readPrefInt(*prefs, key, 0) : 0;
}

// A menu of three spans with the stored choice ticked.
juce::PopupMenu axisMenu(const char* const (&labels)[3], int choice)
{
    juce::PopupMenu menu;
    // Item ids start at 1 because JUCE reports 0 for a menu closed without a choice; applyChoice
    // takes the 1 off again. A stored choice outside 0 to 2 ticks nothing.
    for (int i = 0; i < 3; ++i)
        menu.addItem(i + 1, labels[i], true, choice == i);
    return menu;
}

constexpr const char* const kHorizLabels[3] = {"1 sec", "2 sec", "4 sec"};
constexpr const char* const kVertLabels[3] = {"24 dB", "48 dB", "96 dB"};
} // namespace

float gateTimeSpanSeconds(int choice)
{
    return choice == 1 ? 2.0f : choice == 2 ? 4.0f : 1.0f;
}

float gateLevelFloorDb(int choice)
{
    return choice == 0 ? -24.0f : choice == 2 ? -96.0f : -48.0f;
}

RestGateView::RestGateView(RestGateEditor* owner)
    : m_owner(owner), m_processor(owner != nullptr ? owner->getProcessor() : nullptr)
{
    RunningStatsClear(&m_offsetStats);
    setInterceptsMouseClicks(false, false);
    // With no processor the timer still runs, every 50 ms, but fetchEvents then has nothing to
    // read.
    startTimer(m_processor != nullptr ? m_processor->getPrefMeterUpdateMsec() : 50);
}

RestGateView::~RestGateView()
{
    stopTimer();
    if (OvLogGetLevel() >= OvLogLevelInfo)
    {
        OvLogInfo(kTag, "numEventsRead %d numEventsFlushed %d maxEventsStored %d", m_numEventsRead,
                  m_numEventsFlushed, m_maxEventsStored);
        // The count guards the other figures: with no samples they are logged as 0 and not asked
        // for.
        const int count = RunningStatsCount(&m_offsetStats);
        OvLogInfo(kTag, "time offset stats: count %d min %g max %g avg %g std %g", count,
                  count > 0 ? RunningStatsMin(&m_offsetStats) : 0.0,
                  count > 0 ? RunningStatsMax(&m_offsetStats) : 0.0,
                  count > 0 ? RunningStatsMean(&m_offsetStats) : 0.0,
                  count > 0 ? RunningStatsStdDev(&m_offsetStats) : 0.0);
    }
}

void RestGateView::timerCallback()
{
    // One reading serves the whole tick, and paint keeps using it until the next one. Trimming
    // comes after the fetch because ageOf depends on the reference pair that the fetch may just
    // have moved.
    m_now = secondsNow();
    fetchEvents();
    trimEvents();
    // While events are stored the picture scrolls; once the last one has aged out it is cleared once.
    const bool haveEvents = !m_events.empty();
    if ((haveEvents || m_drewEvents) && isShowing())
        repaint();
    m_drewEvents = haveEvents;
}

bool RestGateView::fetchEvents()
{
    if (m_processor == nullptr)
        return false;
    // The host may re-create the effect on another thread: read only while nobody holds the lock.
    const juce::ScopedTryLock lock(m_processor->getProcessLock());
    OvfxC* context = m_processor->getEffectContext();
    // The try-lock never makes the message thread wait. The context is dereferenced only once the
    // lock is known to be held; a skipped tick leaves the events queued for a later one.
    if (!lock.isLocked() || context == nullptr || context->getEffect() == nullptr)
        return false;

    FxEvent buffer[kReadBlock];
    bool first = true;
    bool gotAny = false;
    double newest = 0.0;
    for (;;)
    {
        int count = kReadBlock;
        // count goes in as the buffer's capacity and comes back as the number of events read. A
        // full block means more may be waiting: 450 queued events take reads of 200, 200 and 50,
        // while exactly 400 need a third read that returns none.
        context->dispatcher(OpReadGateEvents, 0, 0, buffer, &count);
        ++m_numReads;
        if (count <= 0)
            break;
        for (int i = 0; i < count; ++i)
        {
            const FxEvent& event = buffer[i];
            if (first)
            {
                first = false;
                // Compares how far each clock has moved since the last fetch that returned events.
                // With m_syncTime 10.0, m_newestEventTime 5.0 and m_now 10.5, a first event at 5.1
                // gives 0.5 - 0.1 = 0.4, over the limit, so the old events go before this one is
                // stored. An engine clock that restarts near 0 also gives a large positive jump.
                // Events running ahead give a negative value and reset nothing.
                const double jump = (m_now - m_syncTime) - (event.time - m_newestEventTime);
                if (jump > kMaxTimeJump)
                {
                    if (OvLogGetLevel() >= OvLogLevelInfo)
                        OvLogInfo(kTag, "resetting events, time jump %.3f sec", jump);
                    clearEvents();
                }
            }
            if (event.type == FxEventClear)
                clearEvents();
            else
                m_events.push_back(event);
            // The maximum covers this fetch only, so the reference can move back when the engine's
            // time restarts. A clear event counts towards it too.
            newest = std::max(newest, static_cast<double>(event.time));
        }
        gotAny = true;
        m_numEventsRead += count;
        if (count != kReadBlock)
            break;
    }
    if (gotAny)
    {
        m_syncTime = m_now;
        m_newestEventTime = newest;
        RunningStatsAdd(&m_offsetStats, m_now - m_newestEventTime);
        m_maxEventsStored = std::max(m_maxEventsStored, static_cast<int>(m_events.size()));
    }
    return gotAny;
}

float RestGateView::ageOf(double t) const
{
    return static_cast<float>(t - m_newestEventTime + m_syncTime - m_now);
}

void RestGateView::trimEvents()
{
    // Stops at the first event young enough, so it relies on the list being in time order. The
    // leading run is then erased in one call, which shifts the remaining events once. The 4
    // seconds kept match the longest selectable span.
    size_t old = 0;
    while (old < m_events.size() && ageOf(m_events[old].time) < -static_cast<float>(kKeepSeconds))
        ++old;
    if (old == 0)
        return;
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(old));
    m_numEventsFlushed += static_cast<int>(old);
}

void RestGateView::clearEvents()
{
    // Swapping with an empty temporary gives the memory back, which clear() would not do. Events
    // dropped here are not added to m_numEventsFlushed.
    std::vector<FxEvent>().swap(m_events);
}

void RestGateView::updateHorizAxis()
{
    m_timeAxis.set(-gateTimeSpanSeconds(prefOrDefault(m_processor, OvPrefKey::gateHorizAxis)), 0.0f);
    repaint();
}

void RestGateView::updateVertAxis()
{
    m_levelAxis.set(gateLevelFloorDb(prefOrDefault(m_processor, OvPrefKey::gateVertAxis)), 0.0f);
    repaint();
}

void RestGateView::setPlotBounds(juce::Rectangle<int> bounds)
{
    m_plot = bounds;
    updateHorizAxis();
    updateVertAxis();
}

float RestGateView::rowOf(float levelDb) const
{
    // Flips the proportion because rows grow downwards: with the plot's top at 10 and a height of
    // 200, a proportion of 0.75 gives 0.25 * 200 + 10 = 60.
    return (1.0f - m_levelAxis.toProportion(levelDb)) * static_cast<float>(m_plot.getHeight()) +
           static_cast<float>(m_plot.getY());
}

// y may be written even when the result is false, so use it only after true.
bool RestGateView::thresholdRow(float& y) const
{
    if (m_processor == nullptr || m_plot.isEmpty())
        return false;
    y = rowOf(m_processor->getParamValue(2));
    return std::isfinite(y) && y >= static_cast<float>(m_plot.getY()) &&
           y <= static_cast<float>(m_plot.getBottom());
}

void RestGateView::buildSeries(int type, juce::Path& path)
{
    path.clear();
    const float low = std::min(m_timeAxis.low, m_timeAxis.high);
    const float width = static_cast<float>(m_plot.getWidth());

    // The picture of every event at the plot's resolution: of the events in one pixel column the line
    // passes through the first, the lowest, the highest and the last, in the order they came, so a peak
    // or a dip of a single event shows at every span. Rows grow downwards: the lowest value has the
    // largest y.
    struct ColumnPoint
    {
        juce::Point<float> at;
        size_t order; // the event's place in the list
    };
    ColumnPoint first{}, lowest{}, highest{}, last{};
    int column = std::numeric_limits<int>::min();
    bool inColumn = false;
    bool started = false;
    auto flushColumn = [&]()
    {
        if (!inColumn)
            return;
        ColumnPoint points[4] = {first, lowest, highest, last};
        // Sorting by list position restores arrival order and puts repeats of one event side by
        // side, where the loop skips them. Two events with y 50 and 80 at places 7 and 8 fill the
        // four slots as 7, 8, 7, 8, sort to 7, 7, 8, 8 and draw two points.
        std::sort(std::begin(points), std::end(points),
                  [](const ColumnPoint& a, const ColumnPoint& b) { return a.order < b.order; });
        for (size_t i = 0; i < 4; ++i)
        {
            if (i > 0 && points[i].order == points[i - 1].order)
                continue;
            if (started)
                path.lineTo(points[i].at);
            else
                path.startNewSubPath(points[i].at);
            started = true;
        }
        inColumn = false;
    };
    for (size_t i = 0; i < m_events.size(); ++i)
    {
        const FxEvent& event = m_events[i];
        if (event.type != type)
            continue;
        const float age = ageOf(event.time);
        // Written as a negated comparison so that a NaN age is skipped as well as one left of the
        // axis.
        if (!(age >= low))
            continue;
        const float x = m_timeAxis.toProportion(age) * width + static_cast<float>(m_plot.getX());
        const float y = rowOf(event.value);
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        const ColumnPoint point{{x, y}, i};
        // floor, unlike a plain cast, keeps x = -0.5 and x = 0.5 in different columns.
        const int eventColumn = static_cast<int>(std::floor(x));
        if (!inColumn || eventColumn != column)
        {
            flushColumn();
            column = eventColumn;
            first = lowest = highest = point;
            inColumn = true;
        }
        else
        {
            if (y > lowest.at.y)
                lowest = point;
            if (y < highest.at.y)
                highest = point;
        }
        last = point;
    }
    // A column is otherwise written only when the next one begins, so the last one needs this
    // call.
    flushColumn();
}

void RestGateView::paint(juce::Graphics& g)
{
    if (m_plot.isEmpty())
        return;
    const juce::Graphics::ScopedSaveState state(g);
    // Levels beyond the axis and the width of the strokes can reach outside the plot; the clip
    // cuts them off.
    g.reduceClipRegion(m_plot);
    const juce::PathStrokeType stroke(kLineThickness);

    buildSeries(FxEventLevel, m_levelPath);
    g.setColour(juce::Colour(kLevelColour));
    g.strokePath(m_levelPath, stroke);

    buildSeries(FxEventGateGain, m_gainPath);
    g.setColour(juce::Colour(kGainColour));
    g.strokePath(m_gainPath, stroke);

    float y = 0.0f;
    if (thresholdRow(y))
    {
        g.setColour(juce::Colour(kThresholdColour));
        g.drawLine(static_cast<float>(m_plot.getX()), y, static_cast<float>(m_plot.getRight()), y,
                   kLineThickness);
    }
}

OvTrvAxisCtl::OvTrvAxisCtl(TrvEditor* owner, bool vertical) : m_owner(owner), m_vertical(vertical)
{
}

juce::PopupMenu OvTrvAxisCtl::buildMenu() const
{
    return m_vertical ? axisMenu(kVertLabels, m_owner->getVertAxisChoice())
                      : axisMenu(kHorizLabels, m_owner->getHorizAxisChoice());
}

void OvTrvAxisCtl::mouseDown(const juce::MouseEvent& e)
{
    // Asynchronous: a nested loop would freeze the host's window, and the editor may close meanwhile. The
    // menu lies inside the editor and drops from the mouse pointer.
    const auto at = e.getScreenPosition();
    // The callback can arrive after this control has been deleted; the pointer is then null and
    // the result is dropped.
    juce::Component::SafePointer<OvTrvAxisCtl> safe(this);
    buildMenu().showMenuAsync(juce::PopupMenu::Options()
                                  .withTargetComponent(this)
                                  .withTargetScreenArea(juce::Rectangle<int>(at.x, at.y, 0, 0))
                                  .withParentComponent(m_owner),
                              [safe](int result) {
                                  if (safe != nullptr)
                                      safe->applyChoice(result);
                              });
}

void OvTrvAxisCtl::applyChoice(int result)
{
    if (result > 0)
    {
        // The preference must be written before the view updates, since the view reads its axis
        // back from there. Picking "96 dB" returns 3, stores 2 and sets the floor to -96. A
        // dismissed menu returns 0 and skips this block.
        if (juce::PropertiesFile* prefs = m_owner->getProcessor()->getPrefs())
            writePrefInt(*prefs, m_vertical ? OvPrefKey::gateVertAxis : OvPrefKey::gateHorizAxis, result - 1);
        if (m_vertical)
            m_owner->getGateView().updateVertAxis();
        else
            m_owner->getGateView().updateHorizAxis();
    }
    if (m_vertical)
        m_owner->updateVertAxisLabels();
    else
        m_owner->updateHorizAxisLabels();
}
