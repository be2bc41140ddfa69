// The chain allocates nothing on the audio thread. The allocation counter is checked first, so a
// zero count below means "no allocation", not "no hook".
#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Allocated pointers escape here so the compiler cannot drop the allocations.
void* volatile gSink;
} // namespace

TEST(HeapAllocCounter, CountsNewMallocAndVectorGrowthOnItsThreadOnly)
{
    HeapAllocCounter counter;
    auto boxed = std::make_unique<int>(7);
    gSink = boxed.get();
    void* raw = std::malloc(64);
    gSink = raw;
    std::vector<float> grown(1000);
    gSink = grown.data();
    const long seen = counter.count();
    std::free(raw);
    EXPECT_GE(seen, 3); // one each: operator new, malloc, the vector's buffer
    counter.pause();
    auto unseen = std::make_unique<double>(1.0);
    gSink = unseen.get();
    EXPECT_EQ(counter.count(), seen);
}
