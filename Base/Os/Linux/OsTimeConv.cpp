/*
 * Converts file times to and from calendar fields by way of Unix seconds and the C library, so
 * fractions of a second are lost on the way. Separately, it derives the user's clock style in
 * steps: the locale's strftime format is rewritten as a picture such as "HH:mm:ss", and the style
 * flags are read from that picture. The performance counter is the monotonic clock in nanoseconds,
 * with helpers that scale tick counts.
 */
#include "Base/Os/Linux/OsTimeConv.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cstring>

#include "Base/Rtl/Assert.h"

namespace {

constexpr u64 UNITS_PER_SECOND = 10000000ull;
constexpr i64 SECONDS_1601_TO_1970 = 11644473600ll;
constexpr u64 PERF_FREQUENCY = 1000000000ull;  // the counter counts nanoseconds

// tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year 2024, month
// 1.
void FromTm(const tm& t, OsDateTime* desc) {
    desc->year = (u32)(t.tm_year + 1900);
    desc->month = (u32)(t.tm_mon + 1);
    desc->day = (u32)t.tm_mday;
    desc->weekday = (u32)t.tm_wday;
    desc->hour = (u32)t.tm_hour;
    desc->minute = (u32)t.tm_min;
    desc->second = (u32)t.tm_sec;
}

// A file time the system accepts: below 2^63 units.
bool ToSeconds(u64 fileTime, time_t* seconds) {
    // With the top bit clear the signed arithmetic below holds, and dates before 1970 come out as
    // negative seconds.
    if (fileTime >> 63)
        return false;
    *seconds = (time_t)((i64)(fileTime / UNITS_PER_SECOND) - SECONDS_1601_TO_1970);
    return true;
}

bool IsLeap(u32 year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

// A day is 864000000000 units and a minute 600000000: 0x003C0001 is day 1, minute 60, that is
// 1900-01-02 01:00.
u64 OsTimeFromDayMinute(u32 packed) {
    return (u64)(packed & 0xFFFF) * 864000000000ull + (u64)(packed >> 16) * 600000000ull + OS_FILETIME_1900;
}

// The result is cleared first, so a time that cannot be converted gives all zeros, including month
// 0.
void OsTimeToDate(u64 fileTime, OsDateTime* desc) {
    ASSERT(desc);
    *desc = {};
    time_t seconds;
    tm t;
    if (ToSeconds(fileTime, &seconds) && gmtime_r(&seconds, &t))
        FromTm(t, desc);
}

void OsTimeToLocalDate(u64 fileTime, OsDateTime* desc) {
    ASSERT(desc);
    *desc = {};
    time_t seconds;
    tm t;
    if (ToSeconds(fileTime, &seconds) && localtime_r(&seconds, &t))
        FromTm(t, desc);
}

u64 OsTimeFromDate(const OsDateTime* desc) {
    ASSERT(desc);
    static const u8 s_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked here because it indexes s_days below. The weekday is not looked
    // at.
    if (desc->year < 1601 || desc->year > 30827 || desc->month < 1 || desc->month > 12 || desc->day < 1 ||
        desc->hour > 23 || desc->minute > 59 || desc->second > 59)
        return 0;
    u32 days = s_days[desc->month - 1] + (desc->month == 2 && IsLeap(desc->year));
    if (desc->day > days)
        return 0;
    tm t{};
    t.tm_year = (int)desc->year - 1900;
    t.tm_mon = (int)desc->month - 1;
    t.tm_mday = (int)desc->day;
    t.tm_hour = (int)desc->hour;
    t.tm_min = (int)desc->minute;
    t.tm_sec = (int)desc->second;
    // timegm reads the fields as UTC. It would quietly turn 31 April into 1 May, which is why the
    // day is checked against the month above.
    time_t seconds = timegm(&t);
    return (u64)((i64)seconds + SECONDS_1601_TO_1970) * UNITS_PER_SECOND;
}

// An H anywhere means 24 hours, and t is then ignored. "HH:mm" gives 5, "h:mm tt" gives 2 and
// "hh:mm tt" gives 6.
u32 OsClockStyleFromPattern(const char* pattern) {
    bool capitalH = strchr(pattern, 'H') != nullptr;
    bool doubleH = false;
    for (const char* s = pattern; s[0] && s[1]; ++s)
        doubleH |= (s[0] == 'h' || s[0] == 'H') && (s[1] == 'h' || s[1] == 'H');
    if (capitalH)
        return doubleH ? (u32)(OS_CLOCK_24_HOUR | OS_CLOCK_LEADING_ZERO) : (u32)OS_CLOCK_24_HOUR;
    u32 style = doubleH ? (u32)OS_CLOCK_LEADING_ZERO : 0u;
    if (strchr(pattern, 't'))
        style |= OS_CLOCK_AM_PM;
    return style;
}

u32 OsTimePictureFromFormat(const char* format, char* picture, u32 capacity) {
    u32 len = 0;
    auto put = [&](const char* text) {
        // Always leaves one byte free for the terminator; text that does not fit is dropped.
        for (; *text && len + 1 < capacity; ++text)
            picture[len++] = *text;
    };
    if (!capacity)
        return 0;
    for (const char* s = format ? format : ""; *s; ++s) {
        if (*s != '%' || !s[1]) {
            char one[2] = {*s, 0};
            put(one);
            continue;
        }
        ++s;
        // Skips strftime's padding flags and the E and O modifiers, so "%-I" gives the same "hh"
        // as "%I".
        while (*s == '-' || *s == '_' || *s == '0' || *s == 'E' || *s == 'O')
            ++s;
        switch (*s) {
            case 'H': put("HH"); break;
            case 'k': put("H"); break;
            case 'I': put("hh"); break;
            case 'l': put("h"); break;
            case 'M': put("mm"); break;
            case 'S': put("ss"); break;
            case 'p':
            case 'P': put("tt"); break;
            case 'T': put("HH:mm:ss"); break;
            case 'R': put("HH:mm"); break;
            case 'r': put("hh:mm:ss tt"); break;
            default: break;
        }
        // The format ended inside a conversion; the loop's own step would move past the
        // terminator.
        if (!*s)
            break;
    }
    picture[len] = 0;
    return len;
}

u32 OsGetTimeFormat(char* picture, u32 capacity) {
    const char* format = "%H:%M:%S";
    locale_t locale = newlocale(LC_TIME_MASK, "", (locale_t)0);
    if (locale) {
        const char* found = nl_langinfo_l(T_FMT, locale);
        if (found && found[0])
            format = found;
    }
    // Must come before freelocale, since the format text belongs to the locale object.
    const u32 len = OsTimePictureFromFormat(format, picture, capacity);
    if (locale)
        freelocale(locale);
    return len;
}

u32 OsGetClockStyle() {
    char picture[OS_TIME_FORMAT_CHARS];
    OsGetTimeFormat(picture, OS_TIME_FORMAT_CHARS);
    return OsClockStyleFromPattern(picture);
}

u64 OsPerfCounter() {
    timespec ts;
    int result = clock_gettime(CLOCK_MONOTONIC, &ts) == 0;
    ASSERT(result);
    return (u64)ts.tv_sec * PERF_FREQUENCY + (u64)ts.tv_nsec;
}

// The 128-bit product cannot overflow, whereas 64 bits would after about five hours of ticks. The
// 32-bit result wraps after about 71 minutes.
u32 OsPerfToMicroseconds(u64 ticks) {
    return (u32)((unsigned __int128)ticks * 1000000u / PERF_FREQUENCY);
}

u64 OsPerfToMilliseconds(u64 ticks) {
    return (u64)((unsigned __int128)ticks * 1000u / PERF_FREQUENCY);
}
