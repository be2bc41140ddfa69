/*
 * Owns one effect at a time, with its context and parameter rows, and runs audio blocks through
 * it. A derived class builds the effect and hands it over through installEffect, which publishes
 * it to the audio thread; deleteEffect takes it back. The two threads meet through atomics: an
 * in-process flag holds off deletion while a block runs, and a generation counter tells processAt
 * that timing must be aligned again. Each non-empty block run through an effect is also timed, and
 * the destructor logs those statistics.
 */
#include "plugin/OvfxC.h"

#include "engine/base/OvHighResTimer.h"
#include "engine/base/OvLog.h"
#include "engine/fx/DenormalGuard.h"
#include "engine/fx/Fx.h"

#include <algorithm>
#include <thread>

namespace
{
constexpr const char* kTag = "OvfxC";
constexpr float kMaxSampleRate = 192000.0f;
} // namespace

bool OvfxContext::equals(const OvfxContext& other) const
{
    // The sidechain count takes part, so a context that differs only in numSc still counts as
    // changed.
    return sampleRate == other.sampleRate && numIn == other.numIn && numSc == other.numSc &&
           numOut == other.numOut;
}

// A negative count is clamped to 0 here, which keeps the array size below from wrapping to a huge
// value in the cast to size_t.
OvfxC::OvfxC(int numRows) : m_numRows(std::max(numRows, 0))
{
    RunningStatsClear(&m_timeStats);
    RunningStatsClear(&m_sizeStats);
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "OvfxC constructor");
    m_rows = std::make_unique<FxUIParam[]>((size_t)m_numRows);
}

OvfxC::~OvfxC()
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
    {
        OvLogInfo(kTag, "~OvfxC()");
        const long long sizes = RunningStatsCount(&m_sizeStats);
        OvLogInfo(kTag, "buffer lengths: count %lld min %g max %g avg %g", sizes,
                  RunningStatsMin(&m_sizeStats), RunningStatsMax(&m_sizeStats),
                  sizes < 1 ? 0.0 : RunningStatsMean(&m_sizeStats));
        OvLogInfo(kTag, "buffer times: count %lld min %g max %g avg %g ms numOver %d",
                  (long long)RunningStatsCount(&m_timeStats), RunningStatsMin(&m_timeStats) * 1000.0,
                  RunningStatsMax(&m_timeStats) * 1000.0, RunningStatsMean(&m_timeStats) * 1000.0,
                  getNumOverruns());
    }
    // A virtual call from this destructor runs OvfxC's own deleteEffect, since the derived part is
    // already gone. It must come before the rows are released, because it walks them.
    if (getEffect() != nullptr)
        deleteEffect();
    m_rows.reset();
    m_context.reset();
}

OvfxContext* OvfxC::newContext()
{
    return new OvfxContext();
}

bool OvfxC::contextChanged(const OvfxContext* ctx) const
{
    if (m_context == nullptr || ctx == nullptr)
        return true;
    return !ctx->equals(*m_context);
}

bool OvfxC::isContextSupported(const OvfxContext* ctx) const
{
    // A NaN rate is refused too, as it fails both comparisons. The sidechain count is not checked.
    return ctx != nullptr && ctx->numIn <= 2 && ctx->numOut <= 2 && ctx->sampleRate > 0.0f &&
           ctx->sampleRate <= kMaxSampleRate;
}

void OvfxC::deleteEffect()
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "DeleteEffect()");
    m_effectChannels.store(0, std::memory_order_release);
    // With sequentially consistent order on both sides, either the loop below sees the raised flag
    // or the audio thread loads null; it cannot miss both.
    if (Fx* fx = m_fx.exchange(nullptr, std::memory_order_seq_cst))
    {
        // The audio thread may be inside process with the effect it loaded before the exchange: wait
        // for that block to end. A block that starts from now on finds no effect and passes through.
        while (m_inProcess.load(std::memory_order_seq_cst))
            std::this_thread::yield();
        delete fx;
    }
    for (int i = 0; i < m_numRows; ++i)
    {
        m_rows[i].FreeName();
        // The rows keep their values, ranges and texts, but no row may reach the freed parameters.
        m_rows[i].param = nullptr;
    }
    m_context.reset();
}

void OvfxC::installEffect(Fx* fx, OvfxContext* ctx)
{
    // Deletes any context held before. The effect pointer below is simply overwritten, so an
    // earlier effect has to go through deleteEffect first.
    m_context.reset(ctx);
    m_sampleRate.store(ctx->sampleRate, std::memory_order_relaxed);
    m_effectGeneration.fetch_add(1, std::memory_order_release);
    m_fx.store(fx, std::memory_order_release);
    // Stored last: a reader that acquires this channel count also sees the effect stored before
    // it.
    m_effectChannels.store(std::max(ctx->numIn, ctx->numOut), std::memory_order_release);
}

