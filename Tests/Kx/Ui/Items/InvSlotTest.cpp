// The inventory slot's drag and drop driven by mouse events through the frame system's input:
// each drag type over each kind of slot, with the accept code the slot gave, what its parent
// heard, what it broadcast and what the sandbox recorded.
#include <algorithm>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"

namespace InvSlotTests {

using namespace ItemUiTest;

// More of the player's things: dye 40 (one colour), salvage kit 41 (kind 2) and expert kit 43
// (kind 3), tool 42 (kind 1), and salvageable items 50..53 in bag 12: 50 and 51 of no formula
// with the salvage flags 0x4110000 and 0x420000, 52 and 53 with a formula, flags 0x420000 and 0.
const char* const TOOLS =
    "0x160 40 1 10 0 0 0 0 0 0 7 1 \"Dye\" 0x24E00003\n"
    "0x160 41 1 29 0 0 0 0 0 0 7 1 \"Kit\" 0x25E00200\n"
    "0x160 42 1 29 0 0 0 0 0 0 7 1 \"Tool\" 0x25E00100\n"
    "0x160 43 1 29 0 0 0 0 0 0 7 1 \"Expert\" 0x25E00300\n"
    "0x160 50 1 7 0 0 0 0 0x4110000 0 7 1 \"Vest\"\n"
    "0x160 51 1 7 0 0 0 0 0x420000 0 7 1 \"Cape\"\n"
    "0x160 52 1 7 0 0 5 0 0x420000 0 7 1 \"Tunic\"\n"
    "0x160 53 1 7 0 0 5 0 0 0 7 1 \"Shirt\"\n"
    "0x13d 1 40 11 3\n"
    "0x13d 1 41 11 4\n"
    "0x13d 1 42 11 5\n"
    "0x13d 1 43 12 0\n"
    "0x13d 1 50 12 1\n"
    "0x13d 1 51 12 2\n"
    "0x13d 1 52 12 3\n"
    "0x13d 1 53 12 4\n";

u32 s_accepted = 0;
i32 AcceptSpy(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const i32 answer = FrameDefProc(hdr, wparam, lparam);
    if (hdr.msgId == FRAME_MSG_DRAG_OVER)
        s_accepted = (u32) * (const uintptr_t*)((const FrameDragMsg*)wparam)->accepted;
    return answer;
}

class InvSlot : public Fixture {
protected:
    FrameId m_parent = 0, m_source = 0, m_target = 0;

    void SetUp() override {
        Play(std::string(ROAD_THINGS) + TOOLS);
        s_notified.clear();
        s_pointerNotifies = {INV_SLOT_NOTIFY_DROP};
        s_notifyWords = 2;
        m_parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr);
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }
    FrameId Slot(u32 child, FrameVec2 at, u32 item, u32 flags, u32 equipMask = 0) {
        const FrameId s = FrameCreate(m_parent, 0, child, InvSlotProc, 0, nullptr);
        FrameSetRect(s, at, {39, 48});
        FrameSendMessage(s, INV_SLOT_MSG_ITEM, item, 0);
        FrameSendMessage(s, INV_SLOT_MSG_FLAGS, flags, 0);
        FrameSendMessage(s, INV_SLOT_MSG_EQUIP_MASK, equipMask, 0);
        FrameLayoutPass();
        return s;
    }
    // Presses on the slot's middle and moves the held pointer `by` units to the right; the point
    // reached.
    static FrameVec2 PressAndMove(FrameId slot, float by) {
        const FrameVec2 at = Center(slot), to{at.x + by, at.y};
        Mouse(EVENT_MOUSE_MOVE, at);
        Mouse(EVENT_MOUSE_DOWN, at, 1);
        Mouse(EVENT_MOUSE_MOVE, to, 1);
        return to;
    }
    // Picks the item up at the source and lets it go over the target.
    void DragItem(u32 modifiers = 0) {
        const FrameVec2 to = Center(m_target);
        PressAndMove(m_source, 4);
        Mouse(EVENT_MOUSE_MOVE, to, 1, modifiers);
        Mouse(EVENT_MOUSE_UP, to, 0, modifiers);
    }
    // The source's item starts a targeting drag and is let go over the target.
    void DragTarget(u32 type) {
        const InvSlotTargetDrag drag{type, nullptr};
        FrameSendMessage(m_source, INV_SLOT_MSG_TARGET_DRAG, (uintptr_t)&drag, 0);
        const FrameVec2 to = Center(m_target);
        Mouse(EVENT_MOUSE_MOVE, to);
        Mouse(EVENT_MOUSE_UP, to);
    }
};

