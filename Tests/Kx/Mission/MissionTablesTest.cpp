// The mission client's small tables: the clock, feat lists, named values, observable games and
// objectives, as their server messages fill them and the windows read them.
#include "Tests/Kx/Mission/MissionFixture.h"

using namespace MissionTest;

namespace {

using MissionTablesTest = Fixture;

// The decoded repetitions of a group: a u32 count, then each repetition's fields.
std::string Group(u32 count, const std::string& items) {
    std::string s(4, '\0');
    s[0] = (char)count;
    return s + items;
}
std::string Word(u32 v) {
    return std::string((const char*)&v, 4);
}
std::string Units(const std::u16string& text, u32 room) {
    std::u16string field = text;
    field.resize(room, u'\0');
    return std::string((const char*)field.data(), 2 * room);
}

TEST_F(MissionTablesTest, ClockCountsDownAndUp) {
    u32 ms = 5;
    EXPECT_EQ(MissionCliGetClock(&ms), 0u);
    EXPECT_EQ(ms, 0u);
    Msg(0x17f, {std::u16string(u""), 0x3u, 1000u, 60000u});
    ASSERT_EQ(MissionCliGetClock(&ms), 1u);
    EXPECT_EQ(ms, 59000u);
    m_clock.Advance(500);
    MissionCliGetClock(&ms);
    EXPECT_EQ(ms, 58500u);
    ASSERT_EQ(Ids(), (std::vector<u32>{UI_MSG_CLOCK_CHANGED}));
    EXPECT_EQ(s_heard[0].words[0], 1u);
    EXPECT_EQ(s_heard[0].words[1], 1u);
    Clear();
    // A larger elapsed time does not move a running clock back; a smaller one moves it on.
    Msg(0x17e, {5000u});
    MissionCliGetClock(&ms);
    EXPECT_EQ(ms, 58500u);
    Msg(0x17e, {100u});
    MissionCliGetClock(&ms);
    EXPECT_EQ(ms, 59900u);
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_CLOCK_CHANGED}));
    // Paused at 70 s: past the limit it shows 0; without a limit, the time gone.
    Msg(0x180, {70000u});
    MissionCliGetClock(&ms);
    EXPECT_EQ(ms, 0u);
    Msg(0x17f, {std::u16string(u""), 0u, 2000u, 0u});
    m_clock.Advance(300);
    MissionCliGetClock(&ms);
    EXPECT_EQ(ms, 2300u);
    Clear();
    Msg(0x17d);
    EXPECT_EQ(MissionCliGetClock(&ms), 0u);
    Msg(0x17d);  // no clock: nothing
    Msg(0x180, {1u});
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_CLOCK_STOPPED}));
}

TEST_F(MissionTablesTest, FeatListsAndTheirCompletion) {
    auto entry = [&](u32 index, std::vector<std::u16string> names) {
        std::string items;
        for (const auto& n : names)
            items += Units(n, 20);
        const std::vector<u8> head = TestSupport::MsgRecord(MissionMsgReplies(), 0x191,
                                                            {7u, 1u, 2u, index, 9u, std::u16string(u""),
                                                             Group((u32)names.size(), items)});
        ASSERT_TRUE(m_handlers.count(0x191));
        m_handlers[0x191](head.data(), nullptr);
    };
    entry(3, {u"Rowan", u"Mira"});
    const MissionFeatEntry* e = MissionCliFeatGet(7, 2, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nameCount, 2u);
    EXPECT_EQ(e->names[1], u"Mira");
    EXPECT_EQ(MissionCliFeatGet(7, 2, 0), nullptr);
    EXPECT_EQ(MissionCliFeatGet(7, 3, 3), nullptr);
    Clear();
    Msg(0x192, {7u, 2u});
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_FEATS_CHANGED}));
    // Asked again within the minute: only announced; later, asked of the server.
    Clear();
    MissionCliFeatRequest(7, 2);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_FEATS_CHANGED}));
    m_clock.Advance(60000);
    MissionCliFeatRequest(7, 2);
    EXPECT_EQ(Sent(), (std::vector<u32>{0x8c}));
    // A second completion with no entry between empties the list.
    Msg(0x192, {7u, 2u});
    EXPECT_EQ(MissionCliFeatGet(7, 2, 3), nullptr);
}

TEST_F(MissionTablesTest, NamedValuesByNarrowName) {
    EXPECT_EQ(MsCliGetNamedValue("MsgQueueFlushMs", 16), 16u);
    Msg(0x184, {std::u16string(u"MsgQueueFlushMs"), 40u});
    Msg(0x182, {std::u16string(u"CostumeRefreshFix"), 0u});  // the first table is not this one
    EXPECT_EQ(MsCliGetNamedValue("MsgQueueFlushMs", 16), 40u);
    EXPECT_EQ(MsCliGetNamedValue("CostumeRefreshFix", 1), 1u);
    // A name beyond ASCII is kept in UTF-8, whole.
    const std::u16string wide(128, u'\u00e9');
    Msg(0x184, {wide.substr(0, 127), 5u});
    std::string narrow;
    for (u32 i = 0; i < 127; ++i)
        narrow += "\xc3\xa9";
    EXPECT_EQ(MsCliGetNamedValue(narrow.c_str(), 0), 5u);
    // Named values survive a reset.
    MissionCliReset();
    EXPECT_EQ(MsCliGetNamedValue("MsgQueueFlushMs", 16), 40u);
}

