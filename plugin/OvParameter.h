// Host parameters: thin adaptors that present one parameter row of the effect context to
// the host. The host's normalised value is the row's normalised value, texts come from
// the row's value format, and a host change goes into the row at once, without a lock,
// from whichever thread the host uses (its audio thread included). Each carries a fixed
// identifier that never changes: hosts key VST3 parameter ids and LV2 parameter URIs on
// it. The bypass parameter presents the enable row inverted.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

struct FxUIParam;
class OvProcessor;

class OvParameter : public juce::AudioProcessorParameterWithID
{
public:
    // Presents row as host parameter index of processor, under the fixed identifier id.
    OvParameter(int index, FxUIParam* row, OvProcessor* processor, const juce::String& id);

    // The row's normalised value. Any thread, no lock.
    float getValue() const override;
    // Sets the row from normalised n (clamped); neither the host nor the preset manager is told. Any
    // thread, the host's audio thread included: takes no lock, allocates nothing and never waits. While
    // the processor rebuilds the effect on another thread the value is parked and lands when the
    // rebuild ends.
    void setValue(float n) override;
    // setValue under the processor's lock: the message thread's own sets (editor, presets), kept out
    // of an effect re-creation.
    void setValueLocked(float n);
    // Normalised n as one whole edit that the host sees and records: begin gesture, the value, the
    // listeners (the host's wrapper among them), end gesture. Message thread.
    void setValueAsHostEdit(float n);
    // Sets the row to the value parked during an effect rebuild, if any (the thread that rebuilt).
    void applyParkedValue();
    // The row's default, normalised.
    float getDefaultValue() const override;
    // The row's name, cut to maxLen characters when longer.
    juce::String getName(int maxLen) const override;
    // The unit of the row's format for the current value ("" when none).
    juce::String getLabel() const override;
    // Stepped rows: max - min + 1; others 2048 under AAX, else JUCE's default.
    int getNumSteps() const override;
    // Whether the row is stepped.
    bool isDiscrete() const override;
    // The number text of the row's format for normalised n, cut to maxLen when maxLen > 0.
    juce::String getText(float n, int maxLen) const override;
    // Text parsed with the row's format, clamped to its range and normalised; no number reads as 0.
    float getValueForText(const juce::String& text) const override;
    // False only for the product's enable switch (the host automates it through the bypass).
    bool isAutomatable() const override;

    // Number and unit of the row's format for normalised n (what the editor shows).
    juce::String getTextWithUnit(float n) const;
    FxUIParam* getRow() const { return m_row; }
    int getIndex() const { return m_index; }
    float getPlainValue() const;
    float getMin() const;
    float getMax() const;
    // Whether setting the row changes the latency.
    bool changesLatency() const;
    // plain normalised with the row's mapping.
    float normalise(float plain) const;
    // setValueLocked of plain's normalised value, then the listeners are sent it (message thread).
    void setPlainValue(float plain);
    // Sets the row's plain value under the processor's lock, then sends the listeners the row's
    // normalised value.
    void setPlainValueDirect(float plain);

protected:
    int m_index;
    FxUIParam* m_row;
    OvProcessor* m_processor;

private:
    std::atomic<float> m_parkedValue{0.0f}; // the newest host value that arrived during a rebuild
    std::atomic<bool> m_hasParkedValue{false};
};

// The host's bypass switch over the enable row: bypass 1 switches the product off.
class OvBypassParameter : public OvParameter
{
public:
    // The bypass over the enable row of host parameter index; its identifier is "bypass".
    OvBypassParameter(int index, FxUIParam* row, OvProcessor* processor);

    // 1 when the enable row's normalised value is exactly 0, else 0.
    float getValue() const override;
    // Switches the enable row (v exactly 0: on, else off); ignored (and logged) while the plug-in runs
    // offline as an AAX AudioSuite plug-in. Under LV2 the wrapper calls this on every
    // block from its "enabled" port: only a change of that port's value is applied there, unchanged
    // calls return at once (no lock, no log). Any thread.
    void setValue(float v) override;
    // 1 when the enable row's normalised default is exactly 0, else 0.
    float getDefaultValue() const override;
    // "Bypass" whatever maxLen is.
    juce::String getName(int maxLen) const override;
    // "On" when n is not 0, "Off" when it is; maxLen is not applied.
    juce::String getText(float n, int maxLen) const override;
    // True: the host automates on and off through this parameter.
    bool isAutomatable() const override { return true; }

    // Switches the enable row as setValue does, without the LV2 port filter (the processor's own
    // path when the editor moves the enable switch).
    void applyValue(float v);

    // Whether the processor runs under JUCE's AAX client and is processing offline as AudioSuite (JUCE's
    // non-realtime flag; in an AAX build also the AAX instance's own AudioSuite state). Any thread, no lock.
    bool isOfflineAudioSuite() const;

private:
    // The last value the LV2 wrapper's "enabled" port delivered, as a bypass value; the port starts
    // enabled (bypass 0).
    std::atomic<float> m_lastPortValue{0.0f};
};
