#include "engine/fx/FxUIParam.h"

#include "engine/dsp/AllocHooks.h"
#include "engine/fx/FxParam.h"
#include "plugin/core/OvLog.h"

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

void FxUIParam::Init(FxUIParam* row, const char* name, const ParamFormat* format, int flags, FxParam* param)
{
    row->name = name;
    row->format = format;
    row->flags = flags;
    row->pickupState = (flags & FxUIParamSoftPickup) != 0 ? PickupUndecided : PickupTracking;
    row->callback = nullptr;
    row->callbackContext = nullptr;
    row->value = 0.0f;
    row->min = 0.0f;
    row->max = 1.0f;
    row->defaultValue = 0.0f;
    row->power = 1.0f;
    row->param = nullptr;
    row->Bind(param);
}

void FxUIParam::InitWithCallback(FxUIParam* row, const char* name, const ParamFormat* format, int flags,
                                 FxParam* param, void* context, FxUIParamCallback callback)
{
    Init(row, name, format, flags, param);
    row->callback = callback;
    row->callbackContext = context;
}

void FxUIParam::Bind(FxParam* newParam)
{
    param = newParam;
    if (param == nullptr)
        return;
    value = param->value;
    min = param->min;
    max = param->max;
    defaultValue = param->defaultValue;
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
    if (!(x >= min))
        return min;
    return x < max ? x : max;
}

float FxUIParam::Normalize(float x) const
{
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
    const float v = Normalize(value);
    if (pickupState == PickupUndecided)
        pickupState = v <= n ? PickupAbove : PickupBelow;
    if (pickupState == PickupBelow)
    {
        if (n >= v - kPickupWindow)
        {
            pickupState = PickupTracking;
            SetValue(Denormalize(n));
        }
        return;
    }
    if (pickupState == PickupAbove)
    {
        if (n <= v + kPickupWindow)
        {
            pickupState = PickupTracking;
            SetValue(Denormalize(n));
        }
        return;
    }
    SetValue(Denormalize(n));
}

void FxUIParam::SetValue(float x)
{
    const float c = Clamp(x);
    if (!(c == value)) // a NaN in force counts as different
    {
        value = c;
        if (callback != nullptr)
            callback(this, callbackContext, c);
        if (param != nullptr)
            param->SetPending(value);
    }
    Log();
}

void FxUIParam::Notify()
{
    if (callback != nullptr)
        callback(this, callbackContext, value);
}

void FxUIParam::GetText(char* dst) const
{
    ParamFormat::Format(format, value, dst);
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
    ParamFormat::FormatUnit(format, value, dst);
}

float FxUIParam::TextToValue(const char* text) const
{
    return Clamp(ParamFormat::Parse(format, text));
}

void FxUIParam::Log() const
{
    if (OvLogGetLevel() < OvLogLevelDebug)
        return;
    char rowName[kParamTextSize];
    char text[kParamTextSize];
    GetName(rowName);
    GetText(text);
    OvLogDebug("FxUIParam", "%s %s\n", rowName, text);
}
