// The two maps on the road, as a player opens them with their keys: past the typed login and Play
// (Tests/Kx/Main/RoadGameFixture.h) the character stands on the road world's game map. U (by
// default the map window's key) opens the map window over the view, the wheel turns over it, and
// P (the full-screen world map's key) opens the world map over everything in its detail view on
// the player, with the road's outpost tagged beside the game map (both unlocked by the sandbox's
// arrival). A double click on the outpost's tag travels there at once: the game server hears the
// party's travel request (0xb0: a player in a game travels with the party) for the outpost in
// district 0, and the world map closes half a second later; P opens and closes it again. Last,
// the character being privileged (the sandbox's --road-privileged), a press with Ctrl and Shift
// held over the map window asks the game server for the world point under it (request 0x47), a
// point of the game map. The pictures are saved in the test's "shots" folder (and in
// THV_ROAD_SHOTS when set); each step's picture differs from the one before it. The map window's
// picture before and after the wheel and the full-screen map's are held to the references kept
// under Golden/ beside this file, each over a region of the world picture alone (the window's
// client area; the full-screen map's upper right, clear of the tags, which pulse): every channel
// within the tolerance on the share given (the full-screen map's cloud shadow drifts over it).
// THV_UPDATE_GOLDEN=1 writes them anew, to be looked at before they are stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace MapRoad {

// The map window opens in the middle of the 1280 x 1024 window.
constexpr int MAP_WINDOW_X = 640, MAP_WINDOW_Y = 520, WHEEL_NOTCHES = 3;
constexpr u32 TRAVEL_REQUEST = 0xb0, MAP_POINT = 0x47;
constexpr int WINDOW_W = 1280, WINDOW_H = 1024;
constexpr f32 UNITS = 96;  // world units a world-map pixel
// The full-screen map's drifting cloud shadow darkens the picture by up to 24 a channel.
constexpr int WINDOW_TOLERANCE = 16, WORLD_TOLERANCE = 24;
constexpr GoldenImage::Region WINDOW_CLIENT = {420, 360, 440, 320}, WORLD_CORNER = {680, 40, 580, 440};
constexpr double WINDOW_SHARE = 0.97, WORLD_SHARE = 0.95;

class MapRoadTest : public MainTest::CRoadGameFixture {
protected:
    // Wheel notches up (button 4) with the pointer at a point of the window.
    bool Wheel(const std::string& window, int x, int y, int notches) {
        return Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep", "0.5",
                     "click", "--repeat", std::to_string(notches), "--delay", "200", "4"});
    }
    // A press and release with Ctrl and Shift held.
    bool ControlShiftClick(const std::string& window, int x, int y) {
        return Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep", "0.5",
                     "keydown", "ctrl+shift", "click", "1", "keyup", "ctrl+shift"});
    }
    // The window system counts a second press as a double click by when the program takes it from
    // the queue: on a loaded machine a frame may pass between two presses 80 ms apart and take the
    // second past the double-click time, so the two presses follow each other at once.
    // The picture of a step held to a reference over a region.
    void ExpectLike(const std::string& name, const char* reference, const GoldenImage::Region& region, int tolerance,
                    double share) {
        const std::string png = Picture(name);
        const GoldenImage::Rgb shot = GoldenImage::DecodePng(std::vector<uint8_t>(png.begin(), png.end()));
        const std::string failure = GoldenImage::CheckReferenceRegion(shot, reference, region, name, tolerance, share);
        EXPECT_TRUE(failure.empty()) << failure;
    }
    bool DoubleClick(const std::string& window, int x, int y) {
        return Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep", "0.5",
                     "click", "--repeat", "2", "--delay", "5", "1"});
    }
};

