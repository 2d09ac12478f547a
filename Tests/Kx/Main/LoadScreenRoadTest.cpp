// The load screen's bar as the player watches it: past the typed login (Tests/Kx/Main/
// RoadFixture.h), Return on the character select screen plays the character into the outpost,
// and the load screen stands while the map's files download and the map is built. Its action bar
// (the game's first textured skin, a gold fill) is read from the screen four times a second until
// the program says "Load screen destroyed": the gold along the bar's middle row grows from a short
// stub to the bar's whole width and never shrinks on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"

namespace LoadScreenRoad {

// In the 1280 x 1024 window: the bar's middle row and its ends (its frame's gold rim included).
constexpr int BAR_ROW = 30, BAR_X0 = 131, BAR_X1 = 1150;
constexpr int BAR_WIDTH = BAR_X1 - BAR_X0 + 1;
constexpr int READ_EVERY_MS = 250;
// The fill's front carries a light marker that is not gold: a few pixels either way are no change.
constexpr int FRONT_SLACK = 4;

// The gold pixels (the fill and the rim's ends) along the bar's row; -1 when the screen could not
// be read.
int GoldAlongTheBar(const GoldenImage::Rgb& image) {
    if (image.pixels.empty() || image.width <= (u32)BAR_X1 || image.height <= (u32)BAR_ROW)
        return -1;
    int gold = 0;
    for (int x = BAR_X0; x <= BAR_X1; ++x) {
        const size_t at = ((size_t)BAR_ROW * image.width + (size_t)x) * 3;
        const u8 r = image.pixels[at], g = image.pixels[at + 1], b = image.pixels[at + 2];
        gold += r > 170 && g > 120 && b < 110;
    }
    return gold;
}

class LoadScreenRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(LoadScreenRoadTest, TheBarFillsWhileTheMapLoads) {
    StartRoad({"--road-map", "outpost"});
    ASSERT_FALSE(HasFatalFailure());
    const bool typed = m_screen && TypeLogin(MainTest::ROAD_ACCOUNT, MainTest::ROAD_PASSWORD);
    ASSERT_TRUE(typed) << m_game.Output();
    ASSERT_TRUE(m_game.WaitFor("Character list: 1: Rowan Ash", MainTest::LOGIN_WAIT_MS)) << m_game.Output();
    const std::string window = Window();
    ASSERT_FALSE(window.empty());
    const Geometry g = WindowGeometry(window);
    ASSERT_TRUE(PressKey("Return"));
    std::vector<int> fills;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(MainTest::DOWNLOAD_WAIT_MS);
    while (m_game.Output().find("Load screen destroyed") == std::string::npos && std::chrono::steady_clock::now() < until) {
        const int gold = GoldAlongTheBar(MainTest::ReadXwd(m_root + "/screen/Xvfb_screen0", g.x, g.y, g.width, g.height));
        // Before the load screen and as it fades out over the map the row shows no bar.
        if (gold > 0 && m_game.Output().find("Load screen created") != std::string::npos)
            fills.push_back(gold);
        Listen(READ_EVERY_MS);
    }
    EXPECT_NE(m_game.Output().find("Load screen destroyed"), std::string::npos) << m_game.Output();
    ASSERT_GE(fills.size(), 3u) << ::testing::PrintToString(fills);
    EXPECT_LT(fills.front(), BAR_WIDTH / 4) << ::testing::PrintToString(fills);
    int most = 0, distinct = 0;
    for (size_t i = 0; i < fills.size(); ++i) {
        if (i) {
            EXPECT_GE(fills[i], fills[i - 1] - FRONT_SLACK) << "the bar went back at read " << i << ": "
                                                              << ::testing::PrintToString(fills);
        }
        if (fills[i] > most + FRONT_SLACK)
            ++distinct;
        most = std::max(most, fills[i]);
    }
    EXPECT_GE(most, BAR_WIDTH * 9 / 10) << ::testing::PrintToString(fills);
    EXPECT_GE(distinct, 3) << "the bar did not fill by steps: " << ::testing::PrintToString(fills);
    StopAndCheckExits();
}

}  // namespace LoadScreenRoad
