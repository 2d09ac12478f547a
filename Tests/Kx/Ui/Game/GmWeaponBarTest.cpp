// The weapon bar on the real frame system: its grids and gaps, switching (lit at once, one at a
// time, refused, the item client's answer taken whichever set it names), the current set's key
// and a carried bundle, the action key's report, drops, the key glyphs and the shaded square's
// hit test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrDevice.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmWeaponBarTestNs {

using TestSupport::GmFakeWorld;

constexpr u32 SELF = 4, SLOT = 0x10000000;
constexpr u32 SWITCH = 70, CYCLE = 71;
// Items: 11/12 the first set's weapon and off-hand, 21 the second's weapon; 30 a sword to drop,
// 31 a rune (no hand item), 32 an item whose details are not known.
constexpr u32 SWORD = 30, RUNE = 31, UNKNOWN = 32;

u32 s_active = 0, s_bundle = 0;
bool s_actionKey = false;
std::vector<std::string> s_calls;

i32 RecordingRootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_ITEM_EQUIP) {
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        s_calls.push_back("equip " + std::to_string(w[0]) + " on " + std::to_string(w[1]));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmWeaponBarTest : public UiWindowFixture {
protected:
    void SetUp() override {
        SetRootProc(RecordingRootProc);
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);
        FrameLayoutPass();
        FrameRegisterBroadcast(Root(), UI_MSG_ITEM_EQUIP);
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        for (u32 set = 0; set < 4; ++set)
            PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + set, 1);
        GmUiProcs procs{};
        procs.itemGetActiveWeaponSet = [] { return s_active; };
        procs.itemGetWeaponSet = [](u32 set, u32* weapon, u32* offHand) {
            *weapon = set == 0 ? 11 : set == 1 ? 21 : 0;
            *offHand = set == 0 ? 12 : 0;
        };
        procs.itemHasDetail = [](u32 item) { return item == UNKNOWN ? 0u : 1u; };
        procs.itemGetTypeClassMask = [](u32 item) { return item == SWORD ? 0x1u : item == RUNE ? 0x8u : 0x2u; };
        procs.charAgentGetBundle = [](u32 agent) { return agent == SELF ? s_bundle : 0; };
        procs.charDropBundle = [] { s_calls.push_back("drop bundle"); };
        procs.charSwitchEquipSet = [](u32 set) { s_calls.push_back("switch " + std::to_string(set)); };
        procs.charSendEquipSetAction = [](u32 agent, u32 weapon, u32 offHand) {
            s_calls.push_back("report " + std::to_string(agent) + " " + std::to_string(weapon) + " " +
                              std::to_string(offHand));
        };
        procs.actionKeyIsHeld = [] { return s_actionKey; };
        GmSetUiProcs(&procs);
        world.controlled = SELF;
        s_active = s_bundle = 0;
        s_actionKey = false;
        s_calls.clear();
    }
    void TearDown() override {
        DestroyRoot();
        GmSetUiProcs(nullptr);
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    // A bar of four 52-unit cells in a row at (100, 100).
    FrameId CreateBar() {
        const FrameId bar = FrameCreate(Root(), 0, 113, GmWeaponBarProc, 0, u"WeaponBar");
        FrameSetRect(bar, {100, 100}, {208, 52});
        FrameLayoutPass();
        return bar;
    }
    // Runs the shade animations to their ends.
    static void Settle() {
        const float seconds[2] = {0.5f, 0.5f};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
    }
    // Whether a slot is lit: only a lit slot's full square takes a point 2 units in from its
    // lower-left corner.
    static bool Lit(FrameId bar, u32 set) {
        const FrameRect r = FrameGetRect(FrameGetChild(bar, SLOT + set));
        return FrameHitTest(FrameGetChild(bar, SLOT + set), {r.x0 + 2, r.y0 + 2}) == 1;
    }
    static void Drop(FrameId slot, u32 item) {
        uintptr_t accepted = 0;
        const FrameDragMsg drag{0, 0, DRAG_TYPE_ITEM, &item, (uintptr_t)&accepted, 0, 0};
        FrameMsgSend(FrameFromId(slot), FRAME_MSG_DROP, (uintptr_t)&drag, 0);
    }
    GmFakeWorld world;
};

