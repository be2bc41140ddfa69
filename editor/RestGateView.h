// The scrolling gate display: the gate's detected level and its gain as two lines over the last
// 1, 2 or 4 seconds on a 24, 48 or 96 dB scale, with a line at the threshold. The view drains the
// gate's event queue through the context's dispatcher on its own timer, keeps the last 4 seconds
// of events and maps their engine time stamps onto the editor's clock, so the picture scrolls
// between fetches. The two axis controls are click areas over the axis labels that open a menu
// of the three spans and store the choice in the preferences. Message thread only.
#pragma once

#include "editor/AxisMap.h"
#include "engine/base/RunningStats.h"
#include "engine/dsp/FxEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class OvProcessor;
class TrvEditor;

// What the gate display asks of the editor that owns it.
class RestGateEditor
{
public:
    virtual ~RestGateEditor() = default;
    virtual bool isGateEnabled() = 0;
    virtual OvProcessor* getProcessor() = 0;
    // The editor's view mode (the display does not read it).
    virtual int getViewMode() = 0;
    virtual int getVertAxisChoice() = 0;
    virtual int getHorizAxisChoice() = 0;
};

// The span in seconds of a "GateHorizAxis" choice: 1 -> 2 s, 2 -> 4 s, any other -> 1 s.
float gateTimeSpanSeconds(int choice);
// The lowest level in dB of a "GateVertAxis" choice: 0 -> -24, 2 -> -96, any other -> -48.
float gateLevelFloorDb(int choice);

class RestGateView : public juce::Component, public juce::Timer
{
public:
    // Events read per dispatcher call.
    static constexpr int kReadBlock = 200;
    // Seconds of events kept.
    static constexpr double kKeepSeconds = 4.0;
    // A gap between the editor's clock and the events' clock beyond this many seconds restarts the list.
    static constexpr double kMaxTimeJump = 0.25;

    static constexpr juce::uint32 kLevelColour = 0xff95ff9c;
    static constexpr juce::uint32 kGainColour = 0xff0078ff;
    static constexpr juce::uint32 kThresholdColour = 0xffffff00;
    static constexpr float kLineThickness = 1.5f;

    // Takes the processor from owner; starts the timer at "MeterUpdateMsec".
    explicit RestGateView(RestGateEditor* owner);
    // Logs the event counters and the time offset statistics, then frees the events.
    ~RestGateView() override;

    // One display tick: fetch, trim, repaint while events are stored (and once more when the last is gone).
    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    // Drains the gate queue in reads of 200; true when some read returned events. Nothing is read (and
    // false returned) without an effect, or while the processor's lock is held (the effect may be
    // being re-created).
    bool fetchEvents();
    // Drops the leading events older than 4 s.
    void trimEvents();
    // Empties the list and releases its storage; the time reference stays.
    void clearEvents();

    // The time axis and the level axis from the preferences.
    void updateHorizAxis();
    void updateVertAxis();
    // The drawing area inside the view (view coordinates); both axes follow the preferences.
    void setPlotBounds(juce::Rectangle<int> bounds);

    // The age in seconds of an event of engine time t against the current reference: 0 at the newest
    // event of the last fetch when no time has passed, negative before.
    float ageOf(double t) const;
    // The row (view coordinates) of a level in dB on the level axis.
    float rowOf(float levelDb) const;
    // The threshold line's row, or none when the threshold lies outside the plot.
    bool thresholdRow(float& y) const;

    // Sets the clock the next tick starts from (tests drive the view without its timer).
    void setNow(double seconds) { m_now = seconds; }

    const std::vector<FxEvent>& getEvents() const { return m_events; }
    const AxisMap& getLevelAxis() const { return m_levelAxis; }
    const AxisMap& getTimeAxis() const { return m_timeAxis; }
    juce::Rectangle<int> getPlotBounds() const { return m_plot; }
    int getNumEventsRead() const { return m_numEventsRead; }
    // Dispatcher reads of the gate queue since construction (a fetch reads again after a full block).
    int getNumReads() const { return m_numReads; }
    int getNumEventsFlushed() const { return m_numEventsFlushed; }
    int getMaxEventsStored() const { return m_maxEventsStored; }
    double getNewestEventTime() const { return m_newestEventTime; }
    double getSyncTime() const { return m_syncTime; }

private:
    // Builds a series' path of events of type: per plot column its first, lowest, highest and last point.
    void buildSeries(int type, juce::Path& path);

    RestGateEditor* m_owner;
    OvProcessor* m_processor;
    juce::Rectangle<int> m_plot;
    AxisMap m_levelAxis;
    AxisMap m_timeAxis;
    std::vector<FxEvent> m_events;
    double m_newestEventTime = 0.0;
    double m_syncTime = 0.0;
    int m_maxEventsStored = 0;
    int m_numEventsRead = 0;
    int m_numEventsFlushed = 0;
    int m_numReads = 0;
    double m_now = 0.0;
    RunningStats m_offsetStats{};
    bool m_drewEvents = false; // the last tick's repaint showed events
    juce::Path m_levelPath;
    juce::Path m_gainPath;
};

// An invisible click area over one axis's labels: a menu of its three spans, the stored choice ticked;
// a choice is stored under the axis's key and the display's axis follows; the labels always refresh.
class OvTrvAxisCtl : public juce::Component
{
public:
    void mouseDown(const juce::MouseEvent& e) override;
    // What a menu result does: r > 0 stores r - 1 and updates the view's axis; the labels always refresh.
    void applyChoice(int result);
    juce::PopupMenu buildMenu() const;

protected:
    OvTrvAxisCtl(TrvEditor* owner, bool vertical);

private:
    TrvEditor* m_owner;
    bool m_vertical;
};

// Over the time labels: "1 sec", "2 sec", "4 sec" stored as "GateHorizAxis".
class OvTrvHorizAxisCtl : public OvTrvAxisCtl
{
public:
    explicit OvTrvHorizAxisCtl(TrvEditor* owner) : OvTrvAxisCtl(owner, false) {}
};

// Beside the level labels: "24 dB", "48 dB", "96 dB" stored as "GateVertAxis".
class OvTrvVertAxisCtl : public OvTrvAxisCtl
{
public:
    explicit OvTrvVertAxisCtl(TrvEditor* owner) : OvTrvAxisCtl(owner, true) {}
};
