#include "engine/fx/FxParamList.h"

#include "engine/dsp/AllocHooks.h"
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

void FxParamList::Free(FxParamList* list)
{
    MemFree(list->items);
    list->items = nullptr;
    list->capacity = 0;
    list->count = 0;
}
