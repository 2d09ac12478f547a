// A merchant on the road: past the typed login and Play (Tests/Kx/Main/RoadGameFixture.h) the
// sandbox gives the player 200 gold and a pack holding a stack of 20 ore, and opens the merchant's
// window with a buy and a sell tab (Tools/Sandbox/Road/Vendor.txt: a lamp and arrows of value
// 10 at a price factor of 1.25). The player clicks the arrows' row, types 3 in the quantity box
// and presses Buy: the transaction (0x4c: the goods received go with their counts) gives 75 gold
// for three arrows, and the sandbox takes the gold and answers done. On the sell tab the ore is
// chosen and the player presses Sell: the whole stack goes without counts (0x49) for 140 gold. The
// exit button closes the window. The pictures are saved in the test's "shots" folder (and in
// THV_ROAD_SHOTS when set): the gold shown goes from 200 to 125, then to 265 after the sale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadGameFixture.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace VendorRoad {

constexpr u32 TRANSACT = 0x4c, TRANSACT_WHOLE = 0x49;
constexpr u32 SERVICE_BUY = 1, SERVICE_SELL = 11, ARROWS = 52, ORE = 60;
// Three arrows at 2 x 10 x 1.25 each; twenty ore at 7 each.
constexpr u32 ARROWS_BOUGHT = 3, ARROWS_PRICE = 75, ORE_PRICE = 140;
// The words of 0x4c: the id, the service, the gold given, the count and 16 ids of the items
// given, the count and 16 bytes (4 words) of their quantities, the gold received, the count and
// 16 ids of the items received, the count and 16 bytes of their quantities.
constexpr size_t GIVE_GOLD = 2, GIVE_COUNT = 3, GIVE_QUANTITIES = 20, GET_GOLD = 25, GET_COUNT = 26, GET_FIRST = 27,
                 GET_QUANTITIES = 43, GET_FIRST_QUANTITY = 44;
// The words of 0x49: the id, the service, the gold given, the count and 16 ids of the items
// given, the gold received, the count and 16 ids of the items received.
constexpr size_t WHOLE_GIVE_FIRST = 4, WHOLE_GET_GOLD = 20, WHOLE_GET_COUNT = 21;
// The sounds of a purchase done (144759) and a sale done (144761), which the road's content
// lacks: the program says so.
const char* const BOUGHT_SOUND = "Sound '0x023577' not found";
const char* const SOLD_SOUND = "Sound '0x023579' not found";
// In the 1280 x 1024 window: the buy page's second row (the arrows), its quantity box, the Buy
// button (Sell on the sell page) and the exit button; the sell tab.
constexpr int ARROWS_X = 536, ARROWS_Y = 455, QUANTITY_X = 796, QUANTITY_Y = 602, BUY_X = 697, BUY_Y = 685,
              EXIT_X = 823, EXIT_Y = 685, SELL_TAB_X = 480, SELL_TAB_Y = 338;

class VendorRoadTest : public MainTest::CRoadGameFixture {
protected:
    // Whether the program has written the line, now or within ms.
    bool Said(const char* line, int ms) {
        bool said = m_game.Output().find(line) != std::string::npos;
        for (int waited = 0; !said && waited < ms; waited += SETTLE_MS) {
            Listen(SETTLE_MS);
            said = m_game.Output().find(line) != std::string::npos;
        }
        return said;
    }
};

TEST_F(VendorRoadTest, APlayerBuysThreeArrowsAndSellsAStackOfOre) {
    std::string window;
    const std::string script = CbSourcePath("Tools/Sandbox/Road/Vendor.txt");
    ASSERT_NO_FATAL_FAILURE(EnterMapWith("outpost", {"--road-script", script}, &window));
    EXPECT_TRUE(Shot(window, "1-merchant"));
    EXPECT_EQ(GameHeard(TRANSACT), 0u);

    ASSERT_TRUE(Click(window, ARROWS_X, ARROWS_Y));
    Listen(SETTLE_MS);
    ASSERT_TRUE(Click(window, QUANTITY_X, QUANTITY_Y));
    ASSERT_TRUE(PressKey("End"));
    ASSERT_TRUE(PressKey("BackSpace"));
    ASSERT_TRUE(PressKey("3"));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "2-three-arrows"));
    ASSERT_TRUE(Click(window, BUY_X, BUY_Y));
    const bool bought = WaitHeard(GAME_CHANNEL, TRANSACT, 1, 30000);
    ASSERT_TRUE(bought) << "no purchase\n" << m_game.Output();
    const std::vector<u32> sent = Last(GAME_CHANNEL, TRANSACT);
    ASSERT_GT(sent.size(), GET_FIRST_QUANTITY) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], TRANSACT);
    EXPECT_EQ(sent[1], SERVICE_BUY);
    EXPECT_EQ(sent[GIVE_GOLD], ARROWS_PRICE);
    EXPECT_EQ(sent[GIVE_COUNT], 0u);
    EXPECT_EQ(sent[GIVE_QUANTITIES], 0u);
    EXPECT_EQ(sent[GET_GOLD], 0u);
    EXPECT_EQ(sent[GET_COUNT], 1u);
    EXPECT_EQ(sent[GET_FIRST], ARROWS);
    EXPECT_EQ(sent[GET_QUANTITIES], 1u);
    EXPECT_EQ(sent[GET_FIRST_QUANTITY] & 0xFF, ARROWS_BOUGHT);
    EXPECT_EQ(GameHeard(TRANSACT_WHOLE), 0u);
    EXPECT_TRUE(Said(BOUGHT_SOUND, 30000)) << m_game.Output();
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "3-bought"));

    // The pane chooses its first row, the ore, as the tab opens.
    ASSERT_TRUE(Click(window, SELL_TAB_X, SELL_TAB_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "4-ore"));
    ASSERT_TRUE(Click(window, BUY_X, BUY_Y));
    const bool sold = WaitHeard(GAME_CHANNEL, TRANSACT_WHOLE, 1, 30000);
    ASSERT_TRUE(sold) << "no sale\n" << m_game.Output();
    const std::vector<u32> sale = Last(GAME_CHANNEL, TRANSACT_WHOLE);
    ASSERT_GT(sale.size(), WHOLE_GET_COUNT) << ::testing::PrintToString(sale);
    EXPECT_EQ(sale[0], TRANSACT_WHOLE);
    EXPECT_EQ(sale[1], SERVICE_SELL);
    EXPECT_EQ(sale[GIVE_GOLD], 0u);
    EXPECT_EQ(sale[GIVE_COUNT], 1u);
    EXPECT_EQ(sale[WHOLE_GIVE_FIRST], ORE);
    EXPECT_EQ(sale[WHOLE_GET_GOLD], ORE_PRICE);
    EXPECT_EQ(sale[WHOLE_GET_COUNT], 0u);
    EXPECT_EQ(GameHeard(TRANSACT), 1u);
    EXPECT_TRUE(Said(SOLD_SOUND, 30000)) << m_game.Output();
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "5-sold"));

    ASSERT_TRUE(Click(window, EXIT_X, EXIT_Y));
    Listen(SETTLE_MS);
    EXPECT_TRUE(Shot(window, "6-closed"));

    StopAndCheckExits();
}

}  // namespace VendorRoad
