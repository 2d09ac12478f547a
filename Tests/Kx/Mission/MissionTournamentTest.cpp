// Tournaments: batches that replace the table in one step, participants, brackets and their
// requests, and the notice of the next tournament the player takes part in.
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstObserve.h"
#include "Tests/Kx/Mission/MissionFixture.h"

using namespace MissionTest;

namespace {

class MissionTournamentTest : public Fixture {
public:
    // A tournament: id, requirement, name text, kind, start in seconds from now on the server's
    // clock, param1 and param2.
    void Add(u32 id, u32 requirement, u32 kind, u32 startIn, u32 msg = 0x170) {
        const u32 serverNow = 1000;
        Msg(msg, {id, requirement, 500u + id, 0u, serverNow, 0u, 0u, serverNow + startIn, 0u, 0u, 11u, 0u, 12u, 0u,
                  0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, kind});
    }
    void Participant(u32 id, u32 a, u32 b) { Msg(0x174, {id, a, b, std::u16string(u"Ash")}); }
    static std::vector<u32> Walk() {
        std::vector<u32> ids;
        u32 it = 0;
        while (const MissionTournament* t = MissionCliNextTournament(&it))
            ids.push_back(t->id);
        return ids;
    }
    void Entry(u32 a) {
        Msg(0x177, {a, std::u16string(u"A very long team name of forty characters!"), std::u16string(u"TAGXY"), 0xFFFFu,
                    1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u});
    }
};

TEST_F(MissionTournamentTest, BatchReplacesTheTableAtItsEnd) {
    Add(9, 2, 1, 60);
    Add(3, 2, 1, 60);
    EXPECT_EQ(Walk(), (std::vector<u32>{3, 9}));
    Clear();
    Msg(0x16e);
    Add(40, 2, 1, 60);
    Msg(0x171, {9u});  // not in the table being written
    // Readers still see the table before the batch.
    EXPECT_EQ(Walk(), (std::vector<u32>{3, 9}));
    EXPECT_TRUE(Ids().empty());
    Msg(0x16e);  // a second begin: ignored
    Msg(0x16f);
    EXPECT_EQ(Walk(), (std::vector<u32>{40}));
    EXPECT_EQ(MissionCliGetTournamentCount(), 1u);
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_PARTY_BATTLES, UI_MSG_TOURNAMENT_TABLE}));
    Clear();
    Msg(0x16f);  // no batch: ignored
    Add(41, 2, 1, 60, 0x173);  // replacing one that is not there: ignored
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(Walk(), (std::vector<u32>{40}));
    // An id past any array: kept by id.
    Add(0xFFFFFFFF, 2, 1, 60);
    EXPECT_EQ(Walk(), (std::vector<u32>{40, 0xFFFFFFFF}));
    Msg(0x171, {40u});
    EXPECT_EQ(Walk(), (std::vector<u32>{0xFFFFFFFF}));
}

TEST_F(MissionTournamentTest, BracketsAndTheirRequests) {
    Add(7, 2, 1, 60);
    Entry(1);
    Entry(2);
    Msg(0x178, {7u, 3u, 5u});
    ASSERT_EQ(MissionCliGetBracketCount(7, 3), 2u);
    EXPECT_EQ(MissionCliGetBracketCount(7, 2), 0u);
    const MissionBracketEntry* e = MissionCliGetBracketEntry(7, 3, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->position, 2u);
    EXPECT_EQ(e->name.size(), 32u);
    EXPECT_EQ(e->tag, u"TAGXY");
    EXPECT_EQ(e->seed, -1);
    EXPECT_EQ(e->last, 16u);
    // Entries for a tournament that is not there are dropped.
    Entry(3);
    Msg(0x178, {8u, 0u, 1u});
    Msg(0x178, {7u, 4u, 1u});
    EXPECT_EQ(MissionCliGetBracketCount(7, 4), 0u);
    Clear();
    MissionCliRequestBracket(7, 3);  // filled just now: nothing
    m_clock.Advance(2000);
    MissionCliRequestBracket(7, 3);
    MissionCliRequestBracket(7, 9);  // no stage: cached 0
    MissionCliRequestBracket(99, 0);  // no tournament: nothing
    EXPECT_EQ(Sent(), (std::vector<u32>{0x95, 0x95}));
}

// The deployment's limits: at most mission.bracketEntries entries wait for their stage (later
// ones are left), and a stage at mission.stages or past it leaves its entries.
TEST_F(MissionTournamentTest, BracketsStopAtTheDeploymentsLimits) {
    Limit("mission.bracketEntries", 2);
    Add(7, 2, 1, 60);
    for (u32 a : {1u, 2u, 3u})
        Entry(a);
    Msg(0x178, {7u, 3u, 5u});
    EXPECT_EQ(MissionCliGetBracketCount(7, 3), 2u);
    EXPECT_EQ(m_log.Count("2 bracket entries wait for their stage; the entry is left"), 1u);
    Limit("mission.stages", 4);
    Entry(4);
    Msg(0x178, {7u, 4u, 1u});
    EXPECT_EQ(MissionCliGetBracketCount(7, 4), 0u);
    EXPECT_EQ(m_log.Count("stage 4 of tournament 7 is past the limit"), 1u);
    Entry(5);
    Msg(0x178, {7u, 3u, 1u});
    EXPECT_EQ(MissionCliGetBracketCount(7, 3), 1u);
}

// In a map of region kind 4 the notice names the nearest tournament the player's side takes part
// in; it goes when the last participant goes.
TEST_F(MissionTournamentTest, NoticeOfTheNextTournament) {
    Instance(MapOfRegion(4), 0);
    Add(5, 1, 1, 600);
    Add(6, 1, 3, 300);
    Add(7, 0, 1, 100);  // needs region kind 15
    Clear();
    Participant(5, 1, 4);
    const auto notices = [] {
        std::vector<Heard> out;
        for (const Heard& h : s_heard) {
            if (h.msg == UI_MSG_TOURNAMENT_NOTICE)
                out.push_back(h);
        }
        return out;
    };
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].words[0], 5u);
    EXPECT_EQ(notices()[0].words[1], 4u);
    EXPECT_EQ(notices()[0].texts[2], std::u16string(TextEncode(0xE9EC, TEXT_PARAM_SEGMENT1, TextEncodeId(505), 0u)));
    Clear();
    Participant(6, 1, 6);
    Participant(7, 1, 6);
    ASSERT_EQ(notices().size(), 2u);
    EXPECT_EQ(notices()[1].words[0], 6u);
    const std::u16string kind3 = TextEncode(0xE9FD, TEXT_PARAM_SEGMENT1, TextEncodeId(506), TEXT_PARAM_SEGMENT1 + 1,
                                            TextEncodeId(ConstObserveGetCategoryName(4)), 0u);
    EXPECT_EQ(notices()[1].texts[2], kind3);
    Clear();
    Msg(0x175, {5u, 0u});
    Msg(0x175, {6u, 2u});  // a does not match
    Msg(0x175, {6u, 1u});
    Msg(0x175, {7u, 0u});
    const auto last = notices();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().words, (std::vector<uintptr_t>{0, 0, 0}));
}

}  // namespace
