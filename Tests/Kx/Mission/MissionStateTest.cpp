// The mission client's instance: its defaults, the instance messages with and without an
// observer, the reset at a disconnect, the game types of maps, the language report and the
// messages it only passes on.
#include <cmath>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Pref/Pref.h"
#include "Tests/Kx/Mission/MissionFixture.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

using namespace MissionTest;

namespace {

using MissionStateTest = Fixture;

TEST_F(MissionStateTest, DefaultsBeforeAnyInstance) {
    EXPECT_EQ(MissionCliGetMap(), 2u);
    EXPECT_EQ(MissionCliGetMapId(), 877u);
    EXPECT_EQ(MissionCliGetLastMapId(), 877u);
    EXPECT_EQ(MissionCliGetDistrict(), -1);
    EXPECT_EQ(MissionCliGetLanguage(), 18u);
    EXPECT_EQ(MissionCliGetPlayerFlag1(), 0u);
    // No map: the constant record's words read 0 and no game type is found.
    EXPECT_EQ(MissionCliGetMapRegion(), 0u);
    EXPECT_EQ(MissionCliGetMapFlags(), 0u);
    EXPECT_EQ(MissionCliGetMapValue1(), 0u);
    EXPECT_EQ(MissionCliIsMapKind5(), 0u);
    EXPECT_EQ(MissionCliGetGameTypeOfMap(877, 0), 17u);
    EXPECT_EQ(MissionCliGetGameTypeOfMap(5000, 1), 17u);
}

// A context made without its states (as the default one is) gets the client's on first use,
// with the defaults above, and keeps it until the context goes.
TEST(MissionContextTest, AContextWithoutTheStateMakesItOnFirstUse) {
    PropContext* const own = PropContextGet();
    PropContext* const empty = PropContextCreate(PROP_CONTEXT_EMPTY);
    PropContextSet(empty);
    EXPECT_EQ(MissionCliGetMapId(), 877u);
    EXPECT_EQ(MissionCliGetLastMapId(), 877u);
    EXPECT_EQ(MissionCliIsMapChanging(), 0u);
    MissionCliSetCharName(u"Ayla Fen");
    EXPECT_EQ(std::u16string(MissionCliGetCharName()), u"Ayla Fen");
    PropContextSet(own);
    PropContextDestroy(empty);
}

TEST_F(MissionStateTest, InstanceAndObserverKeepTheLastMapPlayed) {
    const u32 outpost = MapOfRegion(1);
    Instance(outpost, 0);
    EXPECT_EQ(MissionCliGetMapId(), outpost);
    EXPECT_EQ(MissionCliGetMap(), 0u);
    EXPECT_EQ(MissionCliGetPlayerId(), 5u);
    EXPECT_EQ(MissionCliGetDistrict(), 2);
    EXPECT_EQ(MissionCliGetLanguage(), 3u);
    EXPECT_EQ(MissionCliGetLastMapId(), outpost);
    EXPECT_EQ(MissionCliIsObserver(), 0u);
    EXPECT_EQ(MissionCliGetMapRegion(), 1u);
    // Observing another game: the last map stays the one played.
    const u32 other = MapOfRegion(5);
    Instance(other, 1, 1);
    EXPECT_EQ(MissionCliGetMapId(), other);
    EXPECT_EQ(MissionCliGetLastMapId(), outpost);
    EXPECT_EQ(MissionCliGetLastMap(), 0u);
    EXPECT_EQ(MissionCliIsObserver(), 1u);
}

TEST_F(MissionStateTest, PlayerFlagsKeepConnectedAndObserver) {
    Instance(MapOfRegion(1), 0, 1);
    Msg(0x16d, {0x7u});
    EXPECT_EQ(MissionCliGetPlayerFlag2(), 1u);
    EXPECT_EQ(MissionCliIsGameMaster(), 1u);
    Msg(0x16d, {0x2u});
    EXPECT_EQ(MissionCliGetPlayerFlag2(), 1u);
    EXPECT_EQ(MissionCliIsGameMaster(), 0u);
    EXPECT_EQ(MissionCliIsObserver(), 1u);
    EXPECT_EQ(Ids(), (std::vector<u32>{UI_MSG_PLAYER_FLAGS, UI_MSG_PLAYER_FLAGS}));
}

TEST_F(MissionStateTest, ResetKeepsAccountWideValues) {
    const u8 key[16] = {1, 2, 3};
    MissionCliSetCharKey(key);
    MissionCliSetAccountName(u"rowan@example.test");
    Msg(0x1a3, {5u, MapOfRegion(1), 0u, 2u, 3u, 0u, 0x1234u, std::vector<u32>{0, 0}, 0u, 0u, 0u,
                std::u16string(u"Rowan Ash"), std::vector<u32>{}});
    Msg(0x1aa, {44u});
    Msg(0x16d, {0x4u});
    EXPECT_EQ(std::u16string(MissionCliGetCharName()), u"Rowan Ash");
    MissionCliReset();
    EXPECT_EQ(MissionCliGetMap(), 2u);
    EXPECT_EQ(MissionCliGetMapId(), 877u);
    EXPECT_EQ(MissionCliGetDistrict(), -1);
    EXPECT_EQ(MissionCliGetLanguage(), 18u);
    EXPECT_EQ(MissionCliIsGameMaster(), 0u);
    EXPECT_EQ(MissionCliGetPlayerFlag1(), 0u);
    EXPECT_EQ(MissionCliGetTeamGroupId(), 0u);
    EXPECT_EQ(std::u16string(MissionCliGetCharName()), u"");
    EXPECT_EQ(MissionCliGetLastMapId(), MapOfRegion(1));
    EXPECT_EQ(std::u16string(MissionCliGetAccountName()), u"rowan@example.test");
    EXPECT_EQ(MissionCliGetCharKey()[2], 3);
}

// The game types by region kind, first row first; region kinds the tables hold.
TEST_F(MissionStateTest, GameTypesOfMaps) {
    struct Row {
        u32 region, special, gameType;
    };
    const Row rows[] = {
        {1, 0, 5}, {0, 0, 5}, {6, 0, 5},  {7, 0, 5},  {5, 0, 3}, {8, 0, 3},  {9, 0, 3},  {10, 0, 3},
        {11, 0, 3}, {4, 0, 2}, {2, 0, 17}, {3, 0, 17}, {1, 1, 6}, {0, 1, 6},  {6, 1, 6},  {7, 1, 6},
        {5, 1, 4},  {8, 1, 4}, {9, 1, 4},  {11, 1, 4}, {2, 1, 1}, {3, 1, 10}, {10, 1, 17}, {4, 1, 17},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "region " << r.region << " special " << r.special);
        EXPECT_EQ(MissionCliGetGameTypeOfMap(MapOfRegion(r.region), r.special), r.gameType);
    }
    EXPECT_TRUE(MissionCliIsSpecialMap(MapOfRegion(2)));
    EXPECT_FALSE(MissionCliIsSpecialMap(MapOfRegion(3)));
    EXPECT_FALSE(MissionCliIsSpecialMap(877));
}

