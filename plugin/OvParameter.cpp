/*
 * Translates between the host's normalised values and an effect row, which holds the actual
 * setting; beside it the objects keep a parked value and, for the bypass, the last LV2 port value.
 * Host sets go through setValue, which asks the processor whether the row may be written now or
 * the value must wait for a rebuild to end. Sets of plain values take the processor's lock when
 * there is a processor, and tell the listeners afterwards. The bypass inverts its value and then
 * follows the same path.
 */
#include "plugin/OvParameter.h"

#include "engine/base/OvLog.h"
#include "engine/fx/FxUIParam.h"
#include "plugin/OvProcessor.h"
#include "plugin/core/ProductDesc.h"

namespace
{
constexpr const char* kTag = "OvProcessor";
constexpr int kAaxContinuousSteps = 2048;

juce::String rowText(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

// The 1 is JUCE's version hint for the identifier. The base class gets an empty name because
// getName reads it from the row.
OvParameter::OvParameter(int index, FxUIParam* row, OvProcessor* processor, const juce::String& id)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(id, 1), juce::String()), m_index(index),
      m_row(row), m_processor(processor)
{
}

float OvParameter::getValue() const
{
    return m_row->GetNormalized();
}

void OvParameter::setValue(float n)
{
    if (m_processor == nullptr)
    {
        m_row->SetNormalized(n);
        return;
    }
    if (!m_processor->beginHostParamSet())
    {
        // The effect is being rebuilt on another thread: the value waits, the newest one winning.
        m_parkedValue.store(n, std::memory_order_relaxed);
        // The flag is stored after the value and with release order, so a thread that takes the
        // flag with acquire in applyParkedValue also sees the value stored before it.
        m_hasParkedValue.store(true, std::memory_order_release);
        if (!m_processor->endParkedHostParamSet())
            applyParkedValue(); // the rebuild ended before it could see the value
        return;
    }
    m_row->SetNormalized(n);
    m_processor->endHostParamSet();
}

void OvParameter::setValueLocked(float n)
{
    if (m_processor == nullptr)
    {
        setValue(n);
        return;
    }
    const juce::ScopedLock lock(m_processor->getProcessLock());
    setValue(n);
}

void OvParameter::setValueAsHostEdit(float n)
{
    beginChangeGesture();
    setValue(n);
    // Sent after the set, so a listener that reads the parameter back finds the new value unless
    // it was parked.
    sendValueChangedMessageToListeners(n);
    endChangeGesture();
}

void OvParameter::applyParkedValue()
{
    // The exchange lets just one thread take a parked value, and clearing the flag before the load
    // means a value parked later raises it again. The call names the base class on purpose: a
    // bypass value was inverted before it was parked, so the virtual setValue would invert it a
    // second time, turning a parked row value of 0 into 1.
    if (m_hasParkedValue.exchange(false, std::memory_order_acquire))
        OvParameter::setValue(m_parkedValue.load(std::memory_order_relaxed));
}

float OvParameter::getDefaultValue() const
{
    return m_row->Normalize(m_row->GetDefault());
}

juce::String OvParameter::getName(int maxLen) const
{
    char name[kParamTextSize];
    m_row->GetName(name);
    const juce::String text = rowText(name);
    // A maxLen of 0 gives an empty name here, while getText treats 0 as no limit; a negative
    // maxLen leaves both uncut.
    return maxLen >= 0 && text.length() > maxLen ? text.substring(0, maxLen) : text;
}

juce::String OvParameter::getLabel() const
{
    char unit[kParamTextSize];
    m_row->GetUnitText(unit);
    return rowText(unit);
}

int OvParameter::getNumSteps() const
{
    // Both ends count: a row from 0 to 3 has 4 steps.
    if ((m_row->GetFlags() & FxUIParamStepped) != 0)
        return (int)(m_row->GetMax() - m_row->GetMin() + 1.0f);
    if (m_processor != nullptr && m_processor->wrapperType == juce::AudioProcessor::wrapperType_AAX)
        return kAaxContinuousSteps;
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool OvParameter::isDiscrete() const
{
    return (m_row->GetFlags() & FxUIParamStepped) != 0;
}

juce::String OvParameter::getText(float n, int maxLen) const
{
    char number[kParamTextSize];
    m_row->ValueToNumberText(m_row->Denormalize(n), number);
    const juce::String text = rowText(number);
    return maxLen > 0 && text.length() > maxLen ? text.substring(0, maxLen) : text;
}

float OvParameter::getValueForText(const juce::String& text) const
{
    return m_row->Normalize(m_row->TextToValue(text.toRawUTF8()));
}

bool OvParameter::isAutomatable() const
{
    const int enableIndex = kProductDesc.enableParamIndex;
    const bool isBypass = m_processor != nullptr && m_processor->getBypassParameter() == this;
    // A negative enable index turns the exclusion off, and a parameter that is itself the
    // processor's bypass stays automatable even at that index.
    return !(enableIndex >= 0 && getParameterIndex() == enableIndex && !isBypass);
}

juce::String OvParameter::getTextWithUnit(float n) const
{
    char text[kParamTextSize];
    m_row->ValueToText(m_row->Denormalize(n), text);
    return rowText(text);
}

float OvParameter::getPlainValue() const
{
    return m_row->GetValue();
}

float OvParameter::getMin() const
{
    return m_row->GetMin();
}

float OvParameter::getMax() const
{
    return m_row->GetMax();
}

bool OvParameter::changesLatency() const
{
    return (m_row->GetFlags() & FxUIParamChangesLatency) != 0;
}

float OvParameter::normalise(float plain) const
{
    return m_row->Normalize(plain);
}

void OvParameter::setPlainValue(float plain)
{
    const float n = normalise(plain);
    setValueLocked(n);
    sendValueChangedMessageToListeners(n);
}

// Writes the row without going through setValue, so neither parking nor the bypass inversion
// applies; the lock alone guards the write.
void OvParameter::setPlainValueDirect(float plain)
{
    if (m_processor != nullptr)
    {
        const juce::ScopedLock lock(m_processor->getProcessLock());
        m_row->SetValue(plain);
    }
    else
    {
        m_row->SetValue(plain);
    }
    // The lock's scope has closed by now, so this function does not hold it while listeners run.
    // They get the value read back from the row, not the one asked for.
    sendValueChangedMessageToListeners(m_row->GetNormalized());
}

OvBypassParameter::OvBypassParameter(int index, FxUIParam* row, OvProcessor* processor)
    : OvParameter(index, row, processor, "bypass")
{
}

float OvBypassParameter::getValue() const
{
    return m_row->GetNormalized() == 0.0f ? 1.0f : 0.0f;
}

bool OvBypassParameter::isOfflineAudioSuite() const
{
    if (m_processor == nullptr || m_processor->wrapperType != juce::AudioProcessor::wrapperType_AAX ||
        !m_processor->isNonRealtime())
        return false;
#if JucePlugin_Build_AAX
    // An AAX host also renders inserts offline (a bounce), where the host's bypass automation must apply.
    return juce::PluginHostType::isInAAXAudioSuite(*m_processor);
#else
    return true;
#endif
}

// The port value is recorded only under LV2 and only past the offline test. From the initial 0,
// port values 0, 0, 1, 1, 0 reach applyValue twice: at the first 1 and at the last 0.
void OvBypassParameter::setValue(float v)
{
    // The host's master bypass does not switch an offline AudioSuite render.
    if (isOfflineAudioSuite())
    {
        if (OvLogGetLevel() >= OvLogLevelInfo)
            OvLogInfo(kTag, "ignoring OvBypassParameter::setValue %f in AAX AudioSuite", (double)v);
        return;
    }
    // JUCE's LV2 client writes its "enabled" port here before every block: only a change of the port
    // is the host's wish; the unchanged value must not undo an editor switch, a preset or a state.
    if (m_processor != nullptr && m_processor->wrapperType == juce::AudioProcessor::wrapperType_LV2 &&
        m_lastPortValue.exchange(v, std::memory_order_relaxed) == v)
        return;
    applyValue(v);
}

void OvBypassParameter::applyValue(float v)
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "OvBypassParameter::setValue %f", (double)v);
    // Any nonzero bypass value switches the row fully off: 0.3 gives 0, and 0 gives 1. Going
    // through the base setValue means the result can still be parked during a rebuild.
    OvParameter::setValue(v == 0.0f ? 1.0f : 0.0f);
}

float OvBypassParameter::getDefaultValue() const
{
    return m_row->Normalize(m_row->GetDefault()) == 0.0f ? 1.0f : 0.0f;
}

juce::String OvBypassParameter::getName(int) const
{
    return "Bypass";
}

juce::String OvBypassParameter::getText(float n, int) const
{
    return n != 0.0f ? "On" : "Off";
}
