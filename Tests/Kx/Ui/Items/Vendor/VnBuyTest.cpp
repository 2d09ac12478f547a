// The merchant's buy page over the sandbox's goods: the most the player can buy and whether he
// can pay, as his gold changes; the purchase as the sandbox decoded it against bytes laid out by
// hand; one purchase in flight; the answers of other services; a character who cannot act.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Frame/FrText.h"
#include "Kx/Item/ItemCli.h"
#include "Tests/Kx/Ui/Items/Vendor/VnTestEnv.h"

namespace VnBuyTests {

using namespace VnTest;

enum : u32 { BUY = 0, LIST = 2, DETAIL = 4, ERROR_BOX = 7, DETAIL_QUANTITY = 5 };
constexpr u32 SOUND_BOUGHT = 144759;

class VnBuyPage : public VendorFixture {
protected:
    FrameId m_page = 0;
    u32 m_goods[5] = {SINGLE, FREE, STACKABLE, CHEAP_STACKABLE, CHEAP_SINGLE};

    void Open(float factor) {
        if (m_page && FrameIsValid(m_page))
            FrameDestroy(m_page);
        m_page = OpenPage(VnBuyProc, Record(VN_SERVICE_BUY, {FactorWord(factor), 5, (uintptr_t)m_goods}));
        ASSERT_TRUE(FrameIsValid(m_page));
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_page, id); }
    FrameId Quantity() const { return FrameGetChild(Child(DETAIL), DETAIL_QUANTITY); }
    void Select(u32 item) { FrameSendMessage(ListOf(Child(LIST)), CTL_FRAMELIST_MSG_SELECT, item, 0); }
    // The largest quantity the box takes.
    u32 MaxQuantity() {
        FrameSendMessage(Quantity(), VN_QUANTITY_MSG_SET_VALUE, 0xFFFFFFFF, 0);
        u32 max = 0;
        FrameSendMessage(Quantity(), VN_QUANTITY_MSG_GET, 0, (uintptr_t)&max);
        FrameSendMessage(Quantity(), VN_QUANTITY_MSG_SET_VALUE, 1, 0);
        return max;
    }
    bool BuyEnabled() { return FrameIsEnabled(Child(BUY)); }
};

TEST_F(VnBuyPage, TheMostToBuyAndTheButtonFollowTheGold) {
    Arrive();
    const struct {
        u32 gold;
        float factor;
        u32 item;
        u32 max;
        bool boxShown, canPay;
    } rows[] = {
        {60, 1.25f, STACKABLE, 2, true, true},          // 25 each
        {40, 1.25f, STACKABLE, 1, false, true},
        {0, 1.25f, STACKABLE, 1, false, false},          // never below 1
        {1000000, 0.5f, CHEAP_SINGLE, 10, true, true},   // 1 each: a single item's cap
        {1000000, 0.5f, CHEAP_STACKABLE, 250, true, true},
        {0, 1.25f, FREE, 10, true, true},                 // free: always affordable
        {24, 1.25f, SINGLE, 1, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.gold << " gold, item " << row.item);
        SetGold(row.gold);
        Open(row.factor);
        Select(row.item);
        EXPECT_TRUE(FrameIsShown(Child(DETAIL)));
        EXPECT_EQ(FrameIsShown(Quantity()), row.boxShown);
        EXPECT_EQ(MaxQuantity(), row.max);
        EXPECT_EQ(BuyEnabled(), row.canPay);
    }
}

// The detail pane's name stands in the large text style (7); a row's name keeps the default.
TEST_F(VnBuyPage, TheDetailPanesNameIsInTheLargeTextStyle) {
    Arrive();
    Open(1.25f);
    Select(SINGLE);
    const FrameId row = CtlFrameListGetItemFrameId(ListOf(Child(LIST)), SINGLE);
    ASSERT_TRUE(row);
    EXPECT_EQ(FrameGetTextStyle(FrameGetChild(Child(DETAIL), VN_ITEM_CHILD_NAME)), 7u);
    EXPECT_NE(FrameGetTextStyle(FrameGetChild(row, VN_ITEM_CHILD_NAME)), 7u);
}

TEST_F(VnBuyPage, PickingUpGoldMakesTheItemAffordable) {
    Arrive();
    SetGold(20);
    Open(1.25f);
    Select(STACKABLE);
    EXPECT_FALSE(BuyEnabled());
    SetGold(60);  // 0x100000EA
    EXPECT_TRUE(BuyEnabled());
    EXPECT_EQ(MaxQuantity(), 2u);
    FrameSendMessage(ListOf(Child(LIST)), CTL_FRAMELIST_MSG_CLEAR_SELECTION, 0, 0);
    EXPECT_FALSE(FrameIsShown(Child(DETAIL)));
    EXPECT_FALSE(BuyEnabled());
}

