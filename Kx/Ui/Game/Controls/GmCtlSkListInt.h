// Inside the skill list: its groups (a header with the group's name and count over a list of
// entries shown while the group is open) and its entries (one copy of one skill as a large or
// small icon or a detail row). Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"

constexpr u32 GM_CTL_SK_LIST_VIEW_NONE = SKILL_LIST_VIEW_MODES;
constexpr u32 GM_CTL_SK_LIST_COPY_SHIFT = 16;
constexpr float GM_CTL_SK_LIST_DRAG_SIZE = 56;
// Placements in the margins (FramePlaceInMargins).
constexpr u32 GM_CTL_SK_LIST_PLACE_FILL = FrameMargin::FILL_H | FrameMargin::FILL_V;
constexpr u32 GM_CTL_SK_LIST_PLACE_LEFT_CENTRED = FrameMargin::CONSUME_H | FrameMargin::LEFT | FrameMargin::CENTER;
constexpr u32 GM_CTL_SK_LIST_PLACE_RIGHT_CENTRED = FrameMargin::CONSUME_H | FrameMargin::RIGHT | FrameMargin::CENTER;
constexpr u32 GM_CTL_SK_LIST_PLACE_TOP_RIGHT = FrameMargin::CONSUME_H | FrameMargin::TOP | FrameMargin::RIGHT;
constexpr u32 GM_CTL_SK_LIST_PLACE_TOP_LEFT = FrameMargin::CONSUME_H | FrameMargin::TOP | FrameMargin::LEFT;
constexpr u32 GM_CTL_SK_LIST_PLACE_TOP_FULL = FrameMargin::CONSUME_V | FrameMargin::TOP | FrameMargin::FILL_H;
constexpr u32 GM_CTL_SK_LIST_PLACE_BOTTOM_FULL = FrameMargin::CONSUME_V | FrameMargin::BOTTOM | FrameMargin::FILL_H;

// The item code of a copy of a skill inside its group.
inline u32 GmCtlSkListEntryCode(u32 skillId, u32 copyIndex) {
    return skillId + (copyIndex << GM_CTL_SK_LIST_COPY_SHIFT);
}

// A placement's given size (FramePlaceInMargins).
inline FrameMarginsParams GmCtlSkListSize(u32 inputMask, float width, float height) {
    FrameMarginsParams p{};
    p.inputMask = inputMask;
    p.width = width;
    p.height = height;
    return p;
}

// Moves the margins' edges inward (frame coordinates grow upward: bottom is y0), an edge never
// past the one facing it, so small frames keep valid margins.
inline void GmCtlSkListInset(FrameRect& m, float left, float bottom, float right, float top) {
    FrameMarginsShrink(left, FrameMargin::LEFT, &m);
    FrameMarginsShrink(bottom, FrameMargin::BOTTOM, &m);
    FrameMarginsShrink(right, FrameMargin::RIGHT, &m);
    FrameMarginsShrink(top, FrameMargin::TOP, &m);
}

// ---- Groups --------------------------------------------------------------------------------

struct GmCtlSkListGroupCreate {
    u32 sortCode;
    const char16_t* name;  // coded, or null
    CtlFrameListSortHandler entryComparator;
};

enum : u32 {
    GM_CTL_SK_GROUP_MSG_CLEAR_SELECTION = FRAME_MSG_EX,
    GM_CTL_SK_GROUP_MSG_SELECT_FIRST = 71,
    GM_CTL_SK_GROUP_MSG_ADD = 72,             // wparam: const SkillListEntry*
    GM_CTL_SK_GROUP_MSG_REMOVE = 73,          // wparam: skill id (its last copy)
    GM_CTL_SK_GROUP_MSG_IS_EMPTY = 74,        // lparam: u32*
    GM_CTL_SK_GROUP_MSG_GET_NAME = 75,        // lparam: TArray<char16_t>* (decoded, 0-terminated)
    GM_CTL_SK_GROUP_MSG_GET_SELECTION = 76,   // lparam: SkillListEntry*
    GM_CTL_SK_GROUP_MSG_GET_COPY_COUNT = 77,  // wparam: skill id; lparam: u32*
    GM_CTL_SK_GROUP_MSG_GET_ENTRIES = 78,     // lparam: TArray<SkillListEntry>*, appended to
    GM_CTL_SK_GROUP_MSG_GET_SORT_CODE = 79,   // lparam: u32*
    GM_CTL_SK_GROUP_MSG_SELECT = 80,          // wparam: skill id (its first copy)
    GM_CTL_SK_GROUP_MSG_SET_AGENT = 81,       // wparam: agent id
    GM_CTL_SK_GROUP_MSG_SET_VIEW = 82,        // wparam: view mode
    GM_CTL_SK_GROUP_MSG_SET_EXPANDED = 83,    // wparam: 0 or 1
};
// Group notifications to the list.
enum : u32 {
    GM_CTL_SK_GROUP_NOTIFY_SELECT_ME = 7,
    GM_CTL_SK_GROUP_NOTIFY_DESELECTED = 8,
    GM_CTL_SK_GROUP_NOTIFY_DRAG_SIZE = 9,       // data and result passed through
    GM_CTL_SK_GROUP_NOTIFY_CAN_DRAG = 10,       // data and result passed through
    GM_CTL_SK_GROUP_NOTIFY_HEADER_CLICKED = 11,
    GM_CTL_SK_GROUP_NOTIFY_NAME_CHANGED = 12,
    GM_CTL_SK_GROUP_NOTIFY_SELECTED = 13,       // data: const SkillListEntry*
};
enum : u32 { GM_CTL_SK_GROUP_CHILD_HEADER = 0, GM_CTL_SK_GROUP_CHILD_ENTRIES = 1 };
constexpr float GM_CTL_SK_GROUP_INDENT = 10;

