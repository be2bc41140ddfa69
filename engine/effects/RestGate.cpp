#include "engine/effects/RestGate.h"

namespace
{

// Collects the level and gain of one update and posts the pair every eventInterval updates.
inline void PostGateEvents(DynCore* core, float levelDb)
{
    EventFifo* events = core->events;
    if (events == nullptr)
        return;
    if (core->currentGain < core->eventMinGain)
        core->eventMinGain = core->currentGain;
    if (levelDb > core->eventMaxLevel)
        core->eventMaxLevel = levelDb;
    if (++core->updateCounter < core->eventInterval)
        return;
    // Both events carry the clock before it advances; a full queue drops them, the clock runs on.
    EventFifoPush(events, 0, FxEventLevel, core->eventMaxLevel);
    EventFifoPush(events, 0, FxEventGateGain, DynCoreGainToDb(core->eventMinGain));
    EventFifoAdvance(events,
                     static_cast<uint64_t>(core->eventInterval) * static_cast<uint64_t>(core->controlPeriod));
    core->updateCounter = 0;
    core->eventMinGain = 1.0f;
    core->eventMaxLevel = kDynCoreEventLevelReset;
}

} // namespace

void DynCoreApplyGate(DynCore* core, const float* const* delayed, float* const* out, uint64_t n)
{
    const int numChannels = core->numChannels;
    const float* in[kLevelDetectorMaxChannels];
    float* gated[kLevelDetectorMaxChannels];
    float* residual[kLevelDetectorMaxChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        in[c] = delayed[c];
        gated[c] = out[c];
        residual[c] = out[numChannels + c];
    }
    uint64_t left = n;
    for (;;)
    {
        const uint64_t len = left < core->samplesToUpdate ? left : core->samplesToUpdate;
        core->samplesToUpdate -= len;
        if (core->samplesToUpdate == 0)
        {
            core->samplesToUpdate = static_cast<uint64_t>(core->controlPeriod);
            const float level = LevelDetectorBankLevel(core->bank);
            core->lastLevel = level;
            DynCoreComputeGain(core, level);
            GainRampSetGain(core->residualRamp, 1.0f - core->currentGain, true);
            PostGateEvents(core, level);
        }
        if (len != 0)
        {
            GainRampProcess(core->gainRamp, in, gated, static_cast<int>(len));
            GainRampProcess(core->residualRamp, in, residual, static_cast<int>(len));
            core->processedCount.fetch_add(len, std::memory_order_relaxed);
            for (int c = 0; c < numChannels; ++c)
            {
                in[c] += len;
                gated[c] += len;
                residual[c] += len;
            }
            left -= len;
        }
        if (left == 0)
            break;
    }
}
