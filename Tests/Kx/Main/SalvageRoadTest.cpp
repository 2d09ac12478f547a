// Salvage on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h) the
// sandbox gives the player four items, and when the player clicks the ground (a walk to the
// point, 0x3D) it asks for the salvage of each, then for the rare salvage's answer
// (Tools/Sandbox/Road/Salvage.txt). The game view answers through the item
// client, each answer a request of its own id with no fields: the item that may not be salvaged
// cancels (0x77), the one without salvage flags is salvaged at once (0x79), the salvageable one
// opens the salvage window and the rare one a confirmation (neither sends anything), and the rare
// salvage's answer confirms (0x78).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace SalvageRoad {

constexpr u32 SALVAGE_CANCEL = 0x77, SALVAGE_RARE = 0x78, SALVAGE_PLAIN = 0x79;
constexpr u32 MOVE_TO_POINT = 0x3D;
constexpr int HEARD_WAIT_MS = 60000;

class SalvageRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(SalvageRoadTest, EachItemsSalvageSendsItsOwnRequestAndNothingElse) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/Salvage.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    for (u32 request : {SALVAGE_CANCEL, SALVAGE_RARE, SALVAGE_PLAIN})
        EXPECT_EQ(GameHeard(request), 0u) << std::hex << request;
    const Geometry g = WindowGeometry(window);
    ASSERT_GT(g.width, 0);
    ASSERT_TRUE(Click(window, g.width * 7 / 10, g.height * 68 / 100));
    ASSERT_TRUE(WaitHeard(GAME_CHANNEL, MOVE_TO_POINT, 1, HEARD_WAIT_MS)) << m_game.Output();
    for (u32 request : {SALVAGE_CANCEL, SALVAGE_RARE, SALVAGE_PLAIN})
        EXPECT_TRUE(WaitHeard(GAME_CHANNEL, request, 1, HEARD_WAIT_MS)) << std::hex << request << "\n" << m_game.Output();
    Listen(SETTLE_MS);
    // One of each: a second 0x79 would be the salvageable or the rare item salvaged unasked.
    for (u32 request : {SALVAGE_CANCEL, SALVAGE_RARE, SALVAGE_PLAIN}) {
        EXPECT_EQ(GameHeard(request), 1u) << std::hex << request;
        EXPECT_EQ(Last(GAME_CHANNEL, request), std::vector<u32>{request});
    }
    StopAndCheckExits();
}

}  // namespace SalvageRoad
