// The trader's buy page over the sandbox's goods: its states as the quote is asked for, held,
// accepted and answered; quotes that are no one's; the gold that makes a quote affordable; the
// withdrawals; the row an unavailable item loses; the profession filter.
#include <vector>

#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Item/ItemCli.h"
#include "Tests/Kx/Ui/Items/Vendor/VnTestEnv.h"

namespace VnTradeBuyTests {

using namespace VnTest;

enum : u32 { BUY = 1, QUOTE = 14, ERROR_BOX = 15, DETAIL = 17, LIST = 18, PROF_FIRST = 3 };
constexpr u32 LOT = 10;

class VnTradeBuyPage : public VendorFixture {
protected:
    FrameId m_page = 0;
    std::vector<u32> m_ids{SINGLE, STACKABLE, CHEAP_SINGLE}, m_prices{0, 30, 7};

    void Open(u32 kind = 3) {
        m_page = OpenPage(VnTradeBuyProc, Record(VN_SERVICE_TRADE_BUY, {kind, LOT}));
        ASSERT_TRUE(FrameIsValid(m_page));
        const uintptr_t list[4] = {VN_SERVICE_TRADE_BUY, m_ids.size(), (uintptr_t)m_ids.data(), (uintptr_t)m_prices.data()};
        FrameBroadcast(UI_MSG_INT_LIST_PAIR, (uintptr_t)list, 4);
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_page, id); }
    FrameId List() const { return ListOf(Child(LIST)); }
    void Select(u32 item) { FrameSendMessage(List(), CTL_FRAMELIST_MSG_SELECT, item, 0); }
    static void Quote(u32 item, u32 price) {
        const uintptr_t w[2] = {item, price};
        FrameBroadcast(UI_MSG_SERVER_PAIR, (uintptr_t)w, 2);
    }
    bool On(u32 child) const { return FrameIsEnabled(Child(child)) && FrameIsShown(Child(child)); }
    // Cells of 0x4b {service, price-list flag, gold given, items given, gold wanted, items wanted}.
    static Cells Ask(u32 item) {
        Cells c = {0x4b, VN_SERVICE_TRADE_BUY, 0, 0, 0};
        c.insert(c.end(), 16, 0);
        c.push_back(0);
        c.push_back(1);
        c.push_back(item);
        c.insert(c.end(), 15, 0);
        return c;
    }
};

