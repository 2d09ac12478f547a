// The player's hands on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h)
// the sandbox gives the player bags in the bag slots 0 to 3, a stack of 20 ore in the backpack,
// dyes, a salvage kit and 1,250 gold (Tools/Sandbox/Road/Inventory.txt). The inventory key (I)
// opens the inventory window, titled with the character's name, its gold shown as 1 250; its
// close button closes it, and the program ends on SIGTERM with exit 0. The pictures are saved in
// the test's "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace InventoryRoad {

// In the 1280 x 1024 window: the window opens centred, 420 x 440; its close button is in the
// title bar's right end. A point inside its body, clear of its controls.
constexpr int CLOSE_X = 834, CLOSE_Y = 302, BODY_X = 731, BODY_Y = 543;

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

TEST_F(InventoryRoadTest, TheInventoryKeyOpensTheWindowAndItsCloseButtonClosesIt) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/Inventory.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    ASSERT_TRUE(Shot(window, "1-arrived"));

    ASSERT_TRUE(PressKey("i"));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "2-inventory")) << m_game.Output();
    // The window's dark body stands where the sky and the ground were.
    const u32 open = ColourAt("2-inventory", BODY_X, BODY_Y);
    EXPECT_NE(ColourAt("1-arrived", BODY_X, BODY_Y), open);
    EXPECT_LT((open >> 16) & 0xFF, 0x40u) << std::hex << open;

    ASSERT_TRUE(Click(window, CLOSE_X, CLOSE_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Shot(window, "3-closed")) << m_game.Output();
    EXPECT_NE(ColourAt("3-closed", BODY_X, BODY_Y), open) << "the close button left the window open";

    StopAndCheckExits();
}

}  // namespace InventoryRoad
