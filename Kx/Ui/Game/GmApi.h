// The game UI's entry points for the interface shell and the windows of every game family: the
// value mappings of four numeric preferences, skill descriptions, the world map's region of a
// map, how long a text stays on screen, the names of item types, and whom the camera may
// follow. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

// The region the world map files a map under when it is not shown.
constexpr u32 GM_REGION_HIDDEN = 10;
// The item-type text of no type.
constexpr u32 GM_ITEM_TYPE_NO_TEXT = 100298;

// The preferences' mapping callback: rows of {value used by the interface, value stored} of
// AutoTournPartySort (0), SkillListFilterRarity (16), SkillListSortMethod (17) and
// SkillListViewMode (18); null and 0 for any other.
void GmPrefGetMapping(u32 pref, const u32 (**table)[2], u32* count);

// A skill's coded description, concise or full: its parts 2 and 3 for a skill without a title,
// all four otherwise.
const char16_t* GmSkillGetDescription(u32 skill, bool concise);

// The region under which the world map shows a map (from its constant record and the character
// client's bit sets); GM_REGION_HIDDEN when it is not shown. The map id may come from a server:
// one past the table is refused with GM_REGION_HIDDEN and logged.
u32 GmMapGetRegion(u32 mapId);

// The game camera's field of view in degrees (the CameraFov preference), its rotation speed
// (CameraRotationSpeed / 100, at least 0.001), and the still view of a ground point looking
// along the yaw (the eye 400 from a target 80 above the ground, pitched 0.224 radians).
void GmSetCameraFov(float degrees);
void GmSetCameraRotationSpeed(float speed);
void GmGetCameraEye(const float point[2], float yaw, float eye[3], float target[3]);

// Seconds a message stays on screen: 1 + 0.075 per character.
float GmTextGetShowSeconds(const char16_t* text);

// The text id that names an item type in the PvP equipment and unlock windows, by the flags'
// bits 0x10000, 0x100000 and 0x4000000.
u32 GmItemTypeGetText(u32 itemType, u32 flags);

// Whether the camera may follow the agent or the player: observers any, the player itself
// always, a party member's henchman, hero or player only while the player's character is dead.
bool GmCanWatchAgent(u32 agentId);
bool GmCanWatchPlayer(u32 playerId);
