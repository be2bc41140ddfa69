// Owning pointers for the engine records the effect tests create: each record is destroyed with
// its own destroy function when the pointer goes.
#pragma once

#include "engine/dsp/EventFifo.h"
#include "engine/effects/DynCore.h"

#include <memory>

struct EventFifoDeleter
{
    void operator()(EventFifo* fifo) const { EventFifoDestroy(fifo); }
};
using FifoPtr = std::unique_ptr<EventFifo, EventFifoDeleter>;

struct DynCoreDeleter
{
    void operator()(DynCore* core) const { DynCoreDestroy(core); }
};
using CorePtr = std::unique_ptr<DynCore, DynCoreDeleter>;
