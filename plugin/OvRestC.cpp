#include "plugin/OvRestC.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/effects/RestFx.h"
#include "engine/effects/RestFxRows.h"
#include "engine/effects/RestGate.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr const char* kTag = "OvRestC";

// A copy of text in memory from the engine's allocation hooks; null when none can be had.
char* allocName(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* name = (char*)MemAlloc(size);
    if (name != nullptr)
        std::memcpy(name, text, size);
    return name;
}

} // namespace

OvRestC::OvRestC() : OvfxC(kNumRows)
{
    for (std::atomic<float>& floor : m_learnedFloors)
        floor.store(kDenoiseFloorMinDb, std::memory_order_relaxed);
}

OvRestC::~OvRestC() = default;

OvfxContext* OvRestC::newContext()
{
    return new OvRestContext();
}

bool OvRestC::createEffect(OvfxContext* ctx)
{
    if (!isContextSupported(ctx))
        return false;

    RestFx* chain = new RestFx(ctx->sampleRate, ctx->numIn);
    if (chain == nullptr)
        return false;
    // A chain short of memory has no gate and registers nothing: it cannot serve the rows.
    if (!chain->IsValid())
    {
        delete chain;
        return false;
    }
    RestGate* gate = chain->GetGate();

    // Every completed learn hands its floors over to this context; a new effect has none to take.
    chain->SetLearnCallback(learnCompleted, this);
    m_learnComplete.store(false, std::memory_order_relaxed);

    // A re-creation keeps the host rows' values: readers on other threads (the host's state and
    // parameter reads, the editor's poll) must never see the new chain's defaults in them.
    const bool keepHostRows = m_rowsFilled;

    for (int r = 0; r < kNumRows; ++r)
    {
        const RestFxRow& line = *RestFxRowLineOf(r);
        const int band = r - line.row;
        FxParam* param = RestFxRowParam(chain, line, band);
        // A module row with a range of its own sets it on the module's parameter before the row
        // copies it.
        if (param != nullptr && line.module != RestFxRowModule::Chain && line.min < line.max)
        {
            param->SetMin(line.min);
            param->SetMax(line.max);
        }
        FxUIParam* row = &m_rows[r];
        const char* name = line.name;
        int flags = line.flags;
        if (line.count > 1)
        {
            char text[32];
            std::snprintf(text, sizeof(text), line.name, band + 1);
            name = allocName(text);
            if (name == nullptr)
            {
                name = "";
                flags &= ~FxUIParamOwnedName;
            }
        }
        FxUIParamCallback callback = nullptr;
        if ((flags & FxUIParamChangesLatency) != 0)
            callback = latencyParamCallback;
        else if (r == kRowNoiseLearn)
            callback = onNoiseLearnChanged;
        if (keepHostRows && r >= kRowFirstHost)
            row->Reinit(name, line.format, flags, param, this, callback);
        else if (callback != nullptr)
            row->InitWithCallback(name, line.format, flags, param, this, callback);
        else
            row->Init(name, line.format, flags, param);
    }

    if (keepHostRows)
    {
        // The kept enable switch and lookahead give the new chain its latency at the new rate.
        computeLatency(chain, dynamic_cast<const OvRestContext*>(ctx));
    }
    else
    {
        // The gate starts switched off and the chain switches it on: the row mirrors the engine's value
        // (0) while its default is the on state (1), so restoring "on" always reaches the engine.
        m_rows[kRowTarvexEnable].value = gate->GetParam(DynCFx::ParamOn)->value;
        m_rows[kRowTarvexEnable].defaultValue = 1.0f;
    }
    m_rowsFilled = true;

    // Reset before the audio thread can see the chain: from then on only the audio thread runs it.
    resetEffect(chain);
    installEffect(chain, ctx);
    return true;
}

int OvRestC::queryValue()
{
    return 0;
}

