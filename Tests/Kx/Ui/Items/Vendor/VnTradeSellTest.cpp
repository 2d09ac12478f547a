// The trader's sell page over the sandbox's inventory: the prices of everything the trader
// takes asked for in requests of at most 16 ids, the last first; the lots each row shows; a
// stack below a lot that cannot be quoted; a sale after a quote; the last lot's sale done when
// the item leaves its bag, before the server's answer; the kinds each trader takes.
#include <string>
#include <vector>

#include "Engine/Controls/CtlText.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Tests/Kx/Ui/Items/Vendor/VnTestEnv.h"

namespace VnTradeSellTests {

using namespace VnTest;

enum : u32 { QUOTE = 2, SELL = 3, DETAIL = 5, PANE = 6, ROW_LOTS = 7 };
constexpr u32 KIND_FURS = 14, LOT = 10, FIRST_FUR = 200, FURS = 40;

// A crate of 40 slots in bag slot 3 (bag id 17) holding 40 furs (type 14): fur 200 a stack of
// 25, fur 201 of 5, fur 202 of 10, the others single.
std::string Crate() {
    std::string s = "0x160 103 1 3 0 0 0 0 0 0 7 1 \"Crate\"\n0x13e 1 1 3 17 40 103\n";
    for (u32 i = 0; i < FURS; ++i) {
        const u32 id = FIRST_FUR + i, quantity = i == 0 ? 25 : i == 1 ? 5 : i == 2 ? 10 : 1;
        s += "0x160 " + std::to_string(id) + " 1 14 0 0 0 0 524288 3 7 " + std::to_string(quantity) + " \"Fur\"\n";
        s += "0x13d 1 " + std::to_string(id) + " 17 " + std::to_string(i) + "\n";
    }
    return s;
}

class VnTradeSellPage : public VendorFixture {
protected:
    FrameId m_page = 0;
    void SetUp() override {
        PrefSetFlag(64, 1);  // the crate's group shown
    }
    void Open() {
        m_page = OpenPage(VnTradeSellProc, Record(VN_SERVICE_TRADE_SELL, {KIND_FURS, LOT}));
        ASSERT_TRUE(FrameIsValid(m_page));
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_page, id); }
    FrameId Row(u32 item) const {
        FrameId row = 0;
        FrameSendMessage(Child(PANE), VN_PANE_MSG_GET_ROW, item, (uintptr_t)&row);
        return row;
    }
    void Press(u32 item) { FrameNotifyParent(Row(item), VN_ITEM_NOTIFY_CLICK, 0, 0); }
    static u32 ColorOf(FrameId text) {
        u32 c = 0;
        FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&c);
        return c;
    }
};

TEST_F(VnTradeSellPage, PricesAreAskedInBatchesTheLastFirst) {
    Arrive(Crate());
    const std::vector<Cells> sent = VendorRequests([&] { Open(); });
    ASSERT_EQ(sent.size(), 3u);
    const u32 batches[3][2] = {{24, 16}, {8, 16}, {0, 8}};  // first index, count
    for (u32 b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        // 0x4b: service 13, the price-list flag, no gold, the ids given, nothing wanted.
        Cells want = {0x4b, VN_SERVICE_TRADE_SELL, 1, 0, batches[b][1]};
        for (u32 i = 0; i < 16; ++i)
            want.push_back(i < batches[b][1] ? FIRST_FUR + batches[b][0] + i : 0);
        want.push_back(0);
        want.push_back(0);
        want.insert(want.end(), 16, 0);
        EXPECT_EQ(sent[b], want);
    }
}

TEST_F(VnTradeSellPage, RowsShowTheirLotsAndTooFewCannotBeQuoted) {
    Arrive(Crate());
    Open();
    const FrameId plenty = FrameGetChild(Row(FIRST_FUR), ROW_LOTS), few = FrameGetChild(Row(FIRST_FUR + 1), ROW_LOTS);
    EXPECT_TRUE(FrameIsShown(plenty));
    EXPECT_EQ(ColorOf(plenty), 0xFFFFEAB8u);
    EXPECT_TRUE(FrameIsShown(few));
    EXPECT_EQ(ColorOf(few), 0xFFFC423Bu);
    Press(FIRST_FUR + 1);
    EXPECT_FALSE(FrameIsEnabled(Child(QUOTE)));
    Press(FIRST_FUR);
    EXPECT_TRUE(FrameIsEnabled(Child(QUOTE)));
    // The wool of bag 0 (type 11) is not this trader's.
    u32 shown = 1;
    FrameSendMessage(Child(PANE), VN_PANE_MSG_IS_ROW_SHOWN, 10, (uintptr_t)&shown);
    EXPECT_EQ(shown, 0u);
}