// The road world's maps (the sandbox answers a travel with them): the records the constant
// generator gives them, and the game type the sandbox announces is the one the client derives.
TEST_F(MissionStateTest, RoadWorldMaps) {
    for (const CbRoadMap& road : CB_ROAD_MAPS) {
        SCOPED_TRACE(road.name);
        EXPECT_EQ(ConstMissionGet(road.mapId)[MISSION_WORD_REGION], road.region);
        EXPECT_FALSE(MissionCliIsSpecialMap(road.mapId));
        EXPECT_EQ(MissionCliGetGameTypeOfMap(road.mapId, 0), road.gameType);
    }
    EXPECT_EQ(CB_ROAD_MAPS[0].region, 1u) << "an outpost's region kind";
}

TEST_F(MissionStateTest, MapRuleAndKind5) {
    Instance(MapOfRegion(4), 0);
    EXPECT_EQ(MissionCliTestMapRule(), 1u);
    Instance(MapOfRegion(6), 0);
    EXPECT_EQ(MissionCliTestMapRule(), 0u);
    Instance(MapOfRegion(6), 1);
    EXPECT_EQ(MissionCliTestMapRule(), 1u);
    Instance(5, 0);
    EXPECT_EQ(MissionCliIsMapKind5(), 1u);
}

// The report goes once both the connection's answer and the instance are there; without the
// answer the instance alone sends nothing.
TEST_F(MissionStateTest, LanguageReportWaitsForTheConnectionAnswer) {
    PrefSetValue(PREF_VALUE_LANGUAGE, 2);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 3);
    Clear();
    Instance(MapOfRegion(1), 0);
    EXPECT_TRUE(Sent().empty());
    // A connection attempt that ended (the client is not joined, so no map change follows).
    GcGameConnectRecord failed{};
    failed.result = 5;
    MissionCliOnAppMessage(GC_APP_GAME_CONNECT, &failed, sizeof failed);
    EXPECT_EQ(Sent(), (std::vector<u32>{0x90}));
    Clear();
    Msg(0x188);
    EXPECT_EQ(Sent(), (std::vector<u32>{0x88}));
    EXPECT_EQ(MissionCliGetGameFlag(), 1u);
}

