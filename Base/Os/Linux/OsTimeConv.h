// Calendar conversions of file times (100 ns units since 1601-01-01 UTC), the servers'
// packed day-and-minute word, the user's clock style and the performance counter.
#pragma once

#include "Base/Rtl/Types.h"

struct OsDateTime {
    u32 year;
    u32 month;    // 1-12
    u32 day;      // 1-31
    u32 weekday;  // 0 = Sunday
    u32 hour;
    u32 minute;
    u32 second;
};

// The file time of 1900-01-01 00:00 UTC.
constexpr u64 OS_FILETIME_1900 = 94354848000000000ull;

// Packed word: low 16 bits the days since 1900-01-01, high 16 bits the minute of the day.
u64 OsTimeFromDayMinute(u32 packed);
void OsTimeToDate(u64 fileTime, OsDateTime* desc);
void OsTimeToLocalDate(u64 fileTime, OsDateTime* desc);
// 0 when the date is not a valid one.
u64 OsTimeFromDate(const OsDateTime* desc);

enum : u32 {
    OS_CLOCK_24_HOUR = 1,
    OS_CLOCK_AM_PM = 2,
    OS_CLOCK_LEADING_ZERO = 4,
};
// The user locale's clock style.
u32 OsGetClockStyle();
// The user locale's time format as a picture of H, h, m, s and t (at most capacity - 1
// characters and a NUL; its length): the locale's strftime form with %H as HH, %k as H, %I as hh,
// %l as h, %M as mm, %S as ss, %p as tt, and %T, %R and %r written out.
constexpr u32 OS_TIME_FORMAT_CHARS = 80;
u32 OsGetTimeFormat(char* picture, u32 capacity);
u32 OsTimePictureFromFormat(const char* format, char* picture, u32 capacity);
// The style of a time pattern written with H, h, m, s and t ("HH:mm:ss", "h:mm tt").
u32 OsClockStyleFromPattern(const char* pattern);

u64 OsPerfCounter();
u32 OsPerfToMicroseconds(u64 ticks);
u64 OsPerfToMilliseconds(u64 ticks);
