#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmRecordingFrame.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmViewKeyTest {

using TestSupport::GmRecordingFrameLog;

class GmViewKeyTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.skillUseHotkey = [](u32 agent, u32 slot) { s_skills.push_back({agent, slot}); };
        procs.cinematicIsRunning = [] { return s_cinematic; };
        InstallProcs();
        s_skills.clear();
        s_cinematic = false;
    }
    bool DialogOpen(u32 dialog) const {
        const FrameId f = GmViewDialogGetFrame(view, dialog);
        return f && !FrameIsDestroying(f);
    }

    static inline std::vector<std::pair<u32, u32>> s_skills;
    static inline bool s_cinematic = false;
};

// Each row: a key action pressed in a map, what the character client and the agent views were
// asked, and which child got which control message (child, message, word).
TEST_F(GmViewKeyTest, KeyActionsMakeTheirCallsAndMessages) {
    struct Case {
        u32 code, modifiers, mapKind;
        std::vector<std::string> calls;
        std::vector<std::vector<u32>> messages;
    };
    const Case cases[] = {
        {147, 0, 0, {"nearest 0x2000001"}, {}},
        {147, 0, 1, {"nearest 0x2008"}, {}},
        {149, 0, 1, {"next 0x2008"}, {}},
        {149, 0x4, 1, {"previous 0x2008"}, {}},
        {158, 0, 0, {"previous 0x2000001"}, {}},
        {188, 0, 0, {"nearest 0xa0"}, {}},
        {188, 0, 1, {"nearest 0xa000093"}, {}},
        {195, 0, 0, {"nearest 0x1000600"}, {}},
        {196, 0x4, 0, {"previous 0x1000600"}, {}},
        {305, 0, 1, {"next 0x2008"}, {}},
        {306, 0, 1, {"previous 0x2008"}, {}},
        {160, 0, 0, {"select 1"}, {}},
        {227, 0, 0, {"select 0"}, {}},
        {205, 0, 0, {"bundle"}, {}},
        {175, 0, 1, {"cancel", "stop"}, {{GM_VIEW_CONTROL_COMPASS, 74, 8}}},
        {214, 0, 1, {}, {{GM_VIEW_CONTROL_COMPASS, 74, 0}}},
        {261, 0, 1, {}, {{GM_VIEW_CONTROL_COMPASS, 74, 7}}},
        {219, 0, 1, {}, {{GM_VIEW_CONTROL_COMPASS, 75, 0}}},
        {129, 0, 0, {}, {{GM_VIEW_CONTROL_WEAPON_BAR, 70, 0}}},
        {132, 0, 0, {}, {{GM_VIEW_CONTROL_WEAPON_BAR, 70, 3}}},
        {134, 0, 0, {}, {{GM_VIEW_CONTROL_WEAPON_BAR, 71, 1}}},
        {134, 0x4, 0, {}, {{GM_VIEW_CONTROL_WEAPON_BAR, 71, 0}}},
        {136, 0, 0, {}, {{GM_VIEW_CONTROL_CHAT, 74, 0}, {GM_VIEW_CONTROL_CHAT, 71, 0}}},
        {161, 0, 0, {}, {{GM_VIEW_CONTROL_CHAT, 72, 0}, {GM_VIEW_CONTROL_CHAT, 70, 0}}},
        {130, 0, 0, {}, {{GM_VIEW_CONTROL_WEAPON_BAR, 70, 1}}},
        {131, 0, 0, {}, {{GM_VIEW_CONTROL_WEAPON_BAR, 70, 2}}},
        {196, 0, 0, {"next 0x1000600"}, {}},
        {197, 0, 0, {"previous 0x1000600"}, {}},
        {197, 0x4, 0, {"next 0x1000600"}, {}},
        {135, 0, 0, {}, {}},
        {141, 0, 0, {}, {}},
        {145, 0, 1, {}, {}},
        {146, 0, 0, {}, {}},
        {162, 0, 0, {}, {}},
        {163, 0, 1, {}, {}},
        {177, 0, 0, {}, {}},
        {183, 0, 0, {}, {}},
        {187, 0, 1, {}, {}},
        {192, 0, 0, {}, {}},
        {193, 0, 0, {}, {}},
        {298, 0, 0, {}, {}},
        {299, 0, 1, {}, {}},
    };
    for (const Case& c : cases) {
        world.mapKind = c.mapKind;
        Open();
        world.calls.clear();
        const size_t from = GmRecordingFrameLog().size();
        Press(c.code, c.modifiers);
        EXPECT_EQ(world.calls, c.calls) << c.code;
        std::vector<std::vector<u32>> got;
        for (size_t i = from; i < GmRecordingFrameLog().size(); ++i) {
            const auto& m = GmRecordingFrameLog()[i];
            got.push_back({m.childId, m.msgId, (u32)m.wparam});
        }
        EXPECT_EQ(got, c.messages) << c.code;
        FrameDestroy(view);
    }
}

