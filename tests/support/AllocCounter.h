// Test fixture: while alive, routes the engine's allocation hooks through counters
// and can make allocations fail, to show that a path allocates nothing or copes
// with a failed allocation. Restores the previous hooks when destroyed. Install it
// before the threads under test start.
#pragma once

#include "engine/base/AllocHooks.h"

#include <atomic>

class AllocCounter
{
public:
    AllocCounter();
    ~AllocCounter();
    AllocCounter(const AllocCounter&) = delete;
    AllocCounter& operator=(const AllocCounter&) = delete;

    // Engine allocations (MemAlloc, MemAllocZeroed) since construction or the last reset.
    int allocations() const { return allocCount.load(); }
    // Engine frees of non-null pointers since construction or the last reset.
    int frees() const { return freeCount.load(); }
    // Zeroes both counters.
    void reset();
    // Makes every allocation fail (including the fallback) while on.
    void setFailing(bool failing) { failAll.store(failing); }
    // Lets the next n allocations succeed and fails every one after them; -1 turns this off.
    void failAfter(int n) { allowedBeforeFailure.store(n); }

private:
    static void* countingAlloc(size_t size);
    static void countingFree(void* pointer);

    AllocHooks savedHooks;
    static std::atomic<int> allocCount;
    static std::atomic<int> freeCount;
    static std::atomic<bool> failAll;
    static std::atomic<int> allowedBeforeFailure;
};

// Counts every heap allocation of one thread (malloc family and operator new, inside or outside the
// engine's hooks), for tests that prove a routine allocates nothing at all.
//
// Linking it into a test binary hooks the process's allocator: in a plain build it replaces malloc,
// calloc, realloc and the aligned allocators with thin forwarders to the C library's own allocator
// (operator new reaches them through malloc); under AddressSanitizer or ThreadSanitizer, whose
// allocators must stay in place, it installs the sanitizer's allocation hook instead. Either way the
// hook only counts, and only on a thread that holds an armed counter. Counters on one thread must
// not overlap, and the destructor must run on the constructing thread.
class HeapAllocCounter
{
public:
    // Arms counting for the calling thread, starting from 0.
    HeapAllocCounter();
    // Disarms counting for the calling thread.
    ~HeapAllocCounter();
    HeapAllocCounter(const HeapAllocCounter&) = delete;
    HeapAllocCounter& operator=(const HeapAllocCounter&) = delete;

    // Allocations seen on this thread since construction.
    long count() const;
    // Stops counting until resume (so the test's own set-up is not counted).
    void pause();
    // Counts again after pause.
    void resume();
};
