/*
 * Exercises the preset record and list functions: creation, value copying, cloning, renaming,
 * behaviour when memory runs out, and list handling. Records are raw heap objects here, so a test
 * either frees them with PresetRecordFree or appends them to a list and lets PresetRecordListFree
 * release them. The allocation test keeps an AllocCounter in scope to refuse allocations, then
 * compares the blocks freed with the blocks granted.
 */
#include "plugin/core/PresetRecord.h"

#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

TEST(PresetRecord, CreateCopiesTextsAndZeroesValues)
{
    const char name[] = "Fast Gate";
    PresetRecord* record = PresetRecordCreate(name, "Tarvex 6", 607, 3);
    ASSERT_NE(record, nullptr);
    // A different address proves the record has its own copy, so the caller's buffer may change or
    // go away.
    EXPECT_NE(record->name, name);
    EXPECT_STREQ(PresetRecordGetName(record), "Fast Gate");
    EXPECT_STREQ(record->plug, "Tarvex 6");
    EXPECT_EQ(record->version, 607);
    ASSERT_EQ(record->numparam, 3);
    EXPECT_EQ(record->next, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(record->values[i], 0.0f);
    PresetRecordFree(record);

    // A record never holds a negative count; null texts become empty ones.
    record = PresetRecordCreate(nullptr, nullptr, 0, -4);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->numparam, 0);
    EXPECT_EQ(record->values, nullptr);
    EXPECT_STREQ(record->name, "");
    EXPECT_STREQ(record->plug, "");
    PresetRecordFree(record);
}

TEST(PresetRecord, ValuesCopyUpToTheSmallerCount)
{
    PresetRecord* source = PresetRecordCreate("s", "p", 1, 4);
    const float values[] = {1, 2, 3, 4};
    PresetRecordSetValues(values, source);
    PresetRecord* shorter = PresetRecordCreate("t", "p", 1, 2);
    PresetRecord* longer = PresetRecordCreate("u", "p", 1, 6);
    // Counts of 4 and 2 copy two values; counts of 4 and 6 copy four.
    PresetRecordCopyValues(source, shorter);
    PresetRecordCopyValues(source, longer);
    EXPECT_EQ(shorter->values[1], 2.0f);
    EXPECT_EQ(longer->values[3], 4.0f);
    EXPECT_EQ(longer->values[4], 0.0f); // beyond the source's count: untouched
    PresetRecordFree(source);
    PresetRecordFree(shorter);
    PresetRecordFree(longer);
}

TEST(PresetRecord, CloneIsDeepAndCloneIntoReplacesTheSlot)
{
    PresetRecord* source = PresetRecordCreate("a", "p", 7, 2);
    source->values[1] = 5.0f;
    PresetRecord* slot = PresetRecordCreate("old", "q", 1, 1);
    // The test keeps no other pointer to the "old" record, so the call that replaces it must also
    // release it.
    ASSERT_TRUE(PresetRecordCloneInto(source, &slot));
    // Changing the source after the clone exposes sharing: a shared block would show "renamed" or
    // 9 in the slot.
    ASSERT_TRUE(PresetRecordSetName(source, "renamed"));
    source->values[1] = 9.0f;
    EXPECT_STREQ(slot->name, "a");
    EXPECT_STREQ(slot->plug, "p");
    EXPECT_EQ(slot->version, 7);
    EXPECT_EQ(slot->values[1], 5.0f);
    EXPECT_STREQ(source->name, "renamed");
    PresetRecordFree(source);
    PresetRecordFree(slot);

    PresetRecord* empty = nullptr;
    EXPECT_FALSE(PresetRecordCloneInto(nullptr, &empty));
    EXPECT_EQ(empty, nullptr);
}

TEST(PresetRecord, FailedAllocationsLeaveNothingBehind)
{
    // Limits 0 to 3 all fall short of the four blocks, so each pass fails at a different one.
    for (int allowed = 0; allowed < 4; ++allowed)
    {
        AllocCounter counter;
        counter.failAfter(allowed);
        // A record needs four blocks: the record, its name, its plug name and its values.
        PresetRecord* record = PresetRecordCreate("n", "p", 1, 3);
        EXPECT_EQ(record, nullptr) << allowed;
        EXPECT_EQ(counter.frees(), std::min(counter.allocations(), allowed));
    }

    // Created before the counter exists, so its own allocations succeed.
    PresetRecord* record = PresetRecordCreate("keep", "p", 1, 1);
    AllocCounter counter;
    counter.setFailing(true);
    // The old name must survive a failed rename, so it can't be released before the new copy
    // exists.
    EXPECT_FALSE(PresetRecordSetName(record, "lost"));
    EXPECT_STREQ(record->name, "keep");
    PresetRecord* slot = nullptr;
    EXPECT_FALSE(PresetRecordCloneInto(record, &slot));
    counter.setFailing(false);
    PresetRecordFree(record);
}

TEST(PresetRecord, ListAppendsAtTheTailAndFreesEverything)
{
    PresetRecordList list;
    PresetRecordListInit(&list);
    EXPECT_EQ(PresetRecordListCount(&list), 0);
    PresetRecord* first = PresetRecordCreate("1", "p", 1, 0);
    PresetRecord* second = PresetRecordCreate("2", "p", 1, 0);
    PresetRecordListAppend(&list, first);
    PresetRecordListAppend(&list, second);
    // Appending null changes nothing: the tail stays `second` and the count stays 2.
    PresetRecordListAppend(&list, nullptr);
    EXPECT_EQ(list.head, first);
    EXPECT_EQ(list.tail, second);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(PresetRecordListCount(&list), 2);
    // The list owns what was appended, so freeing `first` or `second` separately would be a double
    // free.
    PresetRecordListFree(&list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

} // namespace
