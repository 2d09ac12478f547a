// The equipment panel and its visibility toggles over the sandbox's player and hero: what the
// panel shows for each, the equip drop, the agent it answers, and toggles that send their bits
// and change only on the server's word.
#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Items/Inventory/Inv.h"
#include "Kx/Ui/Items/Inventory/InvInt.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"

namespace InvEquipmentTests {

using namespace ItemUiTest;

enum : u32 { EQUIP_SETS = 1, SLOT0 = 3, GOLD = 13, CAPE = 15, VIS0 = 17 };

// The drop menus of the toggles: what they were told.
FrameId s_menuWatched = 0;
std::vector<std::pair<u32, uintptr_t>> s_menuHeard;
i32 FakeMenuProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.frameId == s_menuWatched && hdr.msgId >= FRAME_MSG_EX && hdr.msgId < 0x10000000)
        s_menuHeard.push_back({hdr.msgId, wparam});
    return FrameDefProc(hdr, wparam, lparam);
}

class InvEquipment : public Fixture {
protected:
    FrameId m_parent = 0, m_panel = 0;
    void SetUp() override {
        s_menuHeard.clear();
        m_procs.dropMenuProc = FakeMenuProc;
        UseProcs();
        Play(ROAD_THINGS);
        s_notified.clear();
        s_pointerNotifies.clear();
        m_parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr);
        m_panel = FrameCreate(m_parent, 0, 7, InvEquipmentProc, 0, nullptr);
    }
    bool Shown(u32 child) { return FrameIsShown(FrameGetChild(m_panel, child)); }
};

TEST_F(InvEquipment, AHeroShowsNeitherGoldNorCostumesNorToggles) {
    const u32 ownOnly[] = {EQUIP_SETS, GOLD, CAPE, SLOT0 + 7, SLOT0 + 8, VIS0, VIS0 + 1, VIS0 + 2, VIS0 + 3};
    for (u32 agent : {PLAYER_AGENT, HERO_AGENT, PLAYER_AGENT}) {
        SCOPED_TRACE(agent);
        FrameSendMessage(m_panel, INV_EQUIPMENT_MSG_SHOW, agent, 0);
        for (u32 child : ownOnly)
            EXPECT_EQ(Shown(child), agent == PLAYER_AGENT) << "child " << child;
        uintptr_t asked = PLAYER_AGENT;
        FrameBroadcastWords(UI_MSG_INVENTORY_GET_AGENT, {(uintptr_t)&asked});
        EXPECT_EQ(asked, agent);
    }
}

TEST_F(InvEquipment, DroppingEquipsOnTheAgentShownUnlessTheItemIsThere) {
    FrameSendMessage(m_panel, INV_EQUIPMENT_MSG_SHOW, PLAYER_AGENT, 0);
    const FrameId chest = FrameGetChild(m_panel, SLOT0 + 2);
    FrameNotifyParent(chest, INV_SLOT_NOTIFY_EQUIP, 30, 0);  // the coat it wears
    EXPECT_TRUE(s_heardUi.empty());
    FrameNotifyParent(chest, INV_SLOT_NOTIFY_EQUIP, 12, 0);
    EXPECT_EQ(s_heardUi, (std::vector<HeardUi>{{UI_MSG_ITEM_EQUIP, {12, PLAYER_AGENT}}}));
}

TEST_F(InvEquipment, TheStateOfEachToggleFromTheCharactersBits) {
    const struct {
        u32 toggle, bits, state;
    } rows[] = {
        {0, 0x0, 6}, {0, 0x1, 2}, {0, 0x2, 5},  {0, 0x3, 0},  {0, 0xFC, 6}, {1, 0x4, 2}, {1, 0x8, 4},
        {1, 0xC, 0}, {1, 0x0, 3}, {2, 0x30, 1}, {2, 0x10, 2}, {3, 0x80, 4}, {3, 0x0, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "toggle " << row.toggle << " bits " << row.bits);
        EXPECT_EQ(InvVisibilityState(row.toggle, row.bits), row.state);
    }
}

