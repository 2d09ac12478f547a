// The three small dialogs through which the player gains skills, each opened by the game view as
// a floating dialog with its create record: the capture dialog (the skills the defeated bosses
// carried: capture one or decline), the placement dialog (put a newly gained skill into one of
// the eight skill bar slots, or none) and the tome dialog (learn one unlocked skill of a tome's
// profession by using the tome), in GmSkCapture.cpp, GmSkPlace.cpp and GmSkTome.cpp. Each puts
// its skills into a skill list (GmCtlSkListProc).
// Closing the capture or placement dialog in any way but its accept button tells the server the
// offer was declined. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Places the two buttons side by side at the bottom right of the margins, `first` rightmost, each
// at least minWidth wide, and raises the margins' bottom edge above the taller.
void GmSkDialogPlaceButtons(FrameId dialog, u32 first, u32 second, float minWidth, FrameRect* margins);

// ---- Capture --------------------------------------------------------------------------------

// The offer as the character client hands it over: the bosses' agents and the offered skills
// (server data: either count may be 0, a skill id may lie past the table).
struct GmSkCaptureCreate {
    u32 bossCount;
    const u32* bosses;
    u32 skillCount;
    const u32* skills;
};
enum : u32 {
    GM_SK_CAPTURE_CHILD_CAPTURE = 0,
    GM_SK_CAPTURE_CHILD_DECLINE = 1,
    GM_SK_CAPTURE_CHILD_BOSSES = 2,
    GM_SK_CAPTURE_CHILD_LIST = 3,
    GM_SK_CAPTURE_CHILD_HEADING = 4,
    GM_SK_CAPTURE_CHILD_STATUS = 5,
};
i32 DlgSkillCapture(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Placement ------------------------------------------------------------------------------

struct GmSkPlaceCreate {
    u32 skill;
    u32 unused;
    u32 owned;  // non-zero: the player owned the skill already
};
enum : u32 {
    GM_SK_PLACE_CHILD_TITLE = 0,
    GM_SK_PLACE_CHILD_LEARNED = 1,
    GM_SK_PLACE_CHILD_CARD = 2,
    GM_SK_PLACE_CHILD_NO_ROOM = 3,
    GM_SK_PLACE_CHILD_LATER = 4,
    GM_SK_PLACE_CHILD_EQUIP = 5,
    GM_SK_PLACE_CHILD_CANCEL = 6,
    GM_SK_PLACE_CHILD_BORDER = 7,
    GM_SK_PLACE_CHILD_MARKER = 8,
    GM_SK_PLACE_CHILD_SLOT_FIRST = 9,  // slots 0..7 at 9..16
};
constexpr u32 GM_SK_PLACE_SLOTS = 8;
// The slot sent when the skill is not placed.
constexpr u32 GM_SK_PLACE_NONE = 0xFFFFFFFF;
i32 DlgSkillPlace(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A slot icon of the placement dialog: a skill image whose tooltip shows the slot's skill, drawn
// a tenth larger and in front while the pointer is over it.
i32 GmSkPlaceSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Tome -----------------------------------------------------------------------------------

struct GmSkTomeCreate {
    u32 tomeItem;
    u32 profession;  // the tome's profession (an item's data: may be past the known ones)
    u32 elite;       // non-zero: the tome teaches elite skills
};
enum : u32 {
    GM_SK_TOME_CHILD_LEARN = 0,
    GM_SK_TOME_CHILD_CANCEL = 1,
    GM_SK_TOME_CHILD_LIST = 2,
    GM_SK_TOME_CHILD_HEADING = 3,
};
i32 SkillTome(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