int OvRestC::dispatcher(int opcode, int index, int value, void* data, int* count)
{
    RestFx* chain = getRestFx();
    if (chain == nullptr)
    {
        if (OvLogGetLevel() >= OvLogLevelInfo)
            OvLogInfo(kTag, "Dispatcher: m_fx is NULL");
        return 0;
    }
    switch (opcode)
    {
    case OpReadLevels:
    case OpReadGateLevel:
    case OpReadGateGain:
    {
        auto* reading = static_cast<MeterReading*>(data);
        if (reading == nullptr)
            return 0;
        bool fresh = false;
        if (opcode == OpReadLevels)
            fresh = chain->ReadOutputMeter(&reading->first, &reading->second);
        else if (opcode == OpReadGateLevel)
            fresh = chain->ReadGateLevelMeter(&reading->first, &reading->second);
        else
            fresh = chain->ReadGateGainMeter(&reading->first, &reading->second);
        reading->isNew = fresh ? 1 : 0;
        return 0;
    }
    case OpReadClickEvents:
    case OpReadGateEvents:
    {
        auto* records = static_cast<FxEvent*>(data);
        if (records == nullptr || count == nullptr)
            return 0;
        if (*count < 0)
            *count = 0;
        if (opcode == OpReadClickEvents)
            chain->PopChainEvents(records, count, index);
        else
            chain->PopGateEvents(records, count, index);
        return 0;
    }
    case OpReadNoiseState:
    case OpReadAnalyserInfo:
    {
        auto* shape = static_cast<int*>(data);
        if (shape == nullptr)
            return 0;
        const SpectDataSize size =
            opcode == OpReadNoiseState ? chain->GetNoiseShape() : chain->GetSpectrumShape();
        shape[0] = size.fftSize;
        shape[1] = size.numRows;
        return 0;
    }
    case OpReadNoiseSpectrum1:
    case OpReadNoiseSpectrum2:
    case OpReadNoiseSpectrum3:
    case OpReadAnalyserSpectrum:
    {
        auto** rows = static_cast<float**>(data);
        if (rows == nullptr)
            return 0;
        bool fresh = false;
        if (opcode == OpReadNoiseSpectrum1)
            fresh = chain->ReadNoiseInput(rows);
        else if (opcode == OpReadNoiseSpectrum2)
            fresh = chain->ReadNoiseOutput(rows);
        else if (opcode == OpReadNoiseSpectrum3)
            fresh = chain->ReadNoiseProfile(rows);
        else
            fresh = chain->ReadSpectrum(rows);
        return fresh ? 1 : 0;
    }
    case OpSetAnalyserFlags:
        chain->SetSpectrumTap(index != 0, value != 0);
        return 0;
    case OpTakeLearnComplete:
    {
        auto* complete = static_cast<int*>(data);
        if (complete == nullptr)
            return 0;
        // Acquire: a caller that sees the flag reads the complete floors with the next operation.
        *complete = m_learnComplete.exchange(false, std::memory_order_acquire) ? 1 : 0;
        return 0;
    }
    case OpReadLearnedFloor:
    {
        auto* floor = static_cast<float*>(data);
        if (floor != nullptr && index >= 0 && index < kLearnedFloorCount)
            *floor = m_learnedFloors[index].load(std::memory_order_relaxed);
        return 0;
    }
    default:
        return 0;
    }
}

void OvRestC::learnCompleted(void* user)
{
    auto* context = static_cast<OvRestC*>(user);
    // The chain whose block is running: while deleteEffect swaps it out, the current effect is already
    // null (or the next chain), but this block still finishes in the old one, which stays alive.
    RestFx* chain = static_cast<RestFx*>(context->getProcessingEffect());
    if (chain == nullptr)
        chain = context->getRestFx();
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "learn completion callback");
    if (chain == nullptr)
        return;
    constexpr int bands = kLearnedFloorCount / 2;
    for (int b = 0; b < bands; ++b)
    {
        // A channel the chain does not have reads -160.
        context->m_learnedFloors[b].store(chain->GetFloor(0, b), std::memory_order_relaxed);
        context->m_learnedFloors[bands + b].store(chain->GetFloor(1, b), std::memory_order_relaxed);
    }
    context->m_learnComplete.store(true, std::memory_order_release);
}

void OvRestC::onNoiseLearnChanged(FxUIParam*, void* context, float value)
{
    if (context != nullptr && value == 0.0f)
        static_cast<OvRestC*>(context)->m_learnComplete.store(false, std::memory_order_relaxed);
}

int OvRestC::getLatency() const
{
    return m_latency.load(std::memory_order_acquire);
}

bool OvRestC::queryFlag()
{
    return false;
}

void OvRestC::recomputeLatency()
{
    RestFx* chain = getRestFx();
    if (chain == nullptr)
        return;
    computeLatency(chain, dynamic_cast<const OvRestContext*>(getContext()));
}

void OvRestC::computeLatency(RestFx* chain, const OvRestContext* ctx)
{
    const bool fennetProduct = ctx != nullptr && ctx->productId == kProductIdFennet;
    const bool fennet = m_rows[kRowFennetEnable].GetValue() != 0.0f;
    const bool clickOn = (fennet || fennetProduct) && m_rows[kRowClickEnable].GetValue() != 0.0f;
    const bool crackOn = (fennet || fennetProduct) && m_rows[kRowCrackEnable].GetValue() != 0.0f;
    const bool noiseOn = m_rows[kRowGrisolEnable].GetValue() != 0.0f;
    const bool gateOn = m_rows[kRowTarvexEnable].GetValue() != 0.0f;
    const int look = (int)m_rows[kRowGateLook].GetValue();

    const int latency = chain->ChainLatency(clickOn, crackOn, noiseOn, gateOn, look);
    m_latency.store(latency, std::memory_order_release);
    if (OvLogGetLevel() >= OvLogLevelInfo)
        // The line keeps the name the suite's logs have always shown for this step.
        OvLogInfo(kTag, "UpdateLatency: %d samples (isFNT %d)", latency, fennetProduct ? 1 : 0);
    chain->GetBypassDelayParam()->SetPending((float)latency);
}

void OvRestC::latencyParamCallback(FxUIParam*, void* context, float)
{
    if (context != nullptr)
        static_cast<OvRestC*>(context)->recomputeLatency();
}

RestFx* OvRestC::getRestFx() const
{
    return static_cast<RestFx*>(getEffect());
}
