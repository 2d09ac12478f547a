// The message-of-the-day panel of the login screen: announcements from the announcement file
// the authentication server keeps up to date (archive file 10), the seasonal events of a
// built-in calendar and the events of two weekly rotations; each entry is a header that
// expands into its body.
//
// The entry rules are kept apart from the frames so that tests and the fuzzer can run them on
// any file, region, language and date. The announcement file is outside data: a section with
// an unknown flag token is skipped with its log line, never more.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Base/Services/Profile.h"
#include "Engine/Frame/Frame.h"

// The text id of an entry that shows its literal text.
constexpr u32 ACT_MOTD_TEXT_LITERAL = 100298;

// Flag bits of the announcement file's "exact" and "partial" keys: text language n is bit n
// (0..10), region r is bit 16 + r (0..6).
constexpr u32 ACT_MOTD_LANGUAGES = 11;
constexpr u32 ACT_MOTD_REGIONS = 7;
constexpr u32 ACT_MOTD_REGION_SHIFT = 16;

// One entry of the list: literal texts (marked up) with the text ids ACT_MOTD_TEXT_LITERAL, or
// text ids with the literals "...".
struct ActMotdEntry {
    std::u16string header, body;
    u32 headerText, bodyText;
    bool expanded;
};

// The client's own mask: its region's bit and its text language's bit. A region outside 0..6
// (-1: not known) counts as 0, and so does a language outside 0..10.
u32 ActMotdMask(i32 region, i32 language);
// The bits of a list of flag tokens separated by blanks or tabs; false at the first token that
// is none (*flags then holds the bits read before it).
bool ActMotdParseFlags(const char16_t* tokens, u32* flags);
// A section is shown when every bit of exact is in the mask and, when partial is not 0, one of
// partial's is.
bool ActMotdSectionShown(u32 exact, u32 partial, u32 mask);

// The announcements of a profile (null: none) that the mask shows, in file order; sections
// named "ChatFilter" (any case) hold no announcement.
void ActMotdAddFileEntries(HProfile profile, u32 mask, std::vector<ActMotdEntry>* entries);
// The seasonal events whose window holds the time (seconds since 2001-01-01 UTC, both ends
// excluded), in calendar-table order.
void ActMotdAddCalendarEntries(u32 nowSeconds, std::vector<ActMotdEntry>* entries);
// This week's event of each rotation (minutes since 2001-01-01 UTC).
void ActMotdAddRotationEntries(u32 nowMinutes, std::vector<ActMotdEntry>* entries);
// The whole list in its order (file, calendar, rotations); the first entry starts expanded.
void ActMotdBuildEntries(HProfile profile, i32 region, i32 language, u32 nowSeconds,
                         std::vector<ActMotdEntry>* entries);

// Children of the panel and of its items.
enum : u32 {
    ACT_MOTD_CHILD_ANNOUNCE = 0,
    ACT_MOTD_CHILD_LIST = 1,
    ACT_MOTD_ITEM_CHILD_EXPAND = 0,
    ACT_MOTD_ITEM_CHILD_HEADER = 1,
    ACT_MOTD_ITEM_CHILD_BODY = 2,
};

// The panel ("Motd", child 4 of the login screen). Rebuilds on a language change and on the
// application messages 10 (region known) and 51 (announcement file stored).
i32 ActMotdProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// One entry of the list (create parameter: const ActMotdEntry*): the expand button, the header
// and the body; the button or a click on the header shows or hides the body.
i32 ActMotdItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The panel's list page (a frame list; 0 when the panel has none).
FrameId ActMotdGetList(FrameId panel);
// Whether the item's body is shown.
bool ActMotdItemExpanded(FrameId item);