// The chat key with the whisper modifier whispers to the player whose character is the target;
// the reply key opens the chat and whispers to the last whisper's sender.
TEST_F(GmViewKeyTest, TheChatKeysWhisperToTheTargetsPlayerAndReplyToItsLastSender) {
    constexpr u32 FRIEND = 7, CREATURE = 8, FRIEND_PLAYER = 50;
    world.agents[FRIEND].player = FRIEND_PLAYER;
    world.agents[CREATURE] = {};
    world.playerNames[FRIEND_PLAYER] = u"Ann Lee";
    struct Case {
        const char* what;
        u32 code, modifiers, target;
        const char16_t* lastWhisper;
        std::vector<std::pair<u32, std::u16string>> messages;  // chat messages, a whisper's name
    };
    const Case cases[] = {
        {"whisper to the target's player", 136, 0x2, FRIEND, u"", {{75, u"Ann Lee"}}},
        {"a target that is no player's: the chat opens", 136, 0x2, CREATURE, u"", {{74, u""}, {71, u""}}},
        {"no target", 136, 0x2, 0, u"", {{74, u""}, {71, u""}}},
        {"without the modifier the chat opens", 136, 0, FRIEND, u"", {{74, u""}, {71, u""}}},
        {"a reply", 190, 0, 0, u"Bo Reed", {{74, u""}, {75, u"Bo Reed"}}},
        {"a reply before any whisper", 190, 0, 0, u"", {{74, u""}}},
    };
    Open();
    for (const Case& c : cases) {
        world.manual = c.target;
        world.lastWhisper = c.lastWhisper;
        const size_t from = GmRecordingFrameLog().size();
        Press(c.code, c.modifiers);
        std::vector<std::pair<u32, std::u16string>> got;
        for (size_t i = from; i < GmRecordingFrameLog().size(); ++i) {
            const auto& m = GmRecordingFrameLog()[i];
            if (m.childId != (u32)GM_VIEW_CONTROL_CHAT)
                continue;
            const bool named = m.msgId == 75 && m.wparam;
            got.push_back({m.msgId, named ? std::u16string((const char16_t*)m.wparam) : u""});
        }
        EXPECT_EQ(got, c.messages) << c.what;
    }
}

// Key 300 keeps to a manual target that is a foe (the next foe), else takes an automatic foe,
// else the nearest foe; 301 has the camera look at the manual target, the automatic one made
// manual when there is none. 144 and 176 hold the look behind and the free look.
TEST_F(GmViewKeyTest, TheFoeKeyAndTheCameraKeysFollowTheTargets) {
    constexpr u32 FOE = 20, FRIEND = 21;
    world.mapKind = 1;
    world.agents[FOE].queryMask = 0x2008;
    world.agents[FRIEND] = {};
    struct Case {
        u32 manual, automatic;
        std::vector<std::string> calls;
    } cases[] = {
        {FOE, FRIEND, {"next 0x2008"}},
        {FRIEND, FOE, {"select 20"}},
        {0, FOE, {"select 20"}},
        {FRIEND, 0, {"nearest 0x2008"}},
        {0, FRIEND, {"nearest 0x2008"}},
    };
    Open();
    for (const Case& c : cases) {
        world.manual = c.manual;
        world.autoTarget = c.automatic;
        world.calls.clear();
        Press(300);
        EXPECT_EQ(world.calls, c.calls) << c.manual << " " << c.automatic;
    }
    world.manual = FRIEND;
    world.autoTarget = FOE;
    world.calls.clear();
    Press(301);
    EXPECT_EQ(GmCamGetLookAtAgent(), FRIEND);
    EXPECT_TRUE(world.calls.empty());
    GmCamSetLookAtAgent(0);
    world.manual = 0;
    Press(301);
    EXPECT_EQ(GmCamGetLookAtAgent(), FOE);
    EXPECT_EQ(world.calls, std::vector<std::string>{"select 20"});

    KeyDown(176);
    EXPECT_TRUE(GmCamIsFreeLook());
    KeyUp(176);
    EXPECT_FALSE(GmCamIsFreeLook());
}

