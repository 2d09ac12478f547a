// Quests on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h) in an
// outpost, the character holds two quests (Tools/Sandbox/Road/Quests.txt): "Wolf" of the main
// story, active and marked, and "Ford" of the category "Vale". The start menu's Quest Log entry
// opens the log on the active quest, whose details it asks for (0x11). A click on "Ford" makes
// it the active quest: the game server hears 0x13 {quest 9, 1: it has no marker}, and the
// quest's giver speaks; the NPC dialogue shows the body and two answers. A click on the first
// answer sends it (0x5a {0x0500}); the page takes no further one, so a click on the second sends
// nothing. The pictures are saved in the test's "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace QuestRoad {

constexpr u32 DETAILS = 0x11, SET_ACTIVE = 0x13, CLEAR_ACTIVE = 0x12, ANSWER = 0x5a, GADGET_ANSWER = 0x52;
constexpr u32 WOLF = 7, FORD = 9, NO_MARKER = 1, ACCEPT = 0x0500;
constexpr size_t QUEST = 1, MARKER_FLAG = 2, DIALOG_ID = 1;
constexpr int WAIT_MS = 30000;
// In the 1280 x 1024 window: the start menu's button and its Quest Log entry; in the log the
// "Ford" entry; in the NPC dialogue the first and the second answer.
constexpr int MENU_X = 87, MENU_Y = 1009, QUESTS_X = 45, QUESTS_Y = 878, FORD_X = 464, FORD_Y = 334,
              FIRST_X = 640, FIRST_Y = 441, SECOND_X = 640, SECOND_Y = 479;

class QuestRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(QuestRoadTest, TheLogMakesAQuestActiveWhoseGiverSpeaksAndHearsOneAnswer) {
    std::string window;
    const std::string quests = CbSourcePath("Tools/Sandbox/Road/Quests.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", quests}, &window));
    ASSERT_TRUE(Click(window, MENU_X, MENU_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "1-menu"));
    ASSERT_TRUE(Click(window, QUESTS_X, QUESTS_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-log"));
    // The log opens on the active, marked quest and asks for its details.
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, DETAILS, 1, WAIT_MS)) << "no details asked for\n" << m_game.Output();
    const std::vector<u32> details = Last(GAME_CHANNEL, DETAILS);
    ASSERT_GT(details.size(), QUEST) << ::testing::PrintToString(details);
    EXPECT_EQ(details[QUEST], WOLF);
    EXPECT_EQ(GameHeard(SET_ACTIVE), 0u);
    EXPECT_EQ(GameHeard(CLEAR_ACTIVE), 0u);

    ASSERT_TRUE(Click(window, FORD_X, FORD_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, SET_ACTIVE, 1, WAIT_MS)) << "no active quest\n" << m_game.Output();
    const std::vector<u32> active = Last(GAME_CHANNEL, SET_ACTIVE);
    ASSERT_GT(active.size(), MARKER_FLAG) << ::testing::PrintToString(active);
    EXPECT_EQ(active[QUEST], FORD);
    EXPECT_EQ(active[MARKER_FLAG], NO_MARKER);
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-dialogue"));

    ASSERT_TRUE(Click(window, FIRST_X, FIRST_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, ANSWER, 1, WAIT_MS)) << "no answer\n" << m_game.Output();
    const std::vector<u32> answer = Last(GAME_CHANNEL, ANSWER);
    ASSERT_GT(answer.size(), DIALOG_ID) << ::testing::PrintToString(answer);
    EXPECT_EQ(answer[DIALOG_ID], ACCEPT);
    ASSERT_TRUE(Click(window, SECOND_X, SECOND_Y));
    Listen(SETTLE_MS);
    EXPECT_EQ(GameHeard(ANSWER), 1u);
    EXPECT_EQ(GameHeard(GADGET_ANSWER), 0u);
    EXPECT_EQ(GameHeard(SET_ACTIVE), 1u);
    EXPECT_TRUE(Shot(window, "4-answered"));

    StopAndCheckExits();
}

}  // namespace QuestRoad
