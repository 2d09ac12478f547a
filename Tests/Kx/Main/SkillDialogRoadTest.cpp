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
// A second run offers tome 80 of the character's profession 1 (Tools/Sandbox/Road/SkillTome.txt):
// the account has unlocked skill 9 and the elite skill 539 of that profession and skill 2 of
// another, so the plain tome lists skill 9 alone. The player clicks it and Learn: the server
// hears the tome's use (request 0x6c {tome, skill}) once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace SkillDialogRoad {

constexpr u32 CAPTURE_CANCEL = 0x59, CAPTURE = 0x5a, PLACE = 0x3b;
constexpr u32 CAPTURED = 592, NO_SLOT = 0xFFFFFFFF;
constexpr u32 USE_TOME = 0x6c, TOME = 80, LEARNED = 9;
constexpr int ANSWER_WAIT_MS = 30000;
// In the 1280 x 1024 window: the capture list's first skill and the Capture button.
constexpr int FIRST_SKILL_X = 534, FIRST_SKILL_Y = 519, CAPTURE_X = 646, CAPTURE_Y = 632;
// The tome's only row (skill 9) and its Learn button, left of Cancel.
constexpr int TOME_SKILL_X = 474, TOME_SKILL_Y = 412, LEARN_X = 736, LEARN_Y = 693;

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

TEST_F(SkillDialogRoadTest, TheTomeTeachesTheChosenSkillOnce) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/SkillTome.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("game", {"--road-script", script}, &window));
    EXPECT_TRUE(Shot(window, "1-tome"));
    ASSERT_EQ(GameHeard(USE_TOME), 0u);

    ASSERT_TRUE(Click(window, TOME_SKILL_X, TOME_SKILL_Y));
    EXPECT_TRUE(Shot(window, "2-chosen"));
    ASSERT_TRUE(Click(window, LEARN_X, LEARN_Y));
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(USE_TOME, 1, {USE_TOME, TOME, LEARNED}));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-learned"));
    EXPECT_EQ(GameHeard(USE_TOME), 1u);

    StopAndCheckExits();
}

}  // namespace SkillDialogRoad
