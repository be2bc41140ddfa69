// Counts heap allocations made by one thread, for tests that prove a routine allocates nothing.
//
// Linking this file into a test binary hooks every allocation of the process: in a plain build it
// replaces malloc, calloc, realloc and the aligned allocators with thin forwarders to the C
// library's own allocator (operator new reaches them through malloc); under AddressSanitizer or
// ThreadSanitizer, whose allocators must stay in place, it installs the sanitizer's allocation
// hook instead. Either way the hook only counts, and only on a thread that holds an armed counter.
#pragma once

// Counts the allocations of the constructing thread from construction until destruction.
// Counters on one thread must not overlap; the destructor must run on the constructing thread.
class AllocCounter
{
public:
    // Arms counting for the calling thread, starting from 0.
    AllocCounter();
    // Disarms counting for the calling thread.
    ~AllocCounter();
    AllocCounter(const AllocCounter&) = delete;
    AllocCounter& operator=(const AllocCounter&) = delete;

    // Allocations (malloc family and operator new) seen on this thread since construction.
    long Count() const;
    // Stops counting until Resume (allocations made by the test's own set-up are not counted).
    void Pause();
    // Counts again after Pause.
    void Resume();
};
