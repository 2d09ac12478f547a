// The kinds of map the mission client reports (MissionCliGetMap): what the game server placed
// the player in, read by the clients and windows that behave differently in an outpost.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 MISSION_MAP_OUTPOST = 0;
constexpr u32 MISSION_MAP_GAME = 1;
constexpr u32 MISSION_MAP_NONE = 2;
