// Core actions: what the player can do to an agent in the world. The world actions are the
// default action of a click on an agent and the entries of its action menu; core action 3 is
// offered in every menu. The rules pick the offered and the default actions from the target's
// class, and the actions go to the character client as its requests. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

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
