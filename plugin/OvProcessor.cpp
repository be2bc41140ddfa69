#include "plugin/OvProcessor.h"

#include "engine/base/OvLog.h"
#include "plugin/OvEnvironment.h"
#include "plugin/OvParameter.h"
#include "plugin/OvProcessorConfig.h"
#include "plugin/OvfxC.h"
#include "plugin/ParamEditIFace.h"
#include "plugin/core/ProductDesc.h"

#include <thread>

namespace
{
constexpr const char* kTag = "OvProcessor";
constexpr int kMaxParamText = 128;

juce::String describe(const juce::AudioChannelSet& set)
{
    return set.getDescription();
}
} // namespace

OvProcessor::OvProcessor(const BusesProperties& buses, OvProcessorConfig* config)
    : juce::AudioProcessor(buses), m_config(config)
{
}

OvProcessor::~OvProcessor()
{
    {
        // A host may destroy the instance on a thread of its own (LV2 does): hold the message
        // thread so that no latency watch callback is running while the watch stops.
        const bool haveMessageManager = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
        std::unique_ptr<juce::MessageManagerLock> hold;
        if (haveMessageManager && !juce::MessageManager::existsAndIsCurrentThread())
            hold = std::make_unique<juce::MessageManagerLock>();
        m_latencyWatch.stopTimer();
    }
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "~OvProcessor");
    if (m_effectContext != nullptr)
    {
        m_effectContext->deleteEffect();
        m_effectContext.reset();
    }
    m_prefs = OvPrefsStore(); // writes pending changes, then drops the lock
    m_bypassParameter.reset();
    if (m_config != nullptr)
    {
        if (m_presetChangeMgr != nullptr)
            m_config->releasePresetChangeMgr();
        if (m_logHandle != nullptr)
            m_config->releaseLog();
    }
    m_config.reset();
    m_dragList.clear();
}

void OvProcessor::initialise()
{
    // The preferences, shared by every instance in every process; they say whether to log.
    m_prefs = openPrefsStore(getPrefsFile());

    // The module's log, opened by the first instance when the preferences ask for it.
    // Only the message thread writes it; the audio thread and the host's others park their lines.
    m_logHandle = m_config->acquireLog(m_prefs.file.get());

    // The log names the product, the platform and the host.
    if (OvLogGetLevel() >= OvLogLevelInfo)
    {
        const juce::PluginHostType host;
        OvLogInfo(kTag, "product: %s, platform %s, host %s", getVersionString(wrapperType).toRawUTF8(),
                  "Linux", host.getHostDescription());
        OvLogInfo(kTag, "build date: %s, config: %s", getBuildDate().toRawUTF8(), "Release 64-bit");
    }

    // The module's preset-change manager, shared by its instances.
    m_presetChangeMgr = m_config->acquirePresetChangeMgr();

    // The effect context, which builds the effect and owns its rows.
    m_effectContext.reset(m_config->createEffectContext());
    if (m_effectContext == nullptr)
    {
        if (OvLogGetLevel() >= OvLogLevelCritical)
            OvLogCritical(kTag, "error creating ovfx!");
        return;
    }

    // The first effect, built for the default context (48000 Hz, stereo) until the host prepares.
    OvfxContext* ctx = m_effectContext->newContext();
    prepareContext(ctx);
    if (!m_effectContext->createEffect(ctx))
    {
        if (OvLogGetLevel() >= OvLogLevelCritical)
            OvLogCritical(kTag, "CreateEffect failed: numIn %d numOut %d, sampRate %f", ctx->numIn,
                          ctx->numOut, (double)ctx->sampleRate);
        delete ctx;
        return;
    }

    // The host parameters over the rows, the bypass over the enable switch, the first latency report.
    createParameters();
    if (kProductDesc.enableParamIndex >= 0 && kProductDesc.enableParamIndex < m_numParams)
        m_bypassParameter = std::make_unique<OvBypassParameter>(
            kProductDesc.enableParamIndex, getParamRow(kProductDesc.enableParamIndex), this);
    onEffectCreated();
    updateLatency();

    // The rows take factory preset 0, the start-up sound, which also gives each parameter its default.
    if (kProductDesc.numFactoryPresets > 0 && kProductDesc.numParams > 0)
    {
        const float* values = kProductDesc.factoryPresets[0].values;
        for (int i = 0; i < kProductDesc.numParams; ++i)
            if (FxUIParam* row = getParamRow(i))
                row->SetValue(values[i]);
    }
    setDefaultsFromFactoryPreset();

    m_latencyWatch.startTimer(kLatencyWatchMs);
    onInitialised();
}

