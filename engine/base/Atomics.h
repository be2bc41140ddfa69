// Atomic operations on 32-bit ints with a full barrier, audio-thread safe.
#pragma once

#include <atomic>
#include <cstdint>

// Adds 1 and returns the new value (INT32_MAX wraps to INT32_MIN).
int32_t AtomicIncrement(std::atomic<int32_t>* p);
// Subtracts 1 and returns the new value (INT32_MIN wraps to INT32_MAX).
int32_t AtomicDecrement(std::atomic<int32_t>* p);
// Sets *p to desired when it holds expected; returns whether it did.
bool AtomicCompareExchange(std::atomic<int32_t>* p, int32_t expected, int32_t desired);
