// The merchant's sell page and its inventory pane over the sandbox's inventory: the stack
// offered whole by default and sold without counts, a part of it with them, the confirmation for
// items worth keeping, the bags' choices in the preferences, and the selection moving on when
// its group is hidden or a bag comes.
#include <string>
#include <vector>

#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Tests/Kx/Ui/Items/Vendor/VnTestEnv.h"

namespace VnSellTests {

using namespace VnTest;

enum : u32 { EXIT = 0, SELL = 1, DETAIL = 2, PANE = 3, ERROR_BOX = 5, CONFIRM = 6, DETAIL_QUANTITY = 6 };
enum : u32 { STACK = 60, SINGLE_ITEM = 61, KEPT = 62, CUSTOMISED = 63, WORTHLESS = 12, COAT = 30 };
// Bag 0 (bag id 11) also holds a stack of 20 worth 7 each in slot 3, a single item worth 5 in
// slot 4 and an item of a kept kind (flag 0x10) worth 5 in slot 5; the worn coat is worth 9.
const char* const SELLABLE =
    "0x160 60 1 11 0 0 0 0 524288 7 7 20 \"Ore\"\n"
    "0x160 61 1 11 0 0 0 0 0 5 7 1 \"Ring\"\n"
    "0x160 62 1 11 0 0 0 0 16 5 7 1 \"Heirloom\"\n"
    "0x160 30 1 7 0 0 0 0 0 9 7 1 \"Coat\"\n"
    "0x13d 1 60 11 3\n"
    "0x13d 1 61 11 4\n"
    "0x13d 1 62 11 5\n";
// Bag 1 (bag id 12) holding a customised blade (its own name given by 0x139) worth 5 in slot 0.
const char* const CUSTOMISED_BLADE =
    "0x160 63 1 11 0 0 0 0 0 5 7 1 \"Blade\"\n"
    "0x139 63 \"Rowan's\"\n"
    "0x13d 1 63 12 0\n";

class VnSellPage : public VendorFixture {
protected:
    FrameId m_page = 0;
    void Open(bool bag0 = true, bool bag1 = false) {
        PrefSetFlag(61, bag0);
        PrefSetFlag(62, bag1);
        m_page = OpenPage(VnSellProc, Record(VN_SERVICE_SELL));
        ASSERT_TRUE(FrameIsValid(m_page));
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_page, id); }
    FrameId Pane() const { return Child(PANE); }
    FrameId Row(u32 item) const {
        FrameId row = 0;
        FrameSendMessage(Pane(), VN_PANE_MSG_GET_ROW, item, (uintptr_t)&row);
        return row;
    }
    // The row's click, as its press raises it.
    void Press(u32 item) { FrameNotifyParent(Row(item), VN_ITEM_NOTIFY_CLICK, 0, 0); }
    u32 Selected() const {
        u32 item = 0;
        FrameSendMessage(Child(DETAIL), VN_ITEM_MSG_QUERY_ITEM, 0, (uintptr_t)&item);
        return FrameIsShown(Child(DETAIL)) ? item : 0;
    }
    FrameId Quantity() const { return FrameGetChild(Child(DETAIL), DETAIL_QUANTITY); }
    u32 QuantityValue() const {
        u32 v = 0;
        FrameSendMessage(Quantity(), VN_QUANTITY_MSG_GET, 0, (uintptr_t)&v);
        return v;
    }
    FrameId Strip() const { return FrameGetChild(Pane(), 0); }
    void Toggle(u32 bag, bool on) {
        FrameId button = FrameGetChild(Strip(), bag);
        FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, on, 0);
        FrameNotifyParent(button, on ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    }
};