TEST_F(GmViewKeyTest, KeysToggleTheirDialogsAndUseSkills) {
    struct Case {
        u32 code, dialog;
    };
    const Case cases[] = {{138, 8}, {139, DLG_INVENTORY}, {142, 39}, {143, 10}, {182, 23}, {184, 19},
                          {185, 13}, {186, 14}, {189, 41}, {228, 16}, {253, DLG_PARTY_MINIONS}, {194, 26}};
    world.scoreEntry = true;  // the score chart's item needs one
    Open();
    for (const Case& c : cases) {
        Press(c.code);
        EXPECT_TRUE(DialogOpen(c.dialog)) << c.code;
        Press(c.code);
        FrameLayoutPass();
        EXPECT_FALSE(DialogOpen(c.dialog)) << c.code;
    }
    for (u32 slot = 0; slot < 8; ++slot)
        Press(164 + slot);
    ASSERT_EQ(s_skills.size(), 8u);
    EXPECT_EQ(s_skills[7], (std::pair<u32, u32>{PLAYER_AGENT, 7}));
}

// The bag keys open the inventory showing their bag, unless it is open already or the map's kind
// (its constant record's first word) is 5.
TEST_F(GmViewKeyTest, TheBagKeysOpenTheInventoryAtTheirBag) {
    const auto bagShown = [&](size_t from) -> i64 {
        const FrameId inventory = GmViewDialogGetFrame(view, DLG_INVENTORY);
        if (!inventory)
            return -1;
        for (size_t i = from; i < GmRecordingFrameLog().size(); ++i) {
            const auto& m = GmRecordingFrameLog()[i];
            if (m.childId == FrameGetChildId(inventory) && m.msgId == 72)
                return (i64)m.wparam;
        }
        return -1;
    };
    Open();
    size_t from = GmRecordingFrameLog().size();
    Press(180);
    EXPECT_TRUE(DialogOpen(DLG_INVENTORY));
    EXPECT_EQ(bagShown(from), 2);
    from = GmRecordingFrameLog().size();
    Press(179);  // open already: nothing
    EXPECT_EQ(bagShown(from), -1);
    Press(139);  // closed again, so that the next view does not reopen it
    FrameLayoutPass();
    ASSERT_FALSE(DialogOpen(DLG_INVENTORY));
    FrameDestroy(view);
    world.mapId = MapWithConstWord(0, 5);
    ASSERT_NE(world.mapId, 0u);
    Open();
    Press(178);
    EXPECT_FALSE(DialogOpen(DLG_INVENTORY));
}

// The start menu is a gate: a key whose items are all unavailable does nothing.
TEST_F(GmViewKeyTest, AKeyWhoseStartMenuItemsAreAllUnavailableDoesNothing) {
    // 191 in an outpost is the party search's (item 14): only with a party.
    Open();
    Press(191);
    EXPECT_FALSE(DialogOpen(29));
    procs.partyGetId = [] { return 5u; };
    InstallProcs();
    Press(191);
    EXPECT_TRUE(DialogOpen(29));
    // 194 is the observers' choice (item 10) only in an outpost: in a game map it does nothing.
    FrameDestroy(view);
    world.mapKind = 1;
    Open();
    Press(194);
    EXPECT_FALSE(DialogOpen(26));
}

