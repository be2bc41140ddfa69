#pragma once

#include "engine/dsp/FxEvent.h"

#include <atomic>

// Lock-free single-producer, single-consumer ring of FxEvent records. The producer
// owns writeIndex, the consumer readIndex; count is the only shared word.
struct RecordRing
{
    int recordSize;         // bytes of one FxEvent
    int capacity;           // records
    std::atomic<int> count; // records held
    FxEvent* data;          // capacity records, zeroed
    int readIndex;          // consumer's slot
    int writeIndex;         // producer's slot
};

// Allocates a ring of capacity records (at least 1); null when memory is short or capacity < 1.
RecordRing* RecordRingCreate(int capacity);
// Frees the data and the ring; null is ignored.
void RecordRingDestroy(RecordRing* ring);
// Producer side: copies the record in and publishes it; returns 1. Does not test for room.
int RecordRingPush(RecordRing* ring, const FxEvent* record);
// Consumer side: copies the oldest record out and releases its slot; 0 when empty.
int RecordRingPop(RecordRing* ring, FxEvent* out);
// Whether the ring holds capacity records (producer side). Inline, as every event push asks it.
inline bool RecordRingIsFull(const RecordRing* ring)
{
    return ring->count.load(std::memory_order_acquire) >= ring->capacity;
}
