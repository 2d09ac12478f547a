// The skill card: a skill's icon, name, optional label, up to four figures and its full
// description in a scroll view; the detail card of the skill list and the skill windows. It can
// be dragged to a skill bar. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_CTL_SK_CARD_MSG_SET_AGENT = FRAME_MSG_EX,  // wparam agent id (0: none)
    GM_CTL_SK_CARD_MSG_SET_FLAGS = 71,            // wparam GM_CTL_SK_CARD_FLAG_*
    GM_CTL_SK_CARD_MSG_SET_SKILL = 72,            // wparam skill id (0: none)
};

enum : u32 {
    GM_CTL_SK_CARD_FLAG_DESATURATED = 0x1,
    GM_CTL_SK_CARD_FLAG_LABEL_A = 0x2,  // label text 903
    GM_CTL_SK_CARD_FLAG_LABEL_B = 0x4,  // label text 904 (when not A)
};

// Notifications to the parent: may the card be dragged (data: u32* preset 0, write nonzero to
// allow); the drag image's size (data: FrameVec2* preset 56 x 56).
enum : u32 {
    GM_CTL_SK_CARD_NOTIFY_DRAG_SIZE = FRAME_NOTIFY_EX,
    GM_CTL_SK_CARD_NOTIFY_MAY_DRAG = 7,
};

// Children: the icon, the figures (cost, activation, recharge, upkeep or sacrifice), the
// description view, the label and the name.
enum : u32 {
    GM_CTL_SK_CARD_CHILD_ICON = 0,
    GM_CTL_SK_CARD_CHILD_COST = 1,
    GM_CTL_SK_CARD_CHILD_ACTIVATION = 2,
    GM_CTL_SK_CARD_CHILD_RECHARGE = 3,
    GM_CTL_SK_CARD_CHILD_UPKEEP = 4,
    GM_CTL_SK_CARD_CHILD_DESCRIPTION = 5,
    GM_CTL_SK_CARD_CHILD_LABEL = 6,
    GM_CTL_SK_CARD_CHILD_NAME = 7,
};

// A dragged skill (drag kind 8): the skill, the agent, the bar slot it came from (8: none).
constexpr u32 GM_DRAG_SKILL = 8, GM_DRAG_SKILL_NO_SLOT = 8;
struct SkillDragData {
    u32 skill;
    u32 agent;
    u32 slot;
};

// The figure kinds a skill record gives the four figure children (0: none). Content data with
// both costs shows energy, with upkeep and a sacrifice the upkeep; each logged once a skill.
struct ConstSkill;
void GmCtlSkCardFigures(const ConstSkill* skill, u32 kinds[4]);

i32 GmCtlSkCardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
