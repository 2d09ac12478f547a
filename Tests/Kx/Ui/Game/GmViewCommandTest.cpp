#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmViewCommandTest {

constexpr u32 OWN_PLAYER = 100, OTHER_PLAYER = 200;
// Hero 11 has slot 2 and its agent 21 in the world; hero 12 a slot but no agent; hero 13 (agent
// 22) no slot.
constexpr u32 HERO = 11, HERO_AWAY = 12, HERO_NO_SLOT = 13, HERO_AGENT = 21, HERO_NO_SLOT_AGENT = 22, HERO_SLOT = 2;
constexpr u32 OWN_PET = 31, HERO_PET = 32, STRAY_PET = 33, NO_PET = 34;

// The panels stand in as frames that keep their create parameter (the pet) and the agent they
// are told (70), and answer the pet they show (70 with an out word, and the pet panels' query).
std::vector<std::pair<u32, u32>> s_told;  // {dialog code, agent}
i32 PanelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        FrameSetUserData(hdr.frameId, *reinterpret_cast<const uintptr_t*>(wparam));
        FrameRegisterBroadcast(hdr.frameId, UI_MSG_PET_COMMANDER_QUERY);
    } else if (hdr.msgId == UI_MSG_PET_COMMANDER_QUERY) {
        const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
        if (FrameGetChildId(hdr.frameId) >= 18 + DLG_PET_COMMANDER_PLAYER && words[0] == FrameGetUserData(hdr.frameId))
            *reinterpret_cast<u32*>(words[1]) = 1;
    } else if (hdr.msgId == 70 && FrameGetChildId(hdr.frameId) < 18 + DLG_PET_COMMANDER_PLAYER)
        s_told.push_back({FrameGetChildId(hdr.frameId), (u32)wparam});
    else if (hdr.msgId == 70 && wparam)
        *reinterpret_cast<u32*>(wparam) = (u32)FrameGetUserData(hdr.frameId);
    return 0;
}

std::vector<std::string> s_calls;
const std::map<u32, GmHeroCommanderRecord> s_commanders = {{HERO, {0, HERO_SLOT, HERO}}, {HERO_AWAY, {1, 4, HERO_AWAY}}};

class GmViewCommandTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.dlgAgentCommanderProc = PanelProc;
        procs.dlgPetCommanderProc = PanelProc;
        procs.missionGetPlayerId = [] { return OWN_PLAYER; };
        procs.heroCommanderFind = [](u32 hero) -> const GmHeroCommanderRecord* {
            const auto it = s_commanders.find(hero);
            return it == s_commanders.end() ? nullptr : &it->second;
        };
        procs.charHeroGetAgent = [](u32 hero) { return hero == HERO ? HERO_AGENT : 0u; };
        procs.heroCommanderGet = [](u32 hero) { s_calls.push_back("get " + std::to_string(hero)); };
        procs.heroCommanderRemove = [](u32 hero) { s_calls.push_back("remove " + std::to_string(hero)); };
        InstallProcs();
        world.agentHeroes = {{HERO_AGENT, HERO}, {HERO_NO_SLOT_AGENT, HERO_NO_SLOT}};
        world.petOwners = {{OWN_PET, PLAYER_AGENT}, {HERO_PET, HERO_AGENT}, {STRAY_PET, HERO_NO_SLOT_AGENT}};
        s_told.clear();
        s_calls.clear();
        Open();
    }
    // The command panels open now: dialogs 0 to 6 (heroes) and 30 to 37 (pets).
    std::vector<u32> OpenPanels() const {
        std::vector<u32> open;
        for (u32 d = 0; d < GM_DIALOGS; ++d)
            if (d < DLG_AGENT_COMMANDERS || (d >= DLG_PET_COMMANDER_PLAYER && d < DLG_PET_COMMANDER_HERO0 + 7))
                if (const FrameId f = GmViewDialogGetFrame(view, d); f && !FrameIsDestroying(f))
                    open.push_back(d);
        return open;
    }
    void Settle() { FrameLayoutPass(); }
};

