#include "engine/fx/FxParam.h"

#include "engine/fx/Fx.h"
#include "engine/fx/FxParamList.h"

void FxParam::Init(Fx* newOwner, const char* newName, float newMin, float newMax, float newDefault,
                   FxParamCallback newCallback, bool callNow)
{
    min = newMin;
    max = newMax;
    defaultValue = newDefault;
    name = newName != nullptr ? newName : "";
    callback = newCallback;
    owner = newOwner;
    value = newDefault;
    pendingValue.store(newDefault, std::memory_order_relaxed);
    pendingFlag.store(0, std::memory_order_relaxed);
    if (owner != nullptr)
        owner->params.Add(this);
    if (callNow && callback != nullptr)
        callback(this, owner);
}

void FxParam::InitRange(float newMin, float newMax, float newDefault)
{
    Init(nullptr, nullptr, newMin, newMax, newDefault, nullptr, false);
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
        owner->params.RaisePending();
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
