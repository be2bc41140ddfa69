/*
 * Counts, empties, frees and walks an array of untyped pointers, without ever freeing what the
 * pointers refer to.
 */
#include "engine/dsp/PtrArray.h"

#include "engine/base/AllocHooks.h"

int PtrArrayCount(const PtrArray* array)
{
    return array->count;
}

void PtrArrayClear(PtrArray* array)
{
    array->count = 0;
}

void PtrArrayFree(PtrArray* array)
{
    MemFree(array->items);
    array->items = nullptr;
    array->capacity = 0;
    array->count = 0;
}

void PtrArrayIterInit(PtrArrayIter* iter, const PtrArray* array)
{
    iter->index = 0;
    iter->array = array;
}

void* PtrArrayIterNext(PtrArrayIter* iter)
{
    const PtrArray* array = iter->array;
    // The count is read on each call, so clearing the array ends a walk; a stored null looks like
    // the end too.
    if (array == nullptr || array->items == nullptr || iter->index < 0 || iter->index >= array->count)
        return nullptr;
    return array->items[iter->index++];
}

void PtrArrayIterReset(PtrArrayIter* iter)
{
    iter->index = 0;
    iter->array = nullptr;
}
