/*
 * Runs one biquad over several channels and moves gradually between filter settings. Changes go
 * through EqObjInterpSetFilter, which swaps the coefficients at once or arms a ramp of interpCount
 * samples: small changes step the coefficients, big ones crossfade to a second filter with its own
 * states. EqObjInterpProcess runs the ramp down, and EndRamp makes the target current.
 * Interpolated changes that reach the setters part-way through a ramp are held, one per kind, and
 * taken up by EqObjInterpApplyHeld once the ramp is over, or by EqObjInterpFinish.
 */
#include "engine/dsp/EqObjInterp.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const char* const kTag = "EqObjInterp";

bool MidWay(const EqObjInterp* eq)
{
    // A ramp that is armed but has not run a sample does not count, so a further change can still
    // replace it.
    return eq->samplesLeft != 0 && eq->samplesLeft != eq->interpCount;
}

size_t StatesBytes(const EqObjInterp* eq)
{
    return static_cast<size_t>(eq->numChannels) * sizeof(BiquadState);
}

// The ramp's end: adopt the new filter (and its state) or snap to the exact target.
void EndRamp(EqObjInterp* eq)
{
    if (eq->flags & kEqRampIsCrossfade)
    {
        eq->curCoefs = eq->newCoefs;
        std::memcpy(eq->states, eq->newStates, StatesBytes(eq));
    }
    else
    {
        // Summed increments drift by rounding, so the exact design replaces them.
        eq->curCoefs = eq->targetCoefs;
    }
    eq->curType = eq->targetType;
    eq->curParams = eq->targetParams;
    if (eq->flags & kEqBypassRequested)
        eq->flags |= kEqBypassInEffect;
    eq->samplesLeft = 0;
}

void SetBypassFlags(EqObjInterp* eq, bool on)
{
    // Turning bypass on only records the request; EndRamp or an immediate change puts it in
    // effect. Turning it off clears both bits at once, before any ramp back has run.
    if (on)
        eq->flags |= kEqBypassRequested;
    else
        eq->flags &= ~(kEqBypassRequested | kEqBypassInEffect);
}

} // namespace

bool EqParamsIsBigChange(const EqParams& a, const EqParams& b)
{
    // Avoids a division by zero. After EqObjInterpInit curParams.freq is 0, so the first change
    // can be big only through its type or a bypass request.
    if (a.freq == 0.0f || b.freq == 0.0f)
        return false;
    double ratio = static_cast<double>(a.freq) / static_cast<double>(b.freq);
    // Folded to at least 1 so both directions compare alike: 500 against 1000 Hz gives 2.0, which
    // is not big, while 499 against 1000 Hz is.
    if (ratio < 1.0)
        ratio = 1.0 / ratio;
    return ratio > 2.0 || std::fabs(a.width - b.width) > 0.5f || std::fabs(a.gainDb - b.gainDb) > 12.0f;
}

EqObjInterp* EqObjInterpCreate(int type, int numChannels)
{
    return MemCreateRecord(EqObjInterpInit, type, numChannels);
}

bool EqObjInterpInit(EqObjInterp* eq, int type, int numChannels)
{
    std::memset(static_cast<void*>(eq), 0, sizeof(EqObjInterp));
    eq->curType = type;
    eq->targetType = type;
    // Set before the allocations, which take their size from it; the upper limit matches the
    // pointer arrays in EqObjInterpProcess.
    eq->numChannels = std::clamp(numChannels, 1, kEqObjInterpMaxChannels);
    eq->states = static_cast<BiquadState*>(MemAllocZeroed(StatesBytes(eq)));
    eq->newStates = static_cast<BiquadState*>(MemAllocZeroed(StatesBytes(eq)));
    if (eq->states == nullptr || eq->newStates == nullptr)
    {
        EqObjInterpFree(eq);
        return false;
    }
    return true;
}

void EqObjInterpDestroy(EqObjInterp* eq)
{
    MemDestroyRecord(eq, EqObjInterpFree);
}

void EqObjInterpFree(EqObjInterp* eq)
{
    MemFree(eq->states);
    MemFree(eq->newStates);
    eq->states = nullptr;
    eq->newStates = nullptr;
}

void EqObjInterpSetInterpCount(EqObjInterp* eq, uint64_t count)
{
    eq->interpCount = count;
}

