// The skills window on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h)
// in an outpost, with the character's heroes beside it (Tools/Sandbox/Road/Heroes.txt), the start
// menu's Skills entry opens the deck builder on the controlled character, whose attributes list
// its eight attributes over the skills panel. A press on an attribute's raise button asks the
// server to raise it (0x0e {agent, sequence, attribute}), a press on another's lower button to
// lower it (0x0d). The pictures are saved in the test's "shots" folder (and in THV_ROAD_SHOTS
// when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace DeckBuilderRoad {

constexpr u32 RAISE = 0x0e, LOWER = 0x0d;
constexpr u32 CHARACTER = 100;  // the arrival's controlled agent (Tools/Sandbox/CharArrival.txt)
// The character's first attribute (at 3, which can go down) and its second (at 0).
constexpr u32 FIRST_ATTRIB = 17, SECOND_ATTRIB = 18;
constexpr size_t AGENT = 1, ATTRIB = 3;
// In the 1280 x 1024 window: the start menu's button and its Skills entry; in the deck builder
// the first attribute's lower button and the second attribute's raise button.
constexpr int MENU_X = 87, MENU_Y = 1009, SKILLS_X = 45, SKILLS_Y = 902, LOWER_X = 836, LOWER_Y = 440,
              RAISE_X = 902, RAISE_Y = 472;

class DeckBuilderRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(DeckBuilderRoadTest, TheMenuOpensTheSkillsWindowWhoseButtonsRaiseAndLowerAttributes) {
    std::string window;
    const std::string heroes = CbSourcePath("Tools/Sandbox/Road/Heroes.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", heroes}, &window));
    ASSERT_TRUE(Click(window, MENU_X, MENU_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Click(window, SKILLS_X, SKILLS_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "1-skills"));
    EXPECT_EQ(GameHeard(RAISE), 0u);
    EXPECT_EQ(GameHeard(LOWER), 0u);

    ASSERT_TRUE(Click(window, RAISE_X, RAISE_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, RAISE, 1, 30000)) << "no raise\n" << m_game.Output();
    const std::vector<u32> raise = Last(GAME_CHANNEL, RAISE);
    ASSERT_GT(raise.size(), ATTRIB) << ::testing::PrintToString(raise);
    EXPECT_EQ(raise[AGENT], CHARACTER);
    EXPECT_EQ(raise[ATTRIB], SECOND_ATTRIB);
    EXPECT_EQ(GameHeard(LOWER), 0u);

    ASSERT_TRUE(Click(window, LOWER_X, LOWER_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, LOWER, 1, 30000)) << "no lower\n" << m_game.Output();
    const std::vector<u32> lower = Last(GAME_CHANNEL, LOWER);
    ASSERT_GT(lower.size(), ATTRIB) << ::testing::PrintToString(lower);
    EXPECT_EQ(lower[AGENT], CHARACTER);
    EXPECT_EQ(lower[ATTRIB], FIRST_ATTRIB);
    EXPECT_EQ(GameHeard(RAISE), 1u);
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-raised-and-lowered"));

    StopAndCheckExits();
}

}  // namespace DeckBuilderRoad
