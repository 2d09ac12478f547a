// The skill dialogs on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h)
// the character (agent 100) stands on the road world's game map and the sandbox offers a
// capture of skills 9, 592 and 2 from bosses 101 and 102 (Tools/Sandbox/Road/SkillDialogs.txt).
// The player declines it with Escape: the game server hears the refusal (request 0x59, no
// words) once and no capture (0x5a). It then gives the character skill 600 from agent 101, and
// the placement dialog asks for a slot; Escape closes it and the server hears the slot -1
// (request 0x3b {slot}) once. The pictures are saved in the test's "shots" folder (and in
// THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace SkillDialogRoad {

constexpr u32 CAPTURE_CANCEL = 0x59, CAPTURE = 0x5a, PLACE = 0x3b;
constexpr u32 NO_SLOT = 0xFFFFFFFF;
constexpr int ANSWER_WAIT_MS = 30000;

class SkillDialogRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(SkillDialogRoadTest, TheCaptureAndPlacementDialogsAnswerTheServerOnce) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/SkillDialogs.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("game", {"--road-script", script}, &window));
    EXPECT_TRUE(Shot(window, "1-capture"));
    ASSERT_EQ(GameHeard(CAPTURE_CANCEL), 0u);

    ASSERT_TRUE(PressKey("Escape"));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, CAPTURE_CANCEL, 1, ANSWER_WAIT_MS)) << "the offer was not declined\n"
                                                                          << m_game.Output();
    EXPECT_EQ(Last(GAME_CHANNEL, CAPTURE_CANCEL), (std::vector<u32>{CAPTURE_CANCEL}));
    EXPECT_TRUE(Shot(window, "2-place"));

    ASSERT_TRUE(PressKey("Escape"));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, PLACE, 1, ANSWER_WAIT_MS)) << "no slot was answered\n" << m_game.Output();
    EXPECT_EQ(Last(GAME_CHANNEL, PLACE), (std::vector<u32>{PLACE, NO_SLOT}));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-closed"));
    EXPECT_EQ(GameHeard(CAPTURE_CANCEL), 1u);
    EXPECT_EQ(GameHeard(CAPTURE), 0u);
    EXPECT_EQ(GameHeard(PLACE), 1u);

    StopAndCheckExits();
}

}  // namespace SkillDialogRoad