void OvProcessor::LatencyWatch::timerCallback()
{
    m_owner.runLatencyWatch();
}

void OvProcessor::runLatencyWatch()
{
    OvLogSetWriterThread(); // the timer runs on the message thread, whichever thread built the instance
    OvLogFlushParked();
    updateLatency();
}

const juce::String OvProcessor::getName() const
{
    return juce::String::fromUTF8(kProductDesc.name);
}

void OvProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "prepareToPlay: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);
    if (m_effectContext == nullptr)
    {
        if (OvLogGetLevel() >= OvLogLevelCritical)
            OvLogCritical(kTag, "ovfx is NULL!");
        return;
    }
    if (sampleRate <= 0.0 || samplesPerBlock <= 0)
    {
        if (OvLogGetLevel() >= OvLogLevelCritical)
            OvLogCritical(kTag, "bad play parameters: samplesPerBlock %d, sampRate %f", samplesPerBlock,
                          sampleRate);
        return;
    }

    std::unique_ptr<OvfxContext> ctx(m_effectContext->newContext());
    prepareContext(ctx.get());
    initContextFromLayout(getBusesLayout(), ctx.get());
    ctx->sampleRate = (float)sampleRate;

    if (!m_effectContext->isContextSupported(ctx.get()))
    {
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError(kTag, "context not supported after InitContext!");
        return;
    }

    if (m_effectContext->contextChanged(ctx.get()))
    {
        const juce::ScopedLock lock(m_processLock);
        // Host sets from other threads park their values until the rows are bound again.
        struct RebuildScope
        {
            explicit RebuildScope(OvProcessor& p) : processor(p) { processor.beginEffectRebuild(); }
            ~RebuildScope() { processor.endEffectRebuild(); }
            OvProcessor& processor;
        } rebuild(*this);
        if (OvLogGetLevel() >= OvLogLevelInfo)
            OvLogInfo(kTag, "re-creating effect: numIn %d numSc %d numOut %d, sampRate %f", ctx->numIn,
                      ctx->numSc, ctx->numOut, (double)ctx->sampleRate);
        juce::MemoryBlock state;
        getStateInformation(state);
        m_effectContext->deleteEffect();
        const int numIn = ctx->numIn, numSc = ctx->numSc, numOut = ctx->numOut;
        const float rate = ctx->sampleRate;
        if (!m_effectContext->createEffect(ctx.get()))
        {
            if (OvLogGetLevel() >= OvLogLevelCritical)
                OvLogCritical(kTag, "CreateEffect failed: numIn %d numSc %d numOut %d, sampRate %f", numIn,
                              numSc, numOut, (double)rate);
            return;
        }
        ctx.release(); // the context owns it now
        onEffectCreated();
        setDefaultsFromFactoryPreset();
        setStateInformation(state.getData(), (int)state.getSize());
    }

    updateLatency();
    sendChangeMessage();
    // JUCE's LV2 client prepares once, on instantiation, after its parameter listener exists.
    announceParamValuesToLv2Host();
}

void OvProcessor::releaseResources()
{
    if (OvLogGetLevel() >= OvLogLevelDebug)
        OvLogDebug(kTag, "releaseResources");
    if (m_effectContext != nullptr)
        m_effectContext->reset();
}

void OvProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    OvfxC* context = m_effectContext.get();
    if (context == nullptr)
        return;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels() && ch < numChannels; ++ch)
        buffer.clear(ch, 0, numSamples);
    // An unsupported layout kept the previous effect: never hand it a narrower buffer than it reads.
    if (numChannels < context->getEffectChannels())
        return;
    // Where a playing transport stands, so the effect can follow its jumps; the play head's
    // position is a value on the stack, read without allocation or lock.
    int64_t timelinePosition = OvfxC::kNoTimelinePosition;
    if (juce::AudioPlayHead* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (position->getIsPlaying())
                if (const auto samples = position->getTimeInSamples())
                    timelinePosition = *samples;
    float* const* channels = buffer.getArrayOfWritePointers();
    context->processAt(channels, channels, (size_t)numSamples, timelinePosition);
}

void OvProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock(buffer, midi);
}

bool OvProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    return isMonoOrStereoLayout(layout, kTag);
}

bool OvProcessor::isMonoOrStereoLayout(const BusesLayout& layout, const char* tag)
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    const bool supported =
        in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    if (supported && OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(tag, "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", in.size(),
                  describe(in).toRawUTF8(), out.size(), describe(out).toRawUTF8(), 1);
    return supported;
}

juce::AudioProcessorParameter* OvProcessor::getBypassParameter() const
{
    return m_bypassParameter.get();
}

void OvProcessor::createParameters()
{
    const int count = m_effectContext->getNumParams();
    for (int i = 0; i < count; ++i)
        addParameter(new OvParameter(i, m_effectContext->getRow(i), this, "row" + juce::String(i)));
    m_numParams = count;
}

void OvProcessor::initContextFromLayout(const BusesLayout& layout, OvfxContext* ctx)
{
    const auto in = layout.getChannelSet(true, 0);
    const auto sidechain =
        layout.inputBuses.size() > 1 ? layout.getChannelSet(true, 1) : juce::AudioChannelSet();
    const auto out = layout.getChannelSet(false, 0);
    ctx->numIn = in.size();
    ctx->numSc = layout.inputBuses.size() > 1 ? sidechain.size() : 0;
    ctx->numOut = out.size();
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "initContextFromLayout: numIn %d (%s) numSc %d (%s) numOut %d (%s)", ctx->numIn,
                  describe(in).toRawUTF8(), ctx->numSc, describe(sidechain).toRawUTF8(), ctx->numOut,
                  describe(out).toRawUTF8());
}

int OvProcessor::getNumParams() const
{
    return getParameters().size();
}

float OvProcessor::getParamValue(int i) const
{
    const OvParameter* p = getOvParameter(i);
    return p != nullptr ? p->getPlainValue() : 0.0f;
}

void OvProcessor::setParamValueDirect(int i, float plain)
{
    if (OvParameter* p = getOvParameter(i))
    {
        p->setPlainValueDirect(plain);
        paramValueChanged(p);
    }
}

void OvProcessor::setParamValue(int i, float plain)
{
    if (OvParameter* p = getOvParameter(i))
    {
        const float n = p->normalise(plain);
        p->setValueLocked(n);
        p->sendValueChangedMessageToListeners(n);
        paramValueChanged(p);
        paramEdited(p);
    }
}

void OvProcessor::setParamNormalised(int i, float normalised)
{
    if (OvParameter* p = getOvParameter(i))
    {
        p->setValueLocked(normalised);
        p->sendValueChangedMessageToListeners(normalised);
        paramValueChanged(p);
        paramEdited(p);
    }
}

float OvProcessor::getParamNormalised(int i) const
{
    const OvParameter* p = getOvParameter(i);
    return p != nullptr ? p->getValue() : 0.0f;
}

void OvProcessor::setParamNormalisedQuiet(int i, float normalised)
{
    if (OvParameter* p = getOvParameter(i))
    {
        p->setValueLocked(normalised);
        paramValueChanged(p);
    }
}

void OvProcessor::paramValueChanged(OvParameter* param)
{
    if (param != nullptr && param->changesLatency())
        updateLatency();
}

