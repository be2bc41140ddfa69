#include "engine/base/Atomics.h"

// The new value is computed in unsigned arithmetic so that it wraps at the int limits, as the
// stored value does, instead of overflowing.
int32_t AtomicIncrement(std::atomic<int32_t>* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p->fetch_add(1, std::memory_order_seq_cst)) + 1u);
}

int32_t AtomicDecrement(std::atomic<int32_t>* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p->fetch_sub(1, std::memory_order_seq_cst)) - 1u);
}

bool AtomicCompareExchange(std::atomic<int32_t>* p, int32_t expected, int32_t desired)
{
    return p->compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
}
