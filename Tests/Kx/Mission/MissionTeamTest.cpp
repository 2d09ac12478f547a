// Teams, their records and the event texts that name them; score entries and their timers.
#include "Engine/Text/Text.h"
#include "Tests/Kx/Mission/MissionFixture.h"

using namespace MissionTest;

namespace {

using MissionTeamTest = Fixture;

// Message 0x1ac makes a team from its party id and token. 0x1ab and 0x1ad then add details to a
// team that exists, so the order of the messages matters: the 0x1ab for party 4 comes without a
// team and leaves the count at 2.
TEST_F(MissionTeamTest, TeamsAndTheirRecords) {
    Instance(21, 1);
    Msg(0x1ac, {3u, 0x77u, 0x1u, 2u, 4u, std::u16string(u"Blue")});
    Msg(0x1ac, {9u, 0x88u, 0x6u, 5u, 1u, std::u16string(u"Red")});
    Msg(0x1ac, {3u, 0x99u, 0u, 0u, 0u, std::u16string(u"Again")});  // party 3 has its team
    Msg(0x1ab, {9u, 1u, 2u, std::u16string(u"acct")});               // team 9 is a guild team
    Msg(0x1ab, {4u, 1u, 2u, std::u16string(u"acct")});               // no team
    Msg(0x1ab, {3u, 10u, 11u, std::u16string(u"Rowan")});
    // The seven words after the party id are the emblem, so index 6 below reads 7. The next two
    // are values A and B (20 and 21), then come the name and the tag.
    Msg(0x1ad, {9u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 20u, 21u, std::u16string(u"Thorns"), std::u16string(u"THRN")});
    EXPECT_EQ(MissionCliGetTeamCount(), 2u);
    // Still 2 from the first 0x1ac: the second one for party 3 carried colour 0 and is dropped
    // whole, which is also why token 0x99 does not validate below.
    EXPECT_EQ(MissionCliTeamGetColor(3), 2u);
    EXPECT_EQ(MissionCliTeamGetValueA(3), 10u);
    EXPECT_EQ(MissionCliTeamGetValueB(9), 21u);
    EXPECT_EQ(MissionCliTeamGetEmblem(3), nullptr);
    ASSERT_NE(MissionCliTeamGetEmblem(9), nullptr);
    EXPECT_EQ(MissionCliTeamGetEmblem(9)[6], 7u);
    EXPECT_EQ(MissionCliTeamGetD(9), 1u);
    // Party 4 has no team: this getter answers 7 rather than 0, and the name getter answers text
    // 3.
    EXPECT_EQ(MissionCliTeamGetD(4), 7u);
    // The name from 0x1ab takes the place of "Blue", which came with the team itself.
    EXPECT_EQ(std::u16string(MissionCliTeamGetName(3)), std::u16string(TextEncode(8, TEXT_PARAM_LITERAL1, u"Rowan", 0u)));
    EXPECT_EQ(std::u16string(MissionCliTeamGetName(9)),
              std::u16string(TextEncode(0xA5E, TEXT_PARAM_LITERAL1, u"Thorns", TEXT_PARAM_LITERAL1 + 1, u"THRN", 0u)));
    EXPECT_EQ(std::u16string(MissionCliTeamGetName(4)), std::u16string(TextEncodeId(3)));
    EXPECT_EQ(MissionCliFindGame(0x88, 0), 9u);
    // 0 means no match here, so it cannot double as a party id.
    EXPECT_EQ(MissionCliFindGame(0x88, 1), 0u);
    EXPECT_EQ(MissionCliValidateTeam(0x77), 1u);
    EXPECT_EQ(MissionCliValidateTeam(0x99), 0u);
    std::vector<u32> tokens;
    MissionCliListTeamTokens(&tokens);
    EXPECT_EQ(tokens, (std::vector<u32>{0x77, 0x88}));
    MissionCliReset();
    Instance(21, 1);
    EXPECT_EQ(MissionCliGetTeamCount(), 0u);
}

// The event texts: own team, another team, observing, no team, and events that show nothing.
TEST_F(MissionTeamTest, EventTexts) {
    Instance(21, 1);
    // The own team is the one whose party id equals this, so token 0x77 is the own side and 0x88
    // the other.
    s_fakes.partyId = 3;
    Msg(0x1ac, {3u, 0x77u, 0u, 2u, 0u, std::u16string(u"Blue")});
    Msg(0x1ac, {9u, 0x88u, 0u, 0u, 0u, std::u16string(u"Red")});
    // Sent once, before the loop, although each case ends in a reset. Event 16 is the seventh case
    // and still expects 42 in its second text, so the value has to outlive MissionCliReset.
    Msg(0x186, {42u});
    struct Case {
        u32 event, token;
        bool observing;
        u32 textId, nameText, colour;
        std::u16string second;
    };
    // Team 0x77 wears team colour 2: its name is text 2175 (colours 1 to 7 name texts 2174 to
    // 2180) and its light colour 0xFFFF9999.
    const std::u16string none;
    // For an observer the colour can depend on the team's own: event 4 gives 0xFFFF9999 for 0x77,
    // which wears colour 2, but 0xFF00FF00 for 0x88, which wears none.
    const Case cases[] = {
        {2, 0x77, false, 0xa46, 2175, 0xFF00FF00u, none},
        {2, 0x88, false, 0xa47, 3, 0xFFFF0000u, none},
        {0, 0x77, false, 0xa44, 2175, 0xFFFF0000u, none},
        {7, 0, false, 0xa51, 3, 0xFFFFFFFFu, none},
        {11, 0x88, false, 0xd5d9, 3, 0xFF00FF00u, none},
        {14, 0x77, false, 0xa56, 2175, 0xFFFFFFFFu, TextEncodeId(0xa5d)},
        {16, 0x77, false, 0xa58, 2175, 0xFF00FF00u, TextEncode(0xa5c, TEXT_PARAM_NUM1, 42u, 0u)},
        {4, 0x77, true, 0xa4c, 2175, 0xFFFF9999u, none},
        {4, 0x88, true, 0xa4e, 3, 0xFF00FF00u, none},
        {12, 0x88, true, 0xe4f0, 3, 0xFFFFFFFFu, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.event << " token " << c.token << " observing " << c.observing);
        // The teams are already there at this point, so entering an instance must keep them; only
        // the reset at the end of a case empties them.
        Instance(21, 1, c.observing ? 1 : 0);
        Clear();
        Msg(0x18f, {c.event, c.token});
        // An assertion that ends the test, because the checks below index s_heard[0].
        ASSERT_EQ(Ids(), (std::vector<u32>{UI_MSG_SERVER_TEXT_PAIR}));
        EXPECT_EQ(s_text, std::u16string(TextEncode(c.textId, TEXT_PARAM_SEGMENT1, TextEncodeId(c.nameText), 0u)));
        EXPECT_EQ(s_heard[0].texts[1], c.second);
        EXPECT_EQ(s_heard[0].words[4], c.colour);
        // The teams are sent again after the reset, for the next case and, after the last one, for
        // the silent events below the loop.
        MissionCliReset();
        Msg(0x1ac, {3u, 0x77u, 0u, 2u, 0u, std::u16string(u"Blue")});
        Msg(0x1ac, {9u, 0x88u, 0u, 0u, 0u, std::u16string(u"Red")});
    }
    // A token no team holds, event 13, events past 17, and one with no text for another team.
    Instance(21, 1);
    Clear();
    for (const auto& [event, token] : std::vector<std::pair<u32, u32>>{{2, 0x55}, {13, 0x77}, {18, 0x77}, {0, 0x88}})
        Msg(0x18f, {event, token});
    EXPECT_TRUE(Ids().empty());
}

// Every event 0 to 17 in the three columns of the event table: the own team, another team, and
// another team seen by an observer. The own team wears no colour (its name is text 3); the other
// wears colour 2 (its name text 2175, its light colour 0xFFFF9999). 0 stands for no text.
TEST_F(MissionTeamTest, EveryEventInEveryColumn) {
    constexpr u32 GREEN = 0xFF00FF00u, RED = 0xFFFF0000u, WHITE = 0xFFFFFFFFu, LIGHT = 0xFFFF9999u;
    // Where text is 0 the colour is not looked at.
    struct Cell {
        u32 text, colour;
    };
    struct Row {
        u32 event;
        Cell own, other, watching;
    };
    // Events 11 and 12 turn the colours round: the own team gets red and the other green, while
    // events 2 to 5 do the opposite. Event 6 is silent for another team yet shows a text to an
    // observer.
    const Row rows[] = {
        {0, {0xa44, RED}, {0, 0}, {0, 0}},
        {1, {0xa45, RED}, {0, 0}, {0, 0}},
        {2, {0xa46, GREEN}, {0xa47, RED}, {0xa48, LIGHT}},
        {3, {0x9350, GREEN}, {0xd4f7, RED}, {0xd4f8, LIGHT}},
        {4, {0xa4c, GREEN}, {0xa4e, RED}, {0xa4e, LIGHT}},
        {5, {0xa49, GREEN}, {0xa4a, RED}, {0xa4b, LIGHT}},
        {6, {0xa4f, RED}, {0, 0}, {0xa50, RED}},
        {7, {0xa51, WHITE}, {0xa51, WHITE}, {0xa51, WHITE}},
        {8, {0xa52, WHITE}, {0xa52, WHITE}, {0xa52, WHITE}},
        {9, {0xa53, GREEN}, {0xa54, RED}, {0xa55, LIGHT}},
        {10, {0x6deb, GREEN}, {0x6deb, RED}, {0x6deb, LIGHT}},
        {11, {0xd5da, RED}, {0xd5d9, GREEN}, {0xd5db, LIGHT}},
        {12, {0xe4f0, RED}, {0xe4f0, GREEN}, {0xe4f0, WHITE}},
        {13, {0, 0}, {0, 0}, {0, 0}},
        {14, {0xa56, WHITE}, {0xa56, WHITE}, {0xa56, WHITE}},
        {15, {0xa57, WHITE}, {0xa57, WHITE}, {0xa57, WHITE}},
        {16, {0xa58, GREEN}, {0, 0}, {0xa59, LIGHT}},
        {17, {0xa5a, GREEN}, {0, 0}, {0xa5b, LIGHT}},
    };
    struct Column {
        const char* name;
        u32 token, observer, nameText;
        // A pointer to member picks the column's cell out of a row, so one loop body serves all
        // three columns.
        Cell Row::*cell;
    };
    const Column columns[] = {
        {"own", 0x77, 0, 3, &Row::own},
        {"other", 0x88, 0, 2175, &Row::other},
        {"watching", 0x88, 1, 2175, &Row::watching},
    };
    s_fakes.partyId = 3;
    for (const Column& column : columns) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "event " << row.event << ", " << column.name);
            Instance(21, 1, column.observer);
            // Colours are the reverse of those in EventTexts: here 0x88 wears colour 2, and its
            // name text is 2174 + (2 - 1) = 2175.
            Msg(0x1ac, {3u, 0x77u, 0u, 0u, 0u, std::u16string(u"Blue")});
            Msg(0x1ac, {9u, 0x88u, 0u, 2u, 0u, std::u16string(u"Red")});
            // Drops what entering the instance and adding the teams announced, so that an empty
            // list below really means the event was silent.
            Clear();
            Msg(0x18f, {row.event, column.token});
            const Cell& cell = row.*column.cell;
            if (!cell.text) {
                EXPECT_TRUE(Ids().empty());
            } else {
                ASSERT_EQ(Ids(), (std::vector<u32>{UI_MSG_SERVER_TEXT_PAIR}));
                EXPECT_EQ(s_text,
                          std::u16string(TextEncode(cell.text, TEXT_PARAM_SEGMENT1, TextEncodeId(column.nameText), 0u)));
                EXPECT_EQ(s_heard[0].words[4], cell.colour);
            }
            // Each of the 54 passes (18 events in 3 columns) starts without teams; otherwise the
            // 0x1ac messages of the next pass would be dropped as duplicates.
            MissionCliReset();
        }
    }
}

