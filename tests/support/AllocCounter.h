// Test fixture: while alive, routes the engine's allocation hooks through counters
// and can make allocations fail, to show that a path allocates nothing or copes
// with a failed allocation. Restores the previous hooks when destroyed. Install it
// before the threads under test start.
#pragma once

#include "engine/dsp/AllocHooks.h"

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
