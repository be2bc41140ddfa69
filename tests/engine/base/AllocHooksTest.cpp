/*
 * The tests put recording, dirty or failing functions into the global gAllocHooks, call the plain
 * and the Ex allocation functions, and read the shared seen record to learn which hook ran and
 * with what arguments. The fixture saves the hook table before each of its tests and puts it back
 * afterwards, so a test may end with its hooks still installed. The last two tests use
 * AllocCounter instead of hand-written hooks, the final one to balance the records taken and given
 * back around init and free callbacks.
 */
#include "engine/base/AllocHooks.h"

#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Hooks that record what they were given; the dirty allocator fills its blocks with 0xab so
// zero-filling is visible.
struct Seen
{
    // Both dirtyAlloc and failingAlloc raise allocs, so refused requests count too. A request
    // served by fallback raises fallbacks and, through dirtyAlloc, allocs as well.
    int allocs = 0, fallbacks = 0, frees = 0;
    intptr_t a = 0, b = 0, c = 0;
};
Seen seen;

void* dirtyAlloc(size_t n)
{
    ++seen.allocs;
    void* p = malloc(n);
    memset(p, 0xab, n);
    return p;
}
void* failingAlloc(size_t)
{
    ++seen.allocs;
    return nullptr;
}
void* fallback(size_t n)
{
    ++seen.fallbacks;
    return dirtyAlloc(n);
}
void* failingAllocEx(size_t, intptr_t a, intptr_t b, intptr_t c)
{
    seen.a = a;
    seen.b = b;
    seen.c = c;
    return nullptr;
}
void recordingFree(void* p)
{
    ++seen.frees;
    free(p);
}
void recordingFreeEx(void* p, intptr_t a, intptr_t b, intptr_t c)
{
    // Going through recordingFree makes frees the total of both families. The arguments then
    // overwrite those left by failingAllocEx, so a test must check the allocation's arguments
    // before it frees.
    recordingFree(p);
    seen.a = a;
    seen.b = b;
    seen.c = c;
}

class AllocHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = gAllocHooks;
        // The record is a global that outlives the fixture, so counts from an earlier test would
        // otherwise leak into this one.
        seen = Seen{};
    }
    void TearDown() override { gAllocHooks = saved; }
    AllocHooks saved{};
};

bool allZero(const void* p, size_t n)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
    {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}
} // namespace

TEST_F(AllocHooksTest, NoHooksAtLoad)
{
    // The table was copied in SetUp, before any test body ran, so a hook left installed by an
    // earlier test would also show up here.
    EXPECT_EQ(saved.alloc, nullptr);
    EXPECT_EQ(saved.free, nullptr);
    EXPECT_EQ(saved.fallbackAlloc, nullptr);
    EXPECT_EQ(saved.allocEx, nullptr);
    EXPECT_EQ(saved.freeEx, nullptr);
    EXPECT_EQ(saved.fallbackAllocEx, nullptr);
}

TEST_F(AllocHooksTest, ZeroedAllocationIsZeroFilledEvenFromADirtyHook)
{
    gAllocHooks.alloc = &dirtyAlloc;
    void* p = MemAllocZeroed(333);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, 333));
    void* q = MemAlloc(16); // not zero-filled: the hook's 0xab stays
    EXPECT_EQ(static_cast<unsigned char*>(q)[0], 0xab);
    // Both blocks came from malloc inside dirtyAlloc, so recordingFree may hand them to free.
    gAllocHooks.free = &recordingFree;
    MemFree(p);
    MemFree(q);
    EXPECT_EQ(seen.allocs, 2);
    EXPECT_EQ(seen.frees, 2);
}

TEST_F(AllocHooksTest, FallbackServesWhenTheAllocatorFails)
{
    gAllocHooks.alloc = &failingAlloc;
    EXPECT_EQ(MemAlloc(8), nullptr); // no fallback installed
    gAllocHooks.fallbackAlloc = &fallback;
    void* p = MemAllocZeroed(64);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, 64));
    // The earlier MemAlloc(8) ran before the fallback was installed, so only the 64-byte request
    // reached it.
    EXPECT_EQ(seen.fallbacks, 1);
    MemFree(p);
}

