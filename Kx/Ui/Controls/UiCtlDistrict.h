// The district selector: a drop list that shows which district of an outpost or town the player
// is in and offers the others the player may go to: the district numbers of the current language
// (as many as the district counts report), the other languages of the territory the player reads,
// the international districts or the home territory, and "another district", which opens the
// selection dialog of region, language and number. With the travel style (the HUD's) a pick is
// confirmed with the player and the UI root asked to travel there; otherwise the parent is told.
// The counts are asked for when the list opens without fresh ones, and the list opens again when
// they arrive. Event thread only.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// A district: map, territory (0..6, or UI_DISTRICT_INTERNATIONAL), district language (0..10) and
// district number (0: any district of that territory and language).
struct UiDistrictId {
    u32 mission;
    i32 territory;
    u32 language;
    u32 instance;
    bool operator==(const UiDistrictId&) const = default;
};

constexpr i32 UI_DISTRICT_INTERNATIONAL = -2;
constexpr u32 UI_DISTRICT_MISSION_NONE = 877, UI_DISTRICT_LANGUAGE_NONE = 18, UI_DISTRICT_INSTANCE_NONE = 0xFFFFFFFF;
constexpr i32 UI_DISTRICT_TERRITORY_NONE = 7;
constexpr UiDistrictId UI_DISTRICT_NONE_ID{UI_DISTRICT_MISSION_NONE, UI_DISTRICT_TERRITORY_NONE,
                                            UI_DISTRICT_LANGUAGE_NONE, UI_DISTRICT_INSTANCE_NONE};
// Regions group the territories for display; 6 is none.
constexpr u32 UI_DISTRICT_REGIONS = 6;

enum : u32 {
    UI_CTL_DISTRICT_STYLE_FULL_WIDTH = 0x1000,  // the list takes the frame's whole width
    UI_CTL_DISTRICT_STYLE_TRAVEL = 0x2000,      // the selector travels itself (the HUD's)
};

enum : u32 {
    UI_CTL_DISTRICT_CHILD_LIST = 0,
    UI_CTL_DISTRICT_CHILD_DIALOG = 1,
    UI_CTL_DISTRICT_CHILD_CONFIRM = 2,
};

enum : u32 {
    UI_CTL_DISTRICT_MSG_SET = 70,  // wparam: const UiDistrictId*, the district the player is in
};
enum : u32 {
    UI_CTL_DISTRICT_NOTIFY_PICKED = 6,  // data: const UiDistrictId*, without the travel style
};

// Entry kinds of the list's item values.
enum : u32 {
    UI_CTL_DISTRICT_ENTRY_ANY = 0,      // a territory and language, any district
    UI_CTL_DISTRICT_ENTRY_DIALOG = 1,   // a territory and language, through the selection dialog
    UI_CTL_DISTRICT_ENTRY_OTHER = 2,    // "another district": the selection dialog
    UI_CTL_DISTRICT_ENTRY_NUMBER = 3,   // one district number
};

// Texts: the entry (region and language, then what), any district, district n, the display name
// (region, language), the region names, another district, the confirmation.
enum : u32 {
    UI_CTL_DISTRICT_TEXT_ANY = 68155,
    UI_CTL_DISTRICT_TEXT_NUMBER = 68157,
    UI_CTL_DISTRICT_TEXT_ENTRY = 68159,
    UI_CTL_DISTRICT_TEXT_NAME = 68160,
    UI_CTL_DISTRICT_TEXT_OTHER = 68165,
    UI_CTL_DISTRICT_TEXT_CONFIRM = 1144,
    UI_CTL_DISTRICT_TEXT_YES = 25,
    UI_CTL_DISTRICT_TEXT_NO = 26,
};

i32 UiCtlDistrictProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// A list item's value: territory in the top byte, language in the next, kind in bits 12..15 and
// the district number in bits 0..11.
u32 UiCtlDistrictEntryValue(u32 kind, i32 territory, u32 language, u32 instance);
void UiCtlDistrictEntryDecode(u32 value, u32* kind, i32* territory, u32* language, u32* instance);
// The region of a territory (UI_DISTRICT_REGIONS for one outside 0..6 and -2), its text and the
// language shown beside it (UI_DISTRICT_LANGUAGE_NONE: none; the district language for
// territories 0 and 2).
u32 UiCtlDistrictRegion(i32 territory);
u32 UiCtlDistrictRegionText(u32 region);
u32 UiCtlDistrictShownLanguage(i32 territory, u32 districtLanguage);
// The coded display name of a territory and district language.
std::u16string UiCtlDistrictName(i32 territory, u32 language);
