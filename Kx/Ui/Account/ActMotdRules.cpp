// What the message-of-the-day panel lists: the announcement file's sections that match the
// client's region and language, the seasonal events of the calendar and the weekly events.
#include <iterator>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/TokenTable.h"
#include "Kx/Ui/Account/ActMotd.h"

namespace {

// The bit positions must agree with ActMotdMask: LangRussian, 0x400, is language 10, and LocCHN,
// 0x400000, is region 6 (bit 16 + 6). A token whose bit the mask never sets would hide its section
// from everyone when it stands under "exact".
const TokenTableItem FLAG_TOKENS[] = {
    {u"LangEnglish", 0x1},     {u"LangKorean", 0x2},    {u"LangFrench", 0x4},    {u"LangGerman", 0x8},
    {u"LangItalian", 0x10},    {u"LangSpanish", 0x20},  {u"LangCHT", 0x40},      {u"LangCHS", 0x80},
    {u"LangJPN", 0x100},       {u"LangPolish", 0x200},  {u"LangRussian", 0x400}, {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000},    {u"LocEurope", 0x40000}, {u"LocCHT", 0x80000},    {u"LocJPN", 0x100000},
    {u"LocCHS", 0x200000},     {u"LocCHN", 0x400000},
};

// The tokens' table, built once.
const CTokenTable& FlagTable() {
    // The table is built on the first call, when the first token is looked up; later calls return
    // the same object.
    static const CTokenTable table = [] {
        CTokenTable t;
        TokenTableBuild(&t, (u32)std::size(FLAG_TOKENS), FLAG_TOKENS);
        return t;
    }();
    return table;
}

constexpr const char16_t* SECTION_CHAT_FILTER = u"ChatFilter";
constexpr u32 TOKEN_LOG_CHARS = 64;  // of an unknown token in its log line
const char16_t* const ELLIPSIS = u"...";

// A window of the seasonal calendar in the current year; the end may fall in the next one.
struct Window {
    // Months and days count from 1, and hours are UTC, since the bounds are compared with UTC
    // seconds.
    u32 startMonth, startDay, startHour;
    u32 endYearsAfter, endMonth, endDay, endHour;
    u32 headerText, bodyText;
};
// Texts 99859 and 99860 need two rows because both ends are worked out from the current year. On
// 20 December 2010 the row starting 12 December runs to 2 January 2011 and matches. On 1 January
// 2011 at noon that row would start in December 2011, so the row starting 1 January takes over.
// Windows may overlap: from 15 to 17 April two events are listed together.
constexpr Window CALENDAR[] = {
    {1, 24, 20, 0, 2, 7, 20, 99835, 99836},    {6, 20, 19, 0, 7, 4, 19, 99845, 99846},
    {10, 11, 19, 0, 11, 2, 20, 99855, 99856},  {12, 12, 20, 1, 1, 2, 20, 99859, 99860},
    {1, 1, 0, 0, 1, 2, 20, 99859, 99860},      {3, 7, 19, 0, 3, 21, 19, 99837, 99838},
    {4, 1, 7, 0, 4, 2, 7, 99839, 99840},       {4, 3, 19, 0, 4, 17, 19, 99841, 99842},
    {4, 15, 19, 0, 5, 6, 19, 99843, 99844},    {7, 17, 19, 0, 7, 31, 19, 99847, 99848},
    {8, 18, 19, 0, 9, 1, 19, 99849, 99850},    {9, 6, 19, 0, 9, 20, 19, 99851, 99852},
    {10, 1, 7, 0, 11, 1, 8, 99853, 99854},     {11, 14, 20, 0, 11, 28, 20, 99857, 99858},
};

// The weekly rotations: event keys in rotation order, each with its header and body text.
struct WeeklyEvent {
    u32 key, headerText, bodyText;
};
// The position in the array is the week's number within the cycle, so inserting, removing or
// moving a row shifts which event every week shows. With nine rows here and six in the second
// rotation, the same pair comes back after 18 weeks.
constexpr WeeklyEvent ROTATION_FIRST[] = {
    {12, 100069, 100070}, {130, 100071, 100072}, {25, 100073, 100074}, {24, 100075, 100076}, {131, 100077, 100078},
    {129, 100079, 100080}, {23, 100081, 100082}, {132, 100083, 100084}, {128, 100085, 100086},
};
constexpr WeeklyEvent ROTATION_SECOND[] = {
    {28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062},
};
// 222660 minutes are 154 days and 15 hours, which makes the origin Monday 4 June 2001, 15:00 UTC;
// the events therefore change on Mondays at 15:00 UTC.
constexpr i64 WEEK_ORIGIN_MINUTES = 222660;
constexpr i64 WEEK_MINUTES = 7 * 24 * 60;

u32 SecondsOf(u32 year, u32 month, u32 day, u32 hour) {
    const OsDateTime date{year, month, day, 0, hour, 0, 0};
    const u64 fileTime = OsTimeFromDate(&date);
    // A date at or before the 2001 epoch gives 0 instead of being converted to seconds that would
    // lie before the epoch.
    return fileTime > TIME_EPOCH_FILETIME ? TimeFileToSeconds(fileTime) : 0;
}

ActMotdEntry TextEntry(u32 headerText, u32 bodyText) {
    return {ELLIPSIS, ELLIPSIS, headerText, bodyText, false};
}

template <size_t N>
const WeeklyEvent& ThisWeek(const WeeklyEvent (&rotation)[N], u32 nowMinutes) {
    // The subtraction is signed and 64 bits wide, since times before the origin would wrap around
    // in u32.
    const i64 minutes = (i64)nowMinutes - WEEK_ORIGIN_MINUTES;
    i64 week = minutes / WEEK_MINUTES;
    // Division truncates toward zero, so a started week before the origin needs one more step
    // down. One minute before the origin, minutes is -1 and week goes from 0 to -1.
    if (minutes < 0 && minutes % WEEK_MINUTES)
        --week;  // whole weeks before the origin count down
    const i64 n = (i64)N;
    // The remainder of a negative week is negative in C++; adding n brings it into range. Week -1
    // of nine events gives -1 + 9 = 8, the last row, while week 9 gives 0 again.
    return rotation[((week % n) + n) % n];
}

// Values the file holds: blanks and control characters other than the line feed and the tab
// become blanks, so that no coding word of a text reaches the text system.
std::u16string Literal(const char16_t* text) {
    std::u16string out;
    // One character goes out for each one in, so the length is kept; a carriage return, for
    // instance, becomes a blank. A null text gives an empty string.
    for (const char16_t* c = text; c && *c; ++c)
        out += *c < u' ' && *c != u'\n' && *c != u'\t' ? u' ' : *c;
    return out;
}

}  // namespace