TEST_F(AllocHooksTest, FreeOfNullCallsNoHook)
{
    gAllocHooks.free = &recordingFree;
    gAllocHooks.freeEx = &recordingFreeEx;
    MemFree(nullptr);
    MemFreeEx(nullptr, 1, 2, 3);
    // Zero here clears both free hooks at once, because recordingFreeEx also counts through
    // recordingFree.
    EXPECT_EQ(seen.frees, 0);
    MemClear(nullptr, 10); // does nothing
}

TEST_F(AllocHooksTest, SecondFamilyPassesCallerArgumentsToItsHookOnly)
{
    gAllocHooks.allocEx = &failingAllocEx;
    gAllocHooks.fallbackAllocEx = &fallback;
    gAllocHooks.freeEx = &recordingFreeEx;
    gAllocHooks.alloc = &failingAlloc; // the engine family is not involved
    void* p = MemAllocZeroedEx(32, 7, 8, 9);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, 32));
    EXPECT_EQ(seen.a, 7);
    EXPECT_EQ(seen.b, 8);
    EXPECT_EQ(seen.c, 9);
    EXPECT_EQ(seen.fallbacks, 1);
    // If the request had strayed into failingAlloc, this would be 2.
    EXPECT_EQ(seen.allocs, 1); // the fallback's own dirty allocation only
    MemFreeEx(p, 4, 5, 6);
    EXPECT_EQ(seen.frees, 1);
    // The 4 replaces the 7 from the allocation: the free hook gets the arguments of its own call.
    EXPECT_EQ(seen.a, 4);
}

TEST_F(AllocHooksTest, AllocCounterCountsAndFails)
{
    AllocCounter counter;
    void* p = MemAlloc(4);
    MemFree(p);
    EXPECT_EQ(counter.allocations(), 1);
    EXPECT_EQ(counter.frees(), 1);
    // The limit counts from this call, not from the counter's creation: one allocation has already
    // been made, yet the next still succeeds and only the one after it fails.
    counter.failAfter(1);
    void* ok = MemAlloc(4);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(MemAlloc(4), nullptr);
    MemFree(ok);
    counter.failAfter(-1);
    counter.setFailing(true);
    EXPECT_EQ(MemAllocZeroed(4), nullptr);
}

namespace
{
// A record whose init succeeds or fails as asked and counts the calls of its init and free.
struct Probe
{
    int value;
};
int probeInits = 0, probeFrees = 0;
bool initProbe(Probe* probe, int value, bool succeed)
{
    ++probeInits;
    probe->value = value;
    return succeed;
}
void freeProbe(Probe*)
{
    ++probeFrees;
}
} // namespace

TEST(AllocHooksRecords, CreateAndDestroyGiveBackEveryRecordTheyTook)
{
    probeInits = probeFrees = 0;
    AllocCounter counter;
    Probe* probe = MemCreateRecord(initProbe, 42, true);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->value, 42);
    MemDestroyRecord(probe, freeProbe);
    EXPECT_EQ(probeFrees, 1);
    EXPECT_EQ(counter.frees(), 1);

    // A failed init holds nothing, so only the record goes back; free is not called.
    EXPECT_EQ(MemCreateRecord(initProbe, 1, false), nullptr);
    // The failed create took a second record and returned it itself, so both totals go from 1 to 2
    // while probeFrees stays at 1.
    EXPECT_EQ(counter.allocations(), 2);
    EXPECT_EQ(counter.frees(), 2);
    EXPECT_EQ(probeFrees, 1);

    // No memory: init never runs.
    counter.setFailing(true);
    EXPECT_EQ(MemCreateRecord(initProbe, 1, true), nullptr);
    // The two inits are those of the successful and the refused record; the create without memory
    // adds none.
    EXPECT_EQ(probeInits, 2);

    MemDestroyRecord(static_cast<Probe*>(nullptr), freeProbe); // ignored
    EXPECT_EQ(probeFrees, 1);
    EXPECT_EQ(counter.frees(), 2);
}
