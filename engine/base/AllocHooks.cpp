#include "engine/base/AllocHooks.h"

#include <cstdlib>
#include <cstring>

AllocHooks gAllocHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void* MemAlloc(size_t n)
{
    void* p = gAllocHooks.alloc != nullptr ? gAllocHooks.alloc(n) : malloc(n);
    if (p == nullptr && gAllocHooks.fallbackAlloc != nullptr)
        p = gAllocHooks.fallbackAlloc(n);
    return p;
}

void* MemAllocZeroed(size_t n)
{
    void* p = MemAlloc(n);
    MemClear(p, n);
    return p;
}

void MemFree(void* p)
{
    if (p == nullptr)
        return;
    if (gAllocHooks.free != nullptr)
        gAllocHooks.free(p);
    else
        free(p);
}

void MemClear(void* p, size_t n)
{
    if (p != nullptr && n > 0)
        memset(p, 0, n);
}

void* MemAllocEx(size_t n, intptr_t a, intptr_t b, intptr_t c)
{
    void* p = gAllocHooks.allocEx != nullptr ? gAllocHooks.allocEx(n, a, b, c) : malloc(n);
    if (p == nullptr && gAllocHooks.fallbackAllocEx != nullptr)
        p = gAllocHooks.fallbackAllocEx(n);
    return p;
}

void* MemAllocZeroedEx(size_t n, intptr_t a, intptr_t b, intptr_t c)
{
    void* p = MemAllocEx(n, a, b, c);
    MemClear(p, n);
    return p;
}

void MemFreeEx(void* p, intptr_t a, intptr_t b, intptr_t c)
{
    if (p == nullptr)
        return;
    if (gAllocHooks.freeEx != nullptr)
        gAllocHooks.freeEx(p, a, b, c);
    else
        free(p);
}
