#include "plugin/OvRestC.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/effects/HumBuzz.h"
#include "engine/effects/RestFx.h"
#include "engine/effects/RestGate.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr const char* kTag = "OvRestC";
constexpr int kStepped = FxUIParamStepped;
constexpr int kLog = FxUIParamLogarithmic;
constexpr int kOwned = FxUIParamOwnedName;
constexpr int kLatency = FxUIParamStepped | FxUIParamChangesLatency;

// A family of rows whose names carry the band number counted from 1.
struct RowFamily
{
    int first;
    int count;
    const char* nameFormat;
    const ParamFormat* format;
};

const RowFamily kFamilies[] = {
    {41, 31, "Floor L %d", &FmtDb},      {72, 31, "Floor R %d", &FmtDb},
    {103, 11, "ThrScale %d", &FmtScale}, {114, 11, "AmtScale %d", &FmtScale},
    {125, 11, "AttScale %d", &FmtScale}, {136, 11, "RelScale %d", &FmtScale},
};

// Rows 0..40 and 147..156 (the families fill 41..146).
const OvRestC::RowSpec kPlainRows[] = {
    {"Enable", &FmtOnOff, kStepped},
    {"Gain", &FmtDb, 0},
    {"Mon gain", &FmtDb, 0},
    {"Dalmo Enable", &FmtOnOff, kStepped},
    {"Dalmo mon", &FmtOnOff, kStepped},
    {"Hum enable", &FmtOnOff, kStepped},
    {"Hum freq", &FmtFreq5, 0},
    {"Hum #harm", &FmtInteger, kStepped},
    {"Hum width", &FmtOctaves, kLog},
    {"Buzz enable", &FmtOnOff, kStepped},
    {"Buzz freq", &FmtFreq5, 0},
    {"Buzz width", &FmtFreq3, kLog},
    {"BW Lo Enable", &FmtOnOff, kStepped},
    {"BW Lo Freq", &FmtFreqKhz, kLog},
    {"BW Hi Enable", &FmtOnOff, kStepped},
    {"BW Hi Freq", &FmtFreqKhz, kLog},
    {"Dalmo gain", &FmtDb, 0},
    {"Dalmo mon gain", &FmtDb, 0},
    {"Fennet Enable", &FmtOnOff, kLatency},
    {"Fennet mon", &FmtOnOff, kStepped},
    {"Click enable", &FmtOnOff, kLatency},
    {"Click thresh", &FmtDb, 0},
    {"Click time", &FmtTimeMs, 0},
    {"Crack enable", &FmtOnOff, kLatency},
    {"Crack thresh", &FmtDb, 0},
    {"Onset bypass", &FmtOnOff, kStepped},
    {"Onset thresh", &FmtDb, 0},
    {"Fennet gain", &FmtDb, 0},
    {"Fennet mon gain", &FmtDb, 0},
    {"Grisol enable", &FmtOnOff, kLatency},
    {"Grisol mon", &FmtOnOff, kStepped},
    {"Noise thresh", &FmtDb, 0},
    {"Noise amount", &FmtDb, 0},
    {"Noise attack", &FmtTimeMsInt, 0},
    {"Noise release", &FmtTimeMsInt, 0},
    {"Noise knee", &FmtKneeName, kStepped},
    {"Noise learn", &FmtOnOff, kStepped},
    {"Noise learn time", &FmtLearnTime, kStepped},
    {"Noise auto attack", &FmtOnOff, kStepped},
    {"Grisol gain", &FmtDb, 0},
    {"Grisol mon gain", &FmtDb, 0},
};
constexpr int kNumLowRows = (int)(sizeof(kPlainRows) / sizeof(kPlainRows[0])); // 41

const OvRestC::RowSpec kHostRows[] = {
    {"Tarvex enable", &FmtOnOff, kLatency},
    {"Tarvex mon", &FmtOnOff, kStepped},
    {"Gate thresh", &FmtDbCut, 0},
    {"Gate ratio", &FmtRatio, kLog},
    {"Gate att", &FmtTimeMs, kLog},
    {"Gate rel", &FmtTimeMsInt, kLog},
    {"Gate look", &FmtLookahead, kLatency},
    {"Gate knee", &FmtKneeTable, kStepped},
    {"Tarvex gain", &FmtDb, 0},
    {"Tarvex mon gain", &FmtDb, 0},
};

// The family that holds row r, or null.
const RowFamily* familyOf(int r)
{
    for (const auto& family : kFamilies)
        if (r >= family.first && r < family.first + family.count)
            return &family;
    return nullptr;
}

// The gate's own parameter behind host rows 147, 149..152 and 155; -1 for other rows.
int gateParamIndexOfRow(int r)
{
    switch (r)
    {
    case kRowTarvexEnable:
        return DynCFx::ParamOn;
    case kRowGateThresh:
        return DynCFx::ParamThreshold;
    case kRowGateRatio:
        return DynCFx::ParamRatio;
    case kRowGateAtt:
        return DynCFx::ParamAttack;
    case kRowGateRel:
        return DynCFx::ParamRelease;
    case kRowTarvexGain:
        return DynCFx::ParamGain;
    default:
        return -1;
    }
}