TEST_F(InvSlot, TheDropMatrix) {
    constexpr u32 BAG_PAGE = 0xA05, HERO_ARMOUR = 0x100, BAG_BAR = 0x7, SALVAGE = 14;
    struct Row {
        const char* name;
        u32 x, type;  // type 0: the item's own drag (5, or 6 for a bag item)
        u32 t, flags, equipMask;
        u32 code;
        std::vector<u32> notified;  // notification id, then its data words
        std::vector<HeardUi> heard;
        std::vector<Cells> sent;
    };
    // clang-format off
    const Row rows[] = {
        {"an item on an empty bag slot", 12, 0, 0, BAG_PAGE, 0, 3, {10, 12, 0}, {}, {}},
        {"an item on a filled bag slot", 12, 0, 10, BAG_PAGE, 0, 3, {10, 12, 0}, {}, {}},
        {"an equipped item on a filled bag slot", 30, 0, 10, BAG_PAGE, 0, 0, {}, {}, {}},
        {"an equipped item on an empty bag slot", 30, 0, 0, BAG_PAGE, 0, 3, {10, 30, 0}, {}, {}},
        {"armour on its equipment slot", 53, 0, 0, 0, 0x4, 6, {11, 53}, {}, {}},
        {"armour on a hero's locked armour slot", 53, 0, 31, HERO_ARMOUR, 0x4, 0, {}, {}, {}},
        {"an item on a slot showing a placed bag", 12, 0, 101, 0, 0, 8, {}, {}, {}},
        {"an item on a bag bar button", 12, 0, 101, BAG_BAR, 0, 3, {10, 12, 0}, {}, {}},
        {"an empty unplaced bag on a bag slot", 102, 0, 0, BAG_PAGE, 0, 3, {10, 102, 0}, {}, {}},
        {"a placed bag holding items on a bag slot", 100, 0, 0, BAG_PAGE, 0, 0, {}, {}, {}},
        {"a dye on armour: the dye window", 40, 12, 30, BAG_PAGE, 0, 7, {}, {{UI_MSG_DYE_OPEN, {40, 30}}}, {}},
        {"a dye on a material: dyed at once", 40, 12, 12, BAG_PAGE, 0, 7, {}, {}, {{0x69, 12, 1, 40}}},
        {"a dye on a dye", 40, 12, 40, BAG_PAGE, 0, 0, {}, {}, {}},
        {"a tool on an item", 42, 13, 12, BAG_PAGE, 0, 13, {}, {}, {{0x6b, 42, 12}}},
        {"a tool on itself", 42, 13, 42, BAG_PAGE, 0, 0, {}, {}, {}},
        {"a kit on flags 0x4110000", 41, SALVAGE, 50, BAG_PAGE, 0, 11, {}, {{UI_MSG_ITEM_TOOL_TARGET, {50, 41}}},
         {{0x76, 1, 41, 50}}},
        {"a kit on flags 0x420000 of no formula", 41, SALVAGE, 51, BAG_PAGE, 0, 0, {}, {}, {}},
        {"a kit on flags 0x420000 of a formula", 41, SALVAGE, 52, BAG_PAGE, 0, 11, {},
         {{UI_MSG_ITEM_TOOL_TARGET, {52, 41}}}, {{0x76, 1, 41, 52}}},
        {"a kit on plain flags of a formula", 41, SALVAGE, 53, BAG_PAGE, 0, 12, {},
         {{UI_MSG_ITEM_TOOL_TARGET, {53, 41}}}, {{0x76, 1, 41, 53}}},
        {"an expert kit", 43, SALVAGE, 50, BAG_PAGE, 0, 12, {}, {{UI_MSG_ITEM_TOOL_TARGET, {50, 43}}},
         {{0x76, 1, 43, 50}}},
        {"a kit on a bag", 41, SALVAGE, 102, BAG_PAGE, 0, 0, {}, {}, {}},
    };
    // clang-format on
    u32 child = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_source = Slot(child++, {100, 100}, row.x, BAG_PAGE);
        m_target = Slot(child++, {300, 100}, row.t, row.flags, row.equipMask);
        FrameAddClass(m_target, AcceptSpy, 0);
        s_notified.clear();
        s_heardUi.clear();
        s_accepted = ~0u;
        const std::vector<Cells> sent = SentBy([&] {
            if (row.type)
                DragTarget(row.type);
            else
                DragItem();
        });
        EXPECT_EQ(s_accepted, row.code);
        std::vector<u32> notified;
        for (const Notified& n : s_notified) {
            if (n.childId != FrameGetChildId(m_target))
                continue;
            notified.push_back(n.notifyId);
            if (n.notifyId == INV_SLOT_NOTIFY_DROP)  // {item, split} by address
                notified.insert(notified.end(), n.data.begin(), n.data.end());
            else if (n.notifyId == INV_SLOT_NOTIFY_EQUIP)  // the item itself
                notified.push_back((u32)n.raw);
        }
        EXPECT_EQ(notified, row.notified);
        EXPECT_EQ(s_heardUi, row.heard);
        // A request's cells as far as the row gives them (an array's unused room is not read).
        ASSERT_EQ(sent.size(), row.sent.size());
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(Cells(sent[i].begin(), sent[i].begin() + std::min(sent[i].size(), row.sent[i].size())),
                      row.sent[i]);
        EXPECT_FALSE(FrameGetChild(m_root, FRAME_CHILD_DRAG));  // the drag is over
        FrameDestroy(m_source);
        FrameDestroy(m_target);
    }
}

