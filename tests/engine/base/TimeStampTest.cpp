/*
 * Checks the fixed text layout of a hand-filled stamp, then the field ranges of one read from the
 * local clock.
 */
#include "engine/base/TimeStamp.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(TimeStamp, FormatsDateAsMonthDayYearAndTimeWithMilliseconds)
{
    // Positional: after the year come weekday 6 (Sunday is 0), day 26, month 12.
    const TimeStamp stamp = {7, 5, 9, 42, 2026, 6, 26, 12}; // 07:05:09.042, Saturday 26 December 2026
    EXPECT_STREQ(TimeStampFormatDate(&stamp), "12-26-2026 ");
    // Milliseconds pad to three digits, 42 to "042"; the trailing blank is part of the result.
    EXPECT_STREQ(TimeStampFormatTime(&stamp), "07:05:09.042 ");
}

TEST(TimeStamp, LocalClockFieldsAreInRange)
{
    const time_t before = time(nullptr);
    TimeStamp stamp;
    TimeStampGetLocal(&stamp);
    tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(stamp.year, local.tm_year + 1900);
    // Months count from 1, unlike tm_mon.
    EXPECT_GE(stamp.month, 1);
    EXPECT_LE(stamp.month, 12);
    EXPECT_GE(stamp.day, 1);
    EXPECT_LE(stamp.day, 31);
    EXPECT_GE(stamp.millisecond, 0);
    EXPECT_LE(stamp.millisecond, 999);
    EXPECT_GE(stamp.dayOfWeek, 0);
    EXPECT_LE(stamp.dayOfWeek, 6);
}