TEST_F(MissionTablesTest, ObservableGamesAppearWithTheListsEnd) {
    std::string team;
    for (u32 b : {3u, 9u, 1u, 2u, 3u, 4u, 5u})
        team += Word(b);
    team += Word(0x1234) + Word(6) + Units(u"Red", 48);
    const std::vector<u8> rec =
        TestSupport::MsgRecord(MissionMsgReplies(), 0x19c, {0xCAFEu, 1u, 2u, 3u, 4u, 5u, Group(1, team)});
    m_handlers[0x19c](rec.data(), nullptr);
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
    EXPECT_EQ(MissionCliObserveFind(0xCAFE), nullptr);
    Msg(0x19d);
    ASSERT_EQ(MissionCliObserveGetCount(), 1u);
    const MissionObserveGame* g = MissionCliObserveFind(0xCAFE);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->teamCount, 1u);
    EXPECT_EQ(g->teams[0].second, 9u);
    EXPECT_EQ(g->teams[0].bit0, 1u);
    EXPECT_EQ(g->teams[0].bit1, 1u);
    EXPECT_EQ(g->teams[0].bytes[4], 5);
    EXPECT_EQ(g->teams[0].word, 0x1234u);
    EXPECT_EQ(g->teams[0].name, u"Red");
    EXPECT_EQ(MissionCliObserveGetByIndex(0), g);
    Clear();
    MissionCliObserveGame(0xCAFE);
    MissionCliObserveGame(0xBEEF);  // not listed: nothing
    EXPECT_EQ(Sent(), (std::vector<u32>{0x8d}));
    // The list is asked at most every 15 s; in between it is only announced.
    Clear();
    MissionCliObserveRequestList();
    MissionCliObserveRequestList();
    m_clock.Advance(15000);
    MissionCliObserveRequestList();
    EXPECT_EQ(Sent(), (std::vector<u32>{0x8e, 0x8e}));
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_OBSERVE_LIST}));
}

TEST_F(MissionTablesTest, ObjectivesByIdAndTheirProgress) {
    Msg(0x19f, {4u, std::u16string(u""), std::u16string(u""), 0xFFu, 0x3F000000u, 0x3E800000u, 7u, 8u});
    Msg(0x19f, {31u, std::u16string(u""), std::u16string(u""), 1u, 0xBF800000u, 0x3F000000u, 0u, 0u});
    MissionObjective o;
    ASSERT_EQ(MissionCliGetObjective(4, &o), 1u);
    EXPECT_EQ(o.value, -1);
    EXPECT_EQ(o.rate, 0.5f);
    EXPECT_EQ(o.progress, 0.25f);
    EXPECT_EQ(o.title, nullptr);
    EXPECT_EQ(o.x, 7u);
    MissionCliAdvanceObjectives(2.0f);
    MissionCliGetObjective(4, &o);
    EXPECT_EQ(o.progress, 1.0f);
    MissionCliGetObjective(31, &o);
    EXPECT_EQ(o.progress, 0.0f);
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_OBJECTIVE_ADDED, UI_MSG_OBJECTIVE_ADDED}));
    Clear();
    // Ids past 31, twice, or missing: logged, nothing changes.
    Msg(0x19f, {32u, std::u16string(u""), std::u16string(u""), 0u, 0u, 0u, 0u, 0u});
    Msg(0x19f, {4u, std::u16string(u""), std::u16string(u""), 0u, 0u, 0u, 0u, 0u});
    Msg(0x1a1, {5u, 0u, 0u, 0u, 0u, 0u});
    Msg(0x1a0, {5u});
    Msg(0x1a2, {6u, std::u16string(u""), std::u16string(u"")});
    EXPECT_TRUE(Ids().empty());
    MissionCliGetObjective(4, &o);
    EXPECT_EQ(o.x, 7u);
    Msg(0x1a1, {4u, 2u, 0u, 0x3F000000u, 9u, 9u});
    Msg(0x1a0, {31u});
    EXPECT_EQ(MissionCliGetObjective(31, &o), 0u);
    EXPECT_EQ(o.id, 0u);
    MissionCliGetObjective(4, &o);
    EXPECT_EQ(o.progress, 0.5f);
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_OBJECTIVE_CHANGED, UI_MSG_OBJECTIVE_REMOVED}));
}

}  // namespace
