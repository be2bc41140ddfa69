/*
 * Splits one reading of the real-time clock into local calendar fields and prints them. Each
 * formatter owns a separate buffer, so a date and a time text can be used side by side.
 */
#include "engine/base/TimeStamp.h"

#include <cstdio>
#include <ctime>

void TimeStampGetLocal(TimeStamp* stamp)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and milliseconds come from the same reading, so they agree across a second boundary.
    const time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    stamp->hour = local.tm_hour;
    stamp->minute = local.tm_min;
    stamp->second = local.tm_sec;
    // Truncated, so 999999999 ns gives 999.
    stamp->millisecond = static_cast<int>(now.tv_nsec / 1000000);
    stamp->year = local.tm_year + 1900;
    stamp->dayOfWeek = local.tm_wday;
    stamp->day = local.tm_mday;
    stamp->month = local.tm_mon + 1;
}

const char* TimeStampFormatDate(const TimeStamp* stamp)
{
    // Wide enough for any int fields, so the text is never cut.
    static char buffer[48];
    snprintf(buffer, sizeof buffer, "%02d-%02d-%04d ", stamp->month, stamp->day, stamp->year);
    return buffer;
}

const char* TimeStampFormatTime(const TimeStamp* stamp)
{
    static char buffer[64];
    snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d ", stamp->hour, stamp->minute, stamp->second,
             stamp->millisecond);
    return buffer;
}