TEST_F(MissionStateTest, EventTextsAccumulateAndEnd) {
    Msg(0x179, {1u});
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_text, u"");
    EXPECT_EQ(s_heard[0].words[4], 0xFF00FF00u);
    Clear();
    // Two parts, then the alternative end; a second end finds the text empty again.
    const std::u16string part(121, u'a');
    Msg(0x1ae, {part});
    Msg(0x1ae, {std::u16string(u"b")});
    Msg(0x17a);
    Msg(0x179, {0u});
    ASSERT_EQ(Ids(), (std::vector<u32>{UI_MSG_MISSION_EVENT_TEXT_ALT, UI_MSG_SERVER_TEXT_PAIR}));
    EXPECT_EQ(s_heard[1].words[4], 0xFFFF0000u);
    EXPECT_EQ(s_text, u"");
}

// The deployment's mission.eventTextUnits bounds the text gathered: what would pass it is left,
// so a coded text exactly that long, with more sent after it, ends whole.
TEST_F(MissionStateTest, AnEventTextStopsAtTheDeploymentsUnits) {
    const std::u16string coded = TextEncode(0xa46, TEXT_PARAM_NUM1, 42u, 0u);
    ASSERT_GT(coded.size(), 2u);
    Limit("mission.eventTextUnits", (u32)coded.size());
    Msg(0x1ae, {coded.substr(0, 2)});
    Msg(0x1ae, {coded.substr(2) + u"more"});
    Msg(0x1ae, {std::u16string(u"more")});
    Msg(0x179, {1u});
    ASSERT_EQ(Ids(), (std::vector<u32>{UI_MSG_SERVER_TEXT_PAIR}));
    EXPECT_EQ(s_text, coded);
    EXPECT_EQ(m_log.Count("the event text would pass " + std::to_string(coded.size()) + " units"), 2u);
}

TEST_F(MissionStateTest, ValuesPassedOn) {
    Msg(0x18e, {3u, 4u, 0x3F800000u});
    Msg(0x1a9, {1u});
    Msg(0x1a9, {2u});
    Msg(0x1a9, {3u});
    Msg(0x19a, {12u});
    EXPECT_EQ(s_fakes.calls,
              (std::vector<std::string>{
                  "MapEnvFade 3 4 1.000000",
                  "MapFireworksStart 16936329 17055605 16810736 17055605 17055605 16936341 mode 1",
                  "MapFireworksStop",
                  "AvApplyServerValue 12",
              }));
    Msg(0x1af, {7u});
    Msg(0x1b0, {549u, 2u, 0xABCDu});
    Msg(0x193, {2u});
    Msg(0x18b, {9u});
    EXPECT_EQ(MissionCliGetDistrict(), 7);
    ASSERT_EQ(s_heard.size(), 4u);
    EXPECT_EQ(s_heard[0].words, (std::vector<uintptr_t>{7}));
    EXPECT_EQ(s_heard[1].words, (std::vector<uintptr_t>{549, 2, 0xABCD}));
    EXPECT_EQ(s_heard[2].words, (std::vector<uintptr_t>{0, 1}));
    EXPECT_EQ(s_heard[3].words, (std::vector<uintptr_t>{9}));
}

TEST_F(MissionStateTest, ValueRequestsClearTheMissionMask) {
    Clear();
    MissionCliSendValue93(11);  // past 10: nothing at all
    EXPECT_FALSE(m_archive.Get(5) != "<missing>");
    MissionCliSendValue94(4);  // not connected: not sent, but the mask is cleared and saved
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(m_archive.Get(5), "<missing>");
}

}  // namespace
