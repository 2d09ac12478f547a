// The two maps on the road, as a player opens them with their keys: past the typed login and Play
// (Tests/Kx/Main/RoadGameFixture.h) the character stands on the road world's game map. U (by
// default the map window's key) opens the map window over the view, the wheel turns over it, and
// P (the full-screen world map's key) opens the world map over everything, which P closes again.
// The pictures are saved in the test's "shots" folder (and in THV_ROAD_SHOTS when set); each
// key's picture differs from the one before it.
#include <gtest/gtest.h>

#include <string>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"

namespace MapRoad {

// The map window opens in the middle of the 1280 x 1024 window.
constexpr int MAP_WINDOW_X = 640, MAP_WINDOW_Y = 520, WHEEL_NOTCHES = 3;

class MapRoadTest : public MainTest::CRoadGameFixture {
protected:
    // Wheel notches up (button 4) with the pointer at a point of the window.
    bool Wheel(const std::string& window, int x, int y, int notches) {
        return Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep", "0.5",
                     "click", "--repeat", std::to_string(notches), "--delay", "200", "4"});
    }
};

TEST_F(MapRoadTest, TheMapKeysOpenTheMapWindowAndTheFullScreenWorldMap) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("game", &window));
    EXPECT_TRUE(Shot(window, "1-game"));

    ASSERT_TRUE(PressKey("u"));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-map-window"));
    EXPECT_TRUE(Picture("1-game") != Picture("2-map-window")) << "the map key opened no map window";
    ASSERT_TRUE(Wheel(window, MAP_WINDOW_X, MAP_WINDOW_Y, WHEEL_NOTCHES));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-wheel"));

    ASSERT_TRUE(PressKey("p"));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "4-world-map"));
    EXPECT_TRUE(Picture("3-wheel") != Picture("4-world-map")) << "the world-map key opened no world map";
    ASSERT_TRUE(PressKey("p"));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "5-closed"));
    EXPECT_TRUE(Picture("4-world-map") != Picture("5-closed")) << "the world-map key left the world map open";
    StopAndCheckExits();
}

}  // namespace MapRoad
