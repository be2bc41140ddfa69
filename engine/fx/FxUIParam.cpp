#include "engine/fx/FxUIParam.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/fx/FxParam.h"

#include <cmath>

namespace
{

// Width of the pick-up window in normalised units.
constexpr float kPickupWindow = 1.0f / 256.0f;

// n clamped to 0..1, a NaN giving 0.
float ClampUnit(float n)
{
    if (!(n > 0.0f))
        return 0.0f;
    return n < 1.0f ? n : 1.0f;
}

} // namespace

FxUIParam::~FxUIParam()
{
    FreeName();
}

namespace
{
// Stores value into field only when it differs: a context that rebuilds its effect refills the rows
// with the same names, formats and flags, and leaves them untouched for readers on other threads.
template <typename T> void StoreIfChanged(T& field, T value)
{
    if (!(field == value))
        field = value;
}

// Init, InitWithCallback and Reinit: every field is stored once with its final value, so a reader on
// another thread sees the old or the new value of each, never a value in between. With keepValue the
// value (clamped into the new range) and the default stay, and param is handed the value.
void Fill(FxUIParam* row, const char* name, const ParamFormat* format, int flags, FxParam* param,
          void* context, FxUIParamCallback callback, bool keepValue = false)
{
    StoreIfChanged(row->name, name);
    StoreIfChanged(row->format, format);
    StoreIfChanged(row->flags, flags);
    row->pickupState.store((flags & FxUIParamSoftPickup) != 0 ? PickupUndecided : PickupTracking,
                           std::memory_order_relaxed);
    StoreIfChanged(row->callback, callback);
    StoreIfChanged(row->callbackContext, context);
    StoreIfChanged(row->power, 1.0f);
    row->param = param;
    if (keepValue)
    {
        if (param != nullptr)
        {
            row->min.store(param->min, std::memory_order_relaxed);
            row->max.store(param->max, std::memory_order_relaxed);
        }
        const float kept = row->Clamp(row->GetValue());
        row->value.store(kept, std::memory_order_relaxed);
        if (param != nullptr)
            param->SetPending(kept);
        return;
    }
    row->value.store(param != nullptr ? param->value : 0.0f, std::memory_order_relaxed);
    row->min.store(param != nullptr ? param->min : 0.0f, std::memory_order_relaxed);
    row->max.store(param != nullptr ? param->max : 1.0f, std::memory_order_relaxed);
    row->defaultValue.store(param != nullptr ? param->defaultValue : 0.0f, std::memory_order_relaxed);
}
} // namespace

void FxUIParam::Init(const char* newName, const ParamFormat* newFormat, int newFlags, FxParam* newParam)
{
    Fill(this, newName, newFormat, newFlags, newParam, nullptr, nullptr);
}

void FxUIParam::InitWithCallback(const char* newName, const ParamFormat* newFormat, int newFlags,
                                 FxParam* newParam, void* context, FxUIParamCallback newCallback)
{
    Fill(this, newName, newFormat, newFlags, newParam, context, newCallback);
}

void FxUIParam::Reinit(const char* newName, const ParamFormat* newFormat, int newFlags, FxParam* newParam,
                       void* context, FxUIParamCallback newCallback)
{
    Fill(this, newName, newFormat, newFlags, newParam, context, newCallback, true);
}

void FxUIParam::Bind(FxParam* newParam)
{
    param = newParam;
    if (param == nullptr)
        return;
    value.store(param->value, std::memory_order_relaxed);
    min.store(param->min, std::memory_order_relaxed);
    max.store(param->max, std::memory_order_relaxed);
    defaultValue.store(param->defaultValue, std::memory_order_relaxed);
}

void FxUIParam::FreeName()
{
    if ((flags & FxUIParamOwnedName) != 0 && name != nullptr)
    {
        MemFree(const_cast<char*>(name));
        flags &= ~FxUIParamOwnedName;
        name = "";
    }
}

