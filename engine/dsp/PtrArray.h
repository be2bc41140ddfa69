// A counted array of pointers with a forward iterator.
#pragma once

struct PtrArray
{
    void** items; // allocated with MemAlloc; null when empty
    int capacity;
    int count;
};

struct PtrArrayIter
{
    int index;
    const PtrArray* array;
};

// Number of items.
int PtrArrayCount(const PtrArray* array);
// Forgets every item (count 0); the item array stays.
void PtrArrayClear(PtrArray* array);
// Frees the item array (MemFree) and empties the array.
void PtrArrayFree(PtrArray* array);
// Starts iter at index 0 over array.
void PtrArrayIterInit(PtrArrayIter* iter, const PtrArray* array);
// Returns the item at the iterator and advances it; null past the last item or without an array.
void* PtrArrayIterNext(PtrArrayIter* iter);
// Clears the iterator (index 0, no array).
void PtrArrayIterReset(PtrArrayIter* iter);