// The grid's columns follow the bar's aspect; cells overlap by a quarter.
TEST_F(GmWeaponBarTest, GridsFollowTheAspect) {
    struct Case {
        float width, height;
        u32 columns;
        float cell;
    };
    const Case cases[] = {
        {208, 52, 4, 52},            // 4:1, one row; the height limits the cell
        {100, 100, 2, 100 / 1.75f},  // square: 2 x 2
        {52, 208, 1, 52},            // 1:4, one column
        {300, 100, 4, 300 / 3.25f},  // 3 lies 1 from 4 and 2 from 1: a row, the width limits
        {160, 100, 2, 100 / 1.75f},  // 1.6 lies nearest 1
        {100, 0, 4, 0},              // no height
    };
    for (const Case& c : cases) {
        const GmWeaponBarGrid g = GmWeaponBarGridFor(c.width, c.height);
        EXPECT_EQ(g.columns, c.columns) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(g.cell, c.cell) << c.width << " x " << c.height;
    }
    // A tie between 1 (0.25) and 2 (1.0) takes the fewer columns.
    EXPECT_EQ(GmWeaponBarGridFor(62.5f, 100).columns, 1u);

    // Measures, and the places of the slots with set 2's preference clear (a gap).
    PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + 1, 0);
    const FrameId bar = CreateBar();
    EXPECT_EQ(FrameMeasure(bar, {208, 52}).x, 169.0f);
    EXPECT_EQ(FrameMeasure(bar, {208, 52}).y, 52.0f);
    EXPECT_FLOAT_EQ(FrameMeasure(bar, {100, 100}).x, 100.0f);
    EXPECT_FALSE(FrameGetChild(bar, SLOT + 1));
    auto place = [bar](u32 set) {
        const FrameRect b = FrameGetRect(bar), r = FrameGetRect(FrameGetChild(bar, SLOT + set));
        return std::vector<float>{r.x0 - b.x0, r.y0 - b.y0, r.x1 - r.x0, r.y1 - r.y0};
    };
    EXPECT_EQ(place(0), (std::vector<float>{0, 0, 52, 52}));
    EXPECT_EQ(place(2), (std::vector<float>{78, 0, 52, 52}));
    EXPECT_EQ(place(3), (std::vector<float>{117, 0, 52, 52}));
    // The preference brings the slot back in its place; clearing one takes it away.
    PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + 1, 1);
    FrameLayoutPass();
    ASSERT_TRUE(FrameGetChild(bar, SLOT + 1));
    EXPECT_EQ(place(1), (std::vector<float>{39, 0, 52, 52}));
    PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + 3, 0);
    EXPECT_FALSE(FrameGetChild(bar, SLOT + 3));
    // Square: 2 x 2, the first row at the top, the second a quarter cell over it.
    FrameSetRect(bar, {100, 100}, {100, 100});
    FrameLayoutPass();
    const float cell = 100 / 1.75f;
    const std::vector<float> top = place(0), right = place(1), below = place(2);
    EXPECT_NEAR(top[1], 100 - cell, 0.5);
    EXPECT_NEAR(right[0], 0.75f * cell, 0.5);
    EXPECT_NEAR(below[0], 0, 0.5);
    EXPECT_NEAR(below[1], 100 - 1.75f * cell, 0.5);
    FrameDestroy(bar);
}

