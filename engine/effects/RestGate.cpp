#include "engine/effects/RestGate.h"

#include "engine/dsp/VecMath.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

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
    EventFifoPush(events, 0, FxEventGateGain, DynCoreEventGainDb(core));
    EventFifoAdvance(events,
                     static_cast<uint64_t>(core->eventInterval) * static_cast<uint64_t>(core->controlPeriod));
    core->updateCounter = 0;
    core->eventMinGain = 1.0f;
    core->eventMaxLevel = kDynCoreEventLevelReset;
}

// One control update of the gate: gain and residual ramps re-aimed together, events collected.
inline void GateUpdate(DynCore* core)
{
    DynCoreControlUpdate(core);
    GainRampSetGain(core->residualRamp, 1.0f - core->currentGain, true);
    PostGateEvents(core, core->lastLevel);
}

// Whether the lookahead lines pass audio straight through now: delay 0, no fade running and no
// change waiting (at delay 0 a line neither writes nor reads its ring).
bool LookaheadIsDirect(const MultiFadeDelay* lookahead)
{
    for (int c = 0; c < lookahead->numChannels; ++c)
    {
        const FadeDelay* line = lookahead->lines[c];
        if (line->delay != 0 || line->fadeLeft != 0 || line->pending)
            return false;
    }
    return true;
}

// Whether the lookahead lines delay a whole call exactly as they delay its pieces one by one: no
// fade running and no change waiting, which the lines take over only at the start of a piece.
bool LookaheadIsSteady(const MultiFadeDelay* lookahead)
{
    for (int c = 0; c < lookahead->numChannels; ++c)
    {
        const FadeDelay* line = lookahead->lines[c];
        if (line->fadeLeft != 0 || line->pending)
            return false;
    }
    return true;
}

// Whether two factors are the same float, bit for bit (so 0 and -0 differ, as their products do).
inline bool SameBits(float a, float b)
{
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Samples per pass of the steady path: the factors of one pass live on the stack.
constexpr size_t kFactorChunk = DynCFx::steadyPass;

// Whether every line of steady lookahead lines (LookaheadIsSteady holds) takes a pass of n samples
// in place and all of them alike (same indices), so their views split at the same sample: the rest of
// FadeDelayCanWriteSteady, a delay above 0 and ring room for n samples besides it.
bool SteadyLookaheadTakesInPlace(const MultiFadeDelay* lookahead, size_t n)
{
    const FadeDelay* first = lookahead->lines[0];
    for (int c = 0; c < lookahead->numChannels; ++c)
    {
        const FadeDelay* line = lookahead->lines[c];
        if (line->delay == 0 || n + line->delay > static_cast<size_t>(line->size) ||
            line->readIndex != first->readIndex || line->writeIndex != first->writeIndex ||
            line->size != first->size)
            return false;
    }
    return true;
}

// DynCoreRenderGate's body, inlined into the steady path's walk (one call less per piece).
__attribute__((always_inline)) inline void RenderGate(DynCore* core, float* pairs, uint64_t n, bool* constant)
{
    bool same = true;
    float firstGain = 0.0f;
    float firstRest = 0.0f;
    DynCoreWalk(
        core, n, [](DynCore* c) { GateUpdate(c); },
        [&](uint64_t done, uint64_t len)
        {
            if (done == 0)
            {
                firstGain = core->gainRamp->gain;
                firstRest = core->residualRamp->gain;
            }
            same = same && core->gainRamp->rampLeft == 0 && core->residualRamp->rampLeft == 0 &&
                   SameBits(core->gainRamp->gain, firstGain) && SameBits(core->residualRamp->gain, firstRest);
            if (pairs != nullptr)
                GainRampRenderPair(core->gainRamp, core->residualRamp, pairs + 2 * done,
                                   static_cast<int>(len));
        });
    core->processedCount.fetch_add(n, std::memory_order_relaxed);
    *constant = same;
}

} // namespace

void DynCoreRenderGate(DynCore* core, float* pairs, uint64_t n, bool* constant)
{
    RenderGate(core, pairs, n, constant);
}

void DynCoreApplyGate(DynCore* core, const float* const* delayed, float* const* out, uint64_t n)
{
    const int numChannels = core->numChannels;
    DynCoreWalk(
        core, n, [](DynCore* c) { GateUpdate(c); },
        [&](uint64_t done, uint64_t len)
        {
            const float* in[kLevelDetectorMaxChannels];
            float* gated[kLevelDetectorMaxChannels];
            float* residual[kLevelDetectorMaxChannels];
            for (int c = 0; c < numChannels; ++c)
            {
                in[c] = delayed[c] + done;
                gated[c] = out[c] + done;
                residual[c] = out[numChannels + c] + done;
            }
            DynCoreGainStage(core, in, gated, residual, len);
        });
}

RestGate::RestGate(float sampleRate, int channels) : DynCFx(sampleRate, channels), events(nullptr)
{
    SetNumOutputs(2 * numChannels);
    // Off until the chain's enable switches it on; not prepared yet, so the change lands at once.
    onParam.Set(0.0f);
}

