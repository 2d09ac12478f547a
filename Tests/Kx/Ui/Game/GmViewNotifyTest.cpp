#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmRecordingFrame.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmViewNotifyTest {

using TestSupport::GmRecordingFrameProc;

constexpr u32 ITEM = 40, STACK = 41;

class GmViewNotifyTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.itemDrop = [](u32 item, u32 count) { s_log.push_back({1, item, count}); };
        procs.itemSalvageRequest = [](u32 request) { s_log.push_back({2, request, 0}); };
        procs.itemAttributeB = [](u32 item) { return item == KIT_EXPENSIVE ? 3u : 1u; };
        procs.itemSplitProc = GmRecordingFrameProc;
        procs.dlgSalvageProc = GmRecordingFrameProc;
        InstallProcs();
        s_log.clear();
        world.mapKind = 1;
        world.items[ITEM] = {1, 0, 0};
        world.items[STACK] = {5, 0, 0};
    }
    // A child of the view (a stand-in for the window that notifies) telling the view.
    void Notify(u32 code, u32 notifyId, uintptr_t data) {
        FrameId child = FrameGetChild(view, code);
        if (!child)
            child = FrameCreate(view, 0, code, GmRecordingFrameProc, 0, nullptr);
        FrameNotifyParent(child, notifyId, data, 0);
    }
    bool Shown(u32 code) const {
        const FrameId f = FrameGetChild(view, code);
        return f && !FrameIsDestroying(f);
    }

    static constexpr u32 KIT_EXPENSIVE = 60, KIT_PLAIN = 61;
    static inline std::vector<std::vector<u32>> s_log;
};

