// The district selector in the road's outpost, as a player moves to another district: past the
// typed login and Play (Tests/Kx/Main/RoadGameFixture.h) the HUD shows the district the player
// is in (district 1 of the sandbox's instance) in its top left corner. A click opens its list,
// which first asks the authentication server for the outpost's district counts (request 11;
// the sandbox answers three districts of language 0 and one of language 2) and opens again
// with districts 1 to 3 once they arrive. Picking district 1, where the player is, asks
// nothing; picking district 2 asks the player to confirm, and Yes sends the party's travel
// request (0xb0 on the game server: a player in a game travels with the party) for district 2 of
// the outpost's map, after which the list stays disabled while the transfer is pending. The
// pictures are saved in the test's "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace DistrictRoad {

constexpr u32 COUNTS_REQUEST = 11, TRAVEL_REQUEST = 0xb0;
// In the 1280 x 1024 window: the selector's list (the HUD's "District" element at 8, 8, 240 x
// 24), its open entries below it (any district, then districts 1, 2 and 3, 14 pixels apart)
// and the confirmation box's Yes button.
constexpr int LIST_X = 120, LIST_Y = 20;
constexpr int ENTRY_X = 120, ENTRY1_Y = 50, ENTRY2_Y = 64;
constexpr int YES_X = 625, YES_Y = 560;

class DistrictRoadTest : public MainTest::CRoadGameFixture {
protected:
    u32 AuthHeard(u32 id) { return Heard(id, AUTH_CHANNEL); }
    u32 Travels() { return Heard(TRAVEL_REQUEST, GAME_CHANNEL); }
};

TEST_F(DistrictRoadTest, APlayerMovesToAnotherDistrictOfTheOutpost) {
    std::string window;
    ASSERT_NO_FATAL_FAILURE(EnterMap("outpost", &window));
    const CbRoadMap* map = CbRoadMapFind("outpost");
    EXPECT_TRUE(Shot(window, "1-outpost"));
    EXPECT_EQ(AuthHeard(COUNTS_REQUEST), 0u);
    EXPECT_EQ(Travels(), 0u);

    // The list opens without counts: they are asked for, and the list opens again with them.
    ASSERT_TRUE(Click(window, LIST_X, LIST_Y));
    EXPECT_TRUE(WaitHeard(AUTH_CHANNEL, COUNTS_REQUEST, 1, 30000)) << "the district counts were never asked for";
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-open"));

    // District 1 is where the player stands: nothing is asked.
    ASSERT_TRUE(Click(window, ENTRY_X, ENTRY1_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-same"));
    EXPECT_EQ(Travels(), 0u);

    // District 2, confirmed: the travel request names it.
    ASSERT_TRUE(Click(window, LIST_X, LIST_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Click(window, ENTRY_X, ENTRY2_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "4-confirm"));
    EXPECT_EQ(Travels(), 0u);
    ASSERT_TRUE(Click(window, YES_X, YES_Y));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, TRAVEL_REQUEST, 1, 30000)) << "no travel request\n" << m_game.Output();
    // {id, map, territory, district, language, from a message}
    const std::vector<u32> travel = Last(GAME_CHANNEL, TRAVEL_REQUEST);
    EXPECT_EQ(travel, (std::vector<u32>{TRAVEL_REQUEST, map->mapId, 0, 2, 0, 1}));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "5-travel"));

    StopAndCheckExits();
}

}  // namespace DistrictRoad