// A hero's panel opens in its slot's dialog and is told the hero's agent; a hero without a slot
// or not in the world opens nothing (logged); the close closes the slot's dialog.
TEST_F(GmViewCommandTest, AHerosPanelOpensInItsSlotsDialogToldItsAgent) {
    struct Case {
        u32 msg, hero;
        std::vector<u32> open;
        std::vector<std::pair<u32, u32>> told;
    };
    const Case cases[] = {
        {UI_MSG_HERO_COMMANDER_OPEN, HERO, {HERO_SLOT}, {{18 + HERO_SLOT, HERO_AGENT}}},
        {UI_MSG_HERO_COMMANDER_CLOSE, HERO, {}, {}},
        {UI_MSG_HERO_COMMANDER_OPEN, HERO_AWAY, {}, {}},
        {UI_MSG_HERO_COMMANDER_OPEN, HERO_NO_SLOT, {}, {}},
        {UI_MSG_HERO_COMMANDER_CLOSE, HERO_NO_SLOT, {}, {}},
        {UI_MSG_HERO_COMMANDER_OPEN, 0, {}, {}},
    };
    for (const Case& c : cases) {
        s_told.clear();
        Broadcast(c.msg, {c.hero});
        Settle();
        EXPECT_EQ(OpenPanels(), c.open) << std::hex << c.msg << " " << std::dec << c.hero;
        EXPECT_EQ(s_told, c.told) << c.hero;
    }
}

// A pet's panel: the controlled character's pet opens dialog 30, a hero's pet the pet dialog of
// the hero's slot, with the pet as the create parameter; a pet whose hero has no slot, or an
// agent that is no pet, opens nothing. The close closes only the panel that shows the agent.
TEST_F(GmViewCommandTest, APetsPanelIsItsOwnersAndClosesByThePetItShows) {
    struct Case {
        u32 pet;
        std::vector<u32> open;
    };
    const Case cases[] = {
        {OWN_PET, {DLG_PET_COMMANDER_PLAYER}},
        {HERO_PET, {DLG_PET_COMMANDER_PLAYER, DLG_PET_COMMANDER_HERO0 + HERO_SLOT}},
        {STRAY_PET, {DLG_PET_COMMANDER_PLAYER, DLG_PET_COMMANDER_HERO0 + HERO_SLOT}},
        {NO_PET, {DLG_PET_COMMANDER_PLAYER, DLG_PET_COMMANDER_HERO0 + HERO_SLOT}},
    };
    for (const Case& c : cases) {
        Broadcast(UI_MSG_PET_COMMANDER_OPEN, {c.pet});
        EXPECT_EQ(OpenPanels(), c.open) << c.pet;
    }
    EXPECT_EQ(FrameGetUserData(GmViewDialogGetFrame(view, DLG_PET_COMMANDER_HERO0 + HERO_SLOT)), HERO_PET);
    Broadcast(UI_MSG_PET_COMMANDER_CLOSE, {NO_PET});
    Broadcast(UI_MSG_PET_COMMANDER_CLOSE, {HERO_PET});
    Settle();
    EXPECT_EQ(OpenPanels(), std::vector<u32>{DLG_PET_COMMANDER_PLAYER});
    Broadcast(UI_MSG_PET_COMMANDER_CLOSE, {OWN_PET});
    Settle();
    EXPECT_TRUE(OpenPanels().empty());
}

// The own party's heroes of the player's get their slot when they join; one that leaves has its
// panel closed and its slot freed. Other players' heroes and other parties' change nothing.
TEST_F(GmViewCommandTest, ThePlayersHeroesGetASlotOnJoiningAndLoseItOnLeaving) {
    const PartyClient::Hero own{HERO_AGENT, OWN_PLAYER, HERO, {}, 0}, other{HERO_AGENT, OTHER_PLAYER, HERO, {}, 0};
    Broadcast(UI_MSG_PARTY_HERO_ADDED, {0, (uintptr_t)&own});
    Broadcast(UI_MSG_PARTY_HERO_ADDED, {0, (uintptr_t)&other});
    EXPECT_EQ(s_calls, std::vector<std::string>{"get 11"});
    s_calls.clear();
    Broadcast(UI_MSG_HERO_COMMANDER_OPEN, {HERO});
    Broadcast(UI_MSG_PARTY_HERO_REMOVED, {0, HERO_AGENT, OTHER_PLAYER, HERO});
    Broadcast(UI_MSG_PARTY_HERO_REMOVED, {5, HERO_AGENT, OWN_PLAYER, HERO});
    Settle();
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(OpenPanels(), std::vector<u32>{HERO_SLOT});
    Broadcast(UI_MSG_PARTY_HERO_REMOVED, {0, HERO_AGENT, OWN_PLAYER, HERO});
    Settle();
    EXPECT_EQ(s_calls, std::vector<std::string>{"remove 11"});
    EXPECT_TRUE(OpenPanels().empty());
}