TEST_F(InvEquipment, AToggleSendsItsBitsAndChangesOnlyOnTheServersWord) {
    const FrameId cape = FrameGetChild(m_panel, VIS0);
    const FrameId menu = FrameGetChild(cape, 0);
    ASSERT_TRUE(menu);
    s_menuWatched = menu;
    EXPECT_EQ(SentBy([&] { FrameNotifyParent(menu, 7, 6, 0); }), std::vector<Cells>{});  // already shown
    s_menuHeard.clear();
    EXPECT_EQ(SentBy([&] { FrameNotifyParent(menu, 7, 2, 0); }), (std::vector<Cells>{{0x56, 0x1, 0x3}}));
    EXPECT_TRUE(s_menuHeard.empty());  // nothing changes before the server says so
    FrameBroadcastWords(UI_MSG_STAT_VIS_CHANGED, {0x3, 0x1});
    EXPECT_EQ(s_menuHeard, (std::vector<std::pair<u32, uintptr_t>>{{75, 2}}));
    FrameBroadcastWords(UI_MSG_STAT_VIS_CHANGED, {0xC, 0x5});  // the headgear's bits only
    EXPECT_EQ(s_menuHeard.size(), 1u);
}

// The cape's toggle on the game's own drop menu, worked with the mouse: a click on its button
// opens the list of the toggle's four options, and choosing one sends its bits.
class InvVisibilityMenu : public Fixture {
protected:
    void SetUp() override {
        m_procs.dropMenuProc = UiCtlDropMenuProc;
        UseProcs();
        Play(ROAD_THINGS);
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        m_panel = FrameCreate(m_root, 0, 7, InvEquipmentProc, 0, nullptr);
        FrameSendMessage(m_panel, INV_EQUIPMENT_MSG_SHOW, PLAYER_AGENT, 0);
        FrameSetRect(m_panel, {0, 0}, {1024, 768});
        m_toggle = FrameGetChild(m_panel, VIS0);
        FrameSetRect(m_toggle, {300, 300}, {24, 24});
        FrameLayoutPass();
    }
    void TearDown() override { Mouse(EVENT_MOUSE_MOVE, {1000, 20}); }
    static void Click(FrameId frame) {
        const FrameRect r = FrameGetRect(frame);
        const FrameVec2 at = FrameMapPoint(frame, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        Mouse(EVENT_MOUSE_MOVE, at);
        Mouse(EVENT_MOUSE_DOWN, at, 1);
        Mouse(EVENT_MOUSE_UP, at);
    }
    FrameId Menu() const { return FrameGetChild(m_toggle, 0); }
    FrameId List() const { return FrameGetChild(Menu(), UI_CTL_DROP_MENU_CHILD_ENTRIES); }
    FrameId m_panel = 0, m_toggle = 0;
};

TEST_F(InvVisibilityMenu, AClickOpensTheOptionsAndAChoiceSendsItsBits) {
    ASSERT_TRUE(Menu());
    FrameId button = 0;
    FrameSendMessage(Menu(), UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
    ASSERT_TRUE(button);
    Click(button);
    ASSERT_TRUE(List());
    // The cape's options by value: shown always, 2, 5 and 6, each with its text.
    const std::pair<u32, u32> options[] = {{0, 812}, {2, 813}, {5, 815}, {6, 817}};
    for (u32 i = 0; i < 4; ++i) {
        const FrameId entry = CtlFrameListGetItemFrameId(List(), i);
        ASSERT_TRUE(entry) << i;
        EXPECT_EQ(FrameGetUserData(entry), options[i].first) << i;
    }
    FrameLayoutPass();
    const FrameId two = CtlFrameListGetItemFrameId(List(), 1);
    EXPECT_EQ(SentBy([&] { Click(two); }), (std::vector<Cells>{{0x56, 0x1, 0x3}}));
    EXPECT_FALSE(List());
}

}  // namespace InvEquipmentTests
