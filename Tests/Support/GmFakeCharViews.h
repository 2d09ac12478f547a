// The character views as the status HUD reads them, for the game UI's tests: characters by agent
// id with their health and energy records, team colour, combo state, name colour, professions,
// level and name, answered through the GmUiProcs members the views will fill, and the views' UI
// messages broadcast as they send them. One at a time; it installs itself into a table the test
// then gives to GmSetUiProcs.
#pragma once

#include <map>

#include "Kx/AgentView/AvChar.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace TestSupport {

struct GmFakeChar {
    AvCharStat health{1, 100, 0, 1, 0};
    AvCharStat energy{1, 100, 0, 1, 0};
    u32 teamColor = 7, combo = 0, nameColor = 0xFFFFFFFF;
    u32 primary = 0, secondary = 0, level = 0;
    const char16_t* name = nullptr;  // a coded text
};

class GmFakeCharViews {
public:
    // Fills the character views' members of the table (the existence, stats, team colour, combo
    // state, name colour, professions, level and a character's name).
    explicit GmFakeCharViews(GmUiProcs* procs);
    ~GmFakeCharViews();
    GmFakeCharViews(const GmFakeCharViews&) = delete;
    GmFakeCharViews& operator=(const GmFakeCharViews&) = delete;

    // UI_MSG_CHAR_STATUS_CHANGED {agent, status, changed mask} and UI_MSG_CHAR_TAG_CHANGED.
    static void BroadcastStatus(u32 agent, u32 status, u32 changed);
    static void BroadcastCombo(u32 agent, u32 state);
    // UI_MSG_TARGET_CHANGED with the manual target (the target shown: it, else the automatic one).
    static void BroadcastTarget(u32 manual, u32 automatic);

    std::map<u32, GmFakeChar> chars;
};

}  // namespace TestSupport
