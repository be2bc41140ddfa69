/*
 * Keeps items in a circular buffer, copying them in and out as raw bytes, so they must be
 * trivially copyable. Both indices wrap to 0 at capacity and are equal when the ring is empty and
 * when it is full; count tells the two apart. A push into a full ring first makes room, by growing
 * or by giving up the oldest item, and then writes.
 */
#include "engine/fx/ArrayList.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"

#include <cstring>

namespace
{
unsigned char* slot(const ArrayList* list, uint32_t index)
{
    // Widening before the multiplication keeps the byte offset from wrapping at 32 bits.
    return list->buffer + static_cast<size_t>(index) * list->itemSize;
}

// Doubles the ring, moving the oldest item to slot 0; false with the ring untouched on failure.
bool grow(ArrayList* list)
{
    const uint32_t oldCapacity = list->capacity;
    const uint32_t newCapacity = oldCapacity * 2;
    if (OvLogGetLevel() >= OvLogLevelDebug)
        OvLogDebug("ArrayList", "growing array from %d to %d items", static_cast<int>(oldCapacity),
                   static_cast<int>(newCapacity));
    unsigned char* larger = nullptr;
    // The first test catches a doubling that wraps, as 2^31 slots would become 0, and so also
    // keeps the division from dividing by zero.
    if (newCapacity > oldCapacity && list->itemSize <= SIZE_MAX / newCapacity)
        larger = static_cast<unsigned char*>(MemAlloc(static_cast<size_t>(newCapacity) * list->itemSize));
    if (larger == nullptr)
    {
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError("ArrayList", "could not grow array from %d to %d items", static_cast<int>(oldCapacity),
                       static_cast<int>(newCapacity));
        return false;
    }
    // A full ring: the items run from readIndex to the end, then from the start up to readIndex.
    const size_t tailBytes = static_cast<size_t>(oldCapacity - list->readIndex) * list->itemSize;
    const size_t headBytes = static_cast<size_t>(list->readIndex) * list->itemSize;
    // With 4 slots and readIndex 3, slot 3 moves to slot 0 and slots 0 to 2 move to 1 to 3, so
    // writeIndex becomes 4.
    memcpy(larger, slot(list, list->readIndex), tailBytes);
    memcpy(larger + tailBytes, list->buffer, headBytes);
    MemFree(list->buffer);
    list->buffer = larger;
    list->writeIndex = oldCapacity;
    list->readIndex = 0;
    list->capacity = newCapacity;
    return true;
}
} // namespace

bool ArrayListInit(ArrayList* list, size_t itemSize, uint32_t capacity, bool growable)
{
    // Set before any check, so a failed call leaves an empty list that refuses pushes.
    list->writeIndex = 0;
    list->readIndex = 0;
    list->count = 0;
    list->itemSize = itemSize;
    list->growable = growable;
    list->buffer = nullptr;
    list->capacity = 0;
    if (itemSize == 0 || capacity == 0 || itemSize > SIZE_MAX / capacity)
        return false;
    list->buffer = static_cast<unsigned char*>(MemAlloc(static_cast<size_t>(capacity) * itemSize));
    if (list->buffer == nullptr)
        return false;
    list->capacity = capacity;
    return true;
}

bool ArrayListPush(ArrayList* list, const void* item)
{
    // Without this, an unallocated list would look full, as its count and capacity are both 0.
    if (list->buffer == nullptr || list->capacity == 0)
        return false;
    if (list->count == list->capacity)
    {
        if (list->growable)
        {
            if (!grow(list))
                return false;
        }
        else
        {
            if (OvLogGetLevel() >= OvLogLevelDebug)
                OvLogDebug("ArrayList", "array full (%d items), discarding oldest",
                           static_cast<int>(list->capacity));
            // In a full ring the oldest slot is also the write slot, so the new item overwrites
            // the one dropped here.
            list->readIndex = list->readIndex + 1 == list->capacity ? 0 : list->readIndex + 1;
            list->count -= 1;
        }
    }
    memcpy(slot(list, list->writeIndex), item, list->itemSize);
    list->writeIndex = list->writeIndex + 1 == list->capacity ? 0 : list->writeIndex + 1;
    list->count += 1;
    return true;
}

bool ArrayListPop(ArrayList* list, void* out)
{
    if (list->count == 0)
        return false;
    // The caller's out must have room for itemSize bytes.
    memcpy(out, slot(list, list->readIndex), list->itemSize);
    list->readIndex = list->readIndex + 1 == list->capacity ? 0 : list->readIndex + 1;
    list->count -= 1;
    return true;
}

void ArrayListFree(ArrayList* list)
{
    MemFree(list->buffer);
    list->buffer = nullptr;
    list->capacity = 0;
    list->count = 0;
    list->readIndex = 0;
    list->writeIndex = 0;
}
