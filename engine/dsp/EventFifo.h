#pragma once

#include "engine/dsp/FxEvent.h"
#include "engine/dsp/RecordRing.h"

#include <cstdint>

constexpr int kEventFifoMaxQueues = 8;

// Up to 8 single-producer, single-consumer event rings sharing one sample clock.
// The audio thread pushes and advances the clock; the message thread pops.
struct EventFifo
{
    float sampleRate;
    int numQueues;
    RecordRing* queues[kEventFifoMaxQueues];
    uint64_t sampleClock; // samples; written by the producer only
};

// Allocates numQueues (clamped to 1..8) rings of capacity records, clock 0; null when memory is
// short, capacity < 1 or the sample rate is not positive.
EventFifo* EventFifoCreate(float sampleRate, int numQueues, int capacity);
// Frees every ring and the header; null is ignored.
void EventFifoDestroy(EventFifo* fifo);
// Stores {clock / rate seconds, type, value} in a queue that has room (audio thread); EventFifoPush's
// second half.
void EventFifoPushRecord(EventFifo* fifo, RecordRing* ring, int type, float value);
// Posts {clock / rate seconds, type, value} to a queue (audio thread); dropped when the queue is
// full or the index is outside 0..numQueues-1. The checks are inline: with no display reading, every
// push is dropped.
inline void EventFifoPush(EventFifo* fifo, int queue, int type, float value)
{
    if (queue < 0 || queue >= fifo->numQueues)
        return;
    RecordRing* ring = fifo->queues[queue];
    if (RecordRingIsFull(ring))
        return;
    EventFifoPushRecord(fifo, ring, type, value);
}
// Moves up to *count records, oldest first, into out (message thread); *count := records moved,
// 0 for a bad queue index, a *count of 0 or less, or a null out.
void EventFifoPop(EventFifo* fifo, int queue, FxEvent* out, int* count);
// Advances the sample clock by n samples (audio thread). Inline, as every call of the chain and its
// gate advances it.
inline void EventFifoAdvance(EventFifo* fifo, uint64_t n)
{
    fifo->sampleClock += n;
}
// Sets the sample clock to 0 (audio thread).
void EventFifoResetClock(EventFifo* fifo);
// Event time in seconds for a clock value.
double EventFifoTime(const EventFifo* fifo, uint64_t clock);
