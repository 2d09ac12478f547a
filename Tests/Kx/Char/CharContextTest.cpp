// The character client's state across a map change: with every member holding something, the
// change empties what belongs to the map, keeps what belongs to the account (completed
// challenges, explored map, mission and account bits, the fourth counter, the score, tagged
// texts), and stops each ambient sound with a half-second fade before closing it. Destroying it
// releases all it holds.
#include <cmath>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "Base/Rtl/Prop.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Const/ConstSkill.h"
#include "Tests/Kx/Char/CharWire.h"

namespace CharContextTests {

using namespace CharTest;
using CharClient::Context;

namespace {

bool IsNone(const CharCliLocation& l) {
    return std::isinf(l.x) && std::isinf(l.y);
}

std::vector<std::pair<uintptr_t, u32>> s_stopped;  // sound, fade
std::vector<uintptr_t> s_closed;
std::vector<uintptr_t> s_open;

// A skill with an adrenaline cost, from the constant tables.
u32 AdrenalineSkill() {
    for (u32 s = 1; s < SKILLS; ++s) {
        if (ConstSkillGet(s)->adrenaline)
            return s;
    }
    return 1;
}

class ContextFixture : public WireFixture {
public:
    ContextFixture() {
        s_stopped.clear();
        s_closed.clear();
        s_open.clear();
        m_procs.sndPlay3d = [](u32 fileId, const f32*) -> void* {
            s_open.push_back(0x1000 + fileId);
            return (void*)(uintptr_t)(0x1000 + fileId);
        };
        m_procs.sndStop = [](void* sound, u32 fadeMs) { s_stopped.push_back({(uintptr_t)sound, fadeMs}); };
        m_procs.sndClose = [](void* sound) { s_closed.push_back((uintptr_t)sound); };
        // Deferred work is held: the confirmations and shown gains it would run stay pending.
        m_procs.runDeferred = [](void (*)()) {};
        CharCliSetProcs(&m_procs);
    }
    // Every message of every family, then accumulations left pending and the members no family
    // leaves filled.
    void FillAll() {
        Arrive();
        AddChar(AGENT_A, CHAR_CLASS_PLAYER_BASE + 2, 500, 500);
        for (const Family& f : Families()) {
            for (const Rec& r : f.rows)
                ASSERT_NO_FATAL_FAILURE(Deliver(r));
        }
        const Rec more[] = {
            Rec(0x30).Str(32, u"acct").U32(1).U32(2).U32(3).U32(4).U32(5).U32(6),
            Rec(0x5c).Str(122, u"pending"),
            Rec(0x7f).Str(122, u"pending"),
            Rec(0x83).List32(16, {1}),
            Rec(0xf8).List32(16, {2}),
            Rec(0x8a).U32(64).U32(64).U32(16),
            Rec(0x89).List32(64, {0}),
            Rec(0x97).U8(1).U32(2).U32(3).U32(4),
            Rec(0xbe).List32(64, {1, 2, 3}),
            Rec(0xa9).Agent(AGENT_A).U32(1).U32(2),
            Rec(0x70).Agent(AGENT_A),
            Rec(0xb8).Str(128, u"line").U32(1),
            Rec(0xba).U32(2).U32(3).Str(128, u"option"),
            Rec(0x48).U32(9).Vec2(1.5f, 2.5f).U16(3).U16(100).U32(1).Str(8, u"a").Str(8, u"b").Str(8, u"c")
                .U16(7),
            Rec(0x4f).U32(10).U32(0).Str(8, u"n").Str(8, u"s").Str(8, u"t").U16(2),
            Rec(0x52).U32(10).Vec2(8.0f, 9.0f).U16(2).U16(202),
            Rec(0x57).U32(3).Str(32, u"Cato"),
            Rec(0x8c).U32(3).Vec2(1.0f, 2.0f).U16(0).U8(9).U32(10).U32(11).Str(8, u"m"),
            Rec(0x9e).U32(23).Agent(AGENT_A).U32(5),
            Rec(0x9e).U32(10).Agent(AGENT_A).U32(6),
            Rec(0x9e).U32(64).Agent(AGENT_A).U32(AGENT_B),
            Rec(0xed).U32(3).U32(1),
            Rec(0xe9).U32(1),
            Rec(0xea).U32(2),
            Rec(0xeb).U32(3),
            Rec(0xee).U32(0x3).U32(0x1),
            Rec(0x72).U16(1).U8(2).U8(3).U8(4).U32(5).U32(6).U8(7).U8(8),
            Rec(0x71).U16(1).Agent(AGENT_B).U32(3).U32(4),
            Rec(0xb1).Agent(9).Agent(AGENT_A).Str(32, u"Pet").U32(1).U32(2).U32(3),
            Rec(0xce).Agent(AGENT_A).U32(5),
            Rec(0xd8).Agent(AGENT_A).U8(2).U16(AdrenalineSkill()).U32(0),
            Rec(0xce).Agent(AGENT_A).U32(5),
            Rec(0xa7).Vec2(3.0f, 4.0f).U16(0).U32(89),
            Rec(0x5a).U32(2),  // last: under it typed values leave the effect parameters alone
        };
        for (const Rec& r : more)
            ASSERT_NO_FATAL_FAILURE(Deliver(r));
    }
};

}  // namespace

TEST_F(ContextFixture, MapChangeEmptiesTheMapsStateAndKeepsTheAccounts) {
    ASSERT_NO_FATAL_FAILURE(FillAll());
    Context* c = CharClient::Ctx();
    ASSERT_NE(c, nullptr);
    // What the change empties, each holding something first.
    struct Member {
        const char* name;
        std::function<bool()> filled;
    };
    const Member emptied[] = {
        {"acctNameData", [c] { return c->acctNameData != nullptr; }},
        {"codedText", [c] { return !c->codedText.empty(); }},
        {"noticeText", [c] { return !c->noticeText.empty(); }},
        {"accumIntList 0", [c] { return !c->accumIntList[0].empty(); }},
        {"accumIntList 1", [c] { return !c->accumIntList[1].empty(); }},
        {"map data in progress",
         [c] { return !c->accumMapInitData.empty() || c->accumMapInitDims[0] || c->accumMapInitOffset; }},
        {"accumRecords", [c] { return !c->accumRecords.empty(); }},
        {"accumScoreList", [c] { return !c->accumScoreList.empty(); }},
        {"agentPools", [c] { return !c->agentPools.empty(); }},
        {"agentLinks", [c] { return !c->agentLinks.empty(); }},
        {"dialogTexts", [c] { return !c->dialogTexts.empty(); }},
        {"challenges", [c] { return !c->challenges.empty(); }},
        {"fileRequests", [c] { return !c->fileRequests.empty(); }},
        {"dialogOptions", [c] { return !c->dialogOptions.empty(); }},
        {"agentMarks", [c] { return !c->agentMarks.empty(); }},
        {"keyValues", [c] { return !c->keyValues.empty(); }},
        {"markers", [c] { return !c->markers.empty(); }},
        {"monsterClasses", [c] { return !c->monsterClasses.empty(); }},
        {"players", [c] { return !c->players.empty(); }},
        {"titles", [c] { return !c->titles.empty(); }},
        {"agentValues", [c] { return !c->agentValues.empty(); }},
        {"trackedLocation", [c] { return !IsNone(c->trackedLocation); }},
        {"challengeActive", [c] { return c->challengeActive != 0; }},
        {"effectParams", [c] { return c->effectParams[0] != 0; }},
        {"pendingStat", [c] { return c->pendingStat != 0; }},
        {"adrenaline updates", [c] { return !c->skillAdrenalineUpdate.empty(); }},
        {"clientFlags", [c] { return c->clientFlags != 0; }},
        {"controlledPlayerId", [c] { return c->controlledPlayerId != 0; }},
        {"playerControlledChar", [c] { return c->playerControlledChar != nullptr; }},
        {"effectTarget", [c] { return c->effectTarget != 0; }},
        {"playerTeamToken", [c] { return c->playerTeamToken != 0; }},
        {"words of 0x6f, 0x7b, 0x7c", [c] { return c->word6f && c->word7b && c->word7c; }},
        {"word of type 10", [c] { return c->word10 != 0; }},
        {"statVis", [c] { return c->statVis != 0; }},
        {"counters of 0xe9-0xeb", [c] { return c->counters[0] && c->counters[1] && c->counters[2]; }},
        {"pair of 0xfb", [c] { return c->pair[0] && c->pair[1]; }},
        {"controlledName", [c] { return !c->controlledName.empty(); }},
        {"stat", [c] { return c->stat[0].current || c->stat[0].confirmed; }},
        {"attribute states", [c] { return !c->attribStates.empty(); }},
        {"buff states", [c] { return !c->buffStates.empty(); }},
        {"active heroes", [c] { return !c->heroesActive.empty(); }},
        {"hero pool", [c] { return !c->heroData.empty(); }},
        {"morale", [c] { return !c->morale.empty(); }},
        {"pets", [c] { return !c->pets.empty(); }},
        {"professions", [c] { return !c->professions.empty(); }},
        {"skill bar states", [c] { return !c->hotKeyStates.empty(); }},
        {"skill words", [c] { return !c->skillWords.empty(); }},
        {"skill inventory", [c] { return !c->learned.empty() || !c->skillCounts.empty(); }},
        {"ambientSounds", [c] { return !c->ambientSounds.empty(); }},
    };
    for (const Member& m : emptied)
        EXPECT_TRUE(m.filled()) << m.name << " was never filled";
    // What it keeps, as it stands.
    const std::vector<u32> done = c->challengeDone;
    const std::vector<u32> mapBits = c->mapBits;
    const u32 mapDims[2] = {c->mapDims[0], c->mapDims[1]};
    std::vector<u32> mission[5];
    for (u32 i = 0; i < 5; ++i)
        mission[i] = c->missionBits[i];
    const std::vector<u32> account = c->accountBits;
    const u32 counterD = c->counters[3];
    const u32 slices = c->score.timeSliceCount;
    const size_t tagged = c->taggedTexts.size();
    EXPECT_FALSE(done.empty());
    EXPECT_FALSE(mapBits.empty());
    EXPECT_EQ(mapDims[0], 32u);  // the larger map is still arriving
    for (u32 i = 0; i < 5; ++i)
        EXPECT_FALSE(mission[i].empty()) << "mission set " << i;
    EXPECT_FALSE(account.empty());
    EXPECT_NE(counterD, 0u);
    EXPECT_NE(slices, 0u);
    EXPECT_NE(tagged, 0u);

    CharCliMapReset();

    for (const Member& m : emptied)
        EXPECT_FALSE(m.filled()) << m.name << " survived the map change";
    EXPECT_TRUE(IsNone(c->lastSentLocation));
    EXPECT_EQ(CharCliGetControlledAgent(), 0u);
    EXPECT_EQ(c->challengeDone, done);
    EXPECT_EQ(c->mapBits, mapBits);
    EXPECT_EQ(c->mapDims[0], mapDims[0]);
    EXPECT_EQ(c->mapDims[1], mapDims[1]);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(c->missionBits[i], mission[i]) << "mission set " << i;
    EXPECT_EQ(c->accountBits, account);
    EXPECT_EQ(c->counters[3], counterD);
    EXPECT_EQ(c->score.timeSliceCount, slices);
    EXPECT_EQ(c->taggedTexts.size(), tagged);
    // Both ambient sounds (files 88 and 89) stopped with a 500 ms fade, then closed; none twice.
    const std::vector<std::pair<uintptr_t, u32>> stopped = {{0x1000 + 88, 500}, {0x1000 + 89, 500}};
    EXPECT_EQ(s_open, (std::vector<uintptr_t>{0x1000 + 88, 0x1000 + 89}));
    EXPECT_EQ(s_stopped, stopped);
    EXPECT_EQ(s_closed, (std::vector<uintptr_t>{0x1000 + 88, 0x1000 + 89}));
    CharCliMapReset();
    EXPECT_EQ(s_closed.size(), 2u);
}

// Destroying a filled context releases every member: nothing stays allocated (the leak check at
// exit), no timer link of its character objects or observer stays on the clock, and each
// ambient sound is stopped and closed once. The filled states of the agent engine and the
// character client move to a context of their own, destroyed as a thread's context is (the
// character slot before the engine's), while the test carries on with fresh ones.
TEST_F(ContextFixture, DestroyReleasesEveryMember) {
    ASSERT_NO_FATAL_FAILURE(FillAll());
    Context* c = CharClient::Ctx();
    EXPECT_FALSE(c->chars.empty());
    EXPECT_TRUE(c->acctNameData);
    c->observer.Update();  // its next cycle is linked on the clock
    EXPECT_FALSE(TestClock::s_links.empty());
    PropContext* fresh = PropContextCreate(0);
    PropContext* filled = PropContextCreate(PROP_CONTEXT_EMPTY);
    for (u32 slot : {PROP_SLOT_AGENT, PROP_SLOT_CHAR}) {
        filled->slots[slot] = PropGet(slot);
        PropSet(slot, fresh->slots[slot]);
        fresh->slots[slot] = nullptr;
    }
    PropContextDestroy(fresh);
    PropContextDestroy(filled);
    EXPECT_TRUE(TestClock::s_links.empty()) << TestClock::s_links.size() << " links left";
    EXPECT_EQ(s_stopped, (std::vector<std::pair<uintptr_t, u32>>{{0x1000 + 88, 500}, {0x1000 + 89, 500}}));
    EXPECT_EQ(s_closed, (std::vector<uintptr_t>{0x1000 + 88, 0x1000 + 89}));
    CharCliContextDestroy(nullptr);
    // The fresh states serve the thread as before.
    EXPECT_EQ(CharCliGetControlledAgent(), 0u);
}

}  // namespace CharContextTests