void FxUIParam::GetName(char* dst) const
{
    CopyParamText(dst, name != nullptr ? name : "");
}

float FxUIParam::Clamp(float x) const
{
    const float lo = GetMin(), hi = GetMax();
    if (!(x >= lo))
        return lo;
    return x < hi ? x : hi;
}

float FxUIParam::Normalize(float x) const
{
    const float min = GetMin(), max = GetMax();
    float n = 0.0f;
    if ((flags & FxUIParamLogarithmic) != 0)
    {
        if (max <= 0.0f || min <= 0.0f || x == 0.0f)
            return 0.0f;
        n = static_cast<float>(std::log(static_cast<double>(x) / min) /
                               std::log(static_cast<double>(max) / min));
    }
    else
    {
        if (max == min)
            return 0.0f;
        n = (x - min) / (max - min);
    }
    // Clamped before the skew, so a value below the range (or a NaN) never reaches the power as a negative.
    n = ClampUnit(n);
    if (power != 1.0f)
        n = ClampUnit(std::pow(n, 1.0f / power));
    return n;
}

float FxUIParam::Denormalize(float n) const
{
    const float min = GetMin(), max = GetMax();
    n = ClampUnit(n);
    if (power != 1.0f)
        n = std::pow(n, power);
    if ((flags & FxUIParamLogarithmic) != 0)
    {
        if (max <= 0.0f || min <= 0.0f)
            return 0.0f;
        return static_cast<float>(min * std::pow(static_cast<double>(max) / min, static_cast<double>(n)));
    }
    const float d = (max - min) * n;
    if ((flags & FxUIParamStepped) != 0)
        return min + std::round(d);
    return min + d;
}

void FxUIParam::SetNormalized(float n)
{
    int state = pickupState.load(std::memory_order_relaxed);
    if (state == PickupTracking)
    {
        SetValue(Denormalize(n));
        return;
    }
    const float v = GetNormalized();
    if (state == PickupUndecided)
    {
        state = v <= n ? PickupAbove : PickupBelow;
        pickupState.store(state, std::memory_order_relaxed);
    }
    const bool met = state == PickupBelow ? n >= v - kPickupWindow : n <= v + kPickupWindow;
    if (met)
    {
        pickupState.store(PickupTracking, std::memory_order_relaxed);
        SetValue(Denormalize(n));
    }
}

void FxUIParam::SetValue(float x)
{
    const float c = Clamp(x);
    if (!(c == GetValue())) // a NaN in force counts as different
    {
        value.store(c, std::memory_order_relaxed);
        if (callback != nullptr)
            callback(this, callbackContext, c);
        if (param != nullptr)
            param->SetPending(GetValue());
    }
    Log();
}

void FxUIParam::Notify()
{
    if (callback != nullptr)
        callback(this, callbackContext, GetValue());
}

void FxUIParam::GetText(char* dst) const
{
    ParamFormat::Format(format, GetValue(), dst);
}

void FxUIParam::ValueToText(float x, char* dst) const
{
    ParamFormat::Format(format, x, dst);
}

void FxUIParam::ValueToNumberText(float x, char* dst) const
{
    ParamFormat::FormatNumber(format, x, dst);
}

void FxUIParam::GetUnitText(char* dst) const
{
    ParamFormat::FormatUnit(format, GetValue(), dst);
}

float FxUIParam::TextToValue(const char* text) const
{
    return Clamp(ParamFormat::Parse(format, text));
}

void FxUIParam::Log() const
{
    // Without a sink the line would be dropped: the texts are not worth formatting.
    if (OvLogGetLevel() < OvLogLevelDebug || !OvLogHasSink())
        return;
    char rowName[kParamTextSize];
    char text[kParamTextSize];
    GetName(rowName);
    GetText(text);
    OvLogDebug("FxUIParam", "%s %s\n", rowName, text);
}