void EqObjInterpSetFilter(EqObjInterp* eq, const EqParams& params, int type, bool interpolate)
{
    if (MidWay(eq) && OvLogGetLevel() > 3)
        OvLogDebug(kTag, "unexpected interpCount %d", static_cast<int>(eq->samplesLeft));

    const bool ramped = interpolate && eq->interpCount != 0;
    // An immediate change ends a running ramp first, so the increments held
    // during an interpolation can never be taken as coefficients.
    if (!ramped && eq->samplesLeft != 0)
        EndRamp(eq);

    // While a ramp is only armed, the cur fields still describe the filter being heard, so a
    // replacement is judged against that and not against the dropped target.
    const bool big = type != eq->curType || (eq->flags & kEqBypassRequested) != 0 ||
                     EqParamsIsBigChange(eq->curParams, params);
    eq->targetType = type;
    eq->targetParams = params;
    eq->newCoefs = (eq->flags & kEqBypassRequested) ? BiquadPassThrough : EqDesignBiquad(type, params);

    if (ramped)
    {
        eq->samplesLeft = eq->interpCount;
        if (big)
        {
            // The new filter starts with silent states and no share of the output; with
            // interpCount 64 its share grows by 0.015625 a sample.
            eq->fadePos = 0.0f;
            eq->fadeStep = 1.0f / static_cast<float>(eq->interpCount);
            std::memset(static_cast<void*>(eq->newStates), 0, StatesBytes(eq));
            eq->flags |= kEqRampIsCrossfade;
        }
        else
        {
            const double count = static_cast<double>(eq->interpCount);
            eq->flags &= ~kEqRampIsCrossfade;
            eq->targetCoefs = eq->newCoefs;
            const BiquadCoefs& t = eq->targetCoefs;
            const BiquadCoefs& c = eq->curCoefs;
            // From here newCoefs holds increments, not a filter: b0 going from 1.0 to 2.0 over 100
            // samples gives 0.01.
            eq->newCoefs = BiquadCoefs{(t.b0 - c.b0) / count, (t.b1 - c.b1) / count, (t.b2 - c.b2) / count,
                                       (t.a1 - c.a1) / count, (t.a2 - c.a2) / count};
        }
        return;
    }

    // No ramp is left at this point. The states are kept, so the new coefficients carry on from
    // the old signal history.
    eq->curCoefs = eq->newCoefs;
    if (eq->flags & kEqBypassRequested)
        eq->flags |= kEqBypassInEffect;
    eq->curType = type;
    eq->targetType = type;
    eq->curParams = params;
    eq->targetParams = params;
}

void EqObjInterpSetParams(EqObjInterp* eq, const EqParams& params, bool interpolate)
{
    if (interpolate && MidWay(eq))
    {
        // A later value overwrites the held one, so only the newest is applied.
        eq->pendingParams = params;
        eq->pendingParamsFlag = 1;
        return;
    }
    // A newer change supersedes one still held from the last ramp.
    eq->pendingParamsFlag = 0;
    EqObjInterpSetFilter(eq, params, EqObjInterpGetType(eq), interpolate);
}

void EqObjInterpSetType(EqObjInterp* eq, int type, bool interpolate)
{
    if (interpolate && MidWay(eq))
    {
        eq->pendingType = type;
        eq->pendingTypeFlag = 1;
        return;
    }
    eq->pendingTypeFlag = 0;
    EqObjInterpSetFilter(eq, EqObjInterpGetParams(eq), type, interpolate);
}

void EqObjInterpSetBypass(EqObjInterp* eq, bool on, bool interpolate)
{
    if (interpolate && MidWay(eq))
    {
        eq->pendingBypass = on ? 1 : 0;
        eq->pendingBypassFlag = 1;
        return;
    }
    eq->pendingBypassFlag = 0;
    // The flags go first because EqObjInterpSetFilter chooses the pass-through by them.
    SetBypassFlags(eq, on);
    EqObjInterpSetFilter(eq, EqObjInterpGetParams(eq), EqObjInterpGetType(eq), interpolate);
}

bool EqObjInterpIsBypassed(const EqObjInterp* eq)
{
    return (eq->flags & kEqBypassInEffect) != 0;
}

bool EqObjInterpIsIdle(const EqObjInterp* eq)
{
    return !MidWay(eq);
}

int EqObjInterpGetType(const EqObjInterp* eq)
{
    // During a ramp the target is the setting last put in force, so a change of type or bypass
    // keeps params that are still being approached.
    return eq->samplesLeft != 0 ? eq->targetType : eq->curType;
}