RestGate::~RestGate() = default;

void RestGate::SetEventFifo(EventFifo* fifo)
{
    events = fifo;
    if (core != nullptr)
        DynCoreSetEventFifo(core, fifo);
}

void RestGate::ProcessSteady(const float* const* in, float* const* out, size_t n)
{
    if (valid && on)
    {
        // Only the gate's own steady output is final: listening replaces it afterwards.
        meteringCall = meterOutput && !listen;
        ProcessCore(in, out, n);
        meteringCall = false;
        if (listen)
            for (int c = 0; c < numChannels; ++c)
                std::memcpy(out[c], keyBuffers[c], sizeof(float) * n);
        return;
    }
    PassThrough(in, out, n);
    if (events != nullptr)
    {
        EventFifoPush(events, 0, FxEventLevel, kDynCoreEventLevelReset);
        EventFifoPush(events, 0, FxEventGateGain, 0.0f);
        EventFifoAdvance(events, n);
    }
}

void RestGate::ProcessCore(const float* const* in, float* const* out, size_t n)
{
    if (LookaheadIsSteady(lookahead))
    {
        ProcessSteadyLookahead(in, out, n);
        return;
    }
    ProcessPieceByPiece(in, out, n);
}

void RestGate::ProcessPieceByPiece(const float* const* in, float* const* out, size_t n)
{
    // Without lookahead and outside cross-fades (which read the key buffers) the gain stage reads
    // the input itself rather than a copy of it.
    const bool direct = !listen && rampLeft == 0 && LookaheadIsDirect(lookahead);
    FeedUnfedSamples();
    DynCoreForEachPiece(core, n,
                        [&](uint64_t done, uint64_t piece)
                        {
                            const float* pieceIn[maxChannels];
                            float* pieceDelayed[maxChannels];
                            float* pieceOut[2 * kLevelDetectorMaxChannels] = {}; // sized as the gain stage reads it
                            for (int c = 0; c < numChannels; ++c)
                            {
                                pieceIn[c] = in[c] + done;
                                pieceDelayed[c] = keyBuffers[c] + done;
                                pieceOut[c] = out[c] + done;
                                pieceOut[numChannels + c] = out[numChannels + c] + done;
                            }
                            LevelDetectorBankFeed(bank, pieceIn, piece);
                            if (direct)
                            {
                                DynCoreApplyGate(core, pieceIn, pieceOut, piece);
                            }
                            else
                            {
                                MultiFadeDelayProcess(lookahead, pieceIn, pieceDelayed,
                                                      static_cast<int>(piece));
                                DynCoreApplyGate(core, pieceDelayed, pieceOut, piece);
                            }
                        });
}