TEST_F(GmViewKeyTest, WhileTheWorldMapIsOpenOnlyItsKeyActsAndDuringACinematicNone) {
    Open();
    Press(140);
    const FrameId map = FrameGetChild(view, 133);
    ASSERT_TRUE(map);
    EXPECT_EQ(FrameGetUserData(map), 0u);  // opening
    FrameTimersAdvance(0.31f);
    EXPECT_EQ(FrameGetUserData(map), 2u);  // open
    EXPECT_TRUE(GmViewIsWorldMapOpen(view));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, GM_VIEW_CONTROL_CHAT)));
    Press(185);
    EXPECT_FALSE(DialogOpen(13));
    Press(140);
    EXPECT_EQ(FrameGetUserData(map), 1u);  // closing
    EXPECT_TRUE(FrameIsShown(FrameGetChild(view, GM_VIEW_CONTROL_CHAT)));
    // Open again while it closes: the same frame opens.
    Press(140);
    EXPECT_EQ(FrameGetChild(view, 133), map);
    EXPECT_EQ(FrameGetUserData(map), 0u);
    s_cinematic = true;
    Press(140);
    Press(185);
    EXPECT_EQ(FrameGetUserData(map), 0u);
    EXPECT_FALSE(DialogOpen(13));
}

TEST_F(GmViewKeyTest, TheWorldMapsNotificationSixHidesIt) {
    Open();
    Press(140);
    const FrameId map = FrameGetChild(view, 133);
    ASSERT_TRUE(map);
    FrameTimersAdvance(0.31f);
    ASSERT_TRUE(GmViewIsWorldMapOpen(view));
    FrameNotifyParent(map, 7, 0, 0);  // not the map's request
    EXPECT_TRUE(GmViewIsWorldMapOpen(view));
    FrameNotifyParent(map, 6, 0, 0);
    EXPECT_EQ(FrameGetUserData(map), 1u);  // closing
    EXPECT_TRUE(FrameIsShown(FrameGetChild(view, GM_VIEW_CONTROL_CHAT)));
}

TEST_F(GmViewKeyTest, AMovementKeyClosesTheNpcWindows) {
    Open();
    ASSERT_TRUE(GmViewShowDialog(view, DLG_NPC_INTERACT, true, 0));
    KeyDown(173);
    FrameLayoutPass();
    EXPECT_FALSE(DialogOpen(DLG_NPC_INTERACT));
    KeyUp(173);
}

TEST_F(GmViewKeyTest, EscapeClearsTheTargetFirstAndClosesDialogsOnTheSecondPress) {
    Open();
    GmViewShowDialog(view, 13, true, 0);
    world.manual = 7;
    Press(302);
    EXPECT_EQ(world.calls, std::vector<std::string>{"clear"});
    EXPECT_TRUE(DialogOpen(13));
    Press(302);
    FrameLayoutPass();
    EXPECT_FALSE(DialogOpen(13));
}

TEST_F(GmViewKeyTest, HeldNameKeysShowWhatThePreferenceHidesAndRestoreItOnRelease) {
    Open();
    struct Case {
        u32 code, pref, value;
        const char* held;
        const char* released;
    };
    const Case cases[] = {
        {137, 89, 0, "names 0x6a0", "names 0x0"},
        {137, 89, 1, "names 0x0", "names 0x6a0"},
        {148, 90, 0, "names 0x2000001", "names 0x0"},
        {148, 90, 1, "names 0x0", "names 0x2000001"},
    };
    for (const Case& c : cases) {
        PrefSetFlag(89, 0);
        PrefSetFlag(90, 0);
        PrefSetFlag(c.pref, c.value);
        world.calls.clear();
        KeyDown(c.code);
        ASSERT_FALSE(world.calls.empty());
        EXPECT_EQ(world.calls.back(), c.held) << c.code << " " << c.value;
        KeyUp(c.code);
        EXPECT_EQ(world.calls.back(), c.released) << c.code << " " << c.value;
    }
}

