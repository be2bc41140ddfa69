// The engine's own view of one parameter: a plain value with its range and a change
// callback that the owning effect supplies. The other side of the system never
// touches `value`: it hands a new value over as a pending value with a changed
// flag, and the audio thread takes it over at the start of a processed call.
#pragma once

#include <atomic>

class Fx;
struct FxParam;

// Called after a parameter's value changed, with the parameter and its owner (the owning Fx*
// as void*, null for a free-standing parameter; cast it back to Fx* before any derived type).
typedef void (*FxParamCallback)(FxParam* param, void* owner);

// What one attempt to take a parameter's pending value over found.
enum class FxPendingTake
{
    none,    // nothing pending, or the flag was taken by someone else
    waiting, // a value is pending but the owner is busy; it stays pending
    taken,   // the value was taken (whether or not it changed value)
};

struct FxParam
{
    float value = 0.0f;        // the value in force; audio thread only once the effect runs
    const char* name = "";     // display name
    float min = 0.0f;          // lower limit
    float max = 0.0f;          // upper limit
    float defaultValue = 0.0f; // initial value
    FxParamCallback callback = nullptr;
    Fx* owner = nullptr;
    std::atomic<float> pendingValue{0.0f}; // handed over by the other side
    std::atomic<int> pendingFlag{0};       // 1 while pendingValue waits to be taken

    // Sets range, default, name ("" for null), callback and owner; value and pending value := default
    // (not clamped), flag 0; appends the parameter to the owner's list; with callNow calls the
    // callback once. Message thread, before the effect runs.
    void Init(Fx* owner, const char* name, float min, float max, float defaultValue, FxParamCallback callback,
              bool callNow);
    // Init for a free-standing parameter: no owner, no name, no callback.
    void InitRange(float min, float max, float defaultValue);

    // Clamps x to [min, max] (NaN becomes min) and, when that changes value, stores it and calls the
    // callback. Audio thread, or before the effect runs.
    void Set(float x);
    // Calls the callback (when set) with the parameter and its owner.
    void Notify();
    // Hands x over to the audio thread: pending value first, then the flag raised, then the owner's
    // list told that a value waits. Any thread, without a lock (the host's automation and the editor
    // may hand values over at once: the value stored last is the one taken); a NaN is taken over as
    // the minimum.
    void SetPending(float x);
    // Raises the flag without a new value (the pending value is taken again), then tells the owner's list.
    void MarkPending();
    // Takes the flag from 1 to 0; true when it was 1.
    bool TakePending();
    // Takes a pending value over when one waits and the owner is idle: clamps it (NaN becomes min) and,
    // when it differs from value, stores it and calls the callback. True when the value was taken.
    // Audio thread.
    bool ApplyPending();
    // ApplyPending, telling apart a value left pending for a busy owner from nothing pending. Audio thread.
    FxPendingTake TryApplyPending();
    // Stores the lower limit; value is not clamped.
    void SetMin(float newMin) { min = newMin; }
    // Stores the upper limit; value is not clamped.
    void SetMax(float newMax) { max = newMax; }

    // x clamped to [min, max]; a NaN gives min, so no NaN ever becomes the value.
    float Clamp(float x) const;
};
