#include "engine/fx/FxParam.h"

#include "engine/fx/Fx.h"
#include "engine/fx/FxParamList.h"

void FxParam::Init(FxParam* param, Fx* owner, const char* name, float min, float max, float defaultValue,
                   FxParamCallback callback, bool callNow)
{
    param->min = min;
    param->max = max;
    param->defaultValue = defaultValue;
    param->name = name != nullptr ? name : "";
    param->callback = callback;
    param->owner = owner;
    param->value = defaultValue;
    param->pendingValue.store(defaultValue, std::memory_order_relaxed);
    param->pendingFlag.store(0, std::memory_order_relaxed);
    if (owner != nullptr)
        FxParamList::Add(&owner->params, param);
    if (callNow && callback != nullptr)
        callback(param, owner);
}

void FxParam::InitRange(FxParam* param, float min, float max, float defaultValue)
{
    Init(param, nullptr, nullptr, min, max, defaultValue, nullptr, false);
}

float FxParam::Clamp(float x) const
{
    if (!(x >= min))
        return min;
    return x > max ? max : x;
}

void FxParam::Set(float x)
{
    const float clamped = Clamp(x);
    // A value that is NaN (only a NaN default can be) always counts as different.
    if (clamped != value)
    {
        value = clamped;
        Notify();
    }
}

void FxParam::Notify()
{
    if (callback != nullptr)
        callback(this, owner);
}

void FxParam::SetPending(float x)
{
    // The value is complete before the flag is seen: the flag's exchange is sequentially consistent,
    // so it releases the store before it.
    pendingValue.store(x, std::memory_order_relaxed);
    MarkPending();
}

void FxParam::MarkPending()
{
    pendingFlag.exchange(1, std::memory_order_seq_cst);
    // After the flag, so a scan that takes the list's hint sees the flag, or the hint stays raised.
    if (owner != nullptr)
        FxParamList::RaisePending(&owner->params);
}

bool FxParam::TakePending()
{
    int expected = 1;
    return pendingFlag.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
}

bool FxParam::ApplyPending()
{
    return TryApplyPending() == FxPendingTake::taken;
}

FxPendingTake FxParam::TryApplyPending()
{
    // A plain read first, so an idle parameter costs one load; the owner's idleness next, so a value
    // stays pending while the effect ramps; only the taken flag licenses reading the value.
    if (pendingFlag.load(std::memory_order_relaxed) == 0)
        return FxPendingTake::none;
    if (owner != nullptr && !owner->IsIdle())
        return FxPendingTake::waiting;
    if (!TakePending())
        return FxPendingTake::none;
    Set(pendingValue.load(std::memory_order_relaxed));
    return FxPendingTake::taken;
}
