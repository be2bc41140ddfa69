#include "engine/fx/FxParamList.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/fx/Fx.h"
#include "engine/fx/FxParam.h"

namespace
{
constexpr int initialCapacity = 16;
}

void FxParamList::Init(const char* newName)
{
    name = newName != nullptr ? newName : "";
    count = 0;
    items = static_cast<FxParam**>(MemAllocZeroed(initialCapacity * sizeof(FxParam*)));
    capacity = items != nullptr ? initialCapacity : 0;
    pendingHint.store(0, std::memory_order_relaxed);
    scanEveryCall = false;
}

int FxParamList::Add(FxParam* p)
{
    if (p == nullptr)
        return -1;
    if (count == capacity)
    {
        const int newCapacity = capacity > 0 ? capacity * 2 : initialCapacity;
        FxParam** larger =
            static_cast<FxParam**>(MemAllocZeroed(static_cast<size_t>(newCapacity) * sizeof(FxParam*)));
        if (larger == nullptr)
        {
            if (OvLogGetLevel() >= OvLogLevelError)
                OvLogError("FxParamList", "%s: could not grow parameter list from %d to %d", name, capacity,
                           newCapacity);
            return -1;
        }
        for (int i = 0; i < count; ++i)
            larger[i] = items[i];
        MemFree(items);
        items = larger;
        capacity = newCapacity;
    }
    items[count] = p;
    // A parameter's hand-off raises its owner's hint only; in any other list it would go unseen.
    if (p->owner == nullptr || &p->owner->params != this)
        scanEveryCall = true;
    // The parameter may already hold a value handed over: the next take-over looks.
    RaisePending();
    return count++;
}

FxParam* FxParamList::Get(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    return items[index];
}

int FxParamList::Count() const
{
    return count;
}

void FxParamList::RaisePending()
{
    // A read-modify-write with release: the parameter's flag (and value) raised before it are seen by
    // the scan whose acquiring exchange reads this hint, or by any later one, since every operation on
    // the hint is a read-modify-write and so continues the release sequence of each raise.
    pendingHint.exchange(1, std::memory_order_release);
}

void FxParamList::TakePendingHint()
{
    // Acquires what the raises released: every flag raised before a raise this exchange reads is seen
    // by the scan that follows.
    pendingHint.exchange(0, std::memory_order_acquire);
}

void FxParamList::KeepPending()
{
    // Publishes nothing new (the scan has seen the flag it leaves raised); being a read-modify-write it
    // keeps the writers' release sequences intact.
    pendingHint.exchange(1, std::memory_order_relaxed);
}

void FxParamList::Free()
{
    MemFree(items);
    items = nullptr;
    capacity = 0;
    count = 0;
}
