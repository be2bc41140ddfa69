// A wall-clock time stamp read from the local clock, with two formatters.
#pragma once

struct TimeStamp
{
    int hour;
    int minute;
    int second;
    int millisecond;
    int year;
    int dayOfWeek; // 0 = Sunday
    int day;       // 1..31
    int month;     // 1..12
};

// Fills stamp from the local clock (clock_gettime + localtime_r).
void TimeStampGetLocal(TimeStamp* stamp);
// "MM-DD-YYYY " of the stamp, in a static buffer that the next call overwrites (one thread at a time).
const char* TimeStampFormatDate(const TimeStamp* stamp);
// "hh:mm:ss.mmm " of the stamp, in a static buffer that the next call overwrites (one thread at a time).
const char* TimeStampFormatTime(const TimeStamp* stamp);