// A window that picks where an item goes answers the view: the agent to use it on (control
// message 71) or the bag slot {bag, slot} (72).
constexpr u32 PICKED_AGENT = 9, PICKED_BAG = 2, PICKED_SLOT = 5;
i32 PickerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
    if (hdr.msgId == 71 && wparam)
        *reinterpret_cast<u32*>(wparam) = PICKED_AGENT;
    if (hdr.msgId == 72 && wparam) {
        reinterpret_cast<u32*>(wparam)[0] = PICKED_BAG;
        reinterpret_cast<u32*>(wparam)[1] = PICKED_SLOT;
    }
    return 0;
}
// The split window as the item windows make it: created with {item, button text, prompt text},
// told its bag slot with 71 {bag, slot} (by address in the first word) and answering it with 70
// (written where the second word points).
struct SplitMade {
    u32 item;
    std::u16string ok, prompt;
    bool operator==(const SplitMade&) const = default;
};
std::vector<SplitMade> s_splitsMade;
std::vector<u32> s_splitPlace;
i32 SplitProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const auto* param = *reinterpret_cast<const uintptr_t* const*>(wparam);
        const auto* words = reinterpret_cast<const u32*>(param);
        const auto* texts = reinterpret_cast<const char16_t* const*>(param + 1);
        s_splitsMade.push_back({words[0], texts[0], texts[1]});
    }
    if (hdr.msgId == 71 && wparam)
        s_splitPlace = {reinterpret_cast<const u32*>(wparam)[0], reinterpret_cast<const u32*>(wparam)[1]};
    if (hdr.msgId == 70 && lparam) {
        reinterpret_cast<u32*>(lparam)[0] = PICKED_BAG;
        reinterpret_cast<u32*>(lparam)[1] = PICKED_SLOT;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(GmViewNotifyTest, ASingleItemDroppedWithinAMinuteOfATradeAsksFirst) {
    world.now = 100000;
    Open();
    // The view starts 15 s after an imagined trade: the drop asks.
    Notify(80, 6, ITEM);
    ASSERT_TRUE(Shown(91));
    EXPECT_TRUE(s_log.empty());
    Notify(91, 11, 0);
    EXPECT_EQ(s_log, (std::vector<std::vector<u32>>{{1, ITEM, 1}}));
    // A trade window's event restarts the minute; after it the item drops at once.
    s_log.clear();
    GmViewShowDialog(view, DLG_TRADE, true, 0);
    Notify(18 + DLG_TRADE, 6, 0);
    GmViewShowDialog(view, DLG_TRADE, false, 0);
    world.now += 59000;
    GmViewDestroyChild(view, 91);
    Notify(80, 6, ITEM);
    EXPECT_TRUE(Shown(91));
    EXPECT_TRUE(s_log.empty());
    world.now += 2000;
    Notify(80, 6, ITEM);
    EXPECT_EQ(s_log, (std::vector<std::vector<u32>>{{1, ITEM, 1}}));
    // A stack opens the split window instead, whose choice drops that many.
    procs.itemSplitProc = SplitProc;
    InstallProcs();
    s_splitsMade.clear();
    Notify(80, 6, STACK);
    EXPECT_TRUE(Shown(106));
    EXPECT_EQ(s_splitsMade, (std::vector<SplitMade>{{STACK, TextEncodeId(807), TextEncodeId(806)}}));
    s_log.clear();
    const u32 chosen[2] = {STACK, 4};
    Notify(106, 6, (uintptr_t)chosen);
    EXPECT_EQ(s_log, (std::vector<std::vector<u32>>{{1, STACK, 4}}));
}

TEST_F(GmViewNotifyTest, TheSalvageRowsSendTheirRequestsAndNothingElse) {
    struct Case {
        const char* what;
        u32 kit, value, flags;
        std::vector<std::vector<u32>> requests;
        u32 asks;  // the confirmation's code, 0 none
        bool window;
    };
    const Case cases[] = {
        {"value 1498", KIT_PLAIN, 1498, 0, {{2, 119, 0}}, 0, false},
        {"flags 0x1100", KIT_PLAIN, 0, 0x100, {{2, 119, 0}}, 0, false},
        {"flags 0x1100 but 0x4110000", KIT_PLAIN, 0, 0x100 | 0x10000, {}, 0, true},
        {"expensive kit, item lacks 0x420000", KIT_EXPENSIVE, 0, 0, {{2, 121, 0}}, 0, false},
        {"expensive kit, salvageable item", KIT_EXPENSIVE, 0, 0x20000, {}, 98, false},
        {"rare item", KIT_PLAIN, 0, 0x800000, {}, 99, false},
        {"plain salvageable item", KIT_PLAIN, 0, 0x400000, {}, 0, true},
        {"plain item", KIT_PLAIN, 0, 0, {{2, 121, 0}}, 0, false},
    };
    Open();
    for (const Case& c : cases) {
        world.items[ITEM] = {1, c.flags, c.value};
        s_log.clear();
        Broadcast(UI_MSG_ITEM_TOOL_TARGET, {ITEM, c.kit});
        Broadcast(UI_MSG_ITEM_NOTICE_162, {0, ITEM, 0, 0, 0});
        // The chat's error line of the refusal is no request.
        std::vector<std::vector<u32>> requests;
        for (const auto& l : s_log)
            if (l[0] == 2)
                requests.push_back(l);
        EXPECT_EQ(requests, c.requests) << c.what;
        EXPECT_EQ(Shown(98), c.asks == 98) << c.what;
        EXPECT_EQ(Shown(99), c.asks == 99) << c.what;
        EXPECT_EQ(Shown(18 + 40), c.window) << c.what;
        if (c.asks) {
            s_log.clear();
            Notify(c.asks, 11, 0);
            EXPECT_EQ(s_log, (std::vector<std::vector<u32>>{{2, c.asks == 98 ? 121u : 120u, 0}})) << c.what;
        }
        GmViewDestroyChild(view, 98);
        GmViewDestroyChild(view, 99);
        GmViewShowDialog(view, 40, false, 0);
    }
}

TEST_F(GmViewNotifyTest, ADialogClosedByItsCloseButtonIsNotReopened) {
    Open();
    ASSERT_TRUE(GmViewShowDialog(view, 13, true, 0));
    EXPECT_TRUE(PrefIsWindowVisible(58));
    FrameClose(GmViewDialogGetFrame(view, 13));  // its close button
    FrameLayoutPass();
    EXPECT_FALSE(Shown(18 + 13));
    EXPECT_FALSE(PrefIsWindowVisible(58));
    FrameDestroy(view);
    Open();
    EXPECT_FALSE(GmViewDialogGetFrame(view, 13));
}

// The floating dialogs reach one another through the view: the inventory hears the aggregate
// window (dialog 19) open and close (control messages 70 and 71), the map window's drop point
// goes to the compass (71 with the point), and the inventory's notification 9 opens and closes
// the equipment sets (dialog 21).
TEST_F(GmViewNotifyTest, DialogsReachOneAnotherThroughTheView) {
    procs.dlgInvEquipSetProc = GmRecordingFrameProc;
    InstallProcs();
    Open();
    ASSERT_TRUE(GmViewShowDialog(view, DLG_INVENTORY, true, 0));
    ASSERT_TRUE(FrameGetChild(view, GM_VIEW_CONTROL_COMPASS));
    // The control messages the recording frames got since `from`: {child, message, wparam}.
    const auto got = [](size_t from) {
        std::vector<std::vector<uintptr_t>> out;
        const auto& log = TestSupport::GmRecordingFrameLog();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].msgId >= 70)
                out.push_back({log[i].childId, log[i].msgId, log[i].wparam});
        return out;
    };
    const uintptr_t inventory = 18 + DLG_INVENTORY;
    size_t from = TestSupport::GmRecordingFrameLog().size();
    ASSERT_TRUE(GmViewShowDialog(view, 19, true, 0));
    EXPECT_EQ(got(from), (std::vector<std::vector<uintptr_t>>{{inventory, 70, 0}}));
    from = TestSupport::GmRecordingFrameLog().size();
    GmViewShowDialog(view, 19, false, 0);
    FrameLayoutPass();
    EXPECT_EQ(got(from), (std::vector<std::vector<uintptr_t>>{{inventory, 71, 0}}));

    const u32 point[2] = {12, 34};
    from = TestSupport::GmRecordingFrameLog().size();
    Notify(18 + 23, 6, (uintptr_t)point);
    EXPECT_EQ(got(from), (std::vector<std::vector<uintptr_t>>{{GM_VIEW_CONTROL_COMPASS, 71, (uintptr_t)point}}));

    Notify(18 + DLG_INVENTORY, 9, 0);
    EXPECT_TRUE(Shown(18 + 21));
    Notify(18 + DLG_INVENTORY, 9, 0);
    FrameLayoutPass();
    EXPECT_FALSE(Shown(18 + 21));
}

