// The compass on the road, as a player draws on it: past the typed login and Play (Tests/Kx/Main/
// RoadFixture.h) the character stands on the road world's game map, and once the game view takes
// the input (W is tapped until the character moves) a drag with the left button across the
// compass in the top right corner (xdotool on the program's own X server) draws a line for the
// party: its knots go to the sandbox's game server as the drawing request (0x2A) within the
// send countdown. The pictures before and after are saved in the test's "shots" folder (and in
// THV_ROAD_SHOTS when set); the line shows on the compass in the second.
//
// Not on the road yet: a hero's flag placed by the command keys.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace CompassRoad {

constexpr u32 COMPASS_DRAWING = 0x2A;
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

}  // namespace CompassRoad
