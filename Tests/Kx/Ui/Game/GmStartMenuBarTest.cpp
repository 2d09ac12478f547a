// The start menu's bar, popup and icons in the game view, driven by the mouse through the frame
// system's input: the popup's entries, order and side by the bar's quarter of the screen; a
// click on the bar then on an entry, and a press on the bar dragged over the entries, choose
// (over a separator, a short drag or a greyed entry nothing); an entry dragged onto the view
// becomes a placed icon whose place is stored, is clicked, moved and dragged back onto the bar;
// the entries' hot-key texts, the gamepad's actions and the start menu's key.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmStartMenu.h"
#include "Kx/Ui/Game/GmView.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmStartMenuBarTestNs {

constexpr f32 W = 1024, H = 768;
constexpr u32 SEP0 = START_MENU_SEPARATOR_FIRST, SEP1 = SEP0 + 1, SEP2 = SEP0 + 2;
// The dialogs' child codes in the view: the first dialog code plus the dialog.
constexpr u32 FRIENDS_WINDOW = GM_VIEW_CONTROL_DIALOG_FIRST + 13, GUILD_WINDOW = GM_VIEW_CONTROL_DIALOG_FIRST + 14,
              QUEST_WINDOW = GM_VIEW_CONTROL_DIALOG_FIRST + 39;
constexpr u32 FRIENDS_ICON = (u32)GM_VIEW_CONTROL_START_MENU_ICON_FIRST + START_MENU_ITEM_FRIENDS;

class GmStartMenuBarTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        // Only the start menu among the HUD's elements: the others' stand-ins would cover the
        // view and take the clicks.
        for (FrameProc GmUiProcs::*member :
             {&GmUiProcs::hudCinematicProc, &GmUiProcs::hudPerfProc, &GmUiProcs::hudBundleProc, &GmUiProcs::hudChatProc,
              &GmUiProcs::hudCompassProc, &GmUiProcs::hudDamageMonitorProc, &GmUiProcs::hudClockProc,
              &GmUiProcs::hudEffectsProc, &GmUiProcs::hudDistrictProc, &GmUiProcs::hudLevelProgressProc,
              &GmUiProcs::hudMissionProgressProc, &GmUiProcs::hudObserveAutoProc,
              &GmUiProcs::hudObservedPartiesProc, &GmUiProcs::hudSkillBarProc, &GmUiProcs::hudSkillMonitorProc,
              &GmUiProcs::hudSkillWarmupProc, &GmUiProcs::hudStatBarProc, &GmUiProcs::hudTargetProc,
              &GmUiProcs::hudWeaponBarProc})
            procs.*member = nullptr;
        procs.hudStartMenuBarProc = GmStartMenuBarProc;
        procs.hudStartMenuIconProc = GmStartMenuIconProc;
        InstallProcs();
        FrameSetUiSize((u32)W, (u32)H);
        FrameSetInputMode(FRAME_INPUT_MOUSE);
    }

    // The view with its bar at a place (bottom left of the bar, y up).
    FrameId OpenWithBarAt(FrameVec2 at) {
        Open();
        bar = FrameGetChild(view, GM_VIEW_CONTROL_START_MENU_BAR);
        EXPECT_TRUE(bar);
        FrameSetRect(bar, at, {84, 21});
        FrameLayoutPass();
        return bar;
    }
    FrameId Popup() const { return FrameGetChild(bar, START_MENU_BAR_CHILD_POPUP); }
    FrameId Entry(u32 item) const { return FrameGetChild(Popup(), item); }
    bool Checked() const {
        u32 checked = 0;
        FrameSendMessage(bar, CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }
    static FrameVec2 Centre(FrameId frame) {
        const FrameRect r = FrameGetRect(frame);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    // The popup's children from the top.
    std::vector<u32> Slots() const {
        std::vector<std::pair<f32, u32>> found;
        for (FrameId c = FrameEnumChildren(Popup(), FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(Popup(), FRAME_REL_NEXT_CHILD, c))
            found.push_back({-FrameGetRect(c).y1, FrameGetChildId(c)});
        std::sort(found.begin(), found.end());
        std::vector<u32> ids;
        for (const auto& f : found)
            ids.push_back(f.second);
        return ids;
    }
    bool Shown(u32 code) const { return FrameGetChild(view, code) != 0; }

    // The mouse through the frame system's input at a point of the root (the event's point is a
    // fraction of the window, y up as the root's).
    static void Mouse(u32 id, u32 button, FrameVec2 p, u32 held) {
        EvtMouse m{button, 0, p.x / W, p.y / H, held, 0};
        EvtHeader h{0, id, sizeof(m), nullptr, nullptr};
        FrameMouseOnEvent(&h, &m);
        FrameLayoutPass();
    }
    static void Press(FrameVec2 p) { Mouse(EVENT_MOUSE_DOWN, 0, p, 1); }
    static void Release(FrameVec2 p) { Mouse(EVENT_MOUSE_UP, 0, p, 0); }
    static void Move(FrameVec2 p, u32 held) { Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, p, held); }
    // Pressed at one point, moved with the button held through the others, released at the last.
    static void Drag(std::initializer_list<FrameVec2> points) {
        const FrameVec2* p = points.begin();
        Move(*p, 0);
        Press(*p);
        for (const FrameVec2* q = p + 1; q != points.end(); ++q)
            Move(*q, 1);
        Release(*(points.end() - 1));
    }
    static void Click(FrameVec2 p) { Drag({p}); }
    static PrefWindow Stored(u32 item) {
        PrefWindow record;
        PrefGetWindow(StartMenuGetWindowPref(item), &record);
        return record;
    }

    FrameId bar = 0;
};

TEST_F(GmStartMenuBarTest, ThePopupListsTheShownItemsAndOpensTowardTheMiddle) {
    // In an outpost while playing 11 and 13 have no entries; the separators always stand.
    OpenWithBarAt({10, 10});
    StartMenuToggle(bar);
    FrameLayoutPass();
    ASSERT_TRUE(Popup());
    EXPECT_TRUE(Checked());
    EXPECT_EQ(Slots(), (std::vector<u32>{3, 12, 6, SEP0, 16, 14, 5, 4, SEP1, 10, 9, 8, SEP2, 15, 2, 0, 7, 1}));
    // Entries are stacked without gaps at one width.
    const std::vector<u32> slots = Slots();
    for (size_t i = 1; i < slots.size(); ++i) {
        const FrameRect above = FrameGetRect(FrameGetChild(Popup(), slots[i - 1]));
        const FrameRect below = FrameGetRect(FrameGetChild(Popup(), slots[i]));
        EXPECT_FLOAT_EQ(above.y0, below.y1) << i;
        EXPECT_FLOAT_EQ(above.x1 - above.x0, below.x1 - below.x0) << i;
    }
    StartMenuToggle(bar);
    FrameLayoutPass();
    EXPECT_FALSE(Popup());
    EXPECT_FALSE(Checked());

    // By the bar's quarter of the 1,024 x 768 view: toward the middle, overlapping the bar by
    // 15, the edges on the bar's side aligned, the wide border on the bar's side.
    struct Case {
        FrameVec2 at;
        bool right, upper;
    };
    for (const Case& c : {Case{{10, 10}, false, false}, Case{{930, 10}, true, false}, Case{{10, 737}, false, true},
                          Case{{930, 737}, true, true}}) {
        FrameSetRect(bar, c.at, {84, 21});
        FrameLayoutPass();
        StartMenuToggle(bar);
        FrameLayoutPass();
        const FrameRect b = FrameGetRect(bar), p = FrameGetRect(Popup()), e = FrameGetRect(Entry(3));
        EXPECT_GE(p.x1 - p.x0, 180 + 4 + 10);
        if (c.upper) {
            EXPECT_FLOAT_EQ(p.y1, b.y0 + 15) << c.at.x << "," << c.at.y;
            EXPECT_FLOAT_EQ(p.y1 - e.y1, 24);
        } else {
            EXPECT_FLOAT_EQ(p.y0, b.y1 - 15) << c.at.x << "," << c.at.y;
            EXPECT_FLOAT_EQ(p.y1 - e.y1, 10);
        }
        if (c.right) {
            EXPECT_FLOAT_EQ(p.x1, b.x1) << c.at.x << "," << c.at.y;
            EXPECT_FLOAT_EQ(e.x0 - p.x0, 10);
        } else {
            EXPECT_FLOAT_EQ(p.x0, b.x0) << c.at.x << "," << c.at.y;
            EXPECT_FLOAT_EQ(e.x0 - p.x0, 4);
        }
        StartMenuToggle(bar);
    }

    // Observing a game: the leave entry replaces the select entry, the party the search.
    FrameDestroy(view);
    world.mapKind = 1;
    world.observing = true;
    OpenWithBarAt({10, 10});
    StartMenuToggle(bar);
    FrameLayoutPass();
    EXPECT_EQ(Slots(), (std::vector<u32>{3, 12, 6, SEP0, 16, 13, 5, 4, SEP1, 11, 9, 8, SEP2, 15, 2, 0, 7, 1}));
}

TEST_F(GmStartMenuBarTest, AClickThenAClickOrAPressDraggedOverTheEntriesChooses) {
    OpenWithBarAt({10, 10});
    const FrameVec2 onBar = Centre(bar);
    // Click, then click an entry: the friends list opens and the popup goes.
    Click(onBar);
    ASSERT_TRUE(Popup());
    EXPECT_TRUE(Checked());
    Click(Centre(Entry(START_MENU_ITEM_FRIENDS)));
    EXPECT_TRUE(Shown(FRIENDS_WINDOW));
    EXPECT_FALSE(Popup());
    EXPECT_FALSE(Checked());

    // A press that moves less than 4 units is a click: the popup stays for the next click, and
    // a click on the bar closes it.
    Drag({onBar, {onBar.x + 2, onBar.y + 2}});
    ASSERT_TRUE(Popup());
    Click(onBar);
    EXPECT_FALSE(Popup());

    // Pressed on the bar, dragged over the entries and released over a separator or outside
    // every entry: nothing is chosen and the popup stays. Released over an entry: it is chosen.
    auto pressDragRelease = [&](auto target) {
        Move(onBar, 0);
        Press(onBar);
        Move({onBar.x, onBar.y + 30}, 1);
        ASSERT_TRUE(Popup());
        const FrameVec2 to = target();
        Move(to, 1);
        Release(to);
    };
    pressDragRelease([&] { return Centre(FrameGetChild(Popup(), SEP1)); });
    ASSERT_TRUE(Popup());
    EXPECT_FALSE(Shown(QUEST_WINDOW));
    Click(onBar);
    pressDragRelease([] { return FrameVec2{600, 600}; });
    ASSERT_TRUE(Popup());
    Click(onBar);
    pressDragRelease([&] { return Centre(Entry(START_MENU_ITEM_QUEST)); });
    EXPECT_TRUE(Shown(QUEST_WINDOW));
    EXPECT_FALSE(Popup());

    // In a game map the observers' select entry is shown greyed: its click does nothing and the
    // popup stays.
    FrameDestroy(view);
    world.mapKind = 1;
    OpenWithBarAt({10, 10});
    Click(Centre(bar));
    const FrameId greyed = Entry(START_MENU_ITEM_OBSERVE_SELECT);
    ASSERT_TRUE(greyed);
    u32 color = 0;
    FrameSendMessage(FrameGetChild(greyed, START_MENU_ENTRY_CHILD_LABEL), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
    EXPECT_EQ(color, 0xFFA0A0A0u);
    FrameSendMessage(FrameGetChild(Entry(START_MENU_ITEM_FRIENDS), START_MENU_ENTRY_CHILD_LABEL), CTLTEXT_MSG_GET_COLOR,
                     0, (uintptr_t)&color);
    EXPECT_EQ(color, 0xFFFFEAB8u);
    Click(Centre(greyed));
    EXPECT_TRUE(Popup());
    EXPECT_FALSE(Shown(GM_VIEW_CONTROL_DIALOG_FIRST + 26));
}

TEST_F(GmStartMenuBarTest, AnEntryDraggedOntoTheViewIsPlacedThenClickedMovedAndDraggedBackOntoTheBar) {
    OpenWithBarAt({10, 10});
    // Moved less than 4 units from an entry: a click.
    Click(Centre(bar));
    const FrameVec2 guild = Centre(Entry(START_MENU_ITEM_GUILD));
    Drag({guild, {guild.x + 3, guild.y}});
    EXPECT_TRUE(Shown(GUILD_WINDOW));
    EXPECT_FALSE(Shown((u32)GM_VIEW_CONTROL_START_MENU_ICON_FIRST + START_MENU_ITEM_GUILD));

    // Dragged to (60, 700): the icon's bottom left lands 12 units below and left of the
    // pointer, anchored to the nearest edges (left and top), and the popup goes.
    Click(Centre(bar));
    const FrameVec2 friends = Centre(Entry(START_MENU_ITEM_FRIENDS));
    Drag({friends, {friends.x + 10, friends.y}, {60, 700}});
    ASSERT_TRUE(Shown(FRIENDS_ICON));
    EXPECT_FALSE(Popup());
    EXPECT_TRUE(StartMenuIsIconPlaced(START_MENU_ITEM_FRIENDS));
    EXPECT_EQ(Stored(START_MENU_ITEM_FRIENDS).flags, 0x1u | 0x4u | 0x8u);
    const FrameId icon = FrameGetChild(view, FRIENDS_ICON);
    EXPECT_FLOAT_EQ(FrameGetRect(icon).x0, 48);
    EXPECT_FLOAT_EQ(FrameGetRect(icon).y0, 688);
    EXPECT_FALSE(Shown(FRIENDS_WINDOW));

    // Moved less than 8 units: a click, which opens the item.
    const FrameVec2 onIcon = Centre(icon);
    Drag({onIcon, {onIcon.x + 5, onIcon.y + 5}});
    EXPECT_TRUE(Shown(FRIENDS_WINDOW));
    EXPECT_TRUE(FrameIsValid(icon));

    // Dragged to (900, 50): placed there, anchored right and bottom.
    Drag({onIcon, {onIcon.x + 10, onIcon.y}, {900, 50}});
    const FrameId moved = FrameGetChild(view, FRIENDS_ICON);
    ASSERT_TRUE(moved);
    EXPECT_FLOAT_EQ(FrameGetRect(moved).x0, 888);
    EXPECT_FLOAT_EQ(FrameGetRect(moved).y0, 38);
    EXPECT_EQ(Stored(START_MENU_ITEM_FRIENDS).flags, 0x1u | 0x10u | 0x20u);

    // Made again from the stored place with the view.
    FrameDestroy(view);
    OpenWithBarAt({10, 10});
    ASSERT_TRUE(Shown(FRIENDS_ICON));
    EXPECT_FLOAT_EQ(FrameGetRect(FrameGetChild(view, FRIENDS_ICON)).x0, 888);

    // Dragged onto the bar: removed, stored as not placed.
    const FrameVec2 again = Centre(FrameGetChild(view, FRIENDS_ICON));
    Drag({again, {again.x - 10, again.y}, Centre(bar)});
    EXPECT_FALSE(Shown(FRIENDS_ICON));
    EXPECT_EQ(Stored(START_MENU_ITEM_FRIENDS).flags, 3u);
    EXPECT_FALSE(StartMenuIsIconPlaced(START_MENU_ITEM_FRIENDS));
}

TEST_F(GmStartMenuBarTest, EntriesShowTheirBoundKeysAndAnswerTheGamepadAndTheKeyTogglesThePopup) {
    // Key 40 is bound to the friends list's action; the guild's action has no key.
    u32 remap[KEY_REMAP_COUNT] = {};
    remap[40] = 185;
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap);
    OpenWithBarAt({10, 10});
    StartMenuToggle(bar);
    FrameLayoutPass();
    const FrameId friends = Entry(START_MENU_ITEM_FRIENDS), guild = Entry(START_MENU_ITEM_GUILD);
    const FrameId key = FrameGetChild(friends, START_MENU_ENTRY_CHILD_KEY);
    ASSERT_TRUE(key);
    TArray<char16_t> coded;
    FrameSendMessage(key, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(ConstKeyGetName(40)));
    EXPECT_FALSE(FrameGetChild(guild, START_MENU_ENTRY_CHILD_KEY));
    // Desired widths: the icon's 24, the label, 4, and the key's column (30 for a narrow name;
    // none without a key).
    const f32 keyWidth = FrameMeasure(key, {0, 0}).x;
    const f32 keyColumn = keyWidth <= 26 ? 30 : keyWidth + 8;
    for (const auto& [entry, column] : {std::pair{friends, keyColumn}, std::pair{guild, 0.0f}}) {
        const f32 label = FrameMeasure(FrameGetChild(entry, START_MENU_ENTRY_CHILD_LABEL), {0, 0}).x;
        EXPECT_FLOAT_EQ(FrameMeasure(entry, {0, 0}).x, 24 + label + 4 + column);
        EXPECT_FLOAT_EQ(FrameMeasure(entry, {0, 0}).y, 24);
    }

    // The gamepad's second action closes the popup; the first chooses.
    u32 handled = 0;
    FrameGamepadMsg action{0, 2};
    FrameMsgSend(FrameFromId(guild), FRAME_MSG_GAMEPAD_ACTION, (uintptr_t)&action, (uintptr_t)&handled);
    EXPECT_EQ(handled, 1u);
    EXPECT_FALSE(Popup());
    StartMenuToggle(bar);
    FrameLayoutPass();
    action.value = 1;
    FrameMsgSend(FrameFromId(Entry(START_MENU_ITEM_FRIENDS)), FRAME_MSG_GAMEPAD_ACTION, (uintptr_t)&action, (uintptr_t)&handled);
    EXPECT_TRUE(Shown(FRIENDS_WINDOW));
    EXPECT_FALSE(Popup());

    // The start menu's key action opens and closes the popup.
    GmViewFixture::Press(303);
    FrameLayoutPass();
    EXPECT_TRUE(Popup());
    EXPECT_TRUE(Checked());
    GmViewFixture::Press(303);
    EXPECT_FALSE(Popup());
}

}  // namespace GmStartMenuBarTestNs
