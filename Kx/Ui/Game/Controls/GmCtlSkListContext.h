// The skill list context: one process-wide record, per user (the controlled character, then its
// heroes by hero id), of which skill list groups are open for each window kind (SKILL_LIST_PREF_*,
// Kx/Ui/Game/Controls/GmCtlSkList.h), sort method and group code, and of the attributes each user
// has a value in, which open and close the deck builder's attribute groups. Every change of a
// group's state is broadcast (UI_MSG_SKILL_LIST_GROUP_STATE) so that every open list follows.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

// The users: the controlled character, then the heroes by hero id.
constexpr u32 SKILL_LIST_USERS = 39;

// Whether the group is open for the agent's lists of that kind and sort method: always with
// agent 0 or no kind; by default closed only for the deck builder's attribute groups.
u32 SkillListGetGroupExpanded(u32 agent, u32 prefType, u32 sortMethod, u32 groupCode);
// Opens a closed group or closes an open one, for every list of that user, kind and method.
void SkillListToggleGroup(u32 agent, u32 prefType, u32 sortMethod, u32 groupCode);
// The deck builder's attribute group opens when the agent first has a value in the attribute
// and closes when it goes back to 0. Agents that are neither the controlled character nor one
// of its heroes are ignored.
void SkillListOnAttributeChanged(u32 agent, u32 attribute);
void SkillListOnAttributesReset(u32 agent);
void SkillListOnHeroAdded(u32 heroAgent, u32 ownerPlayerId);
void SkillListRefreshAll();
// Forgets every user's group states and attributes (the player's character changed).
void SkillListContextReset();
// The words of the agent's attribute bit set (none trailing zero); 0 for an agent without user.
u32 SkillListAttributeWordCount(u32 agent);
