// Times, dates and durations as coded strings.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CONST_TIME_MONTHS = 13;  // 1..12; 0 is not a month
constexpr u32 CONST_TIME_DAYS = 7;     // 0 = Sunday
constexpr u32 CONST_TIME_UNITS = 7;    // the units of TimeSplitDuration

enum : u32 {
    CONST_CLOCK_24_HOUR = 0x1,
    CONST_CLOCK_AM_PM = 0x2,
    CONST_CLOCK_TWO_DIGIT_HOUR = 0x4,
    CONST_CLOCK_UNIVERSAL = 0x8,
};

struct ConstTimeElapsed {
    u32 timeUnit;
    u32 count;
};

// t: a file time (100 ns since 1601-01-01 UTC), shown in local time unless said otherwise.
const char16_t* ConstTimeFormatDate(u64 t);
const char16_t* ConstTimeFormatText(u64 t, bool shortForm);
const char16_t* ConstTimeFormatHms(u32 seconds);
const char16_t* ConstTimeFormatUnit(ConstTimeElapsed elapsed);
const char16_t* ConstTimeFormatElapsed(u32 seconds);
const char16_t* ConstTimeFormatHoursMinutes(u32 seconds);
const char16_t* ConstTimeFormatClock(u64 t, u32 flags);
u32 ConstTimeGetMonthName(u32 month, bool shortForm);
u32 ConstTimeGetDayName(u32 dayOfWeek);
u32 ConstTimeGetUnitName(u32 unit);
