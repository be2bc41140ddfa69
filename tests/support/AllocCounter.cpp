#include "tests/support/AllocCounter.h"

#include <cstdlib>

std::atomic<int> AllocCounter::allocCount{0};
std::atomic<int> AllocCounter::freeCount{0};
std::atomic<bool> AllocCounter::failAll{false};
std::atomic<int> AllocCounter::allowedBeforeFailure{-1};

AllocCounter::AllocCounter() : savedHooks(gAllocHooks)
{
    reset();
    failAll.store(false);
    allowedBeforeFailure.store(-1);
    gAllocHooks.alloc = &countingAlloc;
    gAllocHooks.free = &countingFree;
    gAllocHooks.fallbackAlloc = nullptr;
}

AllocCounter::~AllocCounter()
{
    gAllocHooks = savedHooks;
}

void AllocCounter::reset()
{
    allocCount.store(0);
    freeCount.store(0);
}

void* AllocCounter::countingAlloc(size_t size)
{
    allocCount.fetch_add(1);
    if (failAll.load())
        return nullptr;
    int allowed = allowedBeforeFailure.load();
    while (allowed >= 0)
    {
        if (allowed == 0)
            return nullptr;
        if (allowedBeforeFailure.compare_exchange_weak(allowed, allowed - 1))
            break;
    }
    return malloc(size);
}

void AllocCounter::countingFree(void* pointer)
{
    freeCount.fetch_add(1);
    free(pointer);
}