// The result has exactly two bits set: region 2 with language 3 gives 0x40000 | 0x8 = 0x40008.
u32 ActMotdMask(i32 region, i32 language) {
    // The range is checked while the value is still signed; a -1 cast to u32 would make an invalid
    // shift.
    if (region < 0 || region >= (i32)ACT_MOTD_REGIONS)
        region = 0;
    if (language < 0 || language >= (i32)ACT_MOTD_LANGUAGES)
        language = 0;
    return (1u << (ACT_MOTD_REGION_SHIFT + (u32)region)) | (1u << (u32)language);
}

bool ActMotdParseFlags(const char16_t* tokens, u32* flags) {
    *flags = 0;
    // A null list is read through the fallback literal, so the loop below never dereferences null.
    const char16_t* at = tokens ? tokens : u"";
    for (;;) {
        while (*at == u' ' || *at == u'\t')
            ++at;
        if (!*at)
            return true;
        std::u16string token;
        while (*at && *at != u' ' && *at != u'\t')
            token += *at++;
        u32 bit = 0;
        // Parsing stops at an unknown token because the caller drops the whole section. Ignoring
        // the token instead could lose a restriction and show the text to more clients.
        if (!TokenTableFind(&FlagTable(), token.c_str(), &bit)) {
            // The token comes from outside and may be of any length, so a bounded copy goes to the
            // log.
            char16_t shown[TOKEN_LOG_CHARS];
            StrCopy(shown, token.c_str(), TOKEN_LOG_CHARS);
            LogMsgW(1, u"Unknown flag token '%s' in MotD file", shown);
            return false;
        }
        *flags |= bit;
    }
}

bool ActMotdSectionShown(u32 exact, u32 partial, u32 mask) {
    // The mask holds one language and one region, so an exact value with two languages matches no
    // client; alternatives belong in partial. Partial mixes both kinds freely: with 0x40008,
    // either language 3 or region 2 is enough.
    return (exact & mask) == exact && (partial == 0 || (partial & mask) != 0);
}

void ActMotdAddFileEntries(HProfile profile, u32 mask, std::vector<ActMotdEntry>* entries) {
    if (!profile)
        return;
    // The enumeration handle is closed after the loop; the skips inside use continue, so they
    // still reach that close.
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        if (!StrCmpI(section, SECTION_CHAT_FILTER))
            continue;
        u32 exact = 0, partial = 0;
        if (!ActMotdParseFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact) ||
            !ActMotdParseFlags(ProfileGetString(profile, section, u"partial", u"", 0), &partial))
            continue;
        if (!ActMotdSectionShown(exact, partial, mask))
            continue;
        entries->push_back({Literal(ProfileGetString(profile, section, u"header", u"", 0)),
                            Literal(ProfileGetString(profile, section, u"text", u"", 0)), ACT_MOTD_TEXT_LITERAL,
                            ACT_MOTD_TEXT_LITERAL, false});
    }
    HandleClose(sections);
}

void ActMotdAddCalendarEntries(u32 nowSeconds, std::vector<ActMotdEntry>* entries) {
    OsDateTime today{};
    // Only the year of the current time is used; it anchors every window of the calendar.
    OsTimeToDate(TimeSecondsToFile(nowSeconds), &today);
    for (const Window& w : CALENDAR) {
        const u32 start = SecondsOf(today.year, w.startMonth, w.startDay, w.startHour);
        const u32 end = SecondsOf(today.year + w.endYearsAfter, w.endMonth, w.endDay, w.endHour);
        if (start < nowSeconds && nowSeconds < end)
            entries->push_back(TextEntry(w.headerText, w.bodyText));
    }
}

void ActMotdAddRotationEntries(u32 nowMinutes, std::vector<ActMotdEntry>* entries) {
    // ThisWeek returns references into the static tables, so the pointers stay valid through the
    // loop. Two entries are added whatever the time.
    for (const WeeklyEvent* e : {&ThisWeek(ROTATION_FIRST, nowMinutes), &ThisWeek(ROTATION_SECOND, nowMinutes)})
        entries->push_back(TextEntry(e->headerText, e->bodyText));
}

void ActMotdBuildEntries(HProfile profile, i32 region, i32 language, u32 nowSeconds,
                         std::vector<ActMotdEntry>* entries) {
    entries->clear();
    ActMotdAddFileEntries(profile, ActMotdMask(region, language), entries);
    ActMotdAddCalendarEntries(nowSeconds, entries);
    ActMotdAddRotationEntries(nowSeconds / 60, entries);
    // The order above decides which entry opens: an announcement if one is shown, else a seasonal
    // event, else the first rotation's event.
    if (!entries->empty())
        entries->front().expanded = true;
}
