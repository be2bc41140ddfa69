/*
 * Drives an ArrayList of ints through its free functions and checks that items leave in the order
 * they entered, whether the ring is fixed, grows, wraps or cannot get memory. The ring tests fill
 * the list through push and empty it through drain, so comparing the drained items checks both
 * content and order. Where messages matter, a LogCapture is set up before the list is touched.
 */
#include "engine/fx/ArrayList.h"

#include "engine/base/OvLog.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Pops until ArrayListPop returns false, so the list is empty afterwards.
std::vector<int> drain(ArrayList* list)
{
    std::vector<int> items;
    int item = 0;
    while (ArrayListPop(list, &item))
        items.push_back(item);
    return items;
}

// A failed ASSERT_TRUE returns from this helper only: the remaining items are skipped, but the
// calling test runs on.
void push(ArrayList* list, std::initializer_list<int> items)
{
    for (int item : items)
        ASSERT_TRUE(ArrayListPush(list, &item));
}
} // namespace

TEST(ArrayList, FixedRingDiscardsItsOldestItem)
{
    LogCapture capture(OvLogLevelDebug, 0x04);
    ArrayList list;
    ASSERT_TRUE(ArrayListInit(&list, sizeof(int), 4, false));
    // Five items meet four slots: the push of 5 still succeeds, at the cost of item 1.
    push(&list, {1, 2, 3, 4, 5});
    EXPECT_EQ(list.capacity, 4u);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"ArrayList array full (4 items), discarding oldest"}));
    EXPECT_EQ(drain(&list), (std::vector<int>{2, 3, 4, 5}));
    ArrayListFree(&list);
}

TEST(ArrayList, GrowingAWrappedRingKeepsTheOrder)
{
    ArrayList list;
    ASSERT_TRUE(ArrayListInit(&list, sizeof(int), 4, true));
    push(&list, {1, 2, 3});
    int item = 0;
    ArrayListPop(&list, &item);
    ArrayListPop(&list, &item);
    // readIndex is now 2: items 3, 4, 5, 6 wrap round the end of the ring before it doubles.
    push(&list, {4, 5, 6, 7});
    EXPECT_EQ(list.capacity, 8u);
    // The push of 7 found four items and doubled the ring to 8; now 8, 9 and 10 fill it and 11
    // doubles it to 16.
    push(&list, {8, 9, 10, 11});
    EXPECT_EQ(list.capacity, 16u);
    EXPECT_EQ(drain(&list), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ArrayListFree(&list);
}

TEST(ArrayList, FailedGrowthKeepsTheRingIntact)
{
    LogCapture capture(OvLogLevelDebug, 0x04);
    ArrayList list;
    ASSERT_TRUE(ArrayListInit(&list, sizeof(int), 4, true));
    push(&list, {1, 2, 3, 4});
    {
        AllocCounter counter;
        counter.setFailing(true);
        const int fifth = 5;
        EXPECT_FALSE(ArrayListPush(&list, &fifth));
        EXPECT_EQ(counter.allocations(), 1);
    }
    EXPECT_EQ(list.capacity, 4u);
    EXPECT_EQ(list.count, 4u);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"ArrayList growing array from 4 to 8 items",
                                        "ArrayList could not grow array from 4 to 8 items"}));
    EXPECT_EQ(drain(&list), (std::vector<int>{1, 2, 3, 4}));
    ArrayListFree(&list);
}

TEST(ArrayList, WithoutABufferNothingIsStored)
{
    ArrayList list;
    {
        AllocCounter counter;
        counter.setFailing(true);
        EXPECT_FALSE(ArrayListInit(&list, sizeof(int), 4, true));
    }
    // Growth is allowed, yet a push does not make up for the buffer that Init failed to get.
    const int item = 1;
    EXPECT_FALSE(ArrayListPush(&list, &item));
    int out = 0;
    EXPECT_FALSE(ArrayListPop(&list, &out));
    EXPECT_FALSE(ArrayListInit(&list, 0, 4, true)); // no item size
    ArrayListFree(&list);
}

TEST(ArrayList, PopOfEmptyListFails)
{
    ArrayList list;
    ASSERT_TRUE(ArrayListInit(&list, sizeof(int), 4, true));
    int out = 7;
    EXPECT_FALSE(ArrayListPop(&list, &out));
    // The preset 7 shows that a failed pop leaves the caller's variable untouched.
    EXPECT_EQ(out, 7);
    ArrayListFree(&list);
}