// 304 shows both name displays while held; 208 suppresses actions while held; 133 closes every
// dialog.
TEST_F(GmViewKeyTest, HeldKeysLastUntilTheirReleaseAndCloseAllClosesTheDialogs) {
    Open();
    PrefSetFlag(89, 0);
    PrefSetFlag(90, 0);
    world.calls.clear();
    KeyDown(304);
    ASSERT_FALSE(world.calls.empty());
    EXPECT_EQ(world.calls.back(), "names 0x20006a1");
    KeyUp(304);
    EXPECT_EQ(world.calls.back(), "names 0x0");

    KeyDown(208);
    EXPECT_TRUE(GmViewStateGet().flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS);
    KeyUp(208);
    EXPECT_FALSE(GmViewStateGet().flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS);

    GmViewShowDialog(view, 13, true, 0);
    GmViewShowDialog(view, 14, true, 0);
    ASSERT_TRUE(DialogOpen(13) && DialogOpen(14));
    Press(133);
    FrameLayoutPass();
    EXPECT_FALSE(DialogOpen(13));
    EXPECT_FALSE(DialogOpen(14));
}

TEST_F(GmViewKeyTest, DeveloperKeysActOnlyForAGameMasterWithCtrlAndShift) {
    world.gameMaster = true;
    Open();
    Press(41, 6);
    Press(90, 6);
    Press(41, 2);  // other modifiers: the ordinary table, which has nothing for it
    EXPECT_EQ(world.calls, (std::vector<std::string>{"chat /.write", "chat /.hotkey 1 4"}));
    // The quick toggle engages once while held and disengages on release.
    const u32 concise = PrefGetFlag(50);
    KeyDown(68, 6);
    KeyDown(68, 6);
    EXPECT_NE(PrefGetFlag(50), concise);
    KeyUp(68, 6);
    EXPECT_EQ(PrefGetFlag(50), concise);
    KeyUp(68, 6);
    EXPECT_EQ(PrefGetFlag(50), concise);
}

// Ctrl+Shift with the sound dialog's and the text window's keys opens each as the view's child 16
// or 17 (the sound dialog in the game's dialog frame); a second press closes it.
TEST_F(GmViewKeyTest, DeveloperKeysToggleTheSoundDialogAndTheTextWindow) {
    procs.devSoundProc = FrameDefProc;
    procs.devTextProc = FrameDefProc;
    InstallProcs();
    world.gameMaster = true;
    Open();
    const auto open = [this](u32 child) {
        const FrameId f = FrameGetChild(view, child);
        return f && !FrameIsDestroying(f);
    };
    struct Case {
        u32 key, child;
        bool dialogFrame;
    } cases[] = {{36, 16, true}, {37, 17, false}};
    for (const Case& c : cases) {
        Press(c.key, 6);
        ASSERT_TRUE(open(c.child)) << c.key;
        EXPECT_EQ(FrameHasClass(FrameGetChild(view, c.child), UiCtlDlgProc), c.dialogFrame) << c.key;
        Press(c.key, 6);
        EXPECT_FALSE(open(c.child)) << c.key;
    }
}

TEST_F(GmViewKeyTest, APlayerWhoIsNoGameMasterHasNoDeveloperKeys) {
    Open();
    Press(41, 6);
    EXPECT_TRUE(world.calls.empty());
    // Made a game master, the player's keys are registered again with the developer keys.
    world.gameMaster = true;
    FrameBroadcast(UI_MSG_PLAYER_FLAGS, 0, 0);
    Press(41, 6);
    EXPECT_EQ(world.calls, std::vector<std::string>{"chat /.write"});
}

TEST_F(GmViewKeyTest, PartyKeysSelectTheMembersBySlotAndCycle) {
    world.party = {{true, 50}, {false, 7}, {false, 8}};
    world.playerAgents[50] = PLAYER_AGENT;
    world.agents[7] = {};
    world.agents[8] = {};
    Open();
    Press(151);  // slot 1: a hero or henchman, by agent
    Press(150);  // slot 0: a player, by player id
    EXPECT_EQ(world.calls, (std::vector<std::string>{"select 7", "select 1"}));
    world.calls.clear();
    world.manual = 7;
    Press(202);  // forward from slot 1
    world.manual = PLAYER_AGENT;
    Press(203);  // backward from slot 0 wraps to the last
    EXPECT_EQ(world.calls, (std::vector<std::string>{"select 8", "select 8"}));
}