// A switch lights the new slot at once and asks once; a second switch while the first is
// pending does nothing; a refusal lights the current set again; the item client's answer is
// taken whichever set it names (the character holds that one), and clears the pending switch.
TEST_F(GmWeaponBarTest, SwitchesAreLitAtOnceAndFollowTheItemClient) {
    const FrameId bar = CreateBar();
    Settle();
    EXPECT_TRUE(Lit(bar, 0));
    FrameSendMessage(bar, SWITCH, 2, 0);
    Settle();
    EXPECT_TRUE(Lit(bar, 2));
    EXPECT_FALSE(Lit(bar, 0));
    FrameSendMessage(bar, SWITCH, 3, 0);  // pending: ignored
    EXPECT_EQ(s_calls, (std::vector<std::string>{"switch 2"}));
    FrameBroadcastWords(UI_MSG_ITEM_NOTICE_13B, {0, 1});
    Settle();
    EXPECT_TRUE(Lit(bar, 0));
    EXPECT_FALSE(Lit(bar, 2));

    FrameSendMessage(bar, SWITCH, 1, 0);
    FrameBroadcastWords(UI_MSG_ITEM_WEAPON_SET_ACTIVE, {7, 3});  // not the set asked for
    Settle();
    EXPECT_TRUE(Lit(bar, 3));
    EXPECT_FALSE(Lit(bar, 1));
    // 3 is now the current set: its key sends nothing; another switch goes out again.
    FrameSendMessage(bar, SWITCH, 3, 0);
    FrameSendMessage(bar, SWITCH, 1, 0);
    FrameBroadcastWords(UI_MSG_ITEM_WEAPON_SET_ACTIVE, {7, 1});
    // An answer with nothing pending is still the character's set; one past the sets is not.
    FrameBroadcastWords(UI_MSG_ITEM_WEAPON_SET_ACTIVE, {7, 2});
    FrameBroadcastWords(UI_MSG_ITEM_WEAPON_SET_ACTIVE, {7, 9});
    Settle();
    EXPECT_TRUE(Lit(bar, 2));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"switch 2", "switch 1", "switch 1"}));
    // A set whose slot is off, and sets past the four, are not switched to.
    PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + 0, 0);
    FrameSendMessage(bar, SWITCH, 0, 0);
    FrameSendMessage(bar, SWITCH, 4, 0);
    EXPECT_EQ(s_calls.size(), 3u);
    FrameDestroy(bar);
}

// The current set's key with a bundle drops it and sends no switch; next with only one set
// enabled lands on the current set and drops the bundle; with the action key held the set's
// items are reported; next and previous skip the sets that are off.
TEST_F(GmWeaponBarTest, TheCurrentSetsKeyDropsABundleAndTheActionKeyReports) {
    const FrameId bar = CreateBar();
    s_bundle = 77;
    FrameSendMessage(bar, SWITCH, 0, 0);
    for (u32 set : {1u, 2u, 3u})
        PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + set, 0);
    FrameSendMessage(bar, CYCLE, 1, 0);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"drop bundle", "drop bundle"}));
    s_calls.clear();
    s_bundle = 0;
    s_actionKey = true;
    FrameSendMessage(bar, SWITCH, 0, 0);  // current, no bundle: only the report
    PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + 1, 1);
    PrefSetFlag(GM_PREF_FLAG_WEAPON_SET_FIRST + 3, 1);
    FrameSendMessage(bar, CYCLE, 0, 0);  // previous from 0: 3 (2 is off); set 3 holds nothing
    FrameBroadcastWords(UI_MSG_ITEM_WEAPON_SET_ACTIVE, {7, 3});
    FrameSendMessage(bar, CYCLE, 1, 0);  // next from 3: 0
    FrameBroadcastWords(UI_MSG_ITEM_WEAPON_SET_ACTIVE, {7, 0});
    FrameSendMessage(bar, CYCLE, 1, 0);  // next from 0: 1
    EXPECT_EQ(s_calls, (std::vector<std::string>{"report 4 11 12", "switch 3", "switch 0", "report 4 11 12",
                                                 "switch 1", "report 4 21 0"}));
    FrameDestroy(bar);
}

