// Process-wide allocation hooks through which every engine object and buffer is
// allocated and freed. All hooks are null at load, so every allocation goes to
// malloc and free; a host application or a test may install hooks before any
// engine object exists (they are read without a lock and must not change while
// the engine runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

struct AllocHooks
{
    void* (*fallbackAllocEx)(size_t size);                             // tried when allocEx/malloc failed
    void* (*fallbackAlloc)(size_t size);                               // tried when alloc/malloc failed
    void* (*allocEx)(size_t size, intptr_t a, intptr_t b, intptr_t c); // replaces malloc (second family)
    void* (*alloc)(size_t size);                                       // replaces malloc (engine family)
    void (*freeEx)(void* pointer, intptr_t a, intptr_t b, intptr_t c); // replaces free (second family)
    void (*free)(void* pointer);                                       // replaces free (engine family)
};

// The process-wide hooks; all null at load.
extern AllocHooks gAllocHooks;

// Allocates n bytes (alloc hook or malloc, then the fallback) and zero-fills them; null when every
// attempt failed. Not for the audio thread.
void* MemAllocZeroed(size_t n);
// Allocates n bytes like MemAllocZeroed without zero-filling; null when every attempt failed.
void* MemAlloc(size_t n);
// Frees p through the free hook or free; does nothing for null.
void MemFree(void* p);
// Zero-fills n bytes at p; does nothing for null.
void MemClear(void* p, size_t n);

// Second family: like MemAllocZeroed, through allocEx (given a, b, c) and fallbackAllocEx.
void* MemAllocZeroedEx(size_t n, intptr_t a, intptr_t b, intptr_t c);
// Second family: like MemAlloc, through allocEx (given a, b, c) and fallbackAllocEx.
void* MemAllocEx(size_t n, intptr_t a, intptr_t b, intptr_t c);
// Second family: frees p through freeEx (given a, b, c) or free; does nothing for null.
void MemFreeEx(void* p, intptr_t a, intptr_t b, intptr_t c);

// The create of an engine record: a T from MemAlloc, initialised by init(record, args...); null
// when memory is short or init fails (init then holds nothing, and the record is freed again).
template <typename T, typename... Params, typename... Args>
T* MemCreateRecord(bool (*init)(T*, Params...), Args&&... args)
{
    T* record = static_cast<T*>(MemAlloc(sizeof(T)));
    if (record == nullptr)
        return nullptr;
    if (!init(record, std::forward<Args>(args)...))
    {
        MemFree(record);
        return nullptr;
    }
    return record;
}

// Frees p through MemFree and sets it to null (the free of a record's buffer); null is ignored.
template <typename T>
void MemFreeAndNull(T*& p)
{
    MemFree(p);
    p = nullptr;
}

// The destroy of an engine record: free(record) frees its contents, then MemFree the record; null
// is ignored.
template <typename T>
void MemDestroyRecord(T* record, void (*free)(T*))
{
    if (record == nullptr)
        return;
    free(record);
    MemFree(record);
}