// Where a road map's icon stands in the world map's detail view, which opens centred on the
// player (one world-map pixel a pixel of the window): the player at the spawn of the game map,
// whose rectangle (6,144 x 3,072 world units from (-3,072, 0)) lies round its icon.
void TagPoint(const CbRoadMap& to, int* x, int* y) {
    const CbRoadMap& at = *CbRoadMapFind("game");
    const f32 px = (f32)(at.iconX - CB_ROAD_MAP_HALF_WIDTH) + (at.x + 3072) / UNITS;
    const f32 py = (f32)(at.iconY - CB_ROAD_MAP_HALF_HEIGHT) + (3072 - at.y) / UNITS;
    *x = WINDOW_W / 2 + (int)((f32)to.iconX - px);
    *y = WINDOW_H / 2 + (int)((f32)to.iconY - py);
}

TEST_F(MapRoadTest, TheMapKeysOpenTheMapWindowAndTheFullScreenWorldMap) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("game", {"--road-privileged"}, &window));
    EXPECT_TRUE(Shot(window, "1-game"));

    ASSERT_TRUE(PressKey("u"));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-map-window"));
    EXPECT_TRUE(Picture("1-game") != Picture("2-map-window")) << "the map key opened no map window";
    ExpectLike("2-map-window", "Tests/Kx/Main/Golden/MapRoadWindow.png", WINDOW_CLIENT, WINDOW_TOLERANCE, WINDOW_SHARE);
    ASSERT_TRUE(Wheel(window, MAP_WINDOW_X, MAP_WINDOW_Y, WHEEL_NOTCHES));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-wheel"));
    ExpectLike("3-wheel", "Tests/Kx/Main/Golden/MapRoadWheel.png", WINDOW_CLIENT, WINDOW_TOLERANCE, WINDOW_SHARE);

    ASSERT_TRUE(PressKey("p"));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "4-world-map"));
    EXPECT_TRUE(Picture("3-wheel") != Picture("4-world-map")) << "the world-map key opened no world map";
    ExpectLike("4-world-map", "Tests/Kx/Main/Golden/MapRoadWorld.png", WORLD_CORNER, WORLD_TOLERANCE, WORLD_SHARE);

    // {id, map, territory, district, language, from a message}
    const CbRoadMap& outpost = *CbRoadMapFind("outpost");
    int x = 0, y = 0;
    TagPoint(outpost, &x, &y);
    EXPECT_EQ(GameHeard(TRAVEL_REQUEST), 0u);
    ASSERT_TRUE(DoubleClick(window, x, y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, TRAVEL_REQUEST, 1, 30000)) << "no travel request\n" << m_game.Output();
    const std::vector<u32> travel = Last(GAME_CHANNEL, TRAVEL_REQUEST);
    ASSERT_EQ(travel.size(), 6u);
    EXPECT_EQ(travel[1], outpost.mapId);
    EXPECT_EQ(travel[3], 0u) << "a double click travels to district 0";
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "5-travelled"));
    EXPECT_TRUE(Picture("4-world-map") != Picture("5-travelled")) << "the world map stayed open after the travel";

    ASSERT_TRUE(PressKey("p"));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "6-world-map"));
    EXPECT_TRUE(Picture("5-travelled") != Picture("6-world-map")) << "the world-map key opened no world map";
    ASSERT_TRUE(PressKey("p"));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "7-closed"));
    EXPECT_TRUE(Picture("6-world-map") != Picture("7-closed")) << "the world-map key left the world map open";

    // The map window is still open: a privileged press there. {id, x, y, plane}: a point of the
    // game map's rectangle, (-3,072, 0)-(3,072, 3,072).
    EXPECT_EQ(GameHeard(MAP_POINT), 0u);
    ASSERT_TRUE(ControlShiftClick(window, MAP_WINDOW_X, MAP_WINDOW_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, MAP_POINT, 1, 30000)) << "no map point\n" << m_game.Output();
    const std::vector<u32> point = Last(GAME_CHANNEL, MAP_POINT);
    ASSERT_EQ(point.size(), 4u);
    f32 px, py;
    std::memcpy(&px, &point[1], sizeof px);
    std::memcpy(&py, &point[2], sizeof py);
    EXPECT_TRUE(px >= -3072 && px < 3072 && py >= 0 && py < 3072) << px << ", " << py;
    EXPECT_EQ(point[3], 0u);
    StopAndCheckExits();
}

}  // namespace MapRoad
