/*
 * Stamps events with one shared sample clock, converted to seconds, and passes them through
 * separate rings; pushes between two clock advances carry the same time.
 */
#include "engine/dsp/EventFifo.h"

#include "engine/dsp/AllocHooks.h"

EventFifo* EventFifoCreate(float sampleRate, int numQueues, int capacity)
{
    // Written as a negation so that a NaN rate is refused too.
    if (!(sampleRate > 0.0f) || capacity < 1)
        return nullptr;
    auto* fifo = static_cast<EventFifo*>(MemAllocZeroed(sizeof(EventFifo)));
    if (fifo == nullptr)
        return nullptr;
    int queues = numQueues < 1 ? 1 : numQueues;
    queues = queues > kEventFifoMaxQueues ? kEventFifoMaxQueues : queues;
    fifo->sampleRate = sampleRate;
    fifo->numQueues = queues;
    fifo->sampleClock = 0;
    for (int q = 0; q < queues; ++q)
    {
        fifo->queues[q] = RecordRingCreate(capacity);
        if (fifo->queues[q] == nullptr)
        {
            // Slots not yet filled are still null from the zeroed allocation, so a half-built
            // object can be destroyed.
            EventFifoDestroy(fifo);
            return nullptr;
        }
    }
    return fifo;
}

void EventFifoDestroy(EventFifo* fifo)
{
    if (fifo == nullptr)
        return;
    for (RecordRing*& ring : fifo->queues)
    {
        RecordRingDestroy(ring);
        ring = nullptr;
    }
    MemFree(fifo);
}

double EventFifoTime(const EventFifo* fifo, uint64_t clock)
{
    // Divides in double: a float counts whole samples exactly only up to 2^24, about 350 s at
    // 48000 Hz.
    return static_cast<double>(clock) / static_cast<double>(fifo->sampleRate);
}

void EventFifoPushRecord(EventFifo* fifo, RecordRing* ring, int type, float value)
{
    const FxEvent event = {EventFifoTime(fifo, fifo->sampleClock), type, value};
    RecordRingPush(ring, &event);
}

void EventFifoPop(EventFifo* fifo, int queue, FxEvent* out, int* count)
{
    if (count == nullptr)
        return;
    if (fifo == nullptr || out == nullptr || queue < 0 || queue >= fifo->numQueues || *count <= 0)
    {
        *count = 0;
        return;
    }
    RecordRing* ring = fifo->queues[queue];
    int moved = 0;
    // The limit is tested before the pop, so a record that does not fit stays queued.
    while (moved < *count && RecordRingPop(ring, &out[moved]) != 0)
        ++moved;
    *count = moved;
}

void EventFifoResetClock(EventFifo* fifo)
{
    // Records already queued keep their old times, so popped times can step backwards after this.
    fifo->sampleClock = 0;
}
