// A parameter row: one parameter as the plug-in side sees it. Its display name,
// value format, plain value with range and default, the mapping onto the
// normalised range 0..1 that hosts and knobs use, a plug-in-side change
// callback, and the DSP-side FxParam it drives. A row never touches the DSP
// value: it hands its value to the audio thread through the FxParam's pending
// value. Rows are set from the host's threads (the audio thread included, where a
// host applies its automation) and the message thread, and read from any thread, the
// audio thread included (hosts read a row's value there through its host parameter):
// the values a row shares across threads (value, range, default, pick-up state) are
// atomics, read and written whole. Name, format, flags, callback and bound parameter
// change only while the context rebuilds its effect, when no set reaches the row.
#pragma once

#include "engine/fx/ParamFormat.h"

#include <atomic>

struct FxParam;
struct FxUIParam;

// Called on the setting thread when a row's value changed, with the row, its context and the new value.
typedef void (*FxUIParamCallback)(FxUIParam* row, void* context, float value);

// Bits of FxUIParam::flags.
enum FxUIParamFlags
{
    FxUIParamLogarithmic = 0x01, // logarithmic mapping between plain and normalised value
    FxUIParamSoftPickup = 0x02,  // the row starts undecided and picks the control up when it meets the value
    FxUIParamStepped = 0x04,     // denormalised values are rounded to whole steps (linear rows)
    FxUIParamOwnedName = 0x08,   // the name was allocated with MemAlloc and is freed with the row
    FxUIParamChangesLatency = 0x10, // after the editor sets the row, the latency is recomputed and reported
};

// Pick-up state of a row.
enum PickupState
{
    PickupUndecided = 0,
    PickupBelow = 1,    // the control is below the value
    PickupAbove = 2,    // the control is at or above the value
    PickupTracking = 3, // the control sets the value
};

struct FxUIParam
{
    const char* name = nullptr;
    const ParamFormat* format = nullptr;
    FxParam* param = nullptr;
    int flags = 0;
    std::atomic<int> pickupState{PickupTracking};
    std::atomic<float> value{0.0f};
    std::atomic<float> min{0.0f};
    std::atomic<float> max{1.0f};
    std::atomic<float> defaultValue{0.0f};
    void* callbackContext = nullptr;
    FxUIParamCallback callback = nullptr;
    float power = 1.0f; // skew exponent of the normalised mapping; 1 = none

    FxUIParam() = default;
    // Frees an owned name.
    ~FxUIParam();
    // A row may own its name, so it is never copied.
    FxUIParam(const FxUIParam&) = delete;
    FxUIParam& operator=(const FxUIParam&) = delete;

    // Sets name, format and flags; pick-up state undecided with the soft pick-up flag, else tracking; no
    // callback; value 0, range 0..1, default 0, power 1; then, when param is given, value, range and default
    // are copied from it. Message thread, while no one sets the row.
    void Init(const char* name, const ParamFormat* format, int flags, FxParam* param);
    // Init, then the callback and its context are set.
    void InitWithCallback(const char* name, const ParamFormat* format, int flags, FxParam* param,
                          void* context, FxUIParamCallback callback);
    // InitWithCallback (callback may be null) for a row whose effect is rebuilt under it: the value
    // (clamped into param's range) and the default stay, so a reader on another thread never sees the
    // new parameter's defaults, and the value is handed to param as a pending value (the new effect
    // takes it before its first block). No callback runs. Message thread, while no one sets the row.
    void Reinit(const char* name, const ParamFormat* format, int flags, FxParam* param, void* context,
                FxUIParamCallback callback);
    // Points the row at param and, when not null, copies value, range and default from it.
    void Bind(FxParam* param);
    // Frees an owned name (MemFree), clears the owned flag and points the name at "".
    void FreeName();

    // The plain value. Any thread.
    float GetValue() const { return value.load(std::memory_order_relaxed); }
    float GetMin() const { return min.load(std::memory_order_relaxed); }
    float GetMax() const { return max.load(std::memory_order_relaxed); }
    float GetDefault() const { return defaultValue.load(std::memory_order_relaxed); }
    // Stores the default (plain units); the value is not changed.
    void SetDefault(float x) { defaultValue.store(x, std::memory_order_relaxed); }
    int GetFlags() const { return flags; }
    // Copies at most 127 characters of the name ("" when none) into dst (128 bytes).
    void GetName(char* dst) const;

    // x clamped to min..max; a NaN gives the minimum.
    float Clamp(float x) const;
    // Plain value x to the normalised range 0..1 (linear, logarithmic, then the skew); a NaN gives 0, and a
    // logarithmic row with a non-positive limit maps everything to 0.
    float Normalize(float x) const;
    // Normalised n (clamped to 0..1, NaN as 0) to a plain value; stepped linear rows round to whole steps,
    // halves away from zero.
    float Denormalize(float n) const;
    // Normalize of the current value. Any thread.
    float GetNormalized() const { return Normalize(GetValue()); }
    // The host-side set from a normalised value, with soft pick-up: an undecided or waiting row only takes
    // the value once the control meets it (within 1/256). Any thread; allocates nothing and takes no lock.
    void SetNormalized(float n);
    // Sets a plain value: clamped; when it differs from the value, stores it, calls the callback and hands
    // the value (read again after the callback) to the FxParam as a pending value. Always logs at level 4.
    // Any thread; allocates nothing and takes no lock (the callback must keep to that too). Two threads
    // setting one row at the same moment each store whole values; row and engine then agree again at
    // the next set.
    void SetValue(float x);
    // Calls the callback (when set) with the row, its context and the value.
    void Notify();

    // The current value's full text (number and unit) into dst (128 bytes).
    void GetText(char* dst) const;
    // The full text of any plain value x into dst (128 bytes).
    void ValueToText(float x, char* dst) const;
    // The number text of plain value x (no unit, as hosts show it beside the label) into dst (128 bytes).
    void ValueToNumberText(float x, char* dst) const;
    // The unit text of the current value into dst (128 bytes); "" when the format has none.
    void GetUnitText(char* dst) const;
    // Typed text to a plain value: parsed with the row's format and clamped; no number gives 0 before
    // clamping. Does not set the value.
    float TextToValue(const char* text) const;

    // At log level 4 or higher and with a log sink, writes the name and the current text under the tag
    // "FxUIParam"; otherwise formats nothing.
    void Log() const;
};