void OvProcessor::paramEdited(OvParameter* param)
{
    if (param == nullptr)
        return;
    if (m_paramEditIFace != nullptr)
    {
        if (m_paramEditIFace->isEditing())
        {
            m_paramEditIFace->setParam(param->getIndex(), param->getPlainValue(), true);
        }
        else
        {
            m_paramEditIFace->beginEdit();
            m_paramEditIFace->setParam(param->getIndex(), param->getPlainValue(), true);
            m_paramEditIFace->endEdit();
        }
    }
    if (param->getParameterIndex() == kProductDesc.enableParamIndex && m_bypassParameter != nullptr &&
        m_bypassParameter.get() != param)
    {
        const float bypass = param->getValue() == 0.0f ? 1.0f : 0.0f;
        m_bypassParameter->applyValue(bypass);
        m_bypassParameter->sendValueChangedMessageToListeners(bypass);
    }
}

juce::String OvProcessor::getParamName(int i) const
{
    const OvParameter* p = getOvParameter(i);
    return p != nullptr ? p->getName(kMaxParamText) : juce::String();
}

juce::String OvProcessor::getParamText(int i) const
{
    const OvParameter* p = getOvParameter(i);
    return p != nullptr ? p->getText(p->getValue(), kMaxParamText) : juce::String();
}

void OvProcessor::prepareContext(OvfxContext* ctx)
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "OvfxContext: numIn %d numSc %d numOut %d sampRate %f", ctx->numIn, ctx->numSc,
                  ctx->numOut, (double)ctx->sampleRate);
}

FxUIParam* OvProcessor::getParamRow(int i) const
{
    return m_effectContext != nullptr ? m_effectContext->getRow(i) : nullptr;
}

void OvProcessor::refreshLatency()
{
    updateLatency();
}

void OvProcessor::getInterfaceScales(juce::Array<int>& scales) const
{
    scales = {100, 125, 150, 200};
}

void OvProcessor::updateLatency()
{
    if (m_effectContext == nullptr)
        return;
    // JUCE keeps the reported latency in a plain int that its setter writes: the reports of the
    // message thread (the latency watch, the editor) and of a host's own thread (a prepare, as JUCE's
    // LV2 client makes one on instantiation) are serialised. Any other thread than the message thread
    // only tries the lock, never waiting: while the message thread reports, the latency watch's next
    // tick reports this change too, reading the same context latency.
    std::unique_lock<std::recursive_mutex> reporting(m_latencyReportLock, std::defer_lock);
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        reporting.lock();
    else if (!reporting.try_lock())
        return;
    const int latency = m_effectContext->getLatency();
    if (latency == getLatencySamples())
        return;
    if (OvLogGetLevel() >= OvLogLevelDebug)
        OvLogDebug(kTag, "UpdateLatency: %d samples", latency);
    setLatencySamples(latency);
}

bool OvProcessor::beginHostParamSet()
{
    // Counted in before the rebuild state is read, both sequentially consistent against the rebuilder's
    // state and count: either this set sees the rebuild, or the rebuilder waits for it to end.
    m_hostParamSetsInFlight.fetch_add(1, std::memory_order_seq_cst);
    if ((m_rebuildState.load(std::memory_order_seq_cst) & kRebuilding) != 0 &&
        m_rebuildThread.load(std::memory_order_relaxed) != juce::Thread::getCurrentThreadId())
        return false; // still counted in: endParkedHostParamSet counts it out
    return true;
}

void OvProcessor::endHostParamSet()
{
    m_hostParamSetsInFlight.fetch_sub(1, std::memory_order_release);
}

bool OvProcessor::endParkedHostParamSet()
{
    // Any change of the state word keeps the rebuilder from opening the rows without another look at
    // the parked values; a rebuild that ended before this point is one the caller must make up for.
    const uint32_t before = m_rebuildState.fetch_add(kParkStep, std::memory_order_seq_cst);
    m_hostParamSetsInFlight.fetch_sub(1, std::memory_order_release);
    return (before & kRebuilding) != 0;
}

