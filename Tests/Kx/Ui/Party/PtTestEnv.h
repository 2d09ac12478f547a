// The party windows' tests: the real party client fed with its server messages (the records
// the transport decodes, as the party client's own tests build them), the game UI's neighbours
// faked through GmUiProcs (map kind and type, the player, pets, class flags, game parties, ready
// state) and the character views and world of the status rows, on the real frame system.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/Pt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Party/PartyFixture.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/UiWindowFixture.h"

namespace PtTest {

constexpr u32 OWN_PARTY = 5, ME = 3, OTHER_PLAYER = 7, THIRD_PLAYER = 8;

// What the faked neighbours answer and what they were asked to do.
struct Fakes {
    u32 mapKind = 1, mapType = 0, mapId = 0, playerId = ME;
    bool observer = false;
    std::set<u32> pets;                 // agents with a pet record, in agent order
    std::map<u32, u32> classFlags;      // agent -> monster class flags
    std::map<u32, u32> gameTeams;       // game party key -> team colour id
    std::map<u32, std::u16string> gameNames;  // game party key -> coded name
    std::map<u32, bool> ready;          // player -> ready
    u32 heroCount = 0;
    std::vector<u32> readyRequests;
};
inline Fakes s_fakes;

inline void InstallProcs(GmUiProcs* procs) {
    procs->missionGetMapKind = [] { return s_fakes.mapKind; };
    procs->missionGetMapType = [] { return s_fakes.mapType; };
    procs->missionGetMapId = [] { return s_fakes.mapId; };
    procs->missionGetPlayerId = [] { return s_fakes.playerId; };
    procs->missionIsObserver = [] { return s_fakes.observer; };
    procs->charPetExists = [](u32 agent) { return s_fakes.pets.count(agent) != 0; };
    procs->charPetEnumAgent = [](u32* index) -> u32 {
        auto it = s_fakes.pets.begin();
        std::advance(it, std::min<size_t>(*index, s_fakes.pets.size()));
        if (it == s_fakes.pets.end())
            return 0;
        ++*index;
        return *it;
    };
    procs->charHeroGetCount = [] { return s_fakes.heroCount; };
    procs->charAgentGetClassFlags = [](u32 agent) {
        auto it = s_fakes.classFlags.find(agent);
        return it == s_fakes.classFlags.end() ? 0u : it->second;
    };
    procs->missionGameGetTeam = [](u32 key) {
        auto it = s_fakes.gameTeams.find(key);
        return it == s_fakes.gameTeams.end() ? 0u : it->second;
    };
    procs->missionGameGetName = [](u32 key) -> const char16_t* {
        auto it = s_fakes.gameNames.find(key);
        return it == s_fakes.gameNames.end() ? nullptr : it->second.c_str();
    };
    procs->partyIsPlayerReady = [](u32, u32 player) { return s_fakes.ready[player]; };
    procs->partySetReady = [](u32 ready) { s_fakes.readyRequests.push_back(ready); };
}

class Fixture : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);
        s_fakes = {};
        PartyTest::InstallFakes();
        u32 count = 0;
        const ProtoHandler* handlers = PartyCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i)
            m_handlers[handlers[i].id] = handlers[i].handler;
        InstallProcs(&procs);
        GmSetUiProcs(&procs);
    }
    void TearDown() override {
        DestroyRoot();
        PartyCliReset();
        PartySetModuleProcs(nullptr);
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }

public:
    // Delivers a party server message to the party client.
    void Msg(u32 id, const std::vector<PartyTest::Arg>& args) {
        const std::vector<u8> record = PartyTest::Record(id, args);
        ASSERT_TRUE(m_handlers.count(id)) << std::hex << id;
        EXPECT_EQ(m_handlers[id](record.data(), nullptr), 1u);
    }
    // The own party with its players, built before any window exists.
    void OwnParty(std::vector<u32> players = {ME, OTHER_PLAYER}) {
        Msg(0x1d1, {OWN_PARTY});
        for (u32 p : players)
            Msg(0x1ca, {OWN_PARTY, p, 1u});
        Msg(0x1d2, {OWN_PARTY});
        Msg(0x1b1, {OWN_PARTY, 1u});
    }
    void Hero(u32 owner, u32 agent, u32 heroId = 1) { Msg(0x1c1, {OWN_PARTY, owner, agent, heroId, 0u}); }
    void HeroLeaves(u32 owner, u32 agent) { Msg(0x1c2, {OWN_PARTY, owner, agent}); }
    void Henchman(u32 agent) { Msg(0x1be, {OWN_PARTY, agent, std::u16string(u"Hench"), 0u, 0u}); }

protected:
    // The codes of a frame list's items in order (none without the list).
    static std::vector<u32> Codes(FrameId list) {
        std::vector<u32> out;
        if (!list)
            return out;
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            out.push_back(code);
            const u32 at = code;
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return out;
    }
    static bool Shown(FrameId frame) { return frame && FrameIsShown(frame); }

    GmUiProcs procs{};
    TestSupport::GmFakeCharViews views{&procs};
    TestSupport::GmFakeWorld world;
    TestSupport::LogLines log;
    std::map<u32, MsgHandler> m_handlers;
};

}  // namespace PtTest