// A hand item dropped on the lit slot equips on the character; on another slot it switches
// first; while a switch is pending a drop on another slot does nothing; other items are
// neither accepted nor taken.
TEST_F(GmWeaponBarTest, DroppedWeaponsSwitchThenEquip) {
    const FrameId bar = CreateBar();
    auto accepted = [&](u32 item) {
        uintptr_t word = 0;
        const FrameDragMsg drag{0, 0, DRAG_TYPE_ITEM, &item, (uintptr_t)&word, 0, 0};
        FrameMsgSend(FrameFromId(FrameGetChild(bar, SLOT + 1)), FRAME_MSG_DRAG_OVER, (uintptr_t)&drag, 0);
        return word;
    };
    EXPECT_EQ(accepted(SWORD), 6u);
    EXPECT_EQ(accepted(RUNE), 0u);
    EXPECT_EQ(accepted(UNKNOWN), 0u);
    Drop(FrameGetChild(bar, SLOT + 0), SWORD);
    Drop(FrameGetChild(bar, SLOT + 2), SWORD);
    Drop(FrameGetChild(bar, SLOT + 3), SWORD);  // 2 pending
    Drop(FrameGetChild(bar, SLOT + 2), RUNE);
    Drop(FrameGetChild(bar, SLOT + 2), UNKNOWN);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"equip 30 on 4", "switch 2", "equip 30 on 4"}));
    FrameDestroy(bar);
}

// Glyphs: F1..F12 at 10..21, '0' and '_' at 9, digits and keypad digits at 0..8, others 24.
TEST_F(GmWeaponBarTest, KeyGlyphs) {
    const u32 cases[][2] = {{32, 10}, {43, 21}, {48, 9}, {95, 9}, {49, 0}, {57, 8}, {96, 0}, {104, 8},
                            {31, 24}, {44, 24}, {58, 24}, {105, 24}, {117, 24}, {0, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(GmWeaponBarGlyph(c[0]), c[1]) << c[0];
}

// The hit test takes the shaded square: an unlit slot of 52 answers from 6.5 to 45.5 only.
TEST_F(GmWeaponBarTest, AnUnlitSlotAnswersWithinItsShadedSquare) {
    const FrameId bar = CreateBar();
    const FrameId slot = FrameGetChild(bar, SLOT + 1);
    const FrameRect r = FrameGetRect(slot);
    EXPECT_EQ(FrameHitTest(slot, {r.x0 + 6, r.y0 + 20}), 0u);
    EXPECT_EQ(FrameHitTest(slot, {r.x0 + 7, r.y0 + 20}), 1u);
    EXPECT_EQ(FrameHitTest(slot, {r.x0 + 45, r.y0 + 45}), 1u);
    EXPECT_EQ(FrameHitTest(slot, {r.x0 + 46, r.y0 + 20}), 0u);
    EXPECT_EQ(FrameHitTest(slot, {r.x0 + 20, r.y0 + 46}), 0u);
    FrameDestroy(bar);
}

// Painting builds each slot's icon (the background's halves and the set's item icons, at most
// six layers) and keeps it through contents, icons and key changes and a new size; destroying
// the bar releases every model and texture (checked by the leak checker).
TEST_F(GmWeaponBarTest, SlotsPaintTheirSetsThroughChanges) {
    GrFake::ScopedDevice device;
    GrDeviceSetDefault(device.Get());
    const FrameId bar = CreateBar();
    // A content pass repaints the slots, at the size the layout gave them.
    auto paint = [bar](float width, float height) {
        FrameSetRect(bar, {100, 100}, {width, height});
        FrameLayoutPass();
        for (u32 set = 0; set < 4; ++set)
            FrameInvalidateContent(FrameGetChild(bar, SLOT + set));
        FrameContentUpdate(0.016f);
    };
    paint(208, 52);
    u32 remap[KEY_REMAP_COUNT];
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
    remap[32] = 129;  // F1 switches to the first set
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap);
    FrameBroadcastWords(UI_MSG_ITEM_WEAPON_SET_CHANGED, {7, 1});
    FrameBroadcastWords(UI_MSG_ITEM_ICON_FORGOTTEN, {11});
    FrameSendMessage(bar, SWITCH, 1, 0);
    s_active = 1;
    FrameBroadcastWords(UI_MSG_ITEM_WEAPON_SET_ACTIVE, {7, 1});
    paint(160, 40);  // a repaint lights the item client's set at once
    EXPECT_TRUE(Lit(bar, 1));
    EXPECT_FALSE(Lit(bar, 0));
    FrameDestroy(bar);
    // A second bar may follow the first.
    FrameDestroy(CreateBar());
}

}  // namespace GmWeaponBarTestNs