// The hum module's parameter behind rows 5..17, in row order ("Hum enable" to "Dalmo mon gain"):
// "BW Lo" is the band limit's low-pass, "BW Hi" its high-pass.
constexpr int kHumParamOfRow[kRowHumLast - kRowHumFirst + 1] = {
    HumBuzz::ParamHumEnable,      HumBuzz::ParamHumFreq,       HumBuzz::ParamHarmonics,
    HumBuzz::ParamHumWidth,       HumBuzz::ParamBuzzEnable,    HumBuzz::ParamBuzzFreq,
    HumBuzz::ParamBuzzWidth,      HumBuzz::ParamLowpassEnable, HumBuzz::ParamLowpassFreq,
    HumBuzz::ParamHighpassEnable, HumBuzz::ParamHighpassFreq,  HumBuzz::ParamGain,
    HumBuzz::ParamMonGain,
};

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

OvRestC::OvRestC()
{
    for (std::atomic<float>& floor : m_learnedFloors)
        floor.store(kDenoiseFloorMinDb, std::memory_order_relaxed);
}

OvRestC::~OvRestC() = default;

OvRestC::RowSpec OvRestC::rowSpec(int r)
{
    if (r >= 0 && r < kNumLowRows)
        return kPlainRows[r];
    if (const RowFamily* family = familyOf(r))
        return {family->nameFormat, family->format, kOwned};
    if (r >= kRowFirstHost && r < kNumRows)
        return kHostRows[r - kRowFirstHost];
    return {nullptr, nullptr, 0};
}

OvfxContext* OvRestC::NewContext()
{
    return new OvRestContext();
}

bool OvRestC::CreateEffect(OvfxContext* ctx)
{
    if (!IsContextSupported(ctx))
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

    // The host sees the gate's output gain as -12..+12 dB: set before row 155 copies the range.
    FxParam* gateGain = gate->GetParam(DynCFx::ParamGain);
    gateGain->SetMin(-12.0f);
    gateGain->SetMax(12.0f);

    FxParam* bound[kNumRows] = {};
    for (int index = 0; index < kRestFxNumParams; ++index)
    {
        const int row = RestFxParamRow(index);
        if (row >= 0 && row < kNumRows)
            bound[row] = chain->GetParam(index);
    }
    for (int r = kRowFirstHost; r < kNumRows; ++r)
        if (const int g = gateParamIndexOfRow(r); g >= 0)
            bound[r] = gate->GetParam(g);
    for (int r = kRowHumFirst; r <= kRowHumLast; ++r)
        bound[r] = chain->GetHum()->GetParam(humParamIndexOfRow(r));

    // Every completed learn hands its floors over to this context; a new effect has none to take.
    chain->SetLearnCallback(learnCompleted, this);
    m_learnComplete.store(false, std::memory_order_relaxed);

    for (int r = 0; r < kNumRows; ++r)
    {
        FxUIParam* row = &m_rows[r];
        const RowSpec spec = rowSpec(r);
        const char* name = spec.name;
        int flags = spec.flags;
        if (const RowFamily* family = familyOf(r))
        {
            char text[32];
            std::snprintf(text, sizeof(text), family->nameFormat, r - family->first + 1);
            name = allocName(text);
            if (name == nullptr)
            {
                name = "";
                flags &= ~kOwned;
            }
        }
        if ((flags & FxUIParamChangesLatency) != 0)
            FxUIParam::InitWithCallback(row, name, spec.format, flags, bound[r], this, latencyParamCallback);
        else if (r == kRowNoiseLearn)
            FxUIParam::InitWithCallback(row, name, spec.format, flags, bound[r], this, onNoiseLearnChanged);
        else
            FxUIParam::Init(row, name, spec.format, flags, bound[r]);
    }

    // The gate starts switched off and the chain switches it on: the row mirrors the engine's value
    // (0) while its default is the on state that the row table gives (1), so restoring "on" after a
    // re-creation always reaches the engine.
    m_rows[kRowTarvexEnable].value = gate->GetParam(DynCFx::ParamOn)->value;
    m_rows[kRowTarvexEnable].defaultValue = 1.0f;

    // Reset before the audio thread can see the chain: from then on only the audio thread runs it.
    resetEffect(chain);
    installEffect(chain, ctx);
    return true;
}

int OvRestC::QueryValue()
{
    return 0;
}

int OvRestC::Dispatcher(int opcode, int index, int value, void* data, int* count)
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
    RestFx* chain = context->getRestFx();
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "learn completion callback");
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

int OvRestC::humParamIndexOfRow(int r)
{
    return r >= kRowHumFirst && r <= kRowHumLast ? kHumParamOfRow[r - kRowHumFirst] : -1;
}

int OvRestC::GetLatency() const
{
    return m_latency.load(std::memory_order_acquire);
}

bool OvRestC::QueryFlag()
{
    return false;
}

void OvRestC::UpdateLatency()
{
    RestFx* chain = getRestFx();
    if (chain == nullptr)
        return;
    const auto* ctx = dynamic_cast<const OvRestContext*>(getContext());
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
        OvLogInfo(kTag, "UpdateLatency: %d samples (isFNT %d)", latency, fennetProduct ? 1 : 0);
    chain->GetBypassDelayParam()->SetPending((float)latency);
}

void OvRestC::latencyParamCallback(FxUIParam*, void* context, float)
{
    if (context != nullptr)
        static_cast<OvRestC*>(context)->UpdateLatency();
}

RestFx* OvRestC::getRestFx() const
{
    return static_cast<RestFx*>(getEffect());
}
