// The compass on the road, as a player draws on it: past the typed login and Play (Tests/Kx/Main/
// RoadFixture.h) the character stands on the road world's game map, and once the game view takes
// the input (W is tapped until the character moves) a drag with the left button across the
// compass in the top right corner (xdotool on the program's own X server) draws a line for the
// party: its knots go to the sandbox's game server as the drawing request (0x2A) within the
// send countdown. The pictures before and after are saved in the test's "shots" folder (and in
// THV_ROAD_SHOTS when set); the line shows on the compass in the second.
//
// A hero's flag placed by its key: with three more heroes in the hero table (Tools/Sandbox/Road/
// Heroes.txt), M (by default the key of the fourth hero's flag) starts placing that flag, and a
// click on the compass sets it down there: the game server hears the fourth hero's flag request
// (0x19) for its agent at a finite point of plane 0.
#include <gtest/gtest.h>

#include <signal.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace CompassRoad {

constexpr u32 COMPASS_DRAWING = 0x2A;
constexpr u32 HERO_FLAG = 0x19;         // {agent, x, y, plane}
constexpr u32 FOURTH_HERO_AGENT = 105;  // Heroes.txt: heroes on agents 101, 103, 104 and 105
constexpr int DRAWING_WAIT_MS = 20000;
// The compass's circle in the window: it stands in the top right corner below the title-bar
// buttons, 256 units wide; its middle 136 from the right edge and 157 from the top.
constexpr int COMPASS_FROM_RIGHT = 136, COMPASS_FROM_TOP = 157, DRAG_X = 60, DRAG_Y = 40;

class CompassRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(CompassRoadTest, ADragAcrossTheCompassSendsTheLineToTheGameServer) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("game", &window));
    EXPECT_TRUE(Shot(window, "1-compass"));

    const u32 before = GameHeard(COMPASS_DRAWING);
    ASSERT_NE(before, NOT_ANSWERED);
    const Geometry g = WindowGeometry(window);
    ASSERT_TRUE(Drag(window, g.width - COMPASS_FROM_RIGHT, COMPASS_FROM_TOP, DRAG_X, DRAG_Y));
    u32 drawings = before;
    const auto drawnBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(DRAWING_WAIT_MS);
    while ((drawings == before || drawings == NOT_ANSWERED) && std::chrono::steady_clock::now() < drawnBy) {
        Listen(500);
        drawings = GameHeard(COMPASS_DRAWING);
    }
    EXPECT_TRUE(drawings != NOT_ANSWERED && drawings > before) << "no drawing reached the game server";
    EXPECT_TRUE(Shot(window, "2-line"));

    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    EXPECT_TRUE(Picture("1-compass") != Picture("2-line")) << "the line did not change the picture";
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
    if (HasFailure())
        printf("The program's output:\n%s", out.c_str());
}

TEST_F(CompassRoadTest, TheFourthHerosKeyAndAClickOnTheCompassSendThatHerosFlag) {
    std::string window;
    const std::string heroes = CbSourcePath("Tools/Sandbox/Road/Heroes.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("game", {"--road-script", heroes}, &window));
    EXPECT_EQ(GameHeard(HERO_FLAG), 0u);

    // One press starts placing after the key's 0.2 s; the flag then hangs on the pointer until
    // the next press of the button sets it down on the compass, up and left of its middle.
    ASSERT_TRUE(PressKey("m"));
    Listen(SETTLE_MS);
    const Geometry g = WindowGeometry(window);
    ASSERT_TRUE(Click(window, g.width - COMPASS_FROM_RIGHT - 30, COMPASS_FROM_TOP - 30));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, HERO_FLAG, 1, DRAWING_WAIT_MS)) << "no flag reached the game server\n"
                                                                        << m_game.Output();
    const std::vector<u32> sent = Last(GAME_CHANNEL, HERO_FLAG);
    ASSERT_EQ(sent.size(), 5u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], HERO_FLAG);
    EXPECT_EQ(sent[1], FOURTH_HERO_AGENT);
    EXPECT_TRUE(std::isfinite(std::bit_cast<float>(sent[2])) && std::isfinite(std::bit_cast<float>(sent[3])))
        << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[4], 0u);
    EXPECT_TRUE(Shot(window, "3-flag"));
    StopAndCheckExits();
}

}  // namespace CompassRoad
