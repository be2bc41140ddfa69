#include "engine/base/Atomics.h"

#include <gtest/gtest.h>

TEST(Atomics, IncrementDecrementReturnTheNewValue)
{
    std::atomic<int32_t> value{5};
    EXPECT_EQ(AtomicIncrement(&value), 6);
    EXPECT_EQ(AtomicDecrement(&value), 5);
    EXPECT_EQ(AtomicDecrement(&value), 4);
}

TEST(Atomics, CompareExchangeSwapsOnlyFromTheExpectedValue)
{
    std::atomic<int32_t> value{1};
    EXPECT_FALSE(AtomicCompareExchange(&value, 0, 9));
    EXPECT_EQ(value.load(), 1);
    EXPECT_TRUE(AtomicCompareExchange(&value, 1, 9));
    EXPECT_EQ(value.load(), 9);
}

TEST(Atomics, IncrementAndDecrementWrapAtTheIntLimits)
{
    // The stored value wraps like any atomic add; the returned new value must wrap with it
    // instead of overflowing a signed int.
    std::atomic<int32_t> value{INT32_MAX};
    EXPECT_EQ(AtomicIncrement(&value), INT32_MIN);
    EXPECT_EQ(value.load(), INT32_MIN);
    EXPECT_EQ(AtomicDecrement(&value), INT32_MAX);
    EXPECT_EQ(value.load(), INT32_MAX);
}
