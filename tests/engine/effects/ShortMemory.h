#pragma once

// Test helper: builds a record with each of its allocations failing in turn, up to the first
// complete build. Every shorter build must report failure (null, or false from an init); what it
// got is freed, which the sanitizer build's leak check confirms.

#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

// create() returns a record or null; destroy(record) frees one. Returns the allocations a complete
// build takes.
template <typename Create, typename Destroy> int ExpectCreateFailsCleanly(Create create, Destroy destroy)
{
    AllocCounter counter;
    for (int allowed = 0; allowed < 200; ++allowed)
    {
        counter.failAfter(allowed);
        auto* record = create();
        counter.failAfter(-1);
        if (record != nullptr)
        {
            destroy(record);
            return allowed;
        }
    }
    ADD_FAILURE() << "no complete build within 200 allocations";
    return -1;
}
