/*
 * Counts allocations at two levels. One counter points the engine's hook table at static
 * functions, so its totals and failure switches are static atomics shared by all threads, and the
 * saved table goes back on destruction. The other works below that: replaced malloc-family
 * functions, or a sanitizer hook, call NoteAllocation, which adds to a per-thread total only while
 * that thread is armed. Pausing just disarms, so the total stays readable and carries on after
 * resume.
 */
#include "tests/support/AllocCounter.h"

#include <cstddef>
#include <cstdlib>

std::atomic<int> AllocCounter::allocCount{0};
std::atomic<int> AllocCounter::freeCount{0};
std::atomic<bool> AllocCounter::failAll{false};
std::atomic<int> AllocCounter::allowedBeforeFailure{-1};

AllocCounter::AllocCounter() : savedHooks(gAllocHooks)
{
    // The state is static, so totals and failure settings left by an earlier counter are cleared
    // before the hooks go live.
    reset();
    failAll.store(false);
    allowedBeforeFailure.store(-1);
    gAllocHooks.alloc = &countingAlloc;
    gAllocHooks.free = &countingFree;
    // A fallback left in place would bypass countingAlloc and so escape both the count and the
    // forced failures.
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
    // A negative budget skips the loop. After failAfter(2) two calls take it 2 to 1 to 0; the
    // third finds 0 and fails, and so do later ones because 0 is never lowered. If another thread
    // changes the budget first, the exchange reloads allowed and the checks run again.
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

// ---- HeapAllocCounter ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEX_ALLOC_COUNTER_SANITIZER 1
// Part of the sanitizer runtimes' common interface (not declared by every compiler's headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#else
#define TARVEX_ALLOC_COUNTER_SANITIZER 0
#endif

namespace
{
// Per-thread state, read inside the allocator: initial-exec TLS needs no allocation of its own.
__attribute__((tls_model("initial-exec"))) thread_local bool tArmed = false;
__attribute__((tls_model("initial-exec"))) thread_local long tCount = 0;

inline void NoteAllocation()
{
    if (tArmed)
        ++tCount;
}

#if TARVEX_ALLOC_COUNTER_SANITIZER
void OnSanitizerMalloc(const volatile void*, size_t)
{
    NoteAllocation();
}

void OnSanitizerFree(const volatile void*) {}

// The sanitizer accepts only a few hooks per process: install ours once.
void InstallSanitizerHook()
{
    // The initialiser of a local static runs once even when several threads create their first
    // counter together.
    static const bool installed = []
    {
        __sanitizer_install_malloc_and_free_hooks(OnSanitizerMalloc, OnSanitizerFree);
        return true;
    }();
    (void)installed;
}
#endif
} // namespace

#if !TARVEX_ALLOC_COUNTER_SANITIZER
// The C library's allocator under its internal names; the replacements below forward to it, so
// memory from any entry point can be released through any other.
extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* pointer, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void __libc_free(void* pointer);

    void* malloc(size_t size)
    {
        NoteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        NoteAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, size_t size)
    {
        // Adds one per call, even when the block is resized in place.
        NoteAllocation();
        return __libc_realloc(pointer, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        NoteAllocation();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        NoteAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, size_t alignment, size_t size)
    {
        NoteAllocation();
        // A power of two shares no bit with itself minus one: 32 & 31 is 0, but 24 & 23 is 16, so
        // 24 is refused. Both error returns leave *out untouched.
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr && size != 0)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }

    void free(void* pointer)
    {
        __libc_free(pointer);
    }
}
#endif

HeapAllocCounter::HeapAllocCounter()
{
#if TARVEX_ALLOC_COUNTER_SANITIZER
    InstallSanitizerHook();
#endif
    tCount = 0;
    tArmed = true;
}

HeapAllocCounter::~HeapAllocCounter()
{
    tArmed = false;
}

long HeapAllocCounter::count() const
{
    return tCount;
}

void HeapAllocCounter::pause()
{
    tArmed = false;
}

void HeapAllocCounter::resume()
{
    tArmed = true;
}
