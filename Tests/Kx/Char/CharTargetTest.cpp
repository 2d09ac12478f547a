// A character's relation to the player by its team and its description's flags, and the skill
// target types that look past life and relation: the dead of the own party, the controlled
// character's dead pets and the dead whose bodies can still be raised. Expected answers are
// written from the rules, one row per case.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharTargetTests {

using namespace CharTest;

namespace {

std::string N(u32 v) {
    return std::to_string(v);
}

constexpr u32 SIDE = 0x41524941;
constexpr u32 DEAD = CHAR_STATUS_DEAD;

// Monster classes by the flag word of their description: 1 none, 2 ally, 3 spirit, 4 own side,
// 5 can be raised.
const char* CLASSES =
    "0x55 1 0 0 0 0 0 0 0 \"plain\"\n"
    "0x55 2 0 0 0 0 0x100 0 0 \"ally\"\n"
    "0x55 3 0 0 0 0 0x200 0 0 \"spirit\"\n"
    "0x55 4 0 0 0 0 0x10 0 0 \"own\"\n"
    "0x55 5 0 0 0 0 0x8 0 0 \"raised\"\n";

u32 Monster(u32 index) {
    return CHAR_CLASS_MONSTER_BASE + index;
}

class TargetFixture : public CharAgentFixture {
public:
    static inline std::set<u32> s_partyPlayers, s_partyAgents;
    TargetFixture() {
        s_partyPlayers = {1, 3, 5};
        s_partyAgents = {213};
        m_procs.partyHasPlayer = [](u32 playerId) { return s_partyPlayers.count(playerId) != 0; };
        m_procs.partyHasAgent = [](u32 agent) { return s_partyAgents.count(agent) != 0; };
        CharCliSetProcs(&m_procs);
    }
};

TEST_F(TargetFixture, RelationByTeamAndFlags) {
    Arrive(SIDE);
    More(std::string(CLASSES) + "0xf1 " + N(SIDE) + "\n");
    struct Row {
        u32 agent, charId, team, relation;
    };
    const Row rows[] = {
        {200, Monster(1), SIDE, 4},
        {201, Monster(2), SIDE, 5},
        {202, Monster(3), SIDE, 6},
        {203, Monster(4), SIDE, 1},
        {204, CHAR_CLASS_PLAYER_BASE + 2, SIDE, 1},
        {205, Monster(1), 0x6E6F6E63, 6},
        {206, Monster(1), 0x6E6F6E6E, 6},
        {207, Monster(1), 0x616E696D, 2},
        {208, Monster(3), 0x12345678, 3},  // the flags count on the own side only
        {209, CHAR_CLASS_PLAYER_BASE + 3, 0x12345678, 3},
    };
    for (const Row& r : rows)
        AddChar(r.agent, r.charId, 1200, 1000, r.team);
    for (const Row& r : rows)
        EXPECT_EQ(CharCliAgentGetRelation(r.agent), r.relation) << r.agent;
    EXPECT_EQ(CharCliAgentGetRelation(ME), 1u);
    // A disguise reads the flags of the class shown.
    More("0xad 200 3\n");
    EXPECT_EQ(CharCliAgentGetRelation(200), 6u);
}

TEST_F(TargetFixture, DeadPartyPetsAndRaisable) {
    Arrive(SIDE);
    More(std::string(CLASSES) + "0xf1 " + N(SIDE) + "\n");
    struct Who {
        u32 agent, charId, status;
    };
    const Who who[] = {
        {210, CHAR_CLASS_PLAYER_BASE + 3, DEAD},      // dead, in the party
        {211, CHAR_CLASS_PLAYER_BASE + 4, DEAD},      // dead, not in it
        {212, CHAR_CLASS_PLAYER_BASE + 5, 0},         // in it, alive
        {213, Monster(1), DEAD},                      // a dead henchman of the party (by agent)
        {220, Monster(1), DEAD},                      // the controlled character's pet, dead
        {221, Monster(1), DEAD},                      // another's pet, dead
        {222, Monster(1), 0},                         // the controlled character's pet, alive
        {230, Monster(5), DEAD},                      // can be raised
        {231, Monster(5), 0},                         // alive
        {232, Monster(5), DEAD | 0x4},                // its body spent
        {233, Monster(1), DEAD},                      // a class that cannot be raised
    };
    std::string script = "0xb1 220 " + N(ME) + " \"p\" 0 0 0\n0xb1 221 210 \"q\" 0 0 0\n0xb1 222 " + N(ME) +
                         " \"r\" 0 0 0\n";
    for (const Who& w : who) {
        AddChar(w.agent, w.charId, 1200, 1000, SIDE);
        script += "0xef " + N(w.agent) + " " + N(w.status) + "\n";
    }
    More(script);
    struct Row {
        u32 type, agent, answer;
    };
    const Row rows[] = {
        {6, 210, 1}, {6, 211, 0}, {6, 212, 0}, {6, 213, 1}, {6, 220, 0},
        {7, 220, 1}, {7, 221, 0}, {7, 222, 0}, {7, 230, 0},
        {11, 230, 1}, {11, 231, 0}, {11, 232, 0}, {11, 233, 0},
        {15, 211, 1}, {1, 212, 1}, {1, 210, 0},  // neighbours: friendly dead, alive
    };
    for (const Row& r : rows)
        EXPECT_EQ(CharCliSkillCanTarget(r.type, r.agent), r.answer) << "type " << r.type << " agent " << r.agent;
    // The controlled character dead is no target of type 6, though its player is in the party.
    More("0xef " + N(ME) + " " + N(DEAD) + "\n");
    EXPECT_EQ(CharCliSkillCanTarget(6, ME), 0u);
    EXPECT_EQ(CharCliSkillCanTarget(15, ME), 0u);
}

}  // namespace

}  // namespace CharTargetTests
