// The gold control, the gold entry and the gold amount dialog over the gold the sandbox gives
// the player (0x13f adds carried gold, 0x140 stored gold; 0x14e and 0x14f take them away).
#include <string>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"

namespace GmGoldTests {

using namespace ItemUiTest;

// Builds gold controls, gold entries and the amount dialog as children of one test parent, drives
// them with frame messages and notifications sent by hand, and reads the outcome back from their
// child frames: coded text, colour, visibility, enabled state. The enums are the child ids for
// those lookups, so they have to match the ids the frame procs give their children. Every test
// calls Play first; SetGold then scripts only the difference from the gold the client holds at
// that moment. Amounts split at a thousand, the thousands being platinum and the remainder gold.
enum : u32 { GOLD_ICON, PLAT_ICON, GOLD_TEXT, PLAT_TEXT };
enum : u32 { EDIT_GOLD, EDIT_PLAT, ICON_GOLD, ICON_PLAT, SPIN_GOLD, SPIN_PLAT };
enum : u32 { DLG_PROMPT, DLG_EDIT, DLG_MAX, DLG_OK, DLG_CANCEL };

class GmGold : public Fixture {
protected:
    // 0 until Parent() first runs; after that, one parent serves all the controls of a test, each
    // under its own child id.
    FrameId m_parent = 0;
    // The recorders live outside the fixture and other tests set them too: the item split tests
    // put an id in s_pointerNotifies and 2 in s_notifyWords.
    void SetUp() override {
        s_notified.clear();
        s_pointerNotifies.clear();
        s_notifyWords = 0;
    }
    FrameId Parent() {
        if (!m_parent)
            m_parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr);
        return m_parent;
    }
    // Carried and stored gold made exactly these.
    void SetGold(u32 carried, u32 stored) {
        std::string script;
        // Subtracts the smaller from the larger, so the unsigned difference cannot wrap. Going
        // from 1250 to 2000 carried adds the line "0x13f 1 750"; equal amounts add no line.
        auto step = [&](u32 now, u32 want, const char* add, const char* take) {
            if (want > now)
                script += std::string(add) + " 1 " + std::to_string(want - now) + "\n";
            else if (want < now)
                script += std::string(take) + " 1 " + std::to_string(now - want) + "\n";
        };
        step(ItemCliGetGold(), carried, "0x13f", "0x14e");
        step(ItemCliGetStorageGold(), stored, "0x140", "0x14f");
        if (!script.empty())
            More(script);
        // A failed ASSERT_ returns from SetGold only; the calling test records the failure and
        // runs on.
        ASSERT_EQ(ItemCliGetGold(), carried);
        ASSERT_EQ(ItemCliGetStorageGold(), stored);
    }
    // An empty array gives an empty string, so Ptr() is read only when there is text.
    static std::u16string TextOf(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // The expected text in coded form, which is what the controls hold, so no test depends on how
    // a number is displayed.
    static std::u16string Number(u32 n) { return TextEncode(4, TEXT_PARAM_NUM1, n, 0u); }
    // Edit boxes give plain characters, unlike the coded text above. The buffer starts zeroed, so
    // it is a terminated string even if nothing is written.
    static std::u16string BoxOf(FrameId box) {
        char16_t text[16] = {};
        FrameSendMessage(box, CTL_EDIT_MSG_GET_TEXT, 16, (uintptr_t)text);
        return text;
    }
    static u32 ValueOf(FrameId entry) {
        u32 v = 0;
        FrameSendMessage(entry, GOLD_EDIT_MSG_GET_VALUE, 0, (uintptr_t)&v);
        return v;
    }
    // The text goes in before the notification, because the entry reads its box when it hears of
    // the change.
    static void Type(FrameId box, const char16_t* text) {
        FrameSendMessage(box, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
        FrameNotifyParent(box, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
};

// 123456 shows as 123 platinum and 456 gold. Below 1000 the platinum text and icon are both
// hidden, unless the style keeps them, and then 999 reads 0 and 999.
TEST_F(GmGold, TheAmountInPlatinumAndGold) {
    Play(ROAD_THINGS);
    const struct {
        u32 style, amount;
        bool platinum;
        u32 plat, gold;
    } rows[] = {
        {0, 999, false, 0, 999},
        {0, 1000, true, 1, 0},
        {0, 123456, true, 123, 456},
        {GOLD_STYLE_SHOW_PLATINUM, 999, true, 0, 999},
    };
    u32 child = 10;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.amount);
        const FrameId gold = FrameCreate(Parent(), row.style, child++, GmGoldProc, 0, nullptr);
        FrameSendMessage(gold, GOLD_MSG_SET_AMOUNT, row.amount, 0);
        EXPECT_EQ(FrameIsShown(FrameGetChild(gold, PLAT_TEXT)), row.platinum);
        EXPECT_EQ(FrameIsShown(FrameGetChild(gold, PLAT_ICON)), row.platinum);
        EXPECT_EQ(TextOf(FrameGetChild(gold, GOLD_TEXT)), Number(row.gold));
        if (row.platinum) {
            EXPECT_EQ(TextOf(FrameGetChild(gold, PLAT_TEXT)), Number(row.plat));
        }
    }
}

TEST_F(GmGold, TheCarriedGoldFollowsTheServerAndTurnsRedPastWhatThePlayerHas) {
    Play(ROAD_THINGS);
    SetGold(1250, 0);
    const FrameId carried = FrameCreate(Parent(), GOLD_STYLE_CARRIED, 10, GmGoldProc, 0, nullptr);
    EXPECT_EQ(TextOf(FrameGetChild(carried, PLAT_TEXT)), Number(1));
    EXPECT_EQ(TextOf(FrameGetChild(carried, GOLD_TEXT)), Number(250));
    const FrameId price = FrameCreate(Parent(), GOLD_STYLE_AFFORD, 11, GmGoldProc, 0, nullptr);
    // The price of 2000 is above the 1250 carried, hence the red below.
    FrameSendMessage(price, GOLD_MSG_SET_AMOUNT, 2000, 0);
    auto color = [&] {
        u32 c = 0;
        FrameSendMessage(FrameGetChild(price, GOLD_TEXT), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&c);
        return c;
    };
    EXPECT_EQ(color(), 0xFFFC423Bu);
    // Neither control is sent a new amount: both react to the gold change itself. A price equal to
    // the carried gold counts as affordable.
    SetGold(2000, 0);
    EXPECT_EQ(TextOf(FrameGetChild(carried, PLAT_TEXT)), Number(2));
    EXPECT_EQ(TextOf(FrameGetChild(carried, GOLD_TEXT)), Number(0));
    EXPECT_EQ(color(), 0xFFFFEAB8u);
}

// Each headroom is the smaller of what one side holds and what the other can still take. The rows
// fit limits of 100000 carried and 1000000 stored: with 99999 carried only 1 can be withdrawn,
// with 100 carried 99900, and a full storage takes no deposit.
TEST_F(GmGold, HeadroomBetweenCarriedAndStoredGold) {
    Play(ROAD_THINGS);
    const struct {
        u32 carried, stored, deposit, withdraw;
    } rows[] = {
        {99999, 5, 99999, 1},
        {100000, 5, 100000, 0},
        {100, 1000000, 0, 99900},
        {0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.carried << " carried, " << row.stored << " stored");
        SetGold(row.carried, row.stored);
        EXPECT_EQ(GmGoldDepositHeadroom(), row.deposit);
        EXPECT_EQ(GmGoldWithdrawHeadroom(), row.withdraw);
    }
}

TEST_F(GmGold, TypingPlatinumKeepsTheGoldAndSnapsBackOutsideTheRange) {
    Play(ROAD_THINGS);
    const FrameId entry = FrameCreate(Parent(), 0, 10, GmGoldEditProc, 0, nullptr);
    FrameSendMessage(entry, GOLD_EDIT_MSG_SET_MAX, 3000, 0);
    FrameSendMessage(entry, GOLD_EDIT_MSG_SET_VALUE, 1500, 0);
    EXPECT_EQ(BoxOf(FrameGetChild(entry, EDIT_PLAT)), u"1");
    EXPECT_EQ(BoxOf(FrameGetChild(entry, EDIT_GOLD)), u"500");
    // The typed 2 replaces the thousands and the 500 stays: 2 * 1000 + 500 = 2500, within 3000.
    Type(FrameGetChild(entry, EDIT_PLAT), u"2");
    EXPECT_EQ(ValueOf(entry), 2500u);
    FrameSendMessage(entry, GOLD_EDIT_MSG_SET_MAX, 2000, 0);  // the value drops to 2,000
    FrameSendMessage(entry, GOLD_EDIT_MSG_SET_VALUE, 1500, 0);
    // The same typing now makes 2500 against a maximum of 2000. The entry is not cut to 2000 but
    // goes back to 1500, and its box to 1.
    Type(FrameGetChild(entry, EDIT_PLAT), u"2");
    EXPECT_EQ(ValueOf(entry), 1500u);
    EXPECT_EQ(BoxOf(FrameGetChild(entry, EDIT_PLAT)), u"1");
    Type(FrameGetChild(entry, EDIT_GOLD), u"");  // cleared: 0 gold
    EXPECT_EQ(ValueOf(entry), 1000u);
}

// Notification 6 steps down and 7 up. The two ends differ: 400 - 1000 would pass zero and leaves
// the value alone, while 400 + 1000 is cut to the maximum of 1200.
TEST_F(GmGold, SpinnersStepByOneAndAThousandWithinTheRange) {
    Play(ROAD_THINGS);
    const FrameId entry = FrameCreate(Parent(), 0, 10, GmGoldEditProc, 0, nullptr);
    FrameSendMessage(entry, GOLD_EDIT_MSG_SET_MAX, 1200, 0);
    FrameSendMessage(entry, GOLD_EDIT_MSG_SET_VALUE, 400, 0);
    FrameNotifyParent(FrameGetChild(entry, SPIN_PLAT), 6, 0, 0);  // down past zero: nothing
    EXPECT_EQ(ValueOf(entry), 400u);
    FrameNotifyParent(FrameGetChild(entry, SPIN_PLAT), 7, 0, 0);  // up past the maximum
    EXPECT_EQ(ValueOf(entry), 1200u);
    FrameNotifyParent(FrameGetChild(entry, SPIN_GOLD), 6, 0, 0);
    EXPECT_EQ(ValueOf(entry), 1199u);
    EXPECT_EQ(BoxOf(FrameGetChild(entry, EDIT_GOLD)), u"199");
}

TEST_F(GmGold, TheAmountDialogAsksForANonZeroAmount) {
    Play(ROAD_THINGS);
    SetGold(1250, 0);
    const GmGoldSplitParam param{TextEncodeId(808), TextEncodeId(809)};
    const FrameId dialog = FrameCreate(Parent(), 0, 10, GmGoldSplitProc, (uintptr_t)&param, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, UI_CTL_DLG_CLOSE | UI_CTL_DLG_TITLE);
    const FrameId ok = FrameGetChild(dialog, DLG_OK), entry = FrameGetChild(dialog, DLG_EDIT);
    // The dialog opens with no amount, so OK starts disabled.
    EXPECT_FALSE(FrameIsEnabled(ok));
    u32 max = 0;
    FrameSendMessage(entry, GOLD_EDIT_MSG_GET_MAX, 0, (uintptr_t)&max);
    EXPECT_EQ(max, 1250u);  // the carried gold
    Type(FrameGetChild(entry, EDIT_GOLD), u"25");
    EXPECT_TRUE(FrameIsEnabled(ok));
    Type(FrameGetChild(entry, EDIT_GOLD), u"0");
    EXPECT_FALSE(FrameIsEnabled(ok));
    // The amount is 0 again here, so OK can only come back through the maximum button.
    FrameSendMessage(FrameGetChild(dialog, DLG_MAX), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(ok));
    FrameSendMessage(ok, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    // Stops the test before back() is called on an empty vector, which is undefined.
    ASSERT_FALSE(s_notified.empty());
    EXPECT_EQ(s_notified.back().notifyId, GOLD_SPLIT_NOTIFY_CHOSEN);
}

TEST_F(GmGold, NoDragWithoutGold) {
    Play(ROAD_THINGS);
    FrameSetRect(Parent(), {0, 0}, {1024, 768});
    const FrameId gold = FrameCreate(Parent(), GOLD_STYLE_CARRIED, 10, GmGoldProc, 0, nullptr);
    FrameSetRect(gold, {100, 100}, {200, 32});
    // The coin's centre is known only once the rectangles are laid out.
    FrameLayoutPass();
    const FrameVec2 coin = Center(FrameGetChild(gold, GOLD_ICON));
    Mouse(EVENT_MOUSE_MOVE, coin);
    Mouse(EVENT_MOUSE_DOWN, coin, 1);
    EXPECT_FALSE(FrameGetChild(m_root, FRAME_CHILD_DRAG));
    // Ends the first press, so that the one after SetGold is a new press at the same spot.
    Mouse(EVENT_MOUSE_UP, coin);
    SetGold(1250, 0);
    Mouse(EVENT_MOUSE_DOWN, coin, 1);
    EXPECT_TRUE(FrameGetChild(m_root, FRAME_CHILD_DRAG));
    // Drops whatever the press recorded, so the count below covers only the move and the release,
    // well outside the control.
    s_notified.clear();
    Mouse(EVENT_MOUSE_MOVE, {600, 600}, 1);
    Mouse(EVENT_MOUSE_UP, {600, 600});
    EXPECT_FALSE(FrameGetChild(m_root, FRAME_CHILD_DRAG));
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0].notifyId, GOLD_NOTIFY_DRAG_END);
}

}  // namespace GmGoldTests