void RestGate::ProcessSteadyLookahead(const float* const* in, float* const* out, size_t n)
{
    const float* input[maxChannels];
    float* delayed[maxChannels];
    float* gated[maxChannels];
    float* residual[maxChannels];
    // Without lookahead and outside cross-fades (which read the key buffers) the gain stage reads
    // the input itself rather than a copy of it.
    const bool direct = !listen && rampLeft == 0 && LookaheadIsDirect(lookahead);
    const float* const* source = direct ? input : delayed;
    switch (numChannels)
    {
    case 2:
        input[1] = in[1];
        delayed[1] = keyBuffers[1];
        gated[1] = out[1];
        residual[1] = out[3];
        [[fallthrough]];
    default:
        input[0] = in[0];
        delayed[0] = keyBuffers[0];
        gated[0] = out[0];
        residual[0] = out[numChannels];
        break;
    }
    alignas(16) float pairs[2 * kFactorChunk]; // gain and rest of each sample
    size_t left = n;
    while (left > 0)
    {
        const size_t chunk = left < kFactorChunk ? left : kFactorChunk;
        // A steady line is a plain delay: the whole chunk at once gives what its pieces would. Outside
        // the listen switch and cross-fades (which read the key buffers) the delayed input is read
        // where the lines keep it instead of copied out.
        const float* head[maxChannels] = {};
        const float* tail[maxChannels] = {};
        size_t headLength = chunk;
        const bool inPlace = !direct && !listen && rampLeft == 0 && SteadyLookaheadTakesInPlace(lookahead, chunk);
        // Ring index of the chunk's first sample, while its input is written in place.
        size_t written = 0;
        if (inPlace)
        {
            // The samples waiting for detection stay in the rings while the chunk is written.
            if (chunk + unfedSamples > static_cast<size_t>(lookahead->lines[0]->size))
                FeedUnfedSamples();
            written = lookahead->lines[0]->writeIndex;
            LevelDetectorBankCount(bank, chunk);
            for (int c = 0; c < numChannels; ++c)
            {
                FadeDelayView view;
                FadeDelayWriteSteadyChecked(lookahead->lines[c], input[c], chunk, &view);
                head[c] = view.head;
                tail[c] = view.tail;
                headLength = view.headLength;
            }
        }
        else
        {
            FeedUnfedSamples();
            if (!direct)
                MultiFadeDelayProcess(lookahead, input, delayed, static_cast<int>(chunk));
        }
        // Detection and control updates piece by piece (each update reads the level of the samples
        // up to it), the factors of every piece into one buffer, then one pass of the gain stage.
        // While every factor pair so far is the first one (gain, rest), pieces in which both ramps hold
        // that pair are not written out: a pass that stays constant needs only the pair, and one that
        // does not fills the unwritten start before its first written piece.
        bool constant = true;
        float gain = 0.0f;
        float rest = 0.0f;
        size_t unwritten = 0; // pairs[0 .. 2 unwritten) not written, all (gain, rest)
        // One walk for input read in place from the rings and one for input read where it came in,
        // each with its own loop.
        const auto walk = [&](auto fromRings)
        {
            DynCoreForEachPiece(
                core, chunk,
                [&](uint64_t done, uint64_t piece)
                {
                    if constexpr (!decltype(fromRings)::value)
                    {
                        // The bank reads its one or two channels; with one, the second slot
                        // repeats the first.
                        const float* fed[2] = {input[0] + done, input[numChannels - 1] + done};
                        LevelDetectorBankFeed(bank, fed, piece);
                    }
                    else if (core->samplesToUpdate == 0 || core->samplesToUpdate == piece)
                    {
                        // An update in this piece reads the level of every sample up to the
                        // piece's end: the waiting ones and the piece from the rings, at once.
                        FeedFromRings(written + done + piece, unfedSamples + piece);
                        unfedSamples = 0;
                    }
                    else
                    {
                        unfedSamples += piece;
                    }
                    const GainRamp* g = core->gainRamp;
                    const GainRamp* r = core->residualRamp;
                    const bool holds = constant && core->samplesToUpdate != 0 && g->rampLeft == 0 &&
                                       r->rampLeft == 0 &&
                                       (done == 0 || (SameBits(g->gain, gain) && SameBits(r->gain, rest)));
                    bool pieceConstant = false;
                    if (holds)
                    {
                        if (done == 0)
                        {
                            gain = g->gain;
                            rest = r->gain;
                        }
                        RenderGate(core, nullptr, piece, &pieceConstant);
                        unwritten = done + piece;
                        return;
                    }
                    VecFillPairs(pairs, gain, rest, static_cast<int>(unwritten));
                    unwritten = 0;
                    RenderGate(core, pairs + 2 * done, piece, &pieceConstant);
                    if (done == 0)
                    {
                        gain = pairs[0];
                        rest = pairs[1];
                    }
                    constant = constant && pieceConstant && SameBits(pairs[2 * done], gain) &&
                               SameBits(pairs[2 * done + 1], rest);
                });
        };
        if (inPlace)
            walk(std::true_type{});
        else
            walk(std::false_type{});
        if (meteringCall)
        {
            // The last pass over the gated output, with the output meter's pass in it.
            const float* const* from = inPlace ? head : source;
            const size_t first = inPlace ? headLength : chunk;
            DynCoreApplyFactorsMetered(numChannels, from, constant ? nullptr : pairs, gain, rest, gated,
                                       meterResidual ? residual : nullptr, first, outputPeaks);
            if (first < chunk)
            {
                float* gatedTail[maxChannels] = {};
                float* residualTail[maxChannels] = {};
                for (int c = 0; c < numChannels; ++c)
                {
                    gatedTail[c] = gated[c] + first;
                    residualTail[c] = residual[c] + first;
                }
                DynCoreApplyFactorsMetered(numChannels, tail, constant ? nullptr : pairs + 2 * first, gain,
                                           rest, gatedTail, meterResidual ? residualTail : nullptr,
                                           chunk - first, outputPeaks);
            }
            meteredSamples += chunk;
        }
        else if (inPlace)
        {
            // The pass in two parts where the lines' rings wrap; each sample's factors are its own.
            float* gatedTail[maxChannels] = {};
            float* residualTail[maxChannels] = {};
            for (int c = 0; c < numChannels; ++c)
            {
                gatedTail[c] = gated[c] + headLength;
                residualTail[c] = residual[c] + headLength;
            }
            if (constant)
                DynCoreApplyFactorPair(numChannels, head, gain, rest, gated, residual, headLength);
            else
                DynCoreApplyFactors(numChannels, head, pairs, gated, residual, headLength);
            if (headLength < chunk && constant)
                DynCoreApplyFactorPair(numChannels, tail, gain, rest, gatedTail, residualTail,
                                       chunk - headLength);
            else if (headLength < chunk)
                DynCoreApplyFactors(numChannels, tail, pairs + 2 * headLength, gatedTail, residualTail,
                                    chunk - headLength);
        }
        else if (constant)
            DynCoreApplyFactorPair(numChannels, source, gain, rest, gated, residual, chunk);
        else
            DynCoreApplyFactors(numChannels, source, pairs, gated, residual, chunk);
        left -= chunk;
        if (left == 0)
            break;
        // The pointers only move on when another stretch follows.
        for (int c = 0; c < numChannels; ++c)
        {
            input[c] += chunk;
            delayed[c] += chunk;
            gated[c] += chunk;
            residual[c] += chunk;
        }
    }
}
