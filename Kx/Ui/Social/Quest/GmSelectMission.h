// The mission selection: the game view's floating dialog "SelectMission", opened for the party
// leader with the missions to choose from and the opponent options (SelectMissionList). The
// player picks a mission, or the random entry, and an opponent option, or random; the dialog
// tells its parent {mission, opponent value} (random choices made here, never reported as such)
// and goes. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Game/GmView.h"

enum : u32 {
    GM_SELECT_MISSION_CHILD_ACCEPT = 0,
    GM_SELECT_MISSION_CHILD_CANCEL = 1,
    GM_SELECT_MISSION_CHILD_LIST = 2,  // a scroll view; its page the selectable list of entries
    GM_SELECT_MISSION_CHILD_FOE = 3,
    // A mission entry's (its list code is its map id, 0 the random entry).
    GM_SELECT_MISSION_ENTRY_CHILD_SELECTION = 0,
    GM_SELECT_MISSION_ENTRY_CHILD_DESCRIPTION = 1,
    GM_SELECT_MISSION_ENTRY_CHILD_NAME = 2,
    GM_SELECT_MISSION_ENTRY_CHILD_PICTURE = 3,
    // The opponent panel's.
    GM_SELECT_MISSION_FOE_CHILD_LIST = 0,
    GM_SELECT_MISSION_FOE_CHILD_DESCRIPTION = 1,
    GM_SELECT_MISSION_FOE_CHILD_LABEL = 2,
    GM_SELECT_MISSION_FOE_CHILD_MISSION = 3,
};
// The random entry's list code.
constexpr u32 GM_SELECT_MISSION_RANDOM = 0;
// The choice: notify 6 with a pointer to {mission, opponent value}.
constexpr u32 GM_SELECT_MISSION_NOTIFY_CHOSEN = 6;
struct GmSelectMissionChoice {
    u32 mission, foeValue;
};

// Create parameter: const SelectMissionCreate* (its list: missions below the map tables' end, at least
// one, and at least one option; lists that are not open nothing, logged).
i32 GmSelectMissionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