void OvfxC::process(const float* const* in, float* const* out, size_t numSamples)
{
    processAt(in, out, numSamples, kNoTimelinePosition);
}

void OvfxC::processAt(const float* const* in, float* const* out, size_t numSamples, int64_t timelinePosition)
{
    DenormalGuard denormalsOff;
    const int64_t t0 = OvHighResTimerTicks();
    // Raised before the effect is loaded (both sequentially consistent, against deleteEffect's exchange
    // and wait): an effect loaded here is not deleted until the flag falls again.
    m_inProcess.store(true, std::memory_order_seq_cst);
    Fx* const fx = m_fx.load(std::memory_order_seq_cst);
    if (fx == nullptr)
    {
        m_inProcess.store(false, std::memory_order_release);
        // Forgetting the position makes the next positioned block that finds an effect align
        // again.
        m_followingTimeline = false;
        return;
    }
    if (timelinePosition != kNoTimelinePosition)
    {
        // Read after the effect: a generation raised before an installation is seen with it.
        const uint32_t generation = m_effectGeneration.load(std::memory_order_acquire);
        // After a 512-sample block at 1000 the expected position is 1512; a loop back to 0
        // mismatches and aligns, while 1512 with the same generation runs straight on.
        if (!m_followingTimeline || timelinePosition != m_nextTimelinePosition ||
            generation != m_timelineGeneration)
            fx->AlignToTimeline(timelinePosition);
        m_followingTimeline = true;
        // Wraps instead of overflowing at the far end of the timeline.
        m_nextTimelinePosition = (int64_t)((uint64_t)timelinePosition + (uint64_t)numSamples);
        m_timelineGeneration = generation;
    }
    else
    {
        m_followingTimeline = false;
    }
    m_processingFx.store(fx, std::memory_order_relaxed);
    fx->Process(in, out, numSamples);
    // Cleared before the flag falls, so this pointer never names an effect that deleteEffect has
    // already freed.
    m_processingFx.store(nullptr, std::memory_order_relaxed);
    m_inProcess.store(false, std::memory_order_release);
    // An empty block has a budget of 0 seconds, so any measurable time would count as an overrun.
    if (numSamples == 0)
        return;

    const double elapsed = OvHighResTimerToSeconds(OvHighResTimerTicks() - t0);
    RunningStatsAdd(&m_timeStats, elapsed);
    const float rate = m_sampleRate.load(std::memory_order_relaxed);
    // In seconds: 480 samples at 48000 Hz allow 0.01 s, or 10 ms.
    const float budget = (float)numSamples / rate;
    if (elapsed > (double)budget)
    {
        if (OvLogGetLevel() >= OvLogLevelDetailed)
            OvLogDetailed(kTag, "overrun detected: %d samps took %g ms, expected < %g ms", (int)numSamples,
                          elapsed * 1000.0, (double)((float)numSamples * 1000.0f / rate));
        m_numOverruns.fetch_add(1, std::memory_order_relaxed);
    }
    RunningStatsAdd(&m_sizeStats, (double)numSamples);
}

void OvfxC::reset()
{
    resetEffect(getEffect());
}

void OvfxC::resetEffect(Fx* fx)
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "Reset()");
    if (fx != nullptr)
    {
        fx->Reset();
        // Makes the next positioned block align the effect again, even when its position continues
        // the last one.
        m_effectGeneration.fetch_add(1, std::memory_order_release);
    }
}

int OvfxC::getNumParams() const
{
    return m_numRows;
}

int OvfxC::queryValue()
{
    return -1;
}

int OvfxC::dispatcher(int, int, int, void*, int*)
{
    return 0;
}

int OvfxC::getLatency() const
{
    return 0;
}

bool OvfxC::queryFlag()
{
    return true;
}

void OvfxC::setNumSidechain(int n)
{
    // Kept in the stored context as well, so that contextChanged compares later contexts with the
    // count now in use.
    if (m_context != nullptr)
        m_context->numSc = n;
    if (Fx* fx = getEffect())
        fx->SetNumSidechain(n); // calls the effect's IoChanged hook
}

FxUIParam* OvfxC::getRow(int i) const
{
    return i >= 0 && i < m_numRows ? &m_rows[i] : nullptr;
}
