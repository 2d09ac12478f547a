// The party window on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h)
// the character stands on the road world's game map as the one player of the own party (Tools/
// Sandbox/Road/Arrival.txt), and the HUD's party window in the top left corner lists the party's
// members in a scroll view: the player's row shows as the game's status bar, a red health bar
// across the window's body. The picture is saved in the test's "shots" folder (and in
// THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"

namespace PartyRoad {

// The party window's body in the 1280 x 1024 window, below its title bar; without rows it is one
// dark colour.
constexpr GoldenImage::Region PARTY_BODY{12, 70, 230, 280};
// The row's health bar is about 200 x 12 pixels of red.
constexpr size_t ROW_BAR_PIXELS = 1000;

class PartyRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(PartyRoadTest, ThePartyWindowShowsThePlayersRowOnTheGameMap) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("game", &window));
    ASSERT_TRUE(Shot(window, "1-party"));

    const std::string png = Picture("1-party");
    const GoldenImage::Rgb body =
        GoldenImage::Crop(GoldenImage::DecodePng(std::vector<uint8_t>(png.begin(), png.end())), PARTY_BODY);
    ASSERT_EQ(body.pixels.size(), (size_t)PARTY_BODY.width * PARTY_BODY.height * 3);
    size_t red = 0;
    for (size_t at = 0; at + 2 < body.pixels.size(); at += 3)
        red += body.pixels[at] >= 150 && body.pixels[at + 1] <= 90 && body.pixels[at + 2] <= 90;
    EXPECT_GE(red, ROW_BAR_PIXELS) << "no member row in the party window";

    StopAndCheckExits();
}

}  // namespace PartyRoad
