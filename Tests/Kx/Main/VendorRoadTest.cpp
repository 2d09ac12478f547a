// A purchase from a merchant on the road: past the typed login and Play
// (Tests/Kx/Main/RoadGameFixture.h) the sandbox gives the player 200 gold and opens the merchant's
// buy window (Tools/Sandbox/Road/Vendor.txt: a lamp of value 10 and arrows). The first of the
// goods, the lamp, is chosen as the window opens; a click on Buy sends the transaction (0x4c:
// the goods received go with their counts) giving 20 gold for one lamp, which the sandbox answers
// done after taking the gold. The exit button closes the window. The pictures are
// saved in the test's "shots" folder (and in THV_ROAD_SHOTS when set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace VendorRoad {

constexpr u32 TRANSACT = 0x4c, TRANSACT_WHOLE = 0x49;
constexpr u32 SERVICE_BUY = 1, LAMP = 50, LAMP_PRICE = 20;
// The transaction's words: the id, the service, the gold given, the count and 16 ids of the items
// given, the count and 16 bytes (4 words) of their quantities, the gold received, the count and
// 16 ids of the items received, the count and 16 bytes of their quantities.
constexpr size_t GIVE_COUNT = 3, GIVE_QUANTITIES = 20, GET_GOLD = 25, GET_COUNT = 26, GET_FIRST = 27,
                 GET_QUANTITIES = 43, GET_FIRST_QUANTITY = 44;
// In the 1280 x 1024 window: the buy page's Buy and Exit buttons.
constexpr int BUY_X = 697, BUY_Y = 694, EXIT_X = 823, EXIT_Y = 694;

class VendorRoadTest : public MainTest::CRoadGameFixture {};

TEST_F(VendorRoadTest, APlayerBuysALampFromAMerchant) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/Vendor.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    EXPECT_TRUE(Shot(window, "1-merchant"));
    EXPECT_EQ(GameHeard(TRANSACT), 0u);

    ASSERT_TRUE(Click(window, BUY_X, BUY_Y));
    const bool sentOne = WaitHeard(GAME_CHANNEL, TRANSACT, 1, 30000);
    EXPECT_TRUE(Shot(window, "2-bought"));
    ASSERT_TRUE(sentOne) << "no transaction\n" << m_game.Output();
    const std::vector<u32> sent = Last(GAME_CHANNEL, TRANSACT);
    ASSERT_GT(sent.size(), GET_FIRST_QUANTITY) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], TRANSACT);
    EXPECT_EQ(sent[1], SERVICE_BUY);
    EXPECT_EQ(sent[2], LAMP_PRICE);
    EXPECT_EQ(sent[GIVE_COUNT], 0u);
    EXPECT_EQ(sent[GIVE_QUANTITIES], 0u);
    EXPECT_EQ(sent[GET_GOLD], 0u);
    EXPECT_EQ(sent[GET_COUNT], 1u);
    EXPECT_EQ(sent[GET_FIRST], LAMP);
    EXPECT_EQ(sent[GET_QUANTITIES], 1u);
    EXPECT_EQ(sent[GET_FIRST_QUANTITY] & 0xFF, 1u);
    EXPECT_EQ(GameHeard(TRANSACT_WHOLE), 0u);
    // The done answer plays the purchase's sound (144759), which the road's content lacks; the
    // line may have been read while the request was waited for.
    const char* const doneSound = "Sound '0x023577' not found";
    bool done = m_game.Output().find(doneSound) != std::string::npos;
    for (int waited = 0; !done && waited < 30000; waited += SETTLE_MS) {
        Listen(SETTLE_MS);
        done = m_game.Output().find(doneSound) != std::string::npos;
    }
    EXPECT_TRUE(done) << m_game.Output();

    ASSERT_TRUE(Click(window, EXIT_X, EXIT_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-closed"));

    StopAndCheckExits();
}

}  // namespace VendorRoad
