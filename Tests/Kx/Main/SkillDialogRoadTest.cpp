// The skill dialogs on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h)
// the character (agent 100) stands on the road world's game map and the sandbox offers a
// capture of skills 9, 592 and 2 (owned) from bosses 101 and 102
// (Tools/Sandbox/Road/SkillDialogs.txt). The player clicks skill 592 ("Ember Brand", the first
// row of the list) and Capture: the game server hears the capture (request 0x5a {skill}) once.
// It then gives the character skill 600 from agent 101 and the placement dialog asks for a slot;
// Escape closes it and the server hears the slot -1 (request 0x3b {slot}) once. A second offer
// follows, which the player declines with Escape: the server hears the refusal (0x59, no words)
// once and no second capture. The pictures are saved in the test's "shots" folder (and in
// THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace SkillDialogRoad {

constexpr u32 CAPTURE_CANCEL = 0x59, CAPTURE = 0x5a, PLACE = 0x3b;
constexpr u32 CAPTURED = 592, NO_SLOT = 0xFFFFFFFF;
constexpr int ANSWER_WAIT_MS = 30000;
// In the 1280 x 1024 window: the capture list's first skill and the Capture button.
constexpr int FIRST_SKILL_X = 534, FIRST_SKILL_Y = 519, CAPTURE_X = 646, CAPTURE_Y = 632;

class SkillDialogRoadTest : public MainTest::CRoadGameFixture {
protected:
    // Waits until the game server has heard the request that many times; the last one as those
    // words.
    void ExpectHeard(u32 id, u32 times, const std::vector<u32>& words) {
        ASSERT_TRUE(WaitHeard(GAME_CHANNEL, id, times, ANSWER_WAIT_MS)) << "request " << id << " not heard\n"
                                                                         << m_game.Output();
        EXPECT_EQ(GameHeard(id), times) << "request " << id;
        EXPECT_EQ(Last(GAME_CHANNEL, id), words) << "request " << id;
    }
};

TEST_F(SkillDialogRoadTest, TheCaptureAndPlacementDialogsAnswerTheServerOnce) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/SkillDialogs.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("game", {"--road-script", script}, &window));
    EXPECT_TRUE(Shot(window, "1-capture"));
    ASSERT_EQ(GameHeard(CAPTURE), 0u);

    ASSERT_TRUE(Click(window, FIRST_SKILL_X, FIRST_SKILL_Y));
    ASSERT_TRUE(Click(window, CAPTURE_X, CAPTURE_Y));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(CAPTURE, 1, {CAPTURE, CAPTURED}));
    EXPECT_TRUE(Shot(window, "2-place"));

    ASSERT_TRUE(PressKey("Escape"));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(PLACE, 1, {PLACE, NO_SLOT}));
    EXPECT_TRUE(Shot(window, "3-offer"));

    ASSERT_TRUE(PressKey("Escape"));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(CAPTURE_CANCEL, 1, {CAPTURE_CANCEL}));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "4-closed"));
    EXPECT_EQ(GameHeard(CAPTURE), 1u);
    EXPECT_EQ(GameHeard(PLACE), 1u);
    EXPECT_EQ(GameHeard(CAPTURE_CANCEL), 1u);

    StopAndCheckExits();
}

}  // namespace SkillDialogRoad
