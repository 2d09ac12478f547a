// A skill used from the HUD on the road: past the typed login and Play (Tests/Kx/Main/
// RoadGameFixture.h) the character stands on the road's generated game map with the arrival's
// skill bar (Tools/Sandbox/CharArrival.txt: skills 2 and 4 on hot keys 2 and 3), and the game
// view shows its HUD (picture 1). The key bound by default to the third skill slot, 3, uses
// skill 2: the program logs "Skill 2 used" and the game server hears the use (0x45 {skill,
// copy, target, flag}), which the arrival script answers with the skill done (0xe1), five
// seconds of recharge (0xe4) and ten adrenaline (0xce); the program takes the answers and
// exits cleanly. The pictures during the recharge (2) and after it (3) are saved beside the
// first in the test's "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"

namespace SkillRoad {

constexpr u32 SKILL_USE = 0x45, SKILL = 2, COPY = 0;
constexpr size_t WORD_SKILL = 1, WORD_COPY = 2;
constexpr int USE_WAIT_MS = 30000, RECHARGE_MS = 5000;

class SkillRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(SkillRoadTest, TheThirdSlotsKeyUsesSkill2OnTheGameMap) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("game", &window));
    ASSERT_TRUE(Shot(window, "1-hud"));
    ASSERT_EQ(GameHeard(SKILL_USE), 0u);

    ASSERT_TRUE(PressKey("3"));
    ASSERT_TRUE(m_game.WaitFor("Skill 2 used", USE_WAIT_MS)) << m_game.Output();
    ASSERT_TRUE(Shot(window, "2-recharging"));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, SKILL_USE, 1, USE_WAIT_MS)) << "the key used no skill\n" << m_game.Output();
    EXPECT_EQ(GameHeard(SKILL_USE), 1u);
    const std::vector<u32> use = Last(GAME_CHANNEL, SKILL_USE);
    ASSERT_GT(use.size(), WORD_COPY) << ::testing::PrintToString(use);
    EXPECT_EQ(use[WORD_SKILL], SKILL);
    EXPECT_EQ(use[WORD_COPY], COPY);
    Listen(RECHARGE_MS + SETTLE_MS);
    ASSERT_TRUE(Shot(window, "3-recharged"));

    EXPECT_EQ(GameHeard(SKILL_USE), 1u);
    StopAndCheckExits();
}

}  // namespace SkillRoad
