// The processor shared by the maker's plug-ins: opens the preferences, takes the
// module-wide log and preset-change manager, creates the effect context and its first
// effect, makes the host parameters, rebuilds the effect when the host's layout or sample
// rate changes, hands each audio block to the context, reports the latency, and offers the
// editor parameter operations that also notify the host and the preset manager.
#pragma once

#include "plugin/OvPrefs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>

struct FxUIParam;
struct OvfxContext;
class OvfxC;
class OvLogHandle;
class OvParameter;
class OvBypassParameter;
class OvPresetChangeMgr;
class OvProcessorConfig;
class ParamEditIFace;

class OvProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    // Stores the configuration (owned); nothing else is made until initialise().
    OvProcessor(const BusesProperties& buses, OvProcessorConfig* config);
    // Deletes the effect and the context, writes pending preferences, releases the shared objects.
    ~OvProcessor() override;

    // The set-up after construction (message thread): preferences, shared log, start-up log lines,
    // preset-change manager, context and first effect (48000 Hz stereo), host parameters, bypass
    // parameter, latency report, factory preset 0 as values and defaults.
    void initialise();

    const juce::String getName() const override;
    // Rebuilds the effect under the processor's lock when the layout or the rate changed, then
    // reports the latency (see updateLatency). An unsupported context keeps the current effect.
    // Any thread that the host prepares on.
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    // Resets the effect.
    void releaseResources() override;
    // Audio thread: clears outputs without input and runs the context in place with the position of
    // a playing transport from the play head (if any); no allocation, no lock. A buffer narrower than
    // the effect passes through unchanged.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // The same as processBlock: bypassing is the effect's job through the bypass parameter.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Mono to mono and stereo to stereo.
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    // No tail beyond the reported latency, and no MIDI either way.
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    // JUCE's program interface, which hosts query: one program, "Default", that cannot be switched or
    // renamed (the host's presets go through the saved state).
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    // ---- own operations (parameter index i expects 0 <= i < getNumParams) ----
    // Empty hook, the last step of initialise().
    virtual void onInitialised() {}
    // One OvParameter per context row; this product overrides it.
    virtual void createParameters();
    // Empty hook after the parameters exist and after each effect re-creation.
    virtual void onEffectCreated() {}
    // Fills ctx's channel counts from layout (input bus 0, a sidechain bus 1, output bus 0).
    virtual void initContextFromLayout(const BusesLayout& layout, OvfxContext* ctx);
    virtual int getNumParams() const;
    // Plain value of parameter i.
    virtual float getParamValue(int i) const;
    // Sets parameter i's plain value and tells the host's listeners (message thread).
    virtual void setParamValueDirect(int i, float plain);
    // Sets parameter i's plain value, tells the host and the preset manager.
    virtual void setParamValue(int i, float plain);
    // Sets parameter i from a normalised value, tells the host and the preset manager.
    virtual void setParamNormalised(int i, float normalised);
    virtual float getParamNormalised(int i) const;
    // Sets parameter i from a normalised value without telling anyone.
    virtual void setParamNormalisedQuiet(int i, float normalised);
    // Reports the latency when the parameter's row changes it.
    virtual void paramValueChanged(OvParameter* param);
    // Tells the preset manager; the enable switch also moves the host's bypass control.
    virtual void paramEdited(OvParameter* param);
    virtual juce::String getParamName(int i) const;
    virtual juce::String getParamText(int i) const;
    // Called on every new context before use; logs its counts and rate.
    virtual void prepareContext(OvfxContext* ctx);
    // Context row i; null outside the rows.
    virtual FxUIParam* getParamRow(int i) const;
    // Reports the context's latency to the host.
    virtual void refreshLatency();
    // The offered interface scales in percent: 100, 125, 150, 200.
    virtual void getInterfaceScales(juce::Array<int>& scales) const;

    // Reports the context's latency to the host when it differs from the last report (JUCE's
    // latency setter). Any thread; reports are serialised, and a thread other than the message thread
    // never waits for another's report: it then leaves its own to the latency watch's next tick.
    void updateLatency();
    // What the latency watch does on each tick: writes the log lines other threads parked, then
    // reports a latency the host has not been told. Message thread.
    void runLatencyWatch();
    // Makes factory preset 0's values the defaults of the host rows.
    void setDefaultsFromFactoryPreset();
    // Gestures of the controls being dragged (message thread).
    void addDraggedParam(int i);
    void beginParamGestures();
    void endParamGestures();
    // Under LV2 only: sends every host parameter's value to its listeners, which JUCE's LV2 client
    // turns into a patch:Set at its next run. LV2 hosts learn parameter values only so (they read
    // no defaults back, and the client answers no patch:Get), so this follows the instantiation
    // and every state restore. Other formats would take the notices for edits of the project.
    // Not on the audio thread.
    void announceParamValuesToLv2Host();

    OvProcessorConfig* getConfig() const { return m_config.get(); }
    OvfxC* getEffectContext() const { return m_effectContext.get(); }
    OvPresetChangeMgr* getPresetChangeMgr() const { return m_presetChangeMgr; }
    // Serialises the message thread's work on the rows among itself: effect re-creation, state restore
    // and the editor's sets. Host parameter sets never take it.
    juce::CriticalSection& getProcessLock() { return m_processLock; }

    // Enters a host parameter set on the calling thread; false while another thread rebuilds the effect
    // (the caller then parks its value and calls endParkedHostParamSet). Any thread: never waits, takes
    // no lock. A true result must be followed by endHostParamSet once the row is set.
    bool beginHostParamSet();
    void endHostParamSet();
    // Ends a set that parked its value; false when the rebuild ended meanwhile and the caller must
    // apply the parked value itself.
    bool endParkedHostParamSet();
    // Host parameter i, or null when i is outside the list.
    OvParameter* getOvParameter(int i) const;
    void setParamEditIFace(ParamEditIFace* iface) { m_paramEditIFace = iface; }
    ParamEditIFace* getParamEditIFace() const { return m_paramEditIFace; }
    // The preset manager's settings of this instance (A, B and their undo copies), kept here while
    // editors come and go; the manager fills the slot the first time.
    std::shared_ptr<void>& presetSettingsSlot() { return m_presetSettings; }

    // ---- preferences (message thread) ----
    juce::PropertiesFile* getPrefs() const { return m_prefs.file.get(); }
    int getPrefInterfaceScale() const;
    int getPrefKnobDragMode() const;
    int getPrefMeterUpdateMsec() const;
    bool getPrefShowValuePopups() const;
    int getPrefLogLevel() const;
    void setPrefInterfaceScale(int value);
    void setPrefKnobDragMode(int value);
    void setPrefMeterUpdateMsec(int value);
    void setPrefLogLevel(int value);

