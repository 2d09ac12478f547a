// The skill bar's keys on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h)
// the character (agent 100) stands on the road world's game map with a bar of four slots
// (Tools/Sandbox/Road/SkillBar.txt): skill 9 takes no target, skill 592 a living friend other
// than its user, skill 600 a living player, and the fourth slot is empty. Keys 1 to 4 use the
// slots by default. Key 1 uses skill 9 on no target. Delete (by default the nearest ally) makes
// the pet (agent 102, the ally nearest the character) the manual target; key 2 then uses skill
// 592 on it, and key 3 uses skill 600 on the character itself, the pet being no player. Key 4
// sends nothing. The game server hears each use as request 0x45 {skill, copy, target, flag}
// (u32, u32, agent, u8), the flag 0 with no action key held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace SkillKeyRoad {

constexpr u32 SKILL_USE = 0x45, SKILL_USE_OWN = 0x26;
constexpr u32 CHARACTER = 100, PET = 102;
constexpr int USE_WAIT_MS = 30000;

class SkillKeyRoadTest : public MainTest::CRoadGameFixture {
protected:
    // Presses the key and expects the game server to hear the skill use that many times, the
    // last one as those words (the sandbox widens every field to a word: the id, the skill, the
    // copy, the target and the flag).
    void ExpectUse(const char* key, u32 uses, const std::vector<u32>& words) {
        ASSERT_TRUE(PressKey(key));
        ASSERT_TRUE(WaitHeard(GAME_CHANNEL, SKILL_USE, uses, USE_WAIT_MS)) << "key " << key << " used no skill\n"
                                                                           << m_game.Output();
        EXPECT_EQ(GameHeard(SKILL_USE), uses) << "key " << key;
        EXPECT_EQ(Last(GAME_CHANNEL, SKILL_USE), words) << "key " << key;
    }
};

TEST_F(SkillKeyRoadTest, EachKeyUsesItsSlotsSkillOnTheTargetItsRuleChooses) {
    std::string window;
    const std::string bar = CbSourcePath("Tools/Sandbox/Road/SkillBar.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("game", {"--road-script", bar}, &window));
    ASSERT_EQ(GameHeard(SKILL_USE), 0u);

    ASSERT_NO_FATAL_FAILURE(ExpectUse("1", 1, {SKILL_USE, 9, 0, 0, 0}));
    ASSERT_TRUE(PressKey("Delete"));
    Listen(SETTLE_MS);
    ASSERT_NO_FATAL_FAILURE(ExpectUse("2", 2, {SKILL_USE, 592, 0, PET, 0}));
    ASSERT_NO_FATAL_FAILURE(ExpectUse("3", 3, {SKILL_USE, 600, 0, CHARACTER, 0}));
    ASSERT_TRUE(PressKey("4"));
    Listen(SETTLE_MS);
    EXPECT_EQ(GameHeard(SKILL_USE), 3u);
    EXPECT_EQ(GameHeard(SKILL_USE_OWN), 0u);

    StopAndCheckExits();
}

}  // namespace SkillKeyRoad
