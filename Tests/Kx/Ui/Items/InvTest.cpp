// The inventory window over the sandbox's inventory: the remembered bag, the bag bar's buttons
// and drops, the pages following the bags, and the moves the pages ask the game view for.
#include <fstream>
#include <string>
#include <vector>

#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbStartFiles.h"

namespace InvTests {

using namespace ItemUiTest;

enum : u32 { BAGS = 6 };

class InvWindow : public Fixture {
protected:
    FrameId m_parent = 0, m_inv = 0;

    void SetUp() override {
        Play(ROAD_THINGS);
        s_notified.clear();
        s_pointerNotifies.clear();
        s_notifyWords = 0;
        m_parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr);
    }
    void Open(u32 remembered) {
        PrefSetValue(PREF_VALUE_INVENTORY_BAG, remembered);
        m_inv = FrameCreate(m_parent, 0, 17, InvProc, 0, u"Inventory");
        ASSERT_TRUE(FrameIsValid(m_inv));
    }
    // The bag slots whose pages the window holds (its other children are 6 to 9).
    std::vector<u32> Pages() {
        std::vector<u32> pages;
        for (u32 b = 0; b < ITEM_BAG_SLOTS; ++b) {
            if ((b < BAGS || b > 9) && FrameGetChild(m_inv, b))
                pages.push_back(b);
        }
        return pages;
    }
    FrameId Button(u32 b) { return FrameGetChild(FrameGetChild(m_inv, BAGS), b); }
    FrameId PageSlot(u32 b, u32 k) { return FrameGetChild(FrameGetChild(m_inv, b), k + 2); }
};

// The preference holds 0..5 (the preferences clamp what a file or the server gives): 0 opens
// nothing, p a page for bag slot p - 1 when a bag is there.
TEST_F(InvWindow, TheRememberedBagOpensItsPage) {
    const struct {
        u32 remembered;
        std::vector<u32> pages;
    } rows[] = {
        {0, {}}, {1, {0}}, {2, {1}}, {3, {}}, {5, {}},  // bag slots 2 and 4 hold no bag
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.remembered);
        Open(row.remembered);
        EXPECT_EQ(Pages(), row.pages);
        FrameDestroy(m_inv);
    }
}

TEST_F(InvWindow, BagButtonsOpenTheirBagAndRememberIt) {
    Open(0);
    EXPECT_EQ(Pages(), std::vector<u32>{});
    FrameNotifyParent(Button(1), INV_SLOT_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Pages(), std::vector<u32>{1});
    EXPECT_EQ(PrefGetValue(PREF_VALUE_INVENTORY_BAG), 2u);
    FrameNotifyParent(Button(1), INV_SLOT_NOTIFY_CLICK, 0, 0);  // the open bag's button
    EXPECT_EQ(Pages(), std::vector<u32>{1});
    FrameNotifyParent(Button(0), INV_SLOT_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Pages(), std::vector<u32>{0});
    FrameNotifyParent(Button(3), INV_SLOT_NOTIFY_CLICK, 0, 0);  // no bag there: no page
    EXPECT_EQ(Pages(), std::vector<u32>{});
    EXPECT_EQ(PrefGetValue(PREF_VALUE_INVENTORY_BAG), 1u);
    bool opened = false;
    for (const Notified& n : s_notified)
        opened = opened || (n.childId == 17 && n.notifyId == INV_NOTIFY_BAG_OPENED);
    EXPECT_TRUE(opened);
}

TEST_F(InvWindow, APageClosesWhenItsBagMovesOrGoes) {
    Open(1);
    ASSERT_EQ(Pages(), std::vector<u32>{0});
    More("0x14b 1 0 1\n");  // bags 0 and 1 swapped
    EXPECT_EQ(Pages(), std::vector<u32>{});
    FrameNotifyParent(Button(1), INV_SLOT_NOTIFY_CLICK, 0, 0);
    ASSERT_EQ(Pages(), std::vector<u32>{1});
    More("0x14d 1 11\n");  // bag 11 (now in bag slot 1) taken off
    EXPECT_EQ(Pages(), std::vector<u32>{});
    ExpectConsistent();
}