TEST_F(GmViewNotifyTest, StartMenuIconsOpenTheirItemsAndAreRemovedOrMoved) {
    Open();
    const FrameVec2 point{20, 20};
    StartMenuPlaceIcon(4, view, 118, point);
    Notify(118, 6, 0);  // opens the friends list
    EXPECT_TRUE(Shown(18 + 13));
    Notify(118, 9, 0);  // dropped on the bar
    FrameLayoutPass();
    EXPECT_FALSE(Shown(118));
    EXPECT_FALSE(StartMenuIsIconPlaced(4));
    // The bar places a dragged entry as an icon and opens a chosen one.
    const uintptr_t placed[2] = {5, (uintptr_t)&point};
    Notify(GM_VIEW_CONTROL_START_MENU_BAR, 9, (uintptr_t)placed);
    EXPECT_TRUE(Shown(114 + 5));
    EXPECT_TRUE(StartMenuIsIconPlaced(5));
    Notify(GM_VIEW_CONTROL_START_MENU_BAR, 10, (uintptr_t)placed);
    EXPECT_TRUE(Shown(18 + 14));
}

TEST_F(GmViewNotifyTest, AQueuedNoticeNeverQuitsAndTheObserversQuestionLeaves) {
    Open();
    Notify(GM_VIEW_CONTROL_NOTIFY_TEXT, 11, 0);
    EXPECT_TRUE(FrameIsValid(view));
    u32 joins = 0;
    static u32* s_joins;
    s_joins = &joins;
    const FrameId listener = FrameCreate(Root(), 0, 2,
                                         [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
                                             if (hdr.msgId == UI_MSG_JOIN_LAST_MAP)
                                                 ++*s_joins;
                                             return FrameDefProc(hdr, w, l);
                                         },
                                         0, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_JOIN_LAST_MAP);
    GmViewDestroyChild(view, 87);
    world.observing = true;
    FrameDestroy(view);
    Open();
    KeyDown(194);
    ASSERT_TRUE(Shown(87));
    Notify(87, 11, 0);
    EXPECT_EQ(joins, 1u);
}