TEST_F(VnBuyPage, APurchaseSendsTheGoldAndTheStackOnce) {
    Arrive();
    SetGold(100);
    Open(1.25f);
    Select(STACKABLE);
    FrameSendMessage(Quantity(), VN_QUANTITY_MSG_SET_VALUE, 3, 0);
    const std::vector<Cells> sent = VendorRequests([&] {
        Click(Child(BUY));
        // While it is in flight the button is off, and neither it nor a double click sends again.
        EXPECT_FALSE(BuyEnabled());
        Click(Child(BUY));
        const NotifyParams row{FrameGetChild(ListOf(Child(LIST)), STACKABLE), STACKABLE, 8, 0, 0};
        FrameNotifyParent(ListOf(Child(LIST)), CTL_FRAMELIST_NOTIFY_ITEM, (uintptr_t)&row, 0);
    });
    // Service 1, 75 gold given, nothing else given; item 52 received, 3 of it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Transact4c(VN_SERVICE_BUY, 75, {}, {}, 0, {STACKABLE}, {3}));
    // Another service's answers leave the purchase waiting.
    Refused(VN_SERVICE_SELL, 3);
    Done(VN_SERVICE_SELL);
    EXPECT_FALSE(FrameGetChild(m_page, ERROR_BOX));
    EXPECT_FALSE(BuyEnabled());
    EXPECT_TRUE(s_sounds.empty());
    Done(VN_SERVICE_BUY);
    EXPECT_EQ(s_sounds, std::vector<u32>{SOUND_BOUGHT});
    EXPECT_TRUE(BuyEnabled());
    // An answer with nothing in flight is no one's.
    Done(VN_SERVICE_BUY);
    EXPECT_EQ(s_sounds.size(), 1u);
}

TEST_F(VnBuyPage, ASecondRefusalReplacesTheFirstBox) {
    Arrive();
    SetGold(100);
    Open(1.25f);
    Select(SINGLE);
    Click(Child(BUY));
    Refused(VN_SERVICE_BUY, 3);
    const FrameId first = FrameGetChild(m_page, ERROR_BOX);
    ASSERT_TRUE(first);
    EXPECT_TRUE(BuyEnabled());
    Click(Child(BUY));
    Refused(VN_SERVICE_BUY, 5);
    const FrameId second = FrameGetChild(m_page, ERROR_BOX);
    ASSERT_TRUE(second);
    EXPECT_FALSE(FrameIsValid(first) && !FrameIsDestroying(first));
    u32 boxes = 0;
    for (FrameId c = FrameEnumChildren(m_page, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameEnumChildren(m_page, FRAME_REL_NEXT_CHILD, c))
        boxes += FrameGetChildId(c) == ERROR_BOX && !FrameIsDestroying(c);
    EXPECT_EQ(boxes, 1u);
}

// With no living controlled character the client sends nothing: the page says so at once and
// is not left waiting.
TEST_F(VnBuyPage, NoCharacterToActSendsNothingAndSaysSo) {
    Play(std::string(ROAD_THINGS) + GOODS);
    m_parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr);
    SetGold(100);
    Open(1.25f);
    Select(SINGLE);
    const std::vector<Cells> sent = VendorRequests([&] { Click(Child(BUY)); });
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(FrameGetChild(m_page, ERROR_BOX));
    EXPECT_TRUE(BuyEnabled());
}

TEST_F(VnBuyPage, GoodsThePlayerDoesNotKnowAreLeftOut) {
    Arrive();
    u32 goods[3] = {SINGLE, 999, SINGLE};
    m_page = OpenPage(VnBuyProc, Record(VN_SERVICE_BUY, {FactorWord(1.0f), 3, (uintptr_t)goods}));
    const FrameId list = ListOf(Child(LIST));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, SINGLE));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 999));
    // A record of another service builds nothing.
    const FrameId other = OpenPage(VnBuyProc, Record(VN_SERVICE_SELL), 4);
    EXPECT_FALSE(FrameEnumChildren(other, FRAME_REL_FIRST_CHILD, 0));
}

// The figure: how long a merchant's page of 100 goods takes to build (no peer to compare with).
TEST_F(VnBuyPage, AHundredGoodsBuildInAFewMilliseconds) {
    std::string goods;
    std::vector<u32> ids;
    for (u32 i = 0; i < 100; ++i) {
        ids.push_back(400 + i);
        goods += "0x160 " + std::to_string(400 + i) + " 1 11 0 0 0 0 524288 " + std::to_string(i) + " 7 1 \"Bead\"\n";
    }
    Arrive(goods);
    const auto start = std::chrono::steady_clock::now();
    m_page = OpenPage(VnBuyProc, Record(VN_SERVICE_BUY, {FactorWord(1.25f), ids.size(), (uintptr_t)ids.data()}));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(CtlFrameListGetItemFrameId(ListOf(Child(LIST)), 499));
    RecordProperty("buy_page_100_rows_ms", std::to_string(ms));
    std::printf("a buy page of 100 rows built in %.1f ms\n", ms);
}

}  // namespace VnBuyTests
