// The deck builder's skills panel (its child GM_DECK_BUILDER_CHILD_SKILLS): the agent's skill bar
// over the skill list of what the agent may place, a text over the list while it is empty and one
// over the bar outside outposts. What the list offers is GmDeckBuilderSkillsFor. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_DECK_SKILLS_CHILD_BAR = 2,
    GM_DECK_SKILLS_CHILD_LIST = 3,
    GM_DECK_SKILLS_CHILD_EMPTY = 4,
    GM_DECK_SKILLS_CHILD_HINT = 5,
};

// The skills the list offers an agent, in order, a copy each: on a map of kind 5 the bar's, the
// last slot first; for the controlled character the sealed deck of the seed (its professions'
// skills, elites of the secondary one left out, unless all professions are asked for a deck of
// at most 1,000) or else the owned skills; for a hero the account's unlocks of its professions
// without title skills and map-restricted ones; none for any other agent.
std::vector<u32> GmDeckBuilderSkillsFor(u32 agent, u32 seed, u32 count, bool allProfessions);
// The skill as the list shows it: its PvP version on maps that use them.
u32 GmDeckBuilderListSkill(u32 skill);
// The hero's place among the controlled character's active heroes (0 the first; -1 none).
i32 GmDeckBuilderHeroIndex(u32 agent);

// The panel's mode toggle and its details view (a scroll view over the details page).
enum : u32 { GM_DECK_SKILLS_CHILD_TOGGLE = 0, GM_DECK_SKILLS_CHILD_DETAILS = 1 };
// The details page: a skill image (codes 0 to 7) and a text (codes 8 to 15) per bar slot.
constexpr u32 GM_DECK_DETAILS_CHILD_TEXT_FIRST = 8;
constexpr u32 GM_DECK_TOGGLE_ART = 277152;
i32 GmDeckBuilderSkillDetailsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 GmDeckBuilderToggleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The coded text of a bar slot's row in the details: the skill's name and description at the
// agent's level (its range without an agent), or the empty slot's text; all in grey.
const char16_t* GmDeckBuilderSlotText(u32 agent, u32 skill);
