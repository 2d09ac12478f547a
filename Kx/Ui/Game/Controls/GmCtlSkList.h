// The skill list: a set of skills grouped and ordered by one of eight sort methods, shown in one
// of three views, with a card of the selected skill. The windows that let the player pick skills
// (capture, tome, trainer, unlock vendor, deck builder) fill it with entries and hear its
// selection and drag questions; grouping, order, collapsed groups, the view, the option menus
// and the card it does itself. Sort method and view follow two preferences shared by every list;
// which groups are open is remembered per character and window kind by the skill list context.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// One copy of one skill. Flag bits: marked (the image shows it; the label stands apart from the
// name), label text 903, label text 904. Learned skills come as 3, unlocked ones as 5.
struct SkillListEntry {
    u32 skillId;
    u32 flags;
};
enum : u32 {
    SKILL_LIST_ENTRY_MARKED = 0x1,
    SKILL_LIST_ENTRY_LABEL_A = 0x2,
    SKILL_LIST_ENTRY_LABEL_B = 0x4,
};

enum : u32 {
    SKILL_LIST_SORT_ATTRIBUTE = 0,
    SKILL_LIST_SORT_CHAPTER = 1,
    SKILL_LIST_SORT_COST = 2,
    SKILL_LIST_SORT_ELITE = 3,
    SKILL_LIST_SORT_PROFESSION = 4,
    SKILL_LIST_SORT_RECHARGE = 5,
    SKILL_LIST_SORT_TYPE = 6,
    SKILL_LIST_SORT_ACTIVATION = 7,
    SKILL_LIST_SORT_METHODS = 8,
};
enum : u32 {
    SKILL_LIST_VIEW_LARGE = 0,    // 84 x 84 icons in a grid
    SKILL_LIST_VIEW_SMALL = 1,    // 44 x 44 icons in a grid
    SKILL_LIST_VIEW_DETAILS = 2,  // rows of 26 with name and figures
    SKILL_LIST_VIEW_MODES = 3,
};
// The window kind, which keys the remembered group states.
enum : u32 {
    SKILL_LIST_PREF_CAPTURE = 0,
    SKILL_LIST_PREF_DECK_BUILDER = 1,
    SKILL_LIST_PREF_TOME = 2,
    SKILL_LIST_PREF_TRAINER = 3,
    SKILL_LIST_PREF_UNLOCK = 4,
    GM_CTL_SKILL_LIST_PREF_TYPES = 5,  // none
};
// The preferences every list follows.
constexpr u32 SKILL_LIST_PREF_SORT_METHOD = 17, SKILL_LIST_PREF_VIEW_MODE = 18;  // PREF_VALUE_SKILL_LIST_*

// No card, and neither groups nor entries show a selected state (the deck builder).
constexpr u32 SKILL_LIST_STYLE_NO_CARD = 0x1000;

enum : u32 {
    SKILL_LIST_MSG_CLEAR = FRAME_MSG_EX,
    SKILL_LIST_MSG_ADD = 71,             // wparam: const SkillListEntry*
    SKILL_LIST_MSG_REMOVE = 72,          // wparam: skill id (its last copy)
    SKILL_LIST_MSG_IS_EMPTY = 73,        // lparam: u32*; also the answer
    SKILL_LIST_MSG_GET_SELECTION = 74,   // lparam: SkillListEntry* (all 0: none)
    SKILL_LIST_MSG_GET_COPY_COUNT = 75,  // wparam: skill id; lparam: u32*
    SKILL_LIST_MSG_SELECT = 76,          // wparam: skill id (its first copy); answer 0 without its group
    SKILL_LIST_MSG_SET_AGENT = 77,       // wparam: agent id
    SKILL_LIST_MSG_SET_OPTIONS = 78,     // wparam: the owner's option word (kept, not read)
    SKILL_LIST_MSG_SET_PREF_TYPE = 79,   // wparam: SKILL_LIST_PREF_*
    SKILL_LIST_MSG_SET_NOTE = 80,        // wparam: coded note text
};

// Notifications to the owner.
enum : u32 {
    SKILL_LIST_NOTIFY_DRAG_SIZE = 6,  // data: FrameVec2*, preset 56 x 56
    SKILL_LIST_NOTIFY_CAN_DRAG = 7,   // data: u32*, preset 0; set non-zero to allow
    SKILL_LIST_NOTIFY_SELECTION = 8,  // data: const SkillListEntry* (all 0: none)
};

enum : u32 {
    SKILL_LIST_CHILD_GROUPS = 0,
    SKILL_LIST_CHILD_SEALED_MENU = 1,
    SKILL_LIST_CHILD_SORT_MENU = 2,
    SKILL_LIST_CHILD_VIEW_MENU = 3,
    SKILL_LIST_CHILD_CARD = 4,
    SKILL_LIST_CHILD_NOTE = 5,
};

i32 GmCtlSkListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
