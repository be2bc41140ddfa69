#pragma once

// A multichannel biquad whose design can change while audio runs without a click:
// small changes of the same design step the coefficients over interpCount
// samples, large changes, type changes and switching into bypass cross-fade the
// old and the new filter. Changes arriving mid-ramp are held and applied after
// it. Audio thread only after creation; no locks, no allocation.

#include "engine/dsp/Biquad.h"

#include <cstdint>

// The most channels an EqObjInterp filters.
constexpr int kEqObjInterpMaxChannels = 8;

// flags bits.
constexpr int kEqBypassRequested = 1;
constexpr int kEqBypassInEffect = 2;
constexpr int kEqRampIsCrossfade = 4;

struct EqObjInterp
{
    int pendingParamsFlag;   // 1 while pendingParams waits
    EqParams pendingParams;  // parameters deferred during a ramp
    int pendingTypeFlag;     // 1 while pendingType waits
    int pendingType;         // design type deferred during a ramp
    int pendingBypassFlag;   // 1 while pendingBypass waits
    int pendingBypass;       // bypass deferred during a ramp
    int flags;               // kEqBypassRequested | kEqBypassInEffect | kEqRampIsCrossfade
    int curType;             // design type of the coefficients in use
    int targetType;          // design type being ramped to
    int numChannels;         // 1 to 8
    EqParams curParams;      // parameters of the coefficients in use
    EqParams targetParams;   // parameters being ramped to
    BiquadCoefs curCoefs;    // coefficients in use
    BiquadCoefs newCoefs;    // cross-fade: the new filter; interpolation: per-sample increments
    BiquadCoefs targetCoefs; // interpolation: the exact target
    BiquadState* states;     // numChannels states of the filter in use
    BiquadState* newStates;  // numChannels states of the new filter during a cross-fade
    float fadePos;           // cross-fade position, 0 to 1
    float fadeStep;          // 1 / interpCount
    uint64_t interpCount;    // ramp length in samples; 0 makes every change immediate
    uint64_t samplesLeft;    // samples left in the running ramp; 0 when idle
};

// Allocates an object of design `type` with numChannels (clamped to 1..8) zeroed
// states; its coefficients stay all zero (silent) until the first change. Null when allocation fails.
EqObjInterp* EqObjInterpCreate(int type, int numChannels);

// Initialises caller memory as EqObjInterpCreate does; false (nothing held) when allocation fails.
bool EqObjInterpInit(EqObjInterp* eq, int type, int numChannels);

// Frees both state arrays and the object; null does nothing.
void EqObjInterpDestroy(EqObjInterp* eq);

// Frees both state arrays only.
void EqObjInterpFree(EqObjInterp* eq);

// Sets the ramp length in samples of changes made from now on.
void EqObjInterpSetInterpCount(EqObjInterp* eq, uint64_t count);

// Designs params with `type` and ramps to it (interpolate and a non-zero ramp
// length) or applies it at once; an immediate change ends a running ramp first.
void EqObjInterpSetFilter(EqObjInterp* eq, const EqParams& params, int type, bool interpolate);

// Changes the design parameters; held until the ramp ends when interpolating mid-ramp.
void EqObjInterpSetParams(EqObjInterp* eq, const EqParams& params, bool interpolate);

// Changes the design type; held until the ramp ends when interpolating mid-ramp.
void EqObjInterpSetType(EqObjInterp* eq, int type, bool interpolate);

// Switches bypass on (always a cross-fade) or off; held until the ramp ends when interpolating mid-ramp.
void EqObjInterpSetBypass(EqObjInterp* eq, bool on, bool interpolate);

// Whether bypass is in effect (the switch to it has completed).
bool EqObjInterpIsBypassed(const EqObjInterp* eq);

// True unless a ramp is mid-way (started and partly processed).
bool EqObjInterpIsIdle(const EqObjInterp* eq);

// The type the next change builds on: the target while a ramp runs, else the current one.
int EqObjInterpGetType(const EqObjInterp* eq);

// The parameters the next change builds on: the target ones while a ramp runs, else the current ones.
EqParams EqObjInterpGetParams(const EqObjInterp* eq);

// Audio thread. Applies the changes held during a ramp once it has ended (as
// EqObjInterpProcess does first); mid-ramp it does nothing.
void EqObjInterpApplyHeld(EqObjInterp* eq);

// Whether no ramp is running or waiting and no change is held: the next block
// runs curCoefs over states alone, as BiquadProcessMulti does.
bool EqObjInterpIsSteady(const EqObjInterp* eq);

// Audio thread. Filters n samples of every channel (in place allowed), first
// applying held changes when idle; returns true while a ramp is still running.
bool EqObjInterpProcess(EqObjInterp* eq, const float* const* in, float* const* out, int n);

// Ends any ramp at once and applies every held change immediately.
void EqObjInterpFinish(EqObjInterp* eq);

// EqObjInterpFinish, then zeroes both state arrays.
void EqObjInterpReset(EqObjInterp* eq);

// Whether going from a to b must cross-fade: frequencies (both non-zero) more
// than a factor 2 apart, widths more than 0.5 apart, or gains more than 12 dB apart.
bool EqParamsIsBigChange(const EqParams& a, const EqParams& b);