// The player's movement keys, with the default key bindings installed as at start-up, pressed and
// released through the frame system's key routing as the window layer sends them: each reaches
// the view as its movement action and walks, strafes, turns, turns about or runs on; the release
// stops (autorun stops on its second press).
TEST_F(GmViewKeyTest, TheDefaultMovementKeysMoveTheCharacterThroughTheKeyRouting) {
    constexpr u32 PLAYER = 50;
    u32 saved[KEY_REMAP_COUNT];
    FrameGetKeyRemap(KEY_REMAP_COUNT, saved);
    FrameSetKeyRemap(KEY_REMAP_COUNT, ConstKeyGetDefaults());
    world.playerAgents[PLAYER] = PLAYER_AGENT;
    FrameSetUiSize(1024, 768);  // a view inside the screen takes the keys
    Open();
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, PLAYER, 0);
    auto key = [](u32 id, u32 code) {
        const EvtKey record{code, 0, 0};
        EvtHeader hdr{0, id, sizeof(record), nullptr, nullptr};
        FrameKeyOnEvent(&hdr, &record);
    };
    auto frame = [&] {
        world.now += 100;
        world.calls.clear();
        const f32 seconds = 0.1f;
        FrameMsgSend(FrameFromId(view), FRAME_MSG_UPDATE, (uintptr_t)&seconds, 0);
        return world.calls;
    };
    auto has = [](const std::vector<std::string>& calls, const char* part) {
        for (const std::string& c : calls)
            if (c.find(part) != std::string::npos)
                return true;
        return false;
    };
    auto letter = [](char c) { return (u32)KEY_A + (u32)(c - 'A'); };
    struct Case {
        const char* name;
        u32 code;
        const char* down;  // a call of the frame after the press
        const char* up;    // a call of the frame after the release; null: none expected
        bool toggles;
    };
    const Case cases[] = {
        {"W", letter('W'), " f1 s0 send", "stop", false},        {"Up", KEY_UP, " f1 s0 send", "stop", false},
        {"S", letter('S'), " f-1 s0 send", "stop", false},       {"Down", KEY_DOWN, " f-1 s0 send", "stop", false},
        {"Q", letter('Q'), " f0 s-1 send", "stop", false},       {"E", letter('E'), " f0 s1 send", "stop", false},
        {"A", letter('A'), "turn 1.000", "turn 0.000", false},   {"Left", KEY_LEFT, "turn 1.000", "turn 0.000", false},
        {"D", letter('D'), "turn -1.000", "turn 0.000", false},  {"Right", KEY_RIGHT, "turn -1.000", "turn 0.000", false},
        {"X", letter('X'), " 2 f1 s0 send", nullptr, false},     {"R", letter('R'), " f1 s0 send", "stop", true},
    };
    for (const Case& c : cases) {
        key(EVENT_KEY_DOWN, c.code);
        const std::vector<std::string> down = frame();
        EXPECT_TRUE(has(down, c.down)) << c.name << ": " << testing::PrintToString(down);
        key(EVENT_KEY_UP, c.code);
        if (c.toggles) {
            key(EVENT_KEY_DOWN, c.code);
            key(EVENT_KEY_UP, c.code);
        }
        const std::vector<std::string> up = frame();
        if (c.up) {
            EXPECT_TRUE(has(up, c.up)) << c.name << ": " << testing::PrintToString(up);
        }
        frame();
    }
    FrameSetKeyRemap(KEY_REMAP_COUNT, saved);
}