TEST_F(GmViewNotifyTest, DragsOverTheViewGetTheirDropEffects) {
    struct Case {
        u32 kind, mapKind;
        bool cinematic;
        u32 effect;
    };
    const Case cases[] = {{0, 0, false, 1}, {3, 1, false, 5}, {3, 0, false, 0}, {3, 1, true, 0},
                          {7, 0, false, 5}, {9, 0, false, 9}, {10, 0, false, 10}, {12, 1, false, 0}};
    for (const Case& c : cases) {
        world.mapKind = c.mapKind;
        procs.cinematicIsRunning = c.cinematic ? +[] { return true; } : nullptr;
        InstallProcs();
        Open();
        u32 accept = 77;
        FrameDragMsg drag{10, 10, c.kind, nullptr, (uintptr_t)&accept, 0, 0};
        FrameMsgSend(FrameFromId(view), FRAME_MSG_DRAG_OVER, (uintptr_t)&drag, 0);
        EXPECT_EQ(accept, c.effect) << c.kind << " " << c.mapKind << " " << c.cinematic;
        FrameDestroy(view);
    }
    // A compass drag dropped on the view goes to the compass.
    Open();
    const size_t from = TestSupport::GmRecordingFrameLog().size();
    u32 flag = 3;
    FrameDragMsg drop{10, 10, 0, &flag, 0, 0, 0};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_DROP, (uintptr_t)&drop, 0);
    EXPECT_EQ(Recorded(from), (std::vector<std::pair<u32, u32>>{{GM_VIEW_CONTROL_COMPASS, 70}}));
}

// The item windows' choices by code: 81 uses the item on the agent picked, 82 moves the whole
// stack into the bag slot picked, 83 opens the split window for that slot (107), whose choice
// moves the count chosen; an invalid item or another notification does nothing.
TEST_F(GmViewNotifyTest, TheItemWindowsChoicesUseMoveOrSplitTheItem) {
    procs.itemMoveToBag = [](u32 item, u32 count, u32 bag, u32 slot) { s_log.push_back({3, item, count, bag, slot}); };
    procs.itemUseOnAgent = [](u32 item, u32 agent) { s_log.push_back({4, item, agent}); };
    procs.itemSplitProc = SplitProc;
    InstallProcs();
    Open();
    for (u32 code : {81u, 82u, 83u})
        FrameCreate(view, 0, code, PickerProc, 0, nullptr);
    struct Case {
        u32 code, notifyId, item;
        std::vector<std::vector<u32>> log;
        bool splitOpens;
    };
    const Case cases[] = {
        {81, 6, ITEM, {{4, ITEM, PICKED_AGENT}}, false},
        {82, 6, STACK, {{3, STACK, 5, PICKED_BAG, PICKED_SLOT}}, false},
        {83, 6, STACK, {}, true},
        {82, 6, 99, {}, false},    // no such item
        {81, 7, ITEM, {}, false},  // not a choice
        {83, 9, STACK, {}, false},  // the salvage cancel is other children's 9
    };
    for (const Case& c : cases) {
        s_log.clear();
        s_splitPlace.clear();
        GmViewDestroyChild(view, 107);
        FrameLayoutPass();
        Notify(c.code, c.notifyId, c.item);
        EXPECT_EQ(s_log, c.log) << c.code << " " << c.notifyId;
        EXPECT_EQ(Shown(107), c.splitOpens) << c.code;
        if (c.splitOpens) {
            EXPECT_EQ(s_splitPlace, (std::vector<u32>{PICKED_BAG, PICKED_SLOT}));
        }
    }
    // The split window's choice {item, count} moves that many into its slot.
    s_splitsMade.clear();
    Notify(83, 6, STACK);
    EXPECT_EQ(s_splitsMade, (std::vector<SplitMade>{{STACK, TextEncodeId(32945), TextEncodeId(32942)}}));
    s_log.clear();
    const u32 chosen[2] = {STACK, 3};
    Notify(107, 6, (uintptr_t)chosen);
    EXPECT_EQ(s_log, (std::vector<std::vector<u32>>{{3, STACK, 3, PICKED_BAG, PICKED_SLOT}}));

    // A move named directly: the whole stack, or the split window.
    s_log.clear();
    GmViewMoveItem(view, {STACK, 1, 4, false});
    EXPECT_EQ(s_log, (std::vector<std::vector<u32>>{{3, STACK, 5, 1, 4}}));
    GmViewMoveItem(view, {STACK, 1, 4, true});
    EXPECT_TRUE(Shown(107));
    EXPECT_EQ(s_splitPlace, (std::vector<u32>{1, 4}));
    // A single item has nothing to split: a move with the split flag takes it whole.
    s_log.clear();
    GmViewDestroyChild(view, 107);
    GmViewMoveItem(view, {ITEM, 1, 4, true});
    EXPECT_FALSE(Shown(107));
    EXPECT_EQ(s_log, (std::vector<std::vector<u32>>{{3, ITEM, 1, 1, 4}}));
}