EqParams EqObjInterpGetParams(const EqObjInterp* eq)
{
    return eq->samplesLeft != 0 ? eq->targetParams : eq->curParams;
}

void EqObjInterpApplyHeld(EqObjInterp* eq)
{
    if (MidWay(eq))
        return;
    // Each held change arms the full ramp again and takes the other settings from the getters, so
    // params, type and bypass held together end up in one ramp.
    if (eq->pendingParamsFlag)
    {
        eq->pendingParamsFlag = 0;
        EqObjInterpSetFilter(eq, eq->pendingParams, EqObjInterpGetType(eq), true);
    }
    if (eq->pendingTypeFlag)
    {
        eq->pendingTypeFlag = 0;
        EqObjInterpSetFilter(eq, EqObjInterpGetParams(eq), eq->pendingType, true);
    }
    if (eq->pendingBypassFlag)
    {
        eq->pendingBypassFlag = 0;
        EqObjInterpSetBypass(eq, eq->pendingBypass != 0, true);
    }
}

bool EqObjInterpIsSteady(const EqObjInterp* eq)
{
    return eq->samplesLeft == 0 && !eq->pendingParamsFlag && !eq->pendingTypeFlag && !eq->pendingBypassFlag;
}

bool EqObjInterpProcess(EqObjInterp* eq, const float* const* in, float* const* out, int n)
{
    EqObjInterpApplyHeld(eq);
    if (n <= 0)
        return eq->samplesLeft != 0;

    // The loops advance the pointers they are given: work on copies.
    const int channels = eq->numChannels;
    const float* inPtrs[kEqObjInterpMaxChannels];
    float* outPtrs[kEqObjInterpMaxChannels];
    for (int ch = 0; ch < channels; ++ch)
    {
        inPtrs[ch] = in[ch];
        outPtrs[ch] = out[ch];
    }

    int remaining = n;
    while (remaining > 0)
    {
        if (eq->samplesLeft == 0)
        {
            BiquadProcessMulti(channels, inPtrs, outPtrs, remaining, &eq->curCoefs, eq->states);
            break;
        }
        // Splits the block where the ramp ends: n 256 with 100 left runs 100 ramped samples, then
        // 156 steady ones. The minimum is taken in 64 bits, so the result fits an int.
        const int c = static_cast<int>(std::min<uint64_t>(eq->samplesLeft, static_cast<uint64_t>(remaining)));
        if (eq->flags & kEqRampIsCrossfade)
            eq->fadePos = BiquadProcessCrossfade(channels, inPtrs, outPtrs, c, &eq->curCoefs, eq->states,
                                                 &eq->newCoefs, eq->newStates, eq->fadePos, eq->fadeStep);
        else
            BiquadProcessInterp(channels, inPtrs, outPtrs, c, &eq->curCoefs, &eq->newCoefs, eq->states);
        eq->samplesLeft -= static_cast<uint64_t>(c);
        remaining -= c;
        if (eq->samplesLeft == 0)
            EndRamp(eq);
    }
    return eq->samplesLeft != 0;
}

void EqObjInterpFinish(EqObjInterp* eq)
{
    // Ending the ramp first brings the cur fields up to date, and the held changes below build on
    // them without arming a new ramp.
    if (eq->samplesLeft != 0)
        EndRamp(eq);
    if (eq->pendingParamsFlag)
    {
        eq->pendingParamsFlag = 0;
        EqObjInterpSetFilter(eq, eq->pendingParams, eq->curType, false);
    }
    if (eq->pendingTypeFlag)
    {
        eq->pendingTypeFlag = 0;
        EqObjInterpSetFilter(eq, eq->curParams, eq->pendingType, false);
    }
    if (eq->pendingBypassFlag)
    {
        eq->pendingBypassFlag = 0;
        SetBypassFlags(eq, eq->pendingBypass != 0);
        EqObjInterpSetFilter(eq, eq->curParams, eq->curType, false);
    }
}

void EqObjInterpReset(EqObjInterp* eq)
{
    // Type, params and bypass survive, with held changes applied; only the signal history is
    // cleared.
    EqObjInterpFinish(eq);
    std::memset(static_cast<void*>(eq->states), 0, StatesBytes(eq));
    std::memset(static_cast<void*>(eq->newStates), 0, StatesBytes(eq));
}
