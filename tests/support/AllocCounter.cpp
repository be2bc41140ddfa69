#include "tests/support/AllocCounter.h"

#include <cstddef>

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

AllocCounter::AllocCounter()
{
#if TARVEX_ALLOC_COUNTER_SANITIZER
    InstallSanitizerHook();
#endif
    tCount = 0;
    tArmed = true;
}

AllocCounter::~AllocCounter()
{
    tArmed = false;
}

long AllocCounter::Count() const
{
    return tCount;
}

void AllocCounter::Pause()
{
    tArmed = false;
}

void AllocCounter::Resume()
{
    tArmed = true;
}
