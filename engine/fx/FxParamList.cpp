#include "engine/fx/FxParamList.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/fx/Fx.h"
#include "engine/fx/FxParam.h"

namespace
{
constexpr int initialCapacity = 16;
}

void FxParamList::Init(FxParamList* list, const char* name)
{
    list->name = name != nullptr ? name : "";
    list->count = 0;
    list->items = static_cast<FxParam**>(MemAllocZeroed(initialCapacity * sizeof(FxParam*)));
    list->capacity = list->items != nullptr ? initialCapacity : 0;
    list->pendingHint.store(0, std::memory_order_relaxed);
    list->scanEveryCall = false;
}

int FxParamList::Add(FxParamList* list, FxParam* p)
{
    if (p == nullptr)
        return -1;
    if (list->count == list->capacity)
    {
        const int newCapacity = list->capacity > 0 ? list->capacity * 2 : initialCapacity;
        FxParam** larger =
            static_cast<FxParam**>(MemAllocZeroed(static_cast<size_t>(newCapacity) * sizeof(FxParam*)));
        if (larger == nullptr)
        {
            if (OvLogGetLevel() >= OvLogLevelError)
                OvLogError("FxParamList", "%s: could not grow parameter list from %d to %d", list->name,
                           list->capacity, newCapacity);
            return -1;
        }
        for (int i = 0; i < list->count; ++i)
            larger[i] = list->items[i];
        MemFree(list->items);
        list->items = larger;
        list->capacity = newCapacity;
    }
    list->items[list->count] = p;
    // A parameter's hand-off raises its owner's hint only; in any other list it would go unseen.
    if (p->owner == nullptr || &p->owner->params != list)
        list->scanEveryCall = true;
    // The parameter may already hold a value handed over: the next take-over looks.
    RaisePending(list);
    return list->count++;
}

FxParam* FxParamList::Get(const FxParamList* list, int index)
{
    if (index < 0 || index >= list->count)
        return nullptr;
    return list->items[index];
}

int FxParamList::Count(const FxParamList* list)
{
    return list->count;
}

void FxParamList::RaisePending(FxParamList* list)
{
    // A read-modify-write with release: the parameter's flag (and value) raised before it are seen by
    // the scan whose acquiring exchange reads this hint, or by any later one, since every operation on
    // the hint is a read-modify-write and so continues the release sequence of each raise.
    list->pendingHint.exchange(1, std::memory_order_release);
}

void FxParamList::TakePendingHint(FxParamList* list)
{
    // Acquires what the raises released: every flag raised before a raise this exchange reads is seen
    // by the scan that follows.
    list->pendingHint.exchange(0, std::memory_order_acquire);
}

void FxParamList::KeepPending(FxParamList* list)
{
    // Publishes nothing new (the scan has seen the flag it leaves raised); being a read-modify-write it
    // keeps the writers' release sequences intact.
    list->pendingHint.exchange(1, std::memory_order_relaxed);
}

void FxParamList::Free(FxParamList* list)
{
    MemFree(list->items);
    list->items = nullptr;
    list->capacity = 0;
    list->count = 0;
}
