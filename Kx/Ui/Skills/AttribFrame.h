// The attributes window, the player's character sheet (the game view's floating dialog
// "Attributes"): the controlled character's doll, name and professions, the level strip, and the
// pages of factions, titles and the account, reopening on the page chosen last. Its parts follow
// the character client's UI messages; the titles page asks for the title to display. Event
// thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    ATTRIB_FRAME_CHILD_STRIP = 0,
    ATTRIB_FRAME_CHILD_DOLL = 1,
    ATTRIB_FRAME_CHILD_PAGES = 2,
    ATTRIB_FRAME_CHILD_NAME = 3,
    ATTRIB_FRAME_CHILD_PROFESSIONS = 4,
};
// The pages' codes.
enum : u32 { ATTRIB_PAGE_ACCOUNT = 0, ATTRIB_PAGE_FACTIONS = 1, ATTRIB_PAGE_TITLES = 2 };
// The strip's children: the experience bar, the level and the skill points.
enum : u32 { ATTRIB_STRIP_CHILD_BAR = 0, ATTRIB_STRIP_CHILD_LEVEL = 1, ATTRIB_STRIP_CHILD_SKILL_POINTS = 2 };
constexpr u32 GM_CHAR_STAT_CHILD_LINE = 0;
// The account page's children, a group's and a statistics row's.
enum : u32 { ATTRIB_ACCOUNT_CHILD_NAME = 1, ATTRIB_ACCOUNT_CHILD_TEXT = 2, ATTRIB_ACCOUNT_CHILD_GROUP = 4 };
enum : u32 { ATTRIB_GROUP_CHILD_HEADING = 0, ATTRIB_GROUP_CHILD_LIST = 1 };
constexpr u32 ATTRIB_ACCOUNT_STAT_CHILD_LINE = 0;
// The factions page's child (a scroll view over the rows, code = faction) and a row's children.
constexpr u32 ATTRIB_FACTIONS_CHILD_VIEW = 0;
enum : u32 {
    ATTRIB_FACTION_CHILD_SEPARATOR = 0,
    ATTRIB_FACTION_CHILD_ICON = 1,
    ATTRIB_FACTION_CHILD_BAR = 2,
    ATTRIB_FACTION_CHILD_NAME = 3,
};

// The titles page's child (a scroll view over the rows, code = title) and a row's children.
constexpr u32 ATTRIB_TITLES_CHILD_VIEW = 0;
enum : u32 {
    ATTRIB_TITLE_CHILD_CHECK = 0,
    ATTRIB_TITLE_CHILD_SEPARATOR = 1,
    ATTRIB_TITLE_CHILD_BAR = 2,
    ATTRIB_TITLE_CHILD_NAME = 3,
};

// The factions' icons (32 x 32 pictures) by faction.
inline constexpr u32 ATTRIB_FACTION_ICONS[4] = {191406, 191408, 191412, 369945};

// The window; create parameter: none.
i32 AttribFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The level strip, and a labelled stat of the controlled character (create parameter: the stat).
i32 AttribStatsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmCharStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The account page, a group of its statistics (create parameter: the group) and a statistic
// (create parameter: its kind).
i32 AttribAccountPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AttribAccountGroupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AttribAccountStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The factions page and a faction's row (create parameter: the faction).
i32 AttribFactionsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AttribFactionRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The titles page and a title's row (create parameter: the title).
i32 AttribTitlesProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AttribTitleRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The page the window opens on goes back to the account page (the game UI's reset; tests).
void AttribFrameResetLastPage();
