/*
 * Checks conversions between calendar dates, 64-bit file times, packed day and minute values and
 * local time, then the clock format taken from the locale and the performance counter. File times
 * count steps of 100 nanoseconds from 1 January 1601. Tables of known pairs drive the conversions,
 * and the date table runs each row both ways. The zone test changes TZ for the whole process and
 * has to put it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdlib.h>
#include <time.h>

#include "Base/Os/Linux/OsTimeConv.h"

namespace {

OsDateTime Date(u32 y, u32 mo, u32 d, u32 h, u32 mi, u32 s) {
    // The fourth field is the weekday. It stays 0 even where the date falls on another day, so
    // OsTimeFromDate must not rely on it.
    return {y, mo, d, 0, h, mi, s};
}

}  // namespace

// Dates around leap days and century years, both ways.
TEST(OsTimeConv, DateTable) {
    struct Case {
        OsDateTime date;
        u32 weekday;
        u64 fileTime;
    };
    // Weekdays count from Sunday as 0. The 2001 row is easy to verify: 400 years are 146097 days,
    // times 864000000000 steps a day gives 126227808000000000.
    const Case cases[] = {
        {Date(1601, 1, 1, 0, 0, 0), 1, 0},
        {Date(1900, 1, 1, 0, 0, 0), 1, OS_FILETIME_1900},
        {Date(1970, 1, 1, 0, 0, 0), 4, 116444736000000000ull},
        {Date(2000, 2, 29, 12, 0, 0), 2, 125962992000000000ull},
        {Date(2000, 3, 1, 0, 0, 0), 3, 125963424000000000ull},
        {Date(2001, 1, 1, 0, 0, 0), 1, 126227808000000000ull},
        {Date(2004, 2, 29, 23, 59, 59), 0, 127225727990000000ull},
        {Date(2100, 3, 1, 0, 0, 0), 1, 157520160000000000ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OsTimeFromDate(&c.date), c.fileTime)
            << c.date.year << "-" << c.date.month << "-" << c.date.day;
        OsDateTime back;
        // 9999999 steps are one short of a full second, so rounding up would change the second.
        OsTimeToDate(c.fileTime + 9999999, &back);  // fractions of a second are dropped
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.month, c.date.month);
        EXPECT_EQ(back.day, c.date.day);
        EXPECT_EQ(back.hour, c.date.hour);
        EXPECT_EQ(back.minute, c.date.minute);
        EXPECT_EQ(back.second, c.date.second);
        EXPECT_EQ(back.weekday, c.weekday) << c.date.year;
    }
    // Dates that do not exist.
    const OsDateTime bad[] = {Date(1900, 2, 29, 0, 0, 0),  Date(2100, 2, 29, 0, 0, 0),
                              Date(2001, 2, 29, 0, 0, 0),  Date(2000, 13, 1, 0, 0, 0),
                              Date(2000, 4, 31, 0, 0, 0),  Date(2000, 1, 1, 24, 0, 0),
                              Date(1600, 12, 31, 0, 0, 0), Date(2000, 1, 0, 0, 0, 0)};
    // 0 reports an invalid date, yet it is also the correct result for the first row, 1 January
    // 1601.
    for (const OsDateTime& d : bad)
        EXPECT_EQ(OsTimeFromDate(&d), 0u) << d.year << "-" << d.month << "-" << d.day;
    // 29 February 2000 is valid because 2000 divides by 400, unlike 1900 and 2100 above.
    EXPECT_NE(OsTimeFromDate(&cases[3].date), 0u);
}

TEST(OsTimeConv, PackedDayMinute) {
    struct Case {
        u32 packed;
        OsDateTime date;
    };
    // The low 16 bits count days from 1 January 1900, the high 16 bits minutes of the day. Day 59
    // is 1 March, after 31 + 28 days, and minute 1439 is 23:59.
    const Case cases[] = {
        {0, Date(1900, 1, 1, 0, 0, 0)},
        {(60u << 16) | 1, Date(1900, 1, 2, 1, 0, 0)},
        {(1439u << 16) | 59, Date(1900, 3, 1, 23, 59, 0)},  // 1900 has no 29 February
        {(720u << 16) | 36583, Date(2000, 2, 29, 12, 0, 0)},
        {0xFFFF, Date(2079, 6, 6, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        u64 fileTime = OsTimeFromDayMinute(c.packed);
        EXPECT_EQ(fileTime, OsTimeFromDate(&c.date)) << std::hex << c.packed;
        EXPECT_EQ(fileTime, (u64)(c.packed & 0xFFFF) * 864000000000ull +
                                (u64)(c.packed >> 16) * 600000000ull + OS_FILETIME_1900);
    }
}

TEST(OsTimeConv, LocalDateFollowsTheZone) {
    const char* old = getenv("TZ");
    // Copied because the setenv below may invalidate the pointer from getenv. After that, old
    // serves just to tell whether TZ was set.
    std::string saved = old ? old : "";
    // POSIX zone strings have the sign reversed: UTC-2 is two hours ahead of UTC, so 23:30 on the
    // 28th becomes 01:30 on the 29th.
    setenv("TZ", "UTC-2", 1);
    tzset();
    OsDateTime date = Date(2000, 2, 28, 23, 30, 0);
    OsDateTime local;
    OsTimeToLocalDate(OsTimeFromDate(&date), &local);
    EXPECT_EQ(local.month, 2u);
    EXPECT_EQ(local.day, 29u);
    EXPECT_EQ(local.hour, 1u);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library has to read the restored zone again, or later tests would keep the changed
    // one.
    tzset();
}

// The locale's strftime time forms as pictures, and the clock flags the clock takes from them:
// 1 a 24-hour clock, 4 a two-digit hour, 2 AM/PM.
TEST(OsTimeConv, TimeFormatsAsPicturesAndTheirClockFlags) {
    // The style adds up the flags: HH gives 1 + 4 = 5, hh with tt gives 4 + 2 = 6, a single h
    // gives 0. The - in %-H is dropped and still gives HH, and a lone % at the end is kept.
    const struct {
        const char* format;
        const char* picture;
        u32 style;
    } rows[] = {
        {"%H:%M:%S", "HH:mm:ss", 5}, {"%T", "HH:mm:ss", 5},     {"%r", "hh:mm:ss tt", 6},
        {"%l:%M %p", "h:mm tt", 2},  {"%k.%M", "H.mm", 1},      {"%I:%M", "hh:mm", 4},
        {"%-H:%M", "HH:mm", 5},      {"%p %l:%M", "tt h:mm", 2}, {"%", "%", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        char picture[OS_TIME_FORMAT_CHARS];
        EXPECT_EQ(OsTimePictureFromFormat(row.format, picture, OS_TIME_FORMAT_CHARS), strlen(row.picture));
        EXPECT_STREQ(picture, row.picture);
        EXPECT_EQ(OsClockStyleFromPattern(picture), row.style);
    }
    char small[4];
    // The picture is cut to fit, and the result is the length written, 3, not the 8 characters of
    // the full picture.
    EXPECT_EQ(OsTimePictureFromFormat("%T", small, sizeof small), 3u);
    EXPECT_STREQ(small, "HH:");
    char picture[OS_TIME_FORMAT_CHARS];
    EXPECT_GT(OsGetTimeFormat(picture, OS_TIME_FORMAT_CHARS), 0u);
}

TEST(OsTimeConv, ClockStyle) {
    EXPECT_EQ(OsClockStyleFromPattern("HH:mm:ss"), 5u);
    EXPECT_EQ(OsClockStyleFromPattern("H:mm:ss"), 1u);
    EXPECT_EQ(OsClockStyleFromPattern("hh:mm:ss tt"), 6u);
    EXPECT_EQ(OsClockStyleFromPattern("h:mm:ss"), 0u);
    EXPECT_EQ(OsClockStyleFromPattern("h:mm tt"), 2u);
    u32 style = OsGetClockStyle();  // whatever the locale says, a valid combination
    // The flags 1, 2 and 4 add up to 7 at most.
    EXPECT_LE(style, 7u);
}

TEST(OsTimeConv, PerfCounter) {
    u64 a = OsPerfCounter();
    u64 b = OsPerfCounter();
    // Two readings may be equal, but the second must not be smaller.
    EXPECT_GE(b, a);
    // Counts are nanoseconds: 2500000000 of them are 2500 milliseconds.
    EXPECT_EQ(OsPerfToMilliseconds(2500000000ull), 2500u);
    EXPECT_EQ(OsPerfToMicroseconds(2500000000ull), 2500000u);
    // Large counts neither overflow nor lose the low bits of the quotient.
    EXPECT_EQ(OsPerfToMilliseconds(0xFFFFFFFFFFFFFFFFull), 18446744073709ull);
    // The microsecond result keeps the low 32 bits: 17592186044416 / 1000 = 17592186044, which
    // leaves 412316860.
    EXPECT_EQ(OsPerfToMicroseconds(0x0000100000000000ull), (u32)(0x0000100000000000ull / 1000));
}
