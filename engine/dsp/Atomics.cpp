#include "engine/dsp/Atomics.h"

int32_t AtomicIncrement(std::atomic<int32_t>* p)
{
    // fetch_add returns the value before the addition.
    return p->fetch_add(1, std::memory_order_seq_cst) + 1;
}

int32_t AtomicDecrement(std::atomic<int32_t>* p)
{
    return p->fetch_sub(1, std::memory_order_seq_cst) - 1;
}

bool AtomicCompareExchange(std::atomic<int32_t>* p, int32_t expected, int32_t desired)
{
    // expected is a local copy, so the value found on failure does not reach the caller.
    return p->compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
}
