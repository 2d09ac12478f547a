// The deck builder (the game view's floating dialog "DeckBuilder"): the player arranges the skill
// bar and the attributes of the controlled character and of each own hero. A row of the party's
// dolls picks whose build shows; beside the selector of the secondary profession, the attributes
// panel (a collapsible attribute list) and the skills panel follow the agent. The window tells the
// skill bars which agent it shows (UI_MSG_DECK_BUILDER_DARKEN with the agent, 0 on closing) and
// answers their question (UI_MSG_DECK_BUILDER_QUERY_DARKEN). A skill dragged off a bar slot onto
// it in an outpost leaves the bar. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_DECK_BUILDER_CHILD_ATTRIBS = 0,
    GM_DECK_BUILDER_CHILD_PROFESSION = 1,
    GM_DECK_BUILDER_CHILD_BAR = 2,
    GM_DECK_BUILDER_CHILD_LABEL = 3,
    GM_DECK_BUILDER_CHILD_ROSTER = 4,
    GM_DECK_BUILDER_CHILD_SKILLS = 5,
    GM_DECK_BUILDER_CHILD_STORAGE = 6,
};
// The attributes panel's children.
enum : u32 { GM_DECK_BUILDER_ATTRIBS_CHILD_LIST = 0, GM_DECK_BUILDER_ATTRIBS_CHILD_HEADER = 1 };
// The panels' message that gives them the agent (wparam: agent id).
constexpr u32 GM_DECK_BUILDER_MSG_SET_AGENT = 70;
// The boolean preferences the window follows: the attributes panel open; the skills panel's list
// mode; the notice of unspent attribute points.
enum : u32 {
    GM_DECK_BUILDER_PREF_ATTRIBS_OPEN = 11,
    GM_DECK_BUILDER_PREF_SKILL_LIST = 12,
    GM_DECK_BUILDER_PREF_POINTS_NOTICE = 49,
};
// The window's titles: on a map of kind 5, elsewhere, and with the agent's name.
enum : u32 {
    GM_DECK_BUILDER_TEXT_TITLE_KIND5 = 78942,
    GM_DECK_BUILDER_TEXT_TITLE = 35886,
    GM_DECK_BUILDER_TEXT_AGENT = 51772
};

// The window; create parameter: null, or a pointer to the agent id to show first.
i32 GmDeckBuilderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmDeckBuilderAttribPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The skills panel (GmDeckBuilderSkills.cpp).
i32 GmDeckBuilderSkillsPanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The selector's entries for an agent: the values offered, in order, and the one selected (-1:
// none, the agent's secondary profession has no entry or equals its primary one).
struct GmDeckBuilderProfessions {
    u32 values[11];
    u32 count;
    i32 selected;
};
GmDeckBuilderProfessions GmDeckBuilderProfessionsOf(u32 agent);
// The window's answer to a drag over it: effect 5 (the bar that started the drag empties the
// slot) for a skill dragged off a bar slot while the player is in an outpost, else 0.
u32 GmDeckBuilderDropAnswer(u32 dragType, const void* data);
