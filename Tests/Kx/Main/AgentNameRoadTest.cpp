// The names over the agents in the road's outpost, as a player brings them up: past the typed
// login and Play (Tests/Kx/Main/RoadFixture.h) the character stands in the outpost with its hero
// beside it, and once the game view takes the input (RoadGameFixture.h: a short tap of W) a
// click on the hero (xdotool on the program's own X server) makes it the target, whose name
// shows over its head. The region over the heads is compared with the reference kept beside this
// file (every channel within TOLERANCE on SHARE of its pixels) and must have changed from the
// picture before the click, where no name stands. The pictures are saved in the test's "shots"
// folder (and in THV_ROAD_SHOTS when set); THV_UPDATE_GOLDEN=1 writes the region as the new
// reference, to be looked at before it is stored.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"

namespace AgentNameRoad {

// The hero stands 200 units right of the character at its spawn, seen from behind in the
// 1280 x 1024 window (the pet, 100 right and 100 ahead, stands between them); the region takes
// the hero's body and the band above its head where its name shows.
constexpr int HERO_X = 977, HERO_Y = 510;
constexpr GoldenImage::Region HEADS = {860, 400, 240, 220};
constexpr int TOLERANCE = 16;
constexpr double SHARE = 0.9;
// A name over the hero changes at least this share of the region's pixels.
constexpr double NAME_CHANGE = 0.01;

class AgentNameRoadTest : public MainTest::CRoadGameFixture {
protected:
    GoldenImage::Rgb Region(const std::string& name) {
        return GoldenImage::Crop(GoldenImage::DecodePng(GoldenImage::ReadFile(m_root + "/shots/" + name + ".png")),
                                 HEADS);
    }
};

TEST_F(AgentNameRoadTest, AClickOnTheHeroInTheOutpostShowsItsName) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("outpost", &window));
    EXPECT_TRUE(Shot(window, "1-unnamed"));

    ASSERT_TRUE(Tool({"xdotool", "keydown", "KP_Add"}));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-key"));
    ASSERT_TRUE(Tool({"xdotool", "keyup", "KP_Add"}));
    ASSERT_TRUE(Click(window, HERO_X, HERO_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-named"));

    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    const GoldenImage::Rgb before = Region("1-unnamed"), named = Region("2-named");
    ASSERT_FALSE(named.pixels.empty()) << "the window could not be read";
    const GoldenImage::Comparison change = GoldenImage::Compare(named, before, TOLERANCE);
    EXPECT_TRUE(change.sameSize && 1.0 - change.Share() >= NAME_CHANGE) << "the click showed no name";
    const std::string failure =
        GoldenImage::CheckReference(named, "Tests/Kx/Main/Golden/OutpostHeroName.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
    if (HasFailure())
        printf("The program's output:\n%s", out.c_str());
}

}  // namespace AgentNameRoad
