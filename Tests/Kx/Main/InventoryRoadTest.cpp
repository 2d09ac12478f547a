// The player's hands on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h)
// the sandbox gives the player bags in the bag slots 0 to 3, a stack of 20 ore in the backpack,
// dyes, a salvage kit and 1,250 gold (Tools/Sandbox/Road/Inventory.txt). The inventory key (I)
// opens the inventory window, titled with the character's name, its gold shown as 1 250, the
// backpack's page open, and matches its reference picture. The stack of 20 dragged with Shift
// held onto the bag bar's second bag opens the split window and asks nothing of the server; 5
// typed in it and Return ask the server to split 5 off into that bag. The close button closes
// the window, and the program ends on SIGTERM with exit 0. The pictures are saved in the test's
// "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace InventoryRoad {

// In the 1280 x 1024 window: the window opens centred in its own measure (about 263 x 559 with
// the backpack's page open below the bag bar); its close button is in the title bar's right end.
// A point inside its body, clear of its controls.
constexpr int CLOSE_X = 756, CLOSE_Y = 243, BODY_X = 640, BODY_Y = 549;
// The backpack page's first slot (the stack of 20 ore, item 60) and the bag bar's second button
// (the pack in bag slot 1, bag 12).
constexpr int STACK_X = 560, STACK_Y = 694, PACK_X = 584, PACK_Y = 639;
constexpr u32 SPLIT = 0x74, ORE = 60, PACK_BAG = 12, SPLIT_OFF = 5;
// The whole open window (whose items show the loading picture until their icons come) against
// the reference kept under Golden/ beside this file: the title, the equipment slots'
// backgrounds, the gold as 1 platinum and 250 gold coins, the bag bar and the backpack's page
// inside the window below it. Every channel within 8 on 99.5% of the
// region's pixels (THV_UPDATE_GOLDEN=1 leaves the check out; the reference is the test's picture
// 2-inventory.png, looked at before it is stored).
constexpr GoldenImage::Region WINDOW = {509, 233, 263, 559};
constexpr const char* WINDOW_REFERENCE = "Tests/Kx/Main/Golden/InventoryWindow.png";
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
// Where the pointer rests while the window is drawn: over the scene, clear of the window.
constexpr int AWAY_X = 1150, AWAY_Y = 640;

class InventoryRoadTest : public MainTest::CRoadGameFixture {
protected:
    // The shot's colour at a point of the window, 0xRRGGBB (0 when the picture does not read).
    u32 ColourAt(const std::string& name, int x, int y) {
        const std::string file = Picture(name);
        const GoldenImage::Rgb image = GoldenImage::DecodePng(std::vector<uint8_t>(file.begin(), file.end()));
        if (image.pixels.empty() || x >= (int)image.width || y >= (int)image.height)
            return 0;
        const size_t at = ((size_t)y * image.width + (size_t)x) * 3;
        return (u32)image.pixels[at] << 16 | (u32)image.pixels[at + 1] << 8 | image.pixels[at + 2];
    }
};

TEST_F(InventoryRoadTest, TheInventoryKeyOpensTheWindowAShiftDragSplitsTheStackAndCloseCloses) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/Inventory.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    ASSERT_TRUE(Shot(window, "1-arrived"));

    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window, std::to_string(AWAY_X), std::to_string(AWAY_Y)}));
    ASSERT_TRUE(PressKey("i"));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "2-inventory")) << m_game.Output();
    {
        const std::string png = Picture("2-inventory");
        const GoldenImage::Rgb shot = GoldenImage::DecodePng(std::vector<uint8_t>(png.begin(), png.end()));
        const std::string failure =
            GoldenImage::CheckReferenceRegion(shot, WINDOW_REFERENCE, WINDOW, "window", TOLERANCE, SHARE);
        EXPECT_TRUE(failure.empty()) << failure;
    }
    // The window's dark body stands where the sky and the ground were.
    const u32 open = ColourAt("2-inventory", BODY_X, BODY_Y);
    EXPECT_NE(ColourAt("1-arrived", BODY_X, BODY_Y), open);
    EXPECT_LT((open >> 16) & 0xFF, 0x40u) << std::hex << open;

    // Shift held through the drag, as the drop reads it. The pointer passes below the bag bar
    // and comes onto the pack's button only at the end, so that it does not hover there the half
    // second that opens that bag's page under the drag.
    const std::string stack[2] = {std::to_string(STACK_X), std::to_string(STACK_Y)};
    std::vector<std::string> drag = {"xdotool", "mousemove", "--window", window, stack[0], stack[1], "sleep", "0.5",
                                     "keydown", "shift", "sleep", "0.2", "mousedown", "1"};
    for (int step = 1; step <= 6; ++step)
        drag.insert(drag.end(), {"sleep", "0.05", "mousemove", "--window", window,
                                 std::to_string(STACK_X + (PACK_X - STACK_X) * step / 6), std::to_string(STACK_Y + 25)});
    drag.insert(drag.end(), {"sleep", "0.1", "mousemove", "--window", window, std::to_string(PACK_X),
                             std::to_string(PACK_Y), "sleep", "0.15", "mouseup", "1", "sleep", "0.2", "keyup", "shift"});
    ASSERT_TRUE(Tool(drag));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "3-split")) << m_game.Output();
    EXPECT_EQ(GameHeard(SPLIT), 0u) << "the drag split the stack without asking";

    ASSERT_TRUE(Tool({"xdotool", "key", "--delay", "100", "BackSpace", "BackSpace", "5", "Return"}));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, SPLIT, 1, 30000)) << "no split\n" << m_game.Output();
    const std::vector<u32> split = Last(GAME_CHANNEL, SPLIT);
    ASSERT_EQ(split.size(), 5u) << ::testing::PrintToString(split);
    EXPECT_EQ(split[0], SPLIT);
    EXPECT_EQ(split[1], ORE);
    EXPECT_EQ(split[2], SPLIT_OFF);
    EXPECT_EQ(split[3], PACK_BAG);
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "4-split-off")) << m_game.Output();

    ASSERT_TRUE(Click(window, CLOSE_X, CLOSE_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "5-closed")) << m_game.Output();
    EXPECT_NE(ColourAt("5-closed", BODY_X, BODY_Y), open) << "the close button left the window open";

    StopAndCheckExits();
}

}  // namespace InventoryRoad