TEST_F(InvSlot, APressThatMovesLessThanThreeUnitsIsAClick) {
    m_source = Slot(10, {100, 100}, 12, 0xA05);
    const FrameVec2 at = PressAndMove(m_source, 2.9f);
    EXPECT_FALSE(FrameGetChild(m_root, FRAME_CHILD_DRAG));
    Mouse(EVENT_MOUSE_UP, at);
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0].notifyId, INV_SLOT_NOTIFY_CLICK);
}

TEST_F(InvSlot, ShiftOnAStackMarksTheDropAsASplit) {
    for (u32 item : {10u, 12u}) {
        SCOPED_TRACE(item);
        m_source = Slot(10, {100, 100}, item, 0xA05);
        m_target = Slot(11, {300, 100}, 0, 0xA05);
        s_notified.clear();
        DragItem(0x4);
        std::vector<std::vector<u32>> drops;
        for (const Notified& n : s_notified) {
            if (n.notifyId == INV_SLOT_NOTIFY_DROP)
                drops.push_back(n.data);
        }
        // The split flag as held; whether a stack of one splits is its page's to say.
        EXPECT_EQ(drops, (std::vector<std::vector<u32>>{{item, 1}}));
        FrameDestroy(m_source);
        FrameDestroy(m_target);
    }
}

TEST_F(InvSlot, HoveringHalfASecondReportsTheSlotsItem) {
    m_source = Slot(10, {100, 100}, 12, 0xA05);
    m_target = Slot(11, {300, 100}, 101, 0x7);
    PressAndMove(m_source, 4);
    Mouse(EVENT_MOUSE_MOVE, Center(m_target), 1);
    FrameTimersAdvance(0.4f);
    EXPECT_TRUE(s_notified.empty());
    FrameTimersAdvance(0.2f);
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0].notifyId, INV_SLOT_NOTIFY_HOVER);
    Mouse(EVENT_MOUSE_UP, {600, 600});
}

TEST_F(InvSlot, LockedSlotsAreNotDraggedFrom) {
    m_source = Slot(10, {100, 100}, 31, 0x100);
    const FrameVec2 at = PressAndMove(m_source, 10);
    EXPECT_FALSE(FrameGetChild(m_root, FRAME_CHILD_DRAG));
    Mouse(EVENT_MOUSE_UP, at);
}

TEST_F(InvSlot, AnItemThatLeavesDuringItsDragEndsTheDrag) {
    m_source = Slot(10, {100, 100}, 12, 0xA05);
    const FrameVec2 at = PressAndMove(m_source, 10);
    ASSERT_TRUE(FrameGetChild(m_root, FRAME_CHILD_DRAG));
    More("0x14c 1 12\n");  // taken out of the inventory
    EXPECT_FALSE(FrameGetChild(m_root, FRAME_CHILD_DRAG));
    Mouse(EVENT_MOUSE_UP, at);
    EXPECT_EQ(s_notified.back().notifyId, INV_SLOT_NOTIFY_DRAG_ENDED);
}

}  // namespace InvSlotTests