i32 GmCtlSkListGroupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Entries -------------------------------------------------------------------------------

enum : u32 {
    GM_CTL_SK_ENTRY_MSG_DESELECTED = CTL_FRAMELIST_ITEM_MSG_DESELECTED,
    GM_CTL_SK_ENTRY_MSG_SELECTED = CTL_FRAMELIST_ITEM_MSG_SELECTED,
    GM_CTL_SK_ENTRY_MSG_GET_NAME = 72,   // lparam: TArray<char16_t>* (decoded, 0-terminated)
    GM_CTL_SK_ENTRY_MSG_GET_ENTRY = 73,  // lparam: SkillListEntry*
    GM_CTL_SK_ENTRY_MSG_SET_AGENT = 74,  // wparam: agent id
    GM_CTL_SK_ENTRY_MSG_SET_VIEW = 75,   // wparam: view mode
};
// Entry notifications to the group's entries list.
enum : u32 {
    GM_CTL_SK_ENTRY_NOTIFY_SELECT_ME = 7,
    GM_CTL_SK_ENTRY_NOTIFY_DRAG_SIZE = 8,  // data: FrameVec2*, preset 56 x 56
    GM_CTL_SK_ENTRY_NOTIFY_CAN_DRAG = 9,   // data: u32*, preset 0
    GM_CTL_SK_ENTRY_NOTIFY_RENAMED = 10,
};
enum : u32 {
    GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT = 0,
    GM_CTL_SK_ENTRY_CHILD_IMAGE = 1,
    GM_CTL_SK_ENTRY_CHILD_COST = 2,
    GM_CTL_SK_ENTRY_CHILD_ACTIVATION = 3,
    GM_CTL_SK_ENTRY_CHILD_RECHARGE = 4,
    GM_CTL_SK_ENTRY_CHILD_UPKEEP = 5,
    GM_CTL_SK_ENTRY_CHILD_NAME = 6,
    GM_CTL_SK_ENTRY_CHILD_LABEL = 7,
};
constexpr u32 GM_CTL_SK_ENTRY_NAME_COLOR_SPECIAL = 0xFFB932E6, GM_CTL_SK_ENTRY_NAME_COLOR_ELITE = 0xFFE6B932;
constexpr float GM_CTL_SK_ENTRY_LARGE = 84, GM_CTL_SK_ENTRY_SMALL = 44, GM_CTL_SK_ENTRY_ROW = 26;

// Create parameter: a const SkillListEntry*.
i32 GmCtlSkListEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Orders entries by their decoded names (non-zero when a belongs after b).
u32 GmCtlSkListEntryCompare(FrameId a, FrameId b);

// The grid of the icon views: columns of the first entry's width, the block centred.
void GmCtlSkListGridLayout(const TArray<FrameId>& items, const FrameMsgLayout& layout);
void GmCtlSkListGridMeasure(const TArray<FrameId>& items, FrameMsgMeasure& measure);

// ---- Grouping ------------------------------------------------------------------------------

// A sort method's group of a skill: its code inside the list, the code that orders groups, and
// its coded name (per-thread text buffer: copy at once).
struct GmCtlSkListGroupOf {
    u32 code;
    u32 sortCode;
    const char16_t* name;
};
// Skill ids are checked by the caller (non-zero, in the table); agent 0 is none.
GmCtlSkListGroupOf SkillListGroupingStrategy(u32 sortMethod, u32 skillId, u32 agent, bool withName);

// ---- Option menus --------------------------------------------------------------------------

enum : u32 {
    GM_CTL_SK_MENU_MSG_SORT_MODE = 72,    // wparam: current sort method
    GM_CTL_SK_MENU_MSG_VIEW_MODE = 73,    // wparam: current view mode
    GM_CTL_SK_MENU_MSG_SEALED_MODE = 74,
};
enum : u32 {
    GM_CTL_SK_MENU_NOTIFY_SORT = 8,  // data: the value chosen
    GM_CTL_SK_MENU_NOTIFY_PICK = 9,  // view and sealed-deck modes; data: the value chosen
};
enum : u32 { GM_CTL_SK_MENU_NONE = 0, GM_CTL_SK_MENU_SORT = 1, GM_CTL_SK_MENU_VIEW = 2, GM_CTL_SK_MENU_SEALED = 3 };
i32 GmCtlSkListMenuProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The order the sort and view menus offer their values in.
extern const u32 GM_CTL_SK_MENU_SORT_ORDER[SKILL_LIST_SORT_METHODS];
extern const u32 GM_CTL_SK_MENU_VIEW_ORDER[SKILL_LIST_VIEW_MODES];
// The menus' button and entry icons: a class on the paint toggle (UiCtlPaintToggle.h) that
// paints its faces, item icons and highlight from the menus' art (GmCtlSkArt.h); 23 x 23.
i32 GmCtlSkListMenuEntryClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
