// The help guide's context: the maps the player entered and the skills seen lately, most recent
// first, which the guide's groups of visited maps and recent skills list. The game UI context
// creates, resets and destroys it; the game view adds a map on entering one, and the skill
// monitors add the skills they show. Each change broadcasts UI_MSG_HELP_GUIDE_MAPS_CHANGED or
// UI_MSG_HELP_GUIDE_SKILLS_CHANGED. Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 HELP_GUIDE_MAPS = 5, HELP_GUIDE_SKILLS = 18;

struct HelpGuideMap {
    u32 mapId;
    u32 missionMap;  // 0 an outpost, 1 a game instance
    bool operator==(const HelpGuideMap&) const = default;
};

// Create asserts that no context exists; Reset empties both lists; without a context the
// additions are logged and ignored, the queries empty.
void HelpGuideCreate();
void HelpGuideDestroy();
void HelpGuideReset();
// A map the table holds (below 877) with missionMap 0 or 1; a pair already first changes
// nothing, one further down moves to the front, a new one goes to the front (the oldest of 5
// dropped). Anything else is logged and ignored.
void HelpGuideAddMission(u32 mapId, u32 missionMap);
// A skill the table holds (below 3433), the same way with 18 at most.
void HelpGuideAddSkill(u32 skill);
std::vector<HelpGuideMap> HelpGuideGetMaps();
std::vector<u32> HelpGuideGetSkills();

// The help guide window, the game view's floating dialog "HelpGuide": links to the online
// reference for the quests and mission, the character's professions and skills, recent skills,
// visited maps and general pages, each group shown while it holds a link, and a search row.
i32 GmHelpGuideProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
