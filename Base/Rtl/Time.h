// The program's clocks. Every module reads the time here: from the process clocks, or,
// while the time source is the context, from the clock kept in the calling thread's property
// context (slot PROP_SLOT_TIME), which the event module sets and advances frame by frame.
// Dates count from 2001-01-01 00:00:00 UTC.
#pragma once

#include "Base/Rtl/Types.h"

// 2001-01-01 00:00:00 UTC as a file time (100-ns units since 1601-01-01).
constexpr u64 TIME_EPOCH_FILETIME = 0x01C07385C89DC000ull;
constexpr u32 TIME_EPOCH_MINUTES = 210379680;  // minutes from 1601 to 2001

// Units of TimeSplitDuration.
enum : u32 {
    TIME_UNIT_SECOND = 0,
    TIME_UNIT_MINUTE = 1,
    TIME_UNIT_HOUR = 2,
    TIME_UNIT_DAY = 3,
    TIME_UNIT_WEEK = 4,
    TIME_UNIT_MONTH = 5,
    TIME_UNIT_YEAR = 6,
};

void TimeUseContext();
void TimeUseSystem();

// Stores the real time (file time, not 0) and the millisecond clock in the current
// context's clock state, once.
void TimeSetReal(u64 realTime, u32 ms);
// Advances the context clock; gives the new millisecond clock.
u32 TimeAdvance(u32 ms);

u32 TimeGetMs();
u32 TimeGetMsSystem();
u64 TimeGetFileTime();
u32 TimeGetSeconds();  // since 2001-01-01
u32 TimeGetMinutes();  // since 2001-01-01

u32 TimeFileToSeconds(u64 fileTime);
u64 TimeSecondsToFile(u32 seconds);
// The largest unit the duration reaches and its whole count.
void TimeSplitDuration(u32 seconds, u32* unit, u32* count);