protected:
    // Mono to mono or stereo to stereo; a supported layout is logged under tag at level 3.
    static bool isMonoOrStereoLayout(const BusesLayout& layout, const char* tag);

    // How often the message thread looks for a latency the host has not been told, in ms.
    static constexpr int kLatencyWatchMs = 20;

    std::unique_ptr<OvProcessorConfig> m_config;
    std::unique_ptr<OvfxC> m_effectContext;
    juce::CriticalSection m_processLock; // re-entrant: a re-creation restores the state under it
    OvPrefsStore m_prefs;
    std::unique_ptr<OvBypassParameter> m_bypassParameter;
    OvLogHandle* m_logHandle = nullptr;
    OvPresetChangeMgr* m_presetChangeMgr = nullptr;
    ParamEditIFace* m_paramEditIFace = nullptr;
    std::shared_ptr<void> m_presetSettings;
    juce::Array<int> m_dragList;
    int m_numParams = 0;

private:
    // Closes the rows to host sets from other threads for an effect re-creation on the calling thread
    // (waiting for sets already under way), and opens them again, applying the values parked meanwhile.
    void beginEffectRebuild();
    void endEffectRebuild();

    static constexpr uint32_t kRebuilding = 1; // bit of m_rebuildState
    static constexpr uint32_t kParkStep = 2;   // m_rebuildState's count of parked sets, above that bit
    std::atomic<int> m_hostParamSetsInFlight{0};
    std::atomic<uint32_t> m_rebuildState{0};
    std::atomic<juce::Thread::ThreadID> m_rebuildThread{nullptr};
    // Held while a thread reads and sets JUCE's latency value (re-entrant: the host may prepare again
    // from inside the latency notice).
    std::recursive_mutex m_latencyReportLock;

    // Tells the host whenever the context's latency changed, whichever thread changed it (host
    // automation of a latency row runs on the audio thread under VST3 and LV2), from the message
    // thread, so the audio thread neither allocates nor locks for it; and writes the log lines that
    // other threads parked, so they reach the file in time.
    class LatencyWatch : public juce::Timer
    {
    public:
        explicit LatencyWatch(OvProcessor& owner) : m_owner(owner) {}
        void timerCallback() override;

    private:
        OvProcessor& m_owner;
    };
    LatencyWatch m_latencyWatch{*this};
};