TEST_F(InvWindow, DropsOnAPageAskTheViewToMoveAndSplitOnlyStacks) {
    Open(1);
    const struct {
        u32 item, split, slot;
        std::vector<uintptr_t> move;
    } rows[] = {
        {10, 1, 4, {10, 0, 4, 1}},  // Shift on the stack of 20: the view asks how many
        {12, 1, 5, {12, 0, 5, 0}},  // Shift on a stack of one moves it whole
        {10, 0, 3, {10, 0, 3, 0}},
    };
    for (const auto& row : rows) {
        s_heardUi.clear();
        const InvSlotDrop drop{row.item, row.split};
        FrameNotifyParent(PageSlot(0, row.slot), INV_SLOT_NOTIFY_DROP, (uintptr_t)&drop, 0);
        EXPECT_EQ(s_heardUi, (std::vector<HeardUi>{{UI_MSG_ITEM_MOVE, row.move}}));
    }
}

TEST_F(InvWindow, BagsDroppedOnTheBagBar) {
    Open(0);
    const struct {
        const char* name;
        u32 item, button;
        std::vector<Cells> sent;
        std::vector<HeardUi> heard;
    } rows[] = {
        {"an unplaced empty bag on an empty button: placed", 102, 3, {{0x6a, 102, 4}}, {}},
        {"an unplaced empty bag on a bag: moved into it", 102, 1, {}, {{UI_MSG_ITEM_MOVE, {102, 1, 255, 0}}}},
        {"a placed bag holding items on another bag: swapped", 100, 1, {{0x73, 0, 1}}, {}},
        {"a placed empty bag on a filled button: moved into it", 101, 0, {{0x7c, 101, 11, 0}}, {}},
        {"armour: taken off into that bag", 30, 1, {{0x4e, 2, 12, 255}}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s_heardUi.clear();
        const InvSlotDrop drop{row.item, 0};
        EXPECT_EQ(
            SentBy([&] { FrameNotifyParent(Button(row.button), INV_SLOT_NOTIFY_DROP, (uintptr_t)&drop, 0); }),
            row.sent);
        EXPECT_EQ(s_heardUi, row.heard);
    }
}


// The window opens as the game view opens it, in the interface's forms and the dialog frame, and
// takes its own measure: the column and the open bag's page below it lie inside the window.
TEST_F(InvWindow, TheOpenBagsPageLiesInsideTheWindow) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("Forms.txt");
    {
        const std::string forms = CbUiFormFile();
        std::ofstream(path, std::ios::binary).write(forms.data(), (std::streamsize)forms.size());
    }
    FrameLoadFormFile(std::u16string(path.begin(), path.end()).c_str());
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
    Open(1);
    FrameAddClass(m_inv, UiCtlDlgProc, 0x41);
    FrameSetForm(m_parent, u"GmView-Dialog");
    FrameSetWidth(m_inv, 0);
    FrameSetHeight(m_inv, 0);
    FrameLayoutPass();

    const FrameRect client = FrameGetClientRect(m_inv);
    auto inside = [&](u32 child) {
        const FrameRect r = FrameGetRect(FrameGetChild(m_inv, child));
        SCOPED_TRACE(testing::Message() << "child " << child << ": " << r.x0 << ", " << r.y0 << " .. " << r.x1
                                        << ", " << r.y1 << " in " << client.x0 << ", " << client.y0 << " .. "
                                        << client.x1 << ", " << client.y1);
        EXPECT_GT(r.y1 - r.y0, 0);
        EXPECT_GE(r.x0, client.x0);
        EXPECT_LE(r.x1, client.x1);
        EXPECT_GE(r.y0, client.y0);
        EXPECT_LE(r.y1, client.y1);
        return r;
    };
    const FrameRect equipment = inside(7), bags = inside(BAGS), page = inside(0);
    // Top to bottom (y up): the equipment panel, the bag bar, the page.
    EXPECT_LE(bags.y1, equipment.y0);
    EXPECT_LE(page.y1, bags.y0);
    // The form's sizes hold: the equipment panel's 300 units and the bag bar's 40.
    EXPECT_EQ(equipment.y1 - equipment.y0, 300);
    EXPECT_EQ(bags.y1 - bags.y0, 40);
}

}  // namespace InvTests