TEST_F(VnTradeBuyPage, AQuoteAskedHeldAndAccepted) {
    Arrive();
    SetGold(90);
    Open();
    EXPECT_TRUE(CtlFrameListGetItemFrameId(List(), SINGLE));
    EXPECT_TRUE(On(QUOTE));  // the first row comes chosen
    FrameSendMessage(List(), CTL_FRAMELIST_MSG_CLEAR_SELECTION, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(Child(QUOTE)));
    Select(STACKABLE);
    ASSERT_TRUE(On(QUOTE));
    std::vector<Cells> sent = VendorRequests([&] { Click(Child(QUOTE)); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Ask(STACKABLE));
    EXPECT_FALSE(FrameIsEnabled(Child(QUOTE)));
    Quote(SINGLE, 5);  // another item's: no one's
    EXPECT_FALSE(FrameIsShown(Child(DETAIL)));
    Quote(STACKABLE, 100);
    EXPECT_TRUE(FrameIsShown(Child(DETAIL)));
    EXPECT_FALSE(FrameIsShown(Child(QUOTE)));
    EXPECT_FALSE(FrameIsEnabled(Child(BUY)));  // 90 gold for 100
    SetGold(100);  // 0x100000EA
    ASSERT_TRUE(FrameIsEnabled(Child(BUY)));
    sent = VendorRequests([&] { Click(Child(BUY)); });
    ASSERT_EQ(sent.size(), 1u);
    // Service 12, the quoted 100 given, one lot of the item received without counts.
    EXPECT_EQ(sent[0], Transact49(VN_SERVICE_TRADE_BUY, 100, {}, 0, {STACKABLE}));
    EXPECT_FALSE(FrameIsEnabled(Child(BUY)));
    Done(VN_SERVICE_TRADE_BUY);
    EXPECT_EQ(s_sounds, std::vector<u32>{144759});
    EXPECT_FALSE(FrameIsShown(Child(DETAIL)));
    EXPECT_TRUE(On(QUOTE));  // idle again, the row still chosen
}

TEST_F(VnTradeBuyPage, QuotesAreWithdrawnWhenTheyNoLongerMatter) {
    Arrive();
    Open();
    Select(STACKABLE);
    VendorRequests([&] { Click(Child(QUOTE)); });
    // The selection cleared: withdrawn, and a quote coming after is no one's.
    std::vector<Cells> sent = VendorRequests([&] { FrameSendMessage(List(), CTL_FRAMELIST_MSG_CLEAR_SELECTION, 0, 0); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Cells{0x4a, VN_SERVICE_TRADE_BUY}));
    Quote(STACKABLE, 100);
    EXPECT_FALSE(FrameIsShown(Child(DETAIL)));
    // A held quote goes with a tab change, and with the page.
    Select(SINGLE);
    VendorRequests([&] { Click(Child(QUOTE)); });
    Quote(SINGLE, 20);
    sent = VendorRequests([&] { FrameSendMessage(m_page, VN_PAGE_MSG_TAB_CHANGED, 0, 0); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 0x4au);
    VendorRequests([&] { Click(Child(QUOTE)); });
    sent = VendorRequests([&] { FrameDestroy(m_page); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 0x4au);
}

TEST_F(VnTradeBuyPage, AnUnavailableItemLosesItsRow) {
    Arrive();
    Open();
    Select(STACKABLE);
    Click(Child(QUOTE));
    Refused(VN_SERVICE_TRADE_BUY, 10);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(List(), STACKABLE));
    EXPECT_TRUE(Child(ERROR_BOX));
    // Another refusal keeps the rows.
    Select(SINGLE);
    Click(Child(QUOTE));
    Refused(VN_SERVICE_TRADE_BUY, 3);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(List(), SINGLE));
}

TEST_F(VnTradeBuyPage, TheProfessionTraderFiltersItsList) {
    Arrive();
    Open(257);
    const FrameId noProfession = Child(PROF_FIRST + 10);  // "profBtn10"
    ASSERT_TRUE(noProfession);
    u32 p = 99;
    FrameSendMessage(noProfession, VN_PROFESSION_MSG_GET, 0, (uintptr_t)&p);
    EXPECT_EQ(p, 0u);
    // The goods belong to no profession: the first profession's button hides them, "profBtn10" shows them.
    FrameNotifyParent(Child(PROF_FIRST), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_FALSE(CtlFrameListIsItemShown(List(), SINGLE));
    FrameNotifyParent(noProfession, CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_TRUE(CtlFrameListIsItemShown(List(), SINGLE));
    EXPECT_TRUE(CtlFrameListIsItemShown(List(), STACKABLE));
    // Another kind has no buttons.
    FrameDestroy(m_page);
    Open(3);
    EXPECT_FALSE(Child(PROF_FIRST));
}

// A new list from the profession trader is shown for the player's primary profession, its button
// checked: a ranger (profession 2, "profBtn1") sees the arrows made for rangers and not the rest.
TEST_F(VnTradeBuyPage, TheProfessionTraderOpensOnThePlayersProfession) {
    Arrive("0x37 9 10 20\n0xb6 9 2 0 0\n0x159 52 2\n");
    ASSERT_EQ(CharCliGetProfessionPrimary(PLAYER_AGENT), 2u);
    Open(257);
    for (u32 n = 0; n < 11; ++n) {
        u32 checked = 99;
        FrameSendMessage(Child(PROF_FIRST + n), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        EXPECT_EQ(checked, n == 1 ? 1u : 0u) << "profBtn" << n;
    }
    EXPECT_TRUE(CtlFrameListIsItemShown(List(), STACKABLE));
    EXPECT_FALSE(CtlFrameListIsItemShown(List(), SINGLE));
    EXPECT_FALSE(CtlFrameListIsItemShown(List(), CHEAP_SINGLE));
}

// Each profession button's tooltip names its profession; a button given none shows no tooltip.
TEST_F(VnTradeBuyPage, EachProfessionButtonNamesItsProfession) {
    Arrive();
    Open(257);
    for (u32 n = 0; n < 11; ++n) {
        const FrameId button = Child(PROF_FIRST + n);
        u32 p = 99;
        FrameSendMessage(button, VN_PROFESSION_MSG_GET, 0, (uintptr_t)&p);
        ASSERT_LE(p, 10u);
        EXPECT_EQ(TipText(button), std::u16string(TextEncodeId(ConstCharGetProfessionName(p)))) << "profBtn" << n;
    }
    const FrameId button = Child(PROF_FIRST);
    FrameSendMessage(button, VN_PROFESSION_MSG_SET, VN_PROFESSION_NONE, 0);
    EXPECT_EQ(TipText(button), u"");
}

TEST(VnProfessionButton, CellsByProfession) {
    const u32 cells[12] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    for (u32 p = 0; p < 12; ++p) {
        EXPECT_EQ(VnProfessionCell(p, false), cells[p]) << p;
        EXPECT_EQ(VnProfessionCell(p, true), cells[p] + 1) << p;
    }
    EXPECT_EQ(VnProfessionCell(40, false), 20u);
}

}  // namespace VnTradeBuyTests