// The time read is what remains, worked out against the test clock. An entry without a timer, an
// unknown id and a removed entry all read 0, so a caller cannot tell them apart by the time.
TEST_F(MissionTeamTest, ScoreTimers) {
    Msg(0x1a5, {2u, 0x2u, 10000u, std::u16string(u""), 1u, std::u16string(u""), 2u, 3u, 4u});
    Msg(0x1a5, {3u, 0x0u, 0u, std::u16string(u""), 0u, std::u16string(u""), 0u, 0u, 0u});
    EXPECT_EQ(MissionCliGetScoreTime(2), 10000u);
    EXPECT_EQ(MissionCliGetScoreTime(3), 0u);
    EXPECT_EQ(MissionCliGetScoreTime(200), 0u);
    m_clock.Advance(4000);
    // 10000 - 4000 = 6000.
    EXPECT_EQ(MissionCliGetScoreTime(2), 6000u);
    // Paused at 5 s gone: 5 s left, frozen; resumed from there.
    Msg(0x1a8, {2u, 5000u});
    m_clock.Advance(3000);
    // The pause message's own elapsed time counts, not the 4000 ms run so far: 10000 - 5000 =
    // 5000, and the 3000 ms since then take nothing off.
    EXPECT_EQ(MissionCliGetScoreTime(2), 5000u);
    // The 0 does not start the timer afresh: 5000 - 1000 = 4000 is left a second later, where a
    // restart would show 9000.
    Msg(0x1a7, {2u, 0u});
    m_clock.Advance(1000);
    EXPECT_EQ(MissionCliGetScoreTime(2), 4000u);
    Clear();
    // Only the first removal is announced. Removing the entry again and resuming entry 9, which
    // was never added, raise nothing.
    Msg(0x1a6, {2u});
    Msg(0x1a6, {2u});
    Msg(0x1a7, {9u, 0u});
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_SCORE_REMOVED}));
    EXPECT_EQ(MissionCliGetScoreTime(2), 0u);
}

}  // namespace