// Where the character cannot walk, the character client stops it at each key move (the
// character stays where it stood) and tells the view, which suspends the movement input. The
// next press of the key asks for the same move again, and the server hears it: the stop ended
// the last move, whose goal is no longer walked. Releasing a key stops the character through
// the character client's stop that reports the position, which tells the view nothing.
TEST_F(GmViewKeyTest, EveryPressOfAMovementKeyMovesAfterTheCharacterWasStopped) {
    constexpr u32 PLAYER = 50;
    world.playerAgents[PLAYER] = PLAYER_AGENT;
    Open();
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, PLAYER, 0);
    auto frame = [&] {
        world.now += 100;
        world.calls.clear();
        const f32 seconds = 0.1f;
        FrameMsgSend(FrameFromId(view), FRAME_MSG_UPDATE, (uintptr_t)&seconds, 0);
        return world.calls;
    };
    // The moves of a frame that the server hears.
    auto heard = [](const std::vector<std::string>& calls) {
        u32 n = 0;
        for (const std::string& c : calls)
            n += c.rfind("keys", 0) == 0 && c.ends_with(" f1 s0 send");
        return n;
    };
    for (u32 press = 0; press < 3; ++press) {
        KeyDown(GM_WALK_FORWARD);
        EXPECT_EQ(heard(frame()), 1u) << "press " << press;
        Broadcast(UI_MSG_CHAR_STOPPED, {});
        EXPECT_EQ(frame(), std::vector<std::string>{}) << "held after the stop, press " << press;
        KeyUp(GM_WALK_FORWARD);
        EXPECT_EQ(frame(), std::vector<std::string>{}) << "released after the stop, press " << press;
    }
    // A walk that was not stopped ends with one stop at the release, and nothing after it.
    KeyDown(GM_WALK_FORWARD);
    frame();
    KeyUp(GM_WALK_FORWARD);
    EXPECT_EQ(frame(), std::vector<std::string>{"stop"});
    EXPECT_EQ(frame(), std::vector<std::string>{});
}

// Either Enter, with the default key bindings installed as at start-up, reaches the view through
// the frame system's key routing as the chat action: the chat window opens to type and takes
// the keyboard.
TEST_F(GmViewKeyTest, EnterOpensTheChatThroughTheDefaultBindings) {
    u32 saved[KEY_REMAP_COUNT];
    FrameGetKeyRemap(KEY_REMAP_COUNT, saved);
    FrameSetKeyRemap(KEY_REMAP_COUNT, ConstKeyGetDefaults());
    FrameSetUiSize(1024, 768);  // a view inside the screen takes the keys
    Open();
    for (const u32 code : {(u32)KEY_ENTER, (u32)KEY_NUMPAD_ENTER}) {
        const size_t from = GmRecordingFrameLog().size();
        for (const u32 id : {(u32)EVENT_KEY_DOWN, (u32)EVENT_KEY_UP}) {
            const EvtKey record{code, 0, 0};
            EvtHeader hdr{0, id, sizeof(record), nullptr, nullptr};
            FrameKeyOnEvent(&hdr, &record);
        }
        std::vector<std::pair<u32, u32>> chat;
        for (size_t i = from; i < GmRecordingFrameLog().size(); ++i)
            if (GmRecordingFrameLog()[i].childId == GM_VIEW_CONTROL_CHAT)
                chat.emplace_back(GmRecordingFrameLog()[i].childId, GmRecordingFrameLog()[i].msgId);
        EXPECT_EQ(chat, (std::vector<std::pair<u32, u32>>{{GM_VIEW_CONTROL_CHAT, 74}, {GM_VIEW_CONTROL_CHAT, 71}}))
            << code;
    }
    FrameSetKeyRemap(KEY_REMAP_COUNT, saved);
}

// I, with the default key bindings installed as at start-up, reaches the view through the frame
// system's key routing as the inventory's action: a press opens the inventory, the next closes it.
TEST_F(GmViewKeyTest, IOpensAndClosesTheInventoryThroughTheDefaultBindings) {
    u32 saved[KEY_REMAP_COUNT];
    FrameGetKeyRemap(KEY_REMAP_COUNT, saved);
    FrameSetKeyRemap(KEY_REMAP_COUNT, ConstKeyGetDefaults());
    FrameSetUiSize(1024, 768);  // a view inside the screen takes the keys
    Open();
    auto press = [] {
        for (const u32 id : {(u32)EVENT_KEY_DOWN, (u32)EVENT_KEY_UP}) {
            const EvtKey record{(u32)KEY_A + (u32)('I' - 'A'), 0, 0};
            EvtHeader hdr{0, id, sizeof(record), nullptr, nullptr};
            FrameKeyOnEvent(&hdr, &record);
        }
    };
    press();
    EXPECT_TRUE(DialogOpen(DLG_INVENTORY));
    FrameLayoutPass();
    press();
    EXPECT_FALSE(DialogOpen(DLG_INVENTORY));
    FrameSetKeyRemap(KEY_REMAP_COUNT, saved);
}

