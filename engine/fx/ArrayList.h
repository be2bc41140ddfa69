// A FIFO ring of fixed-size items (the effect's command queue). A full ring either
// doubles or discards its oldest item. Audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayList
{
    uint32_t writeIndex;   // slot of the next push
    uint32_t readIndex;    // slot of the oldest item
    uint32_t count;        // items held
    size_t itemSize;       // bytes per item
    uint32_t capacity;     // slots
    bool growable;         // a full ring doubles (true) or discards its oldest item (false)
    unsigned char* buffer; // capacity x itemSize bytes from MemAlloc, not zeroed
};

// Empties the list and allocates room for capacity items of itemSize bytes; false (capacity 0, no
// buffer) when the allocation fails or a size is 0. Not for the audio thread.
bool ArrayListInit(ArrayList* list, size_t itemSize, uint32_t capacity, bool growable);
// Appends a copy of item. A full growable list doubles (logged at level 4+); a full fixed one drops its
// oldest item (logged at level 4+). Returns false, with the list untouched, when the doubled buffer
// cannot be allocated (logged as an error). Audio thread.
bool ArrayListPush(ArrayList* list, const void* item);
// Copies the oldest item to out and removes it; false when empty. Audio thread.
bool ArrayListPop(ArrayList* list, void* out);
// Frees the buffer and empties the list.
void ArrayListFree(ArrayList* list);
