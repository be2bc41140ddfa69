/*
 * Supplies the product-specific part of a shared audio processor: stereo buses, host parameters,
 * saved state, editor and the gate display's axis preferences. One index ties the parameters
 * together: k picks the identifier in kParameterIds, the context row kRowFirstHost + k and the
 * value's slot in the state block. createPluginFilter constructs the processor and then
 * initialises it. Row and preference lookups fall back to null or 0 when the context or the
 * preferences are absent.
 */
#include "plugin/TrvProcessor.h"

#include "editor/TrvEditor.h"

#include "plugin/OvParameter.h"
#include "plugin/OvRestC.h"
#include "plugin/TrvProcessorConfig.h"
#include "plugin/core/OvLog.h"
#include "plugin/core/ProductDesc.h"

#include <cmath>
#include <cstring>

// createParameters reads this table by index up to kProductDesc.numParams, so it needs at least
// that many entries.
const char* const TrvProcessor::kParameterIds[] = {
    "tarvex_enable", "tarvex_mon", "gate_thresh", "gate_ratio",  "gate_att",
    "gate_rel",      "gate_look",  "gate_knee",   "tarvex_gain", "tarvex_mon_gain",
};

TrvProcessor::TrvProcessor() : TrvProcessor(makeBusesProperties(), new TrvProcessorConfig()) {}

TrvProcessor::TrvProcessor(const BusesProperties& buses, OvProcessorConfig* config)
    : OvProcessor(buses, config)
{
}

juce::AudioProcessor::BusesProperties TrvProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

juce::StringArray TrvProcessor::getAlternateDisplayNames() const
{
    return {"TRV6", "TRVx6"};
}

juce::AudioProcessorEditor* TrvProcessor::createEditor()
{
    return new TrvEditor(*this);
}

void TrvProcessor::getStateInformation(juce::MemoryBlock& block)
{
    const auto& params = getParameters();
    block.setSize((size_t)params.size() * sizeof(float));
    auto* bytes = static_cast<char*>(block.getData());
    for (int i = 0; i < params.size(); ++i)
    {
        // Each value takes four bytes at offset 4 * i, so parameter 3 fills bytes 12 to 15.
        const float value = juce::ByteOrder::swapIfBigEndian(params[i]->getValue());
        std::memcpy(bytes + 4 * i, &value, sizeof(value));
    }
}

void TrvProcessor::setStateInformation(const void* data, int size)
{
    const auto& params = getParameters();
    if (data == nullptr || size < 4 * params.size())
        return;
    const auto* bytes = static_cast<const char*>(data);
    for (int i = 0; i < params.size(); ++i)
    {
        float value;
        // The block carries no alignment promise, so the float is copied out rather than read
        // through a cast pointer.
        std::memcpy(&value, bytes + 4 * i, sizeof(value));
        value = juce::ByteOrder::swapIfBigEndian(value);
        if (std::isfinite(value))
            params[i]->setValue(value);
    }
}

bool TrvProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    return isMonoOrStereoLayout(layout, "TrvProcessor");
}

void TrvProcessor::createParameters()
{
    m_numParams = kProductDesc.numParams;
    // The rows come from the effect context, so it must exist before this runs. addParameter takes
    // ownership of each object, and the order of adding fixes the host index.
    for (int k = 0; k < m_numParams; ++k)
        addParameter(
            new OvParameter(k, getEffectContext()->getRow(kRowFirstHost + k), this, kParameterIds[k]));
}

void TrvProcessor::prepareContext(OvfxContext* ctx)
{
    // A context of another type gives null from the cast and is left untouched.
    if (auto* rest = dynamic_cast<OvRestContext*>(ctx))
        rest->productId = kProductIdTarvex;
}

FxUIParam* TrvProcessor::getParamRow(int i) const
{
    return getEffectContext() != nullptr ? getEffectContext()->getRow(kRowFirstHost + i) : nullptr;
}

int TrvProcessor::getPrefGateHorizAxis() const
{
    return getPrefs() != nullptr ? readPrefInt(*getPrefs(), OvPrefKey::gateHorizAxis, 0) : 0;
}

int TrvProcessor::getPrefGateVertAxis() const
{
    return getPrefs() != nullptr ? readPrefInt(*getPrefs(), OvPrefKey::gateVertAxis, 0) : 0;
}

void TrvProcessor::setPrefGateHorizAxis(int value)
{
    if (getPrefs() != nullptr)
        writePrefInt(*getPrefs(), OvPrefKey::gateHorizAxis, value);
}

void TrvProcessor::setPrefGateVertAxis(int value)
{
    if (getPrefs() != nullptr)
        writePrefInt(*getPrefs(), OvPrefKey::gateVertAxis, value);
}

// The factory every format wrapper calls for each new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new TrvProcessor(TrvProcessor::makeBusesProperties(), new TrvProcessorConfig());
    // Virtual calls made in a base constructor do not reach this class's overrides, so set-up that
    // needs them has to follow construction.
    processor->initialise();
    return processor;
}
