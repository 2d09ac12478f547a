// The player's hands in the road's outpost: past the typed login and Play (Tests/Kx/Main/
// RoadFixture.h) the character stands in the outpost, and once the game view takes the keyboard
// (W is tapped until the character moves) the keyboard and the mouse reach the game view through
// the window system (xdotool on the program's own X server): W walks (the game server, the
// sandbox's, counts the key moves it hears, 0x3C). W is held for a while: the hold is heard as a
// key move (the character walks the outpost's ground), its release as one stop where the
// character stands (0x46), and no move follows it; the wheel zooms (the window's picture changes)
// without walking, a drag with the right button turns the camera (the picture changes) without
// walking, and a click on the ground asks the server for a walk to the point (0x3D). The
// pictures are saved in the test's "shots" folder (and in THV_ROAD_SHOTS when set). SIGTERM then
// ends the program in the quit order with exit code 0.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace {

// The game server's request of a walk to a point.
constexpr u32 MOVE_TO_POINT = 0x3D;
// The stop where the character stands.
constexpr u32 STOP = 0x46;
constexpr int HOLD_MS = 2500, QUIET_MS = 2500;

class WalkRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(WalkRoadTest, WWalksTheWheelZoomsAndAClickWalksInTheOutpost) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("outpost", &window));
    EXPECT_TRUE(Shot(window, "1-standing"));

    // W held, then released: no key move after the release.
    const u32 keysBefore = GameHeard(MOVE_KEYS), stopsBefore = GameHeard(STOP);
    ASSERT_NE(keysBefore, NOT_ANSWERED);
    ASSERT_TRUE(Tool({"xdotool", "keydown", "w"}));
    Listen(HOLD_MS);
    EXPECT_TRUE(Shot(window, "2-walking"));
    const u32 keysHeld = GameHeard(MOVE_KEYS);
    EXPECT_GT(keysHeld, keysBefore) << "the hold was not heard";
    ASSERT_TRUE(Tool({"xdotool", "keyup", "w"}));
    Listen(QUIET_MS);
    const u32 keysAfter = GameHeard(MOVE_KEYS);
    Listen(QUIET_MS);
    EXPECT_EQ(GameHeard(MOVE_KEYS), keysAfter) << "a move followed the release";
    EXPECT_EQ(GameHeard(STOP), stopsBefore + 1) << "the release did not send one stop";

    // The wheel zooms: the picture changes, and no move is sent.
    const u32 pointsBefore = GameHeard(MOVE_TO_POINT);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, "512", "300", "sleep", "0.5"}));
    EXPECT_TRUE(Shot(window, "3-before-zoom"));
    ASSERT_TRUE(Tool({"xdotool", "click", "--repeat", "4", "--delay", "100", "4"}));
    EXPECT_TRUE(Shot(window, "4-zoomed"));
    EXPECT_EQ(GameHeard(MOVE_TO_POINT), pointsBefore) << "the wheel walked";
    EXPECT_EQ(GameHeard(MOVE_KEYS), keysAfter) << "the wheel walked";

    // A drag with the right button turns the camera: the picture changes, and nothing is sent.
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, "512", "400", "sleep", "0.5"}));
    EXPECT_TRUE(Shot(window, "5-before-turn"));
    ASSERT_TRUE(Tool({"xdotool", "mousedown", "3", "sleep", "0.2", "mousemove_relative", "--", "60", "0", "sleep", "0.2",
                      "mousemove_relative", "--", "60", "0", "sleep", "0.2", "mousemove_relative", "--", "60", "0",
                      "sleep", "0.2", "mouseup", "3"}));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "6-turned"));
    EXPECT_EQ(GameHeard(MOVE_TO_POINT), pointsBefore) << "the drag walked";
    EXPECT_EQ(GameHeard(MOVE_KEYS), keysAfter) << "the drag walked";

    // A click on the ground, right of the character and below the horizon, clear of the HUD:
    // the server hears one walk to a point.
    const Geometry g = WindowGeometry(window);
    ASSERT_GT(g.width, 0);
    ASSERT_TRUE(Click(window, g.width * 7 / 10, g.height * 68 / 100));
    Listen(SETTLE_MS);
    EXPECT_EQ(GameHeard(MOVE_TO_POINT), pointsBefore + 1) << "the click did not walk";

    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    // Walking and the wheel each changed the picture.
    EXPECT_TRUE(Picture("1-standing") != Picture("2-walking")) << "walking did not change the picture";
    EXPECT_TRUE(Picture("3-before-zoom") != Picture("4-zoomed")) << "the wheel did not change the picture";
    EXPECT_TRUE(Picture("5-before-turn") != Picture("6-turned")) << "the right drag did not turn the camera";
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    MainTest::ExpectInOrder(out, {m_entered, "Game view created", "Load screen destroyed", "Quit: SIGTERM received", "Quit: UiStop",
                                  "Quit: GcShutdown", "Shutdown: log queue closed"});
    EXPECT_EQ(m_sandbox.Finish(), 0);
    if (HasFailure())
        printf("The program's output:\n%s", out.c_str());
}

}  // namespace
