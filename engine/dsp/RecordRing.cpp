#include "engine/dsp/RecordRing.h"

#include "engine/base/AllocHooks.h"

#include <new>

RecordRing* RecordRingCreate(int capacity)
{
    if (capacity < 1)
        return nullptr;
    void* memory = MemAllocZeroed(sizeof(RecordRing));
    if (memory == nullptr)
        return nullptr;
    auto* ring = new (memory) RecordRing;
    ring->recordSize = static_cast<int>(sizeof(FxEvent));
    ring->capacity = capacity;
    ring->count.store(0, std::memory_order_relaxed);
    ring->readIndex = 0;
    ring->writeIndex = 0;
    ring->data = static_cast<FxEvent*>(MemAllocZeroed(sizeof(FxEvent) * static_cast<size_t>(capacity)));
    if (ring->data == nullptr)
    {
        ring->~RecordRing();
        MemFree(memory);
        return nullptr;
    }
    return ring;
}

void RecordRingDestroy(RecordRing* ring)
{
    if (ring == nullptr)
        return;
    MemFree(ring->data);
    ring->~RecordRing();
    MemFree(ring);
}

int RecordRingPush(RecordRing* ring, const FxEvent* record)
{
    ring->data[ring->writeIndex] = *record;
    ring->writeIndex = ring->writeIndex + 1 < ring->capacity ? ring->writeIndex + 1 : 0;
    // Release: the record is complete before the consumer can see the new count.
    ring->count.fetch_add(1, std::memory_order_acq_rel);
    return 1;
}

int RecordRingPop(RecordRing* ring, FxEvent* out)
{
    // Acquire: a record counted here has been written completely.
    if (ring->count.load(std::memory_order_acquire) <= 0)
        return 0;
    *out = ring->data[ring->readIndex];
    ring->readIndex = ring->readIndex + 1 < ring->capacity ? ring->readIndex + 1 : 0;
    // Release: the slot is read before the producer may reuse it.
    ring->count.fetch_sub(1, std::memory_order_acq_rel);
    return 1;
}