// The item windows' broadcasts reach the view: UI_MSG_ITEM_MOVE {item, bag slot, slot, split}
// moves the whole stack or opens the split window for that slot, UI_MSG_ITEM_EQUIP {item,
// agent} uses the item on the agent; an item the client does not know, no agent or a payload
// short of its words does nothing.
TEST_F(GmViewNotifyTest, TheItemWindowsMovesAndUsesReachTheView) {
    procs.itemMoveToBag = [](u32 item, u32 count, u32 bag, u32 slot) { s_log.push_back({3, item, count, bag, slot}); };
    procs.itemUseOnAgent = [](u32 item, u32 agent) { s_log.push_back({4, item, agent}); };
    procs.itemSplitProc = SplitProc;
    InstallProcs();
    Open();
    struct Case {
        u32 msg;
        std::vector<uintptr_t> words;
        std::vector<std::vector<u32>> log;
        bool splitOpens;
    };
    const Case cases[] = {
        {UI_MSG_ITEM_MOVE, {STACK, 3, 255, 0}, {{3, STACK, 5, 3, 255}}, false},
        {UI_MSG_ITEM_MOVE, {STACK, 3, 7, 1}, {}, true},
        {UI_MSG_ITEM_MOVE, {99, 3, 7, 0}, {}, false},
        {UI_MSG_ITEM_MOVE, {STACK, 3, 7}, {}, false},
        {UI_MSG_ITEM_EQUIP, {ITEM, 12}, {{4, ITEM, 12}}, false},
        {UI_MSG_ITEM_EQUIP, {ITEM, 0}, {}, false},
        {UI_MSG_ITEM_EQUIP, {99, 12}, {}, false},
        {UI_MSG_ITEM_EQUIP, {ITEM}, {}, false},
    };
    for (const Case& c : cases) {
        s_log.clear();
        s_splitPlace.clear();
        GmViewDestroyChild(view, 107);
        FrameLayoutPass();
        FrameBroadcast(c.msg, (uintptr_t)c.words.data(), c.words.size());
        EXPECT_EQ(s_log, c.log) << std::hex << c.msg << std::dec << " " << c.words.size();
        EXPECT_EQ(Shown(107), c.splitOpens) << c.words[0];
        if (c.splitOpens) {
            EXPECT_EQ(s_splitPlace, (std::vector<u32>{3, 7}));
        }
    }
}