TEST_F(VnTradeSellPage, TheLastLotsSaleIsDoneWhenTheItemLeaves) {
    Arrive(Crate());
    VendorRequests([&] { Open(); });  // the price lists
    Press(FIRST_FUR + 2);  // exactly one lot
    std::vector<Cells> sent = VendorRequests([&] { Click(Child(QUOTE)); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 0x4bu);
    EXPECT_EQ(sent[0][2], 0u);  // a quote, not a price list
    const uintptr_t quote[2] = {FIRST_FUR + 2, 40};
    FrameBroadcast(UI_MSG_SERVER_PAIR, (uintptr_t)quote, 2);
    EXPECT_TRUE(FrameIsShown(Child(DETAIL)));
    ASSERT_TRUE(FrameIsEnabled(Child(SELL)));
    sent = VendorRequests([&] { Click(Child(SELL)); });
    ASSERT_EQ(sent.size(), 1u);
    // Service 13: the item given without counts, the quoted 40 received.
    EXPECT_EQ(sent[0], Transact49(VN_SERVICE_TRADE_SELL, 0, {FIRST_FUR + 2}, 40, {}));
    const uintptr_t gone[4] = {ItemCliGetInventoryId(), FIRST_FUR + 2, 3, 2};
    FrameBroadcast(UI_MSG_ITEM_REMOVED, (uintptr_t)gone, 4);
    EXPECT_EQ(s_sounds, std::vector<u32>{144759});
    EXPECT_FALSE(FrameIsShown(Child(DETAIL)));
    Done(VN_SERVICE_TRADE_SELL);  // the answer after it finds the page idle
    EXPECT_EQ(s_sounds.size(), 1u);
}

// A lot of 0 from the server sells one at a time: the stack of 25 shows 25 lots.
TEST_F(VnTradeSellPage, ALotOfNoneSellsOneAtATime) {
    Arrive(Crate());
    m_page = OpenPage(VnTradeSellProc, Record(VN_SERVICE_TRADE_SELL, {KIND_FURS, 0}));
    ASSERT_TRUE(FrameIsValid(m_page));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(FIRST_FUR), ROW_LOTS)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(FIRST_FUR + 3), ROW_LOTS)));  // a single one: no lots shown
    Press(FIRST_FUR + 3);
    EXPECT_TRUE(FrameIsEnabled(Child(QUOTE)));
}

// id, type, dye colour, flags.
const char* const KINDS =
    "0x160 300 1 10 0 5 0 0 0 1 7 1 \"Dye\"\n"
    "0x160 301 1 10 0 1 0 0 0 1 7 1 \"Dye\"\n"
    "0x160 302 1 11 0 0 0 0 32 1 7 1 \"Hide\"\n"
    "0x160 303 1 11 0 0 0 0 0 1 7 1 \"Hide\"\n"
    "0x160 304 1 11 0 0 0 0 288 1 7 1 \"Hide\"\n"
    "0x160 305 1 8 0 0 0 0 0 1 7 1 \"Tome\"\n"
    "0x160 306 1 8 0 0 0 0 8388608 1 7 1 \"Tome\"\n"
    "0x160 307 1 31 0 0 0 0 0 1 7 1 \"Gem\"\n"
    // Components fitting item type 0 (attribute 603), which unlock traders take, and one fitting type 12.
    "0x160 308 1 8 0 0 0 0 0 1 7 1 \"Tome\" 0x25B00000\n"
    "0x160 309 1 8 0 0 0 0 8388608 1 7 1 \"Tome\" 0x25B00000\n"
    "0x160 310 1 8 0 0 0 0 0 1 7 1 \"Tome\" 0x25B00C00\n";

TEST_F(VnTradeSellPage, EachTraderTakesItsKind) {
    Arrive(KINDS);
    const struct {
        u32 item, kind, hidden;
    } rows[] = {
        {300, 10, 0}, {301, 10, 1}, {302, 10, 1}, {302, 11, 0}, {303, 11, 1}, {304, 11, 1}, {303, 258, 0},
        {302, 258, 1}, {305, 257, 1}, {306, 257, 1},
        {308, 257, 0}, {309, 257, 1}, {310, 257, 1}, {307, 31, 0}, {307, 14, 1}, {FIRST_FUR, 14, 1},
        {305, 3, 1},  // an unknown kind takes nothing
    };
    for (const auto& row : rows)
        EXPECT_EQ(VnTradeSellHideItem(row.item, row.kind), row.hidden) << row.item << " for kind " << row.kind;
}

}  // namespace VnTradeSellTests
