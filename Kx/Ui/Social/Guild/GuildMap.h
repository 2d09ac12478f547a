// What the guild windows ask of the map the player is on: whether guild halls can be reached
// from it (word 1 of its mission record is 1 where they cannot) and whether it is the own
// guild's hall with its doors shut to travel (then the windows offer to leave it).
#pragma once

#include "Kx/Const/ConstMission.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Guild/Guild.h"

inline bool GuildMapAllowsHallTravel() {
    const u32 map = GmProcs().missionGetMapId();
    return !(map < MISSION_MAPS && ConstMissionGet(map)[MISSION_WORD_MAP_TYPE] == 1);
}

inline bool GuildMapIsOwnHall() {
    return GmProcs().missionGetMapKind() == GUILD_MAP_KIND_HALL && !GuildCliHasMark(0);
}