// The panel keys open and, pressed again, close: 220 to 222 and 294 to 297 the panel of the hero
// in panel slot 0 to 6; 223 the controlled character's pet's; 224 to 226 and 254 to 257 the pet's
// of the hero at place 0 to 6 among the player's heroes. A free slot, a hero away from the world
// or one without a pet opens nothing.
TEST_F(GmViewCommandTest, PanelKeysOpenAndCloseTheHerosOrThePetsPanel) {
    static const GmHeroCommanderRecord bySlot[2] = {{0, HERO_SLOT, HERO}, {1, 4, HERO_AWAY}};
    procs.heroCommanderBySlot = [](u32 slot) -> const GmHeroCommanderRecord* {
        return slot == HERO_SLOT ? &bySlot[0] : slot == 4 ? &bySlot[1] : nullptr;
    };
    InstallProcs();
    struct Case {
        u32 code;
        std::vector<u32> open;
    };
    const Case cases[] = {
        {220, {}},
        {222, {HERO_SLOT}},
        {222, {}},
        {296, {}},  // slot 4's hero is not in the world
        {297, {}},
        {223, {DLG_PET_COMMANDER_PLAYER}},
        {224, {DLG_PET_COMMANDER_PLAYER, DLG_PET_COMMANDER_HERO0 + HERO_SLOT}},
        {223, {DLG_PET_COMMANDER_HERO0 + HERO_SLOT}},
        {225, {DLG_PET_COMMANDER_HERO0 + HERO_SLOT}},  // place 1's hero is not in the world
        {226, {DLG_PET_COMMANDER_HERO0 + HERO_SLOT}},
        {257, {DLG_PET_COMMANDER_HERO0 + HERO_SLOT}},
        {224, {}},
    };
    for (const Case& c : cases) {
        Press(c.code);
        Settle();
        EXPECT_EQ(OpenPanels(), c.open) << c.code;
    }
    EXPECT_TRUE(s_calls.empty());
}

// The hero skill keys: the key's hero is the one at that place among the player's heroes (its
// panel slot's record), its skill the one in the key's slot of the hero's bar. In a game map
// the skill is used on the target, or cancelled while it is active; while actions are
// suppressed the hero's own use of it is flipped instead, in any map.
TEST_F(GmViewCommandTest, HeroSkillKeysUseCancelOrFlipTheHerosSkill) {
    static const GmHeroCommanderRecord bySlot[2] = {{0, HERO_SLOT, HERO}, {1, 4, HERO_AWAY}};
    static bool s_active = false;
    procs.heroCommanderBySlot = [](u32 slot) -> const GmHeroCommanderRecord* {
        return slot == HERO_SLOT ? &bySlot[0] : slot == 4 ? &bySlot[1] : nullptr;
    };
    procs.charHeroSkillUse = [](u32 hero, u32 skill, u32 target) {
        s_calls.push_back("use " + std::to_string(hero) + " " + std::to_string(skill) + " " + std::to_string(target));
    };
    procs.charHeroSkillCancel = [](u32 hero, u32 skill) {
        s_calls.push_back("cancel " + std::to_string(hero) + " " + std::to_string(skill));
    };
    procs.charHeroSkillToggleAi = [](u32 hero, u32 skill) {
        s_calls.push_back("flip " + std::to_string(hero) + " " + std::to_string(skill));
    };
    procs.charSkillIsActive = [](u32 agent, u32 skill) { return s_active && agent == HERO_AGENT && skill == 500; };
    InstallProcs();
    constexpr u32 TARGET = 7;
    world.agents[TARGET] = {};
    world.manual = TARGET;
    world.skillBars[HERO_AGENT] = {0, 500, 0, 0, 0, 0, 0, 612};
    struct Case {
        const char* what;
        u32 code, mapKind;
        bool active, suppressed;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"hero 0, skill 1", 230, 1, false, false, {"use 21 500 7"}},
        {"hero 0, skill 7", 236, 1, false, false, {"use 21 612 7"}},
        {"an empty slot", 229, 1, false, false, {}},
        {"an active skill", 230, 1, true, false, {"cancel 21 500"}},
        {"in an outpost", 230, 0, false, false, {}},
        {"suppressed", 230, 1, false, true, {"flip 21 500"}},
        {"suppressed in an outpost", 230, 0, true, true, {"flip 21 500"}},
        {"hero 1, not in the world", 238, 1, false, false, {}},
        {"hero 3, no panel", 263, 1, false, false, {}},
        {"hero 6's last key, no panel", 293, 1, false, false, {}},
    };
    for (const Case& c : cases) {
        world.mapKind = c.mapKind;
        s_active = c.active;
        s_calls.clear();
        if (c.suppressed)
            KeyDown(208);
        Press(c.code);
        if (c.suppressed)
            KeyUp(208);
        EXPECT_EQ(s_calls, c.calls) << c.what;
    }
}

}  // namespace GmViewCommandTest