TEST_F(VnSellPage, TheWholeStackGoesWithoutCountsAndAPartWithThem) {
    Arrive(SELLABLE);
    Open();
    Press(STACK);
    ASSERT_EQ(Selected(), (u32)STACK);
    EXPECT_TRUE(FrameIsShown(Quantity()));
    EXPECT_EQ(QuantityValue(), 20u);
    FrameSendMessage(Quantity(), VN_QUANTITY_MSG_SET_VALUE, 25, 0);
    EXPECT_EQ(QuantityValue(), 20u);  // the stack is the most
    ASSERT_TRUE(FrameIsEnabled(Child(SELL)));
    std::vector<Cells> sent = VendorRequests([&] { Click(Child(SELL)); });
    ASSERT_EQ(sent.size(), 1u);
    // Service 11, one item given (all of it), 20 x 7 gold received.
    EXPECT_EQ(sent[0], Transact49(VN_SERVICE_SELL, 0, {STACK}, 140, {}));
    EXPECT_FALSE(FrameIsEnabled(Child(SELL)));
    Done(VN_SERVICE_SELL);
    EXPECT_EQ(s_sounds, std::vector<u32>{144761});
    EXPECT_TRUE(FrameIsEnabled(Child(SELL)));
    FrameSendMessage(Quantity(), VN_QUANTITY_MSG_SET_VALUE, 5, 0);
    sent = VendorRequests([&] { Click(Child(SELL)); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Transact4c(VN_SERVICE_SELL, 0, {STACK}, {5}, 35, {}, {}));
}

TEST_F(VnSellPage, SinglesAndWorthlessItems) {
    Arrive(SELLABLE);
    Open();
    Press(SINGLE_ITEM);
    ASSERT_EQ(Selected(), (u32)SINGLE_ITEM);
    EXPECT_FALSE(FrameIsShown(Quantity()));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(SINGLE_ITEM), 5)));  // no count on the row
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(STACK), 5)));
    EXPECT_TRUE(FrameIsEnabled(Child(SELL)));
    Press(WORTHLESS);
    EXPECT_EQ(Selected(), (u32)WORTHLESS);
    EXPECT_FALSE(FrameIsEnabled(Child(SELL)));
    // A double click on a row that is not the selected one does nothing.
    const std::vector<Cells> sent = VendorRequests([&] { FrameNotifyParent(Pane(), VN_PANE_NOTIFY_DOUBLE_CLICK, SINGLE_ITEM, 0); });
    EXPECT_TRUE(sent.empty());
}

TEST_F(VnSellPage, ItemsWorthKeepingAskFirst) {
    Arrive(std::string(SELLABLE) + CUSTOMISED_BLADE);
    Open(true, true);
    Toggle(VN_GROUP_EQUIPPED, true);
    for (u32 item : {(u32)KEPT, (u32)COAT, (u32)CUSTOMISED}) {
        SCOPED_TRACE(item);
        Press(item);
        ASSERT_EQ(Selected(), item);
        std::vector<Cells> sent = VendorRequests([&] { Click(Child(SELL)); });
        EXPECT_TRUE(sent.empty());
        ASSERT_TRUE(Child(CONFIRM));
        // Another selection drops the question.
        Press(SINGLE_ITEM);
        EXPECT_FALSE(Child(CONFIRM) && !FrameIsDestroying(Child(CONFIRM)));
        Press(item);
        Click(Child(SELL));
        ASSERT_TRUE(Child(CONFIRM));
        sent = VendorRequests([&] { FrameNotifyParent(Child(CONFIRM), DLGMSG_NOTIFY_BTN6, 0, 0); });
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][0], 0x49u);
        Done(VN_SERVICE_SELL);
        if (const FrameId box = Child(CONFIRM))
            FrameDestroy(box);
    }
}

TEST_F(VnSellPage, BagChoicesLastInThePreferences) {
    Arrive(SELLABLE);
    Open(false, false);
    EXPECT_EQ(Selected(), 0u);  // no group shown
    Toggle(0, true);
    EXPECT_EQ(PrefGetFlag(61), 1u);
    EXPECT_EQ(Selected(), 10u);  // the first row of bag 0 (the stack of 20 in slot 0)
    Toggle(1, true);
    EXPECT_EQ(PrefGetFlag(62), 1u);
    // A fresh pane reads them back.
    FrameDestroy(m_page);
    m_page = OpenPage(VnSellProc, Record(VN_SERVICE_SELL));
    EXPECT_TRUE(VnBagSelectIsShown(Strip(), 0));
    EXPECT_TRUE(VnBagSelectIsShown(Strip(), 1));
    EXPECT_FALSE(VnBagSelectIsShown(Strip(), 2));  // no bag there
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Strip(), 2)));
    EXPECT_EQ(VnBagGetPrefFlag(4), 79u);
    EXPECT_EQ(VnBagGetPrefFlag(21), (u32)PREF_FLAGS);
}