// An item dragged from a bag over the world is taken in a game map without a cinematic, unless
// it may not leave the player's hands (flag 0x100) or the item client does not know it; dropped,
// it goes as a drop of the view's (at once for a single item long after a trade, the split
// window for a stack).
TEST_F(GmViewNotifyTest, AnItemDraggedFromABagOntoTheWorldIsDropped) {
    constexpr u32 KEPT = 42, UNKNOWN = 43;
    world.items[KEPT] = {1, 0x100, 0};
    world.now = 200000;
    struct Case {
        u32 item, mapKind;
        bool cinematic;
        u32 effect;
    };
    const Case cases[] = {{ITEM, 1, false, 5}, {STACK, 1, false, 5}, {ITEM, 0, false, 0},
                          {ITEM, 1, true, 0},  {KEPT, 1, false, 0},  {UNKNOWN, 1, false, 0}};
    for (const Case& c : cases) {
        world.mapKind = c.mapKind;
        procs.cinematicIsRunning = c.cinematic ? +[] { return true; } : nullptr;
        InstallProcs();
        Open();
        u32 accept = 77;
        const u32 item = c.item;
        FrameDragMsg drag{10, 10, 5, &item, (uintptr_t)&accept, 0, 0};
        FrameMsgSend(FrameFromId(view), FRAME_MSG_DRAG_OVER, (uintptr_t)&drag, 0);
        EXPECT_EQ(accept, c.effect) << c.item << " " << c.mapKind << " " << c.cinematic;
        FrameDestroy(view);
    }
    world.mapKind = 1;
    procs.cinematicIsRunning = nullptr;
    InstallProcs();
    Open();
    world.now += 61000;  // past the minute after the view's start
    auto drop = [&](u32 item) {
        FrameDragMsg d{10, 10, 5, &item, 0, 0, 0};
        FrameMsgSend(FrameFromId(view), FRAME_MSG_DROP, (uintptr_t)&d, 0);
    };
    drop(ITEM);
    EXPECT_EQ(s_log, (std::vector<std::vector<u32>>{{1, ITEM, 1}}));
    s_log.clear();
    drop(UNKNOWN);
    drop(STACK);
    EXPECT_TRUE(s_log.empty());
    EXPECT_TRUE(Shown(106));
}

// Gold dropped on the view: a player with one coin drops it at once, one with more is asked
// how much by the amount window (child 105, texts 809 and 808), whose choice drops that amount;
// a player without gold drops none.
std::vector<u32> s_goldDrops;
std::vector<std::u16string> s_goldTexts;
i32 GoldAmountProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE && wparam) {
        const auto* p = *reinterpret_cast<const GmGoldSplitParam* const*>(wparam);
        s_goldTexts = {p->promptText, p->okText};
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(GmViewNotifyTest, GoldDroppedOnTheViewIsDroppedOrAskedFor) {
    static u32 s_gold = 0;
    procs.itemGetGold = [] { return s_gold; };
    procs.charDropGold = [](u32 amount) { s_goldDrops.push_back(amount); };
    procs.goldSplitProc = GoldAmountProc;
    InstallProcs();
    constexpr u32 DRAG_GOLD = 3, CODE_GOLD_AMOUNT = 105;
    struct Row {
        u32 gold;
        std::vector<u32> drops;
        bool asks;
    };
    const Row rows[] = {{0, {}, false}, {1, {1}, false}, {2, {}, true}, {100000, {}, true}};
    for (const Row& row : rows) {
        s_gold = row.gold;
        s_goldDrops.clear();
        s_goldTexts.clear();
        Open();
        FrameDragMsg drop{10, 10, DRAG_GOLD, nullptr, 0, 0, 0};
        FrameMsgSend(FrameFromId(view), FRAME_MSG_DROP, (uintptr_t)&drop, 0);
        EXPECT_EQ(s_goldDrops, row.drops) << row.gold << " gold";
        EXPECT_EQ(Shown(CODE_GOLD_AMOUNT), row.asks) << row.gold << " gold";
        if (row.asks) {
            EXPECT_EQ(s_goldTexts, (std::vector<std::u16string>{TextEncodeId(809), TextEncodeId(808)}));
            FrameNotifyParent(FrameGetChild(view, CODE_GOLD_AMOUNT), GOLD_SPLIT_NOTIFY_CHOSEN, 2, 0);
            EXPECT_EQ(s_goldDrops, std::vector<u32>{2});
        }
        FrameDestroy(view);
    }
}

}  // namespace GmViewNotifyTest
