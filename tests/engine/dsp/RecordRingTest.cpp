/*
 * Sends numbered FxEvent records through a small ring to check that they come out in push order,
 * then checks that capacities below one are refused.
 */
#include "engine/dsp/RecordRing.h"

#include <gtest/gtest.h>

namespace
{

TEST(RecordRing, PopsInPushOrderAcrossTheWrap)
{
    RecordRing* ring = RecordRingCreate(3);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->recordSize, static_cast<int>(sizeof(FxEvent)));
    FxEvent out{};
    EXPECT_EQ(RecordRingPop(ring, &out), 0);
    // Seven records through a ring of three, never more than two held.
    int next = 0;
    for (int i = 0; i < 7; ++i)
    {
        const FxEvent e = {static_cast<float>(i), FxEventLevel, static_cast<float>(-i)};
        EXPECT_EQ(RecordRingPush(ring, &e), 1);
        if (i % 2 == 1)
        {
            for (int k = 0; k < 2; ++k)
            {
                ASSERT_EQ(RecordRingPop(ring, &out), 1);
                EXPECT_EQ(out.time, static_cast<float>(next));
                EXPECT_EQ(out.value, static_cast<float>(-next));
                ++next;
            }
        }
    }
    // The pops after i = 1, 3 and 5 take two records each, so six of the seven are gone and record
    // 6 is still held.
    EXPECT_EQ(ring->count.load(), 1);
    RecordRingDestroy(ring);
}

TEST(RecordRing, RejectsAnEmptyCapacity)
{
    EXPECT_EQ(RecordRingCreate(0), nullptr);
    EXPECT_EQ(RecordRingCreate(-4), nullptr);
    RecordRingDestroy(nullptr);
}

} // namespace