// Every basic bag slot with a bag in it (bag 102 placed in slot 2, two more bags in slots 3 and 4):
// hiding and showing its group writes its preference flag, which a fresh pane reads back.
TEST_F(VnSellPage, EveryBagSlotsChoiceLastsInItsPreferenceFlag) {
    Arrive(std::string(SELLABLE) +
           "0x13e 1 1 2 16 6 102\n"
           "0x160 103 1 3 0 0 0 0 0 0 7 1 \"Sack\"\n"
           "0x13e 1 1 3 17 6 103\n"
           "0x160 104 1 3 0 0 0 0 0 0 7 1 \"Crate\"\n"
           "0x13e 1 1 4 18 6 104\n");
    const u32 flags[5] = {61, 62, 63, 64, 79};
    for (u32 bag = 0; bag < 5; ++bag) {
        SCOPED_TRACE(bag);
        EXPECT_EQ(VnBagGetPrefFlag(bag), flags[bag]);
        for (bool shown : {false, true}) {
            if (m_page)
                FrameDestroy(m_page);
            Open(true, true);
            ASSERT_TRUE(FrameIsEnabled(FrameGetChild(Strip(), bag)));
            Toggle(bag, shown);
            EXPECT_EQ(PrefGetFlag(flags[bag]), shown ? 1u : 0u);
            FrameDestroy(m_page);
            m_page = OpenPage(VnSellProc, Record(VN_SERVICE_SELL));
            EXPECT_EQ(VnBagSelectIsShown(Strip(), bag), shown);
        }
    }
}

TEST_F(VnSellPage, HidingTheSelectedGroupMovesTheSelectionOnThenBack) {
    Arrive(SELLABLE);
    Open(true);
    Toggle(VN_GROUP_EQUIPPED, true);
    Press(COAT);
    ASSERT_EQ(Selected(), (u32)COAT);
    Toggle(VN_GROUP_EQUIPPED, false);  // forward: the first row of bag 0
    EXPECT_EQ(Selected(), 10u);
    Press(KEPT);  // the last row of bag 0
    Toggle(VN_GROUP_EQUIPPED, true);
    Toggle(0, false);  // nothing after bag 0 is shown: backward to the equipment's last row
    EXPECT_EQ(Selected(), (u32)COAT);
    Toggle(VN_GROUP_EQUIPPED, false);
    EXPECT_EQ(Selected(), 0u);
}

TEST_F(VnSellPage, APlacedBagShowsItsGroup) {
    Arrive(SELLABLE);
    Open(true);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Strip(), 2)));
    More("0x13e 1 1 2 16 6 102\n");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Strip(), 2)));
    EXPECT_TRUE(VnBagSelectIsShown(Strip(), 2));
}

// The equipment's button is named by text 1042 and each bag's by its bag item's name; an empty
// slot's button has no tooltip until a bag (a satchel, named as it stands) is placed there.
TEST_F(VnSellPage, TheBagButtonsNameTheirBagsInTheirTooltips) {
    Arrive(SELLABLE);
    Open(true);
    EXPECT_EQ(TipText(FrameGetChild(Strip(), VN_GROUP_EQUIPPED)), std::u16string(TextEncodeId(1042)));
    for (u32 bag : {0u, 1u}) {
        const std::u16string name = ItemCliGetNameText(ItemCliGetBagItem(bag), 2, 0);
        EXPECT_FALSE(name.empty()) << bag;
        EXPECT_EQ(TipText(FrameGetChild(Strip(), bag)), name) << bag;
    }
    EXPECT_EQ(TipText(FrameGetChild(Strip(), 2)), u"");
    More("0x160 105 1 3 0 0 0 0 0 0 7 1 literal \"Satchel\"\n0x13e 1 1 2 16 6 105\n");
    const std::u16string satchel = ItemCliGetNameText(105, 2, 0);
    EXPECT_NE(satchel.find(u"Satchel"), std::u16string::npos);
    EXPECT_EQ(TipText(FrameGetChild(Strip(), 2)), satchel);
}

}  // namespace VnSellTests
