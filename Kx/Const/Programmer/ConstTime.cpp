/*
 * Formats dates, clock times and durations as coded text. Each formatter splits its time or
 * seconds into parts, turns names into nested segments and padded numbers into literal characters,
 * then fills a text whose id selects the layout. Dates and clock times go through the system's
 * calendar conversion, while durations are plain arithmetic on seconds. The name lookups check
 * their index, and the formatters that use them rely on that check.
 */
#include "Kx/Const/Programmer/ConstTime.h"

#include <cstdio>
#include <iterator>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTextIds.h"

namespace {

#include "Kx/Const/Programmer/ConstTimeData.inc"

static_assert(std::size(s_monthStr) == CONST_TIME_MONTHS);
static_assert(std::size(s_dayStr) == CONST_TIME_DAYS);
static_assert(std::size(s_unitStrs) == CONST_TIME_UNITS);

// A number as literal characters, "%02u" or "%u".
struct Digits {
    // A 32-bit value has at most ten digits, so sixteen characters hold it with its terminator.
    // Two digits are a minimum: 5 becomes 05, and 123 stays whole.
    char16_t text[16];
    Digits(u32 value, bool twoDigits) {
        char narrow[16];
        snprintf(narrow, sizeof(narrow), twoDigits ? "%02u" : "%u", value);
        u32 i = 0;
        for (; narrow[i]; ++i)
            text[i] = (char16_t)narrow[i];
        text[i] = 0;
    }
};

// The digit is the parameter's place in the text and the prefix its kind, so one text can mix
// kinds, as SEG1, NUM2, SEG3, NUM4 do in the date. The ids of a kind must be consecutive.
enum : u32 {
    NUM1 = TEXT_PARAM_NUM1,
    NUM2,
    NUM3,
    NUM4,
    LIT1 = TEXT_PARAM_LITERAL1,
    LIT2,
    LIT3,
    SEG1 = TEXT_PARAM_SEGMENT1,
    SEG2,
    SEG3,
};

}  // namespace

// Months count from 1 and index the table directly, so entry 0 is not reached. The second index
// picks the long form at 0 and the short one at 1.
u32 ConstTimeGetMonthName(u32 month, bool shortForm) {
    ASSERTMSG(month, "month");
    ASSERTMSG(month < std::size(s_monthStr), "month < arrsize(s_monthStr)");
    return s_monthStr[month][shortForm ? 1 : 0];
}

// Unlike months, days count from 0, so 0 is valid.
u32 ConstTimeGetDayName(u32 dayOfWeek) {
    ASSERTMSG(dayOfWeek < std::size(s_dayStr), "dayOfWeek < arrsize(s_dayStr)");
    return s_dayStr[dayOfWeek];
}

u32 ConstTimeGetUnitName(u32 unit) {
    ASSERTMSG(unit < std::size(s_unitStrs), "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    return s_unitStrs[unit];
}

const char16_t* ConstTimeFormatDate(u64 t) {
    OsDateTime d;
    OsTimeToLocalDate(t, &d);
    const char16_t* day = TextEncodeId(ConstTimeGetDayName(d.weekday));
    const char16_t* month = TextEncodeId(ConstTimeGetMonthName(d.month, false));
    return TextEncode(CONST_TEXT_TIME_DATE, SEG1, day, NUM2, d.day, SEG3, month, NUM4, d.year, 0u);
}

const char16_t* ConstTimeFormatText(u64 t, bool shortForm) {
    OsDateTime d;
    OsTimeToLocalDate(t, &d);
    // Both layouts take the same numbers under the same places; only the text id differs.
    return TextEncode(shortForm ? CONST_TEXT_TIME_DATE_SHORT : CONST_TEXT_TIME_DATE_NUMERIC, NUM2, d.day, NUM3,
                      d.month, NUM4, d.year, 0u);
}

// 3725 seconds give 01, 02 and 05, while 3599 has no full hour and uses the shorter text with 59
// and 59. Hours do not roll over into days: 90000 seconds show 25 hours.
const char16_t* ConstTimeFormatHms(u32 seconds) {
    const u32 hours = seconds / 3600;
    const Digits minutes(seconds / 60 % 60, true);
    const Digits secs(seconds % 60, true);
    if (!hours)
        return TextEncode(CONST_TEXT_TIME_MS, LIT2, minutes.text, LIT3, secs.text, 0u);
    const Digits h(hours, true);
    return TextEncode(CONST_TEXT_TIME_HMS, LIT1, h.text, LIT2, minutes.text, LIT3, secs.text, 0u);
}

const char16_t* ConstTimeFormatUnit(ConstTimeElapsed elapsed) {
    const char16_t* unit = TextEncodeId(ConstTimeGetUnitName(elapsed.timeUnit));
    return TextEncode(CONST_TEXT_TIME_UNIT, NUM1, elapsed.count, SEG1, unit, 0u);
}

const char16_t* ConstTimeFormatElapsed(u32 seconds) {
    ConstTimeElapsed elapsed;
    // The unit and its count come from the split, and the unit is range-checked when its name is
    // looked up.
    TimeSplitDuration(seconds, &elapsed.timeUnit, &elapsed.count);
    return ConstTimeFormatUnit(elapsed);
}

const char16_t* ConstTimeFormatHoursMinutes(u32 seconds) {
    const char16_t* hoursText = TextEncodeId(CONST_TEXT_TIME_HOURS);
    const char16_t* minutesText = TextEncodeId(CONST_TEXT_TIME_MINUTES);
    // Leftover seconds are dropped: 3725 gives 1 hour and 2 minutes. Zero hours are still shown.
    return TextEncode(CONST_TEXT_TIME_HOURS_MINUTES, NUM1, seconds / 3600, SEG1, hoursText, NUM2, seconds / 60 % 60,
                      SEG2, minutesText, 0u);
}

const char16_t* ConstTimeFormatClock(u64 t, u32 flags) {
    const bool use24 = flags & CONST_CLOCK_24_HOUR;
    const bool showAmPm = flags & CONST_CLOCK_AM_PM;
    // An AM or PM mark makes sense only on a 12-hour clock, so the two flags exclude each other.
    ASSERTMSG(!showAmPm || !use24, "!showAmPm || !use24");
    OsDateTime d;
    if (flags & CONST_CLOCK_UNIVERSAL)
        OsTimeToDate(t, &d);
    else
        OsTimeToLocalDate(t, &d);
    u32 hour = d.hour;
    if (!use24) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        hour %= 12;
        if (!hour)
            hour = 12;
    }
    const Digits h(hour, flags & CONST_CLOCK_TWO_DIGIT_HOUR);
    const Digits m(d.minute, true);
    if (!showAmPm)
        return TextEncode(CONST_TEXT_TIME_CLOCK, LIT1, h.text, LIT2, m.text, 0u);
    // Tests the hour as converted, since the folded one has lost the half of the day: 0 is AM and
    // 12 is PM, though both show 12.
    const char16_t* amPm = TextEncodeId(d.hour > 11 ? CONST_TEXT_TIME_PM : CONST_TEXT_TIME_AM);
    return TextEncode(CONST_TEXT_TIME_CLOCK_AM_PM, LIT1, h.text, LIT2, m.text, SEG3, amPm, 0u);
}