void OvProcessor::beginEffectRebuild()
{
    m_rebuildThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    m_rebuildState.store(kRebuilding, std::memory_order_seq_cst);
    // A set that counted itself in before the rebuild began may still be writing a row: let it finish.
    while (m_hostParamSetsInFlight.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

void OvProcessor::endEffectRebuild()
{
    // Apply the parked values, then open the rows only if nothing was parked meanwhile; a set parked
    // after the rows opened applies its own value (endParkedHostParamSet tells it so).
    for (;;)
    {
        uint32_t seen = m_rebuildState.load(std::memory_order_seq_cst);
        for (auto* parameter : getParameters())
            if (auto* p = dynamic_cast<OvParameter*>(parameter))
                p->applyParkedValue();
        if (m_bypassParameter != nullptr)
            m_bypassParameter->applyParkedValue();
        if (m_rebuildState.compare_exchange_strong(seen, 0, std::memory_order_seq_cst))
            break;
    }
    m_rebuildThread.store(nullptr, std::memory_order_relaxed);
}

void OvProcessor::setDefaultsFromFactoryPreset()
{
    if (kProductDesc.numFactoryPresets <= 0 || kProductDesc.numParams <= 0)
        return;
    const float* values = kProductDesc.factoryPresets[0].values;
    for (int i = 0; i < kProductDesc.numParams; ++i)
        if (FxUIParam* row = getParamRow(i))
            row->SetDefault(values[i]);
}

void OvProcessor::addDraggedParam(int i)
{
    m_dragList.add(i);
}

void OvProcessor::beginParamGestures()
{
    for (const int i : m_dragList)
        if (OvParameter* p = getOvParameter(i))
            p->beginChangeGesture();
    if (m_paramEditIFace != nullptr)
        m_paramEditIFace->beginEdit();
}

void OvProcessor::endParamGestures()
{
    for (const int i : m_dragList)
        if (OvParameter* p = getOvParameter(i))
            p->endChangeGesture();
    m_dragList.clear();
    m_dragList.minimiseStorageOverheads();
    if (m_paramEditIFace != nullptr)
        m_paramEditIFace->endEdit();
}

void OvProcessor::announceParamValuesToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* param : getParameters())
        param->sendValueChangedMessageToListeners(param->getValue());
}

OvParameter* OvProcessor::getOvParameter(int i) const
{
    const auto& params = getParameters();
    return i >= 0 && i < params.size() ? dynamic_cast<OvParameter*>(params[i]) : nullptr;
}

int OvProcessor::getPrefInterfaceScale() const
{
    return m_prefs.file != nullptr ? readPrefInterfaceScale(*m_prefs.file) : 100;
}

int OvProcessor::getPrefKnobDragMode() const
{
    return m_prefs.file != nullptr ? readPrefKnobDragMode(*m_prefs.file) : 2;
}

int OvProcessor::getPrefMeterUpdateMsec() const
{
    return m_prefs.file != nullptr ? readPrefMeterUpdateMsec(*m_prefs.file) : 50;
}

bool OvProcessor::getPrefShowValuePopups() const
{
    return m_prefs.file != nullptr ? readPrefShowValuePopups(*m_prefs.file) : true;
}

int OvProcessor::getPrefLogLevel() const
{
    return m_prefs.file != nullptr ? readPrefLogLevel(*m_prefs.file) : 0;
}

void OvProcessor::setPrefInterfaceScale(int value)
{
    if (m_prefs.file != nullptr)
        writePrefInt(*m_prefs.file, OvPrefKey::interfaceScale, value);
}

void OvProcessor::setPrefKnobDragMode(int value)
{
    if (m_prefs.file != nullptr)
        writePrefInt(*m_prefs.file, OvPrefKey::knobDragMode, value);
}

void OvProcessor::setPrefMeterUpdateMsec(int value)
{
    if (m_prefs.file != nullptr)
        writePrefInt(*m_prefs.file, OvPrefKey::meterUpdateMsec, value);
}

void OvProcessor::setPrefLogLevel(int value)
{
    if (m_prefs.file != nullptr)
        writePrefInt(*m_prefs.file, OvPrefKey::logLevel, value);
}
