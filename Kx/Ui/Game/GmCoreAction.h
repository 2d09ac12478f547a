// Core actions: what the player can do to an agent in the world. The world actions are the
// default action of a click on an agent and the entries of its action menu; core action 3 is
// offered in every menu. The rules pick the offered and the default actions from the target's
// class, and the actions go to the character client as its requests. Event thread only.
#pragma once

#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 CORE_ACTIONS = 31;
constexpr u32 CORE_ACTION_3 = 3;
constexpr u32 CORE_ACTION_WORLD_FIRST = 24, CORE_ACTION_WORLD_TERM = 30;
constexpr u32 WORLD_ACTIONS = CORE_ACTION_WORLD_TERM - CORE_ACTION_WORLD_FIRST;
// The default world action of an agent that has none.
constexpr u32 WORLD_ACTION_NONE = WORLD_ACTIONS;
// The value and label of the one disabled entry of an empty menu.
constexpr u32 CORE_ACTION_EMPTY = 31, CORE_ACTION_EMPTY_TEXT = 38889;

// The default world action of a click on the agent (WORLD_ACTION_NONE for none, or for an agent
// whose view has gone).
u32 GmCoreActionDefault(u32 target);
// The codes offered for the target, in display order: the default world action first, the
// others in the order 0, 3, 5, 1, 2, 4 (as 24 + w), then core action 3. Empty for a target
// without a view and for an observer.
void GmCoreActionList(u32 target, TArray<u32>* actions);
// Performs world action 0..5 on the target; the modifier is on unless suppressed while the key
// of control action 148 is held. A target whose view has gone (the server removed it) gets
// nothing.
void GmCoreActionDoWorld(u32 action, u32 target, bool suppressModifier);
// Core action 3 on the target.
void GmCoreActionDoCore(u32 target);
// Whether the player's weapon makes the fighting characters' default action an attack.
bool GmCoreActionIsArmed();
// The menu label of a code for the target.
u32 GmCoreActionGetText(u32 code, u32 target);

// The action menu frame: a paint toggle holding a drop menu (child 0) whose list offers the
// actions for its target and performs the chosen one.
enum : u32 {
    GM_CORE_ACTION_MENU_CHILD = 0,
};
enum : u32 {
    GM_CORE_ACTION_MSG_SET_AGENT = 70,  // wparam: the target agent (0: none)
    GM_CORE_ACTION_MSG_SET_NAME = 71,   // wparam: the target's name (const char16_t*; null or empty: none)
    GM_CORE_ACTION_MSG_SET_ID_A = 72,   // wparam: another kind of target id (0: none)
    GM_CORE_ACTION_MSG_SET_ID_B = 73,
};
// The longest target name kept, in characters: the name rules' longest name.
constexpr u32 GM_CORE_ACTION_NAME_CHARS = 19;
// The faces the menu frame paints by paint kind 1..5 (ARGB).
constexpr u32 GM_CORE_ACTION_PAINT_COLORS[5] = {0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF, 0x8080FF80};

i32 GmCoreActionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The name the menu keeps for its target (decoded).
std::u16string GmCoreActionMenuGetName(FrameId menu);
