#include "engine/fx/FxParamList.h"

#include "engine/dsp/AllocHooks.h"
#include "engine/fx/Fx.h"
#include "engine/fx/FxParam.h"
#include "plugin/core/OvLog.h"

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

bool FxParamList::TakePendingHint(FxParamList* list)
{
    if (list->scanEveryCall)
        return true;
    // A plain read first, so a call with nothing handed over costs one load and no locked operation.
    // A raise this read misses is not lost: it stays in the hint for a later call.
    if (list->pendingHint.load(std::memory_order_relaxed) == 0)
        return false;
    // Cleared before the scan: a flag raised after this point raises the hint again after it.
    return list->pendingHint.exchange(0, std::memory_order_acquire) != 0;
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