// The party key in a game map: a player's panel comes and goes; an observer's panels hide and
// show with the choice kept in flag preference 36. In an outpost it is the party search's.
TEST_F(GmViewKeyTest, ThePartyKeyInAGameMapTogglesThePartyPanel) {
    procs.hudPartyProc = TestSupport::GmRecordingFrameProc;
    procs.partyGetId = [] { return 5u; };
    InstallProcs();
    world.mapKind = 1;
    Open();
    auto panel = [&] {
        const FrameId f = FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN);
        return f && !FrameIsDestroying(f) ? f : 0;
    };
    ASSERT_TRUE(panel());
    Press(191);
    FrameLayoutPass();
    EXPECT_FALSE(panel());
    Press(191);
    EXPECT_TRUE(panel());
    EXPECT_FALSE(DialogOpen(29));
    FrameDestroy(view);

    procs.missionIsObserver = [] { return true; };
    InstallProcs();
    world.observing = true;
    PrefSetFlag(36, 1);
    Open();
    ASSERT_TRUE(panel());
    Press(191);
    EXPECT_TRUE(panel() && !FrameIsShown(panel()));
    EXPECT_EQ(PrefGetFlag(36), 0u);
    Press(191);
    EXPECT_TRUE(panel() && FrameIsShown(panel()));
    EXPECT_EQ(PrefGetFlag(36), 1u);
}

// The developer's full model detail is held in pairs: toggled on and off by its key, and let go
// when the view goes while it is held. The agent views' log key saves the log.
TEST_F(GmViewKeyTest, TheDevelopersModelDetailIsLetGoWithTheView) {
    world.gameMaster = true;
    Open();
    Press(34, 6);
    Press(34, 6);
    Press(65, 6);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"full detail", "detail", "agent view log"}));
    world.calls.clear();
    Press(34, 6);
    FrameDestroy(view);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"full detail", "detail"}));
    // A new view starts without it: nothing to let go.
    world.calls.clear();
    Open();
    FrameDestroy(view);
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "detail"), 0);
}

// The template keys open their template dialog for the controlled character, or close it when
// it is shown; the equipment's keys (209, 212) and the PvP item key (218, an outpost's) need the
// controlled character's flag 0x800.
TEST_F(GmViewKeyTest, TemplateKeysOpenOrCloseTheirDialogsAndTheEquipmentsNeedTheFlag) {
    static bool s_flag = false;
    procs.dlgTemplatesLoadProc = TestSupport::GmRecordingFrameProc;
    procs.dlgTemplatesSaveProc = TestSupport::GmRecordingFrameProc;
    procs.dlgTemplatesManageProc = TestSupport::GmRecordingFrameProc;
    procs.dlgPvpItemCreateProc = TestSupport::GmRecordingFrameProc;
    procs.charIsControlledFlag800 = [] { return s_flag; };
    InstallProcs();
    struct Case {
        u32 code;
        bool flag;
        u32 dialog;
        bool open;  // after the press
    };
    const Case cases[] = {
        {210, false, DLG_TEMPLATES_LOAD_SKILL, true},  {210, false, DLG_TEMPLATES_LOAD_SKILL, false},
        {211, false, DLG_TEMPLATES_MANAGE, true},      {213, false, DLG_TEMPLATES_SAVE_SKILL, true},
        {209, false, DLG_TEMPLATES_LOAD_EQUIP, false}, {209, true, DLG_TEMPLATES_LOAD_EQUIP, true},
        {212, false, DLG_TEMPLATES_SAVE_EQUIP, false}, {212, true, DLG_TEMPLATES_SAVE_EQUIP, true},
        {212, true, DLG_TEMPLATES_SAVE_EQUIP, false},  {218, false, 38, false},
        {218, true, 38, true},                          {218, true, 38, false},
    };
    Open();
    for (const Case& c : cases) {
        s_flag = c.flag;
        Press(c.code);
        FrameLayoutPass();
        EXPECT_EQ(DialogOpen(c.dialog), c.open) << c.code << " " << c.flag;
    }
    // In a game map the PvP item key does nothing.
    world.mapKind = 1;
    Press(218);
    EXPECT_FALSE(DialogOpen(38));
}

}  // namespace GmViewKeyTest
