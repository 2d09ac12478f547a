// The skill bar on real frames: its grid and modes, locked in a game map (a click uses the skill)
// and unlocked in an outpost (a click opens the deck builder or starts a drag), key labels that
// follow the key remap table, the slot state the character client reports, and the drags and
// drops that arrange and replace skills.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/LogLines.h"

namespace GmSkBarTests {

using namespace SkillsTest;

constexpr u32 SELF = 10, HERO = 20;
constexpr u32 STYLE_HUD_OUTPOST = 0xE000, STYLE_HUD_GAME = 0xC000;

std::vector<u32> s_deckOpened;
i32 DeckBuilderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_DECK_BUILDER_OPEN)
        s_deckOpened.push_back((u32)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

// The first skill of the table the test holds for.
template <class F>
u32 FindSkill(F&& f, u32 after = 0) {
    for (u32 id = after + 1; id < SKILLS; ++id)
        if (f(*ConstSkillGet(id)))
            return id;
    return 0;
}

class GmSkBarTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = SELF;
        s_deckOpened.clear();
        m_listener = FrameCreate(root, 0, 99, DeckBuilderProc, 0, nullptr);
        FrameRegisterBroadcast(m_listener, UI_MSG_DECK_BUILDER_OPEN);
    }
    void TearDown() override {
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Bar(u32 style, u32 agent, FrameVec2 at = {100, 100}, FrameVec2 size = {400, 50}) {
        const FrameId bar = FrameCreate(root, style, 1, GmSkBarProc, 0, nullptr);
        FrameSetRect(bar, at, size);
        FrameSendMessage(bar, GM_SK_BAR_MSG_SET_AGENT, agent, 0);
        Pass();
        return bar;
    }
    static FrameId Slot(FrameId bar, u32 k) { return FrameGetChild(bar, k); }
    static FrameId ImageOf(FrameId bar, u32 k) { return FrameGetChild(Slot(bar, k), GM_SK_SLOT_CHILD_IMAGE); }
    // The centre of slot k in root coordinates.
    static FrameVec2 CentreOf(FrameId bar, u32 k) {
        const FrameRect r = FrameGetRect(Slot(bar, k));
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    void ClickSlot(FrameId bar, u32 k) {
        const FrameVec2 c = CentreOf(bar, k);
        Click(c.x, c.y);
    }
    // A drag of slot `from` of `bar` dropped on slot `to` of `target`, with the mouse.
    void DragSlot(FrameId bar, u32 from, FrameId target, u32 to) {
        const FrameVec2 a = CentreOf(bar, from), b = CentreOf(target, to);
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, a.x, a.y, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, a.x, a.y, 1);
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, (a.x + b.x) / 2, (a.y + b.y) / 2, 1);
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, b.x, b.y, 1);
        FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, b.x, b.y, 0);
        Pass();
    }
    // The drag query and drop of a skill card (no slot) or record, as the frame system sends them.
    uintptr_t Query(FrameId slot, const SkillDragData& data) {
        uintptr_t accepted = 0;
        const FrameDragMsg drag{0, 0, GM_DRAG_SKILL, &data, (uintptr_t)&accepted, 0, 0};
        FrameMsgSend(FrameFromId(slot), FRAME_MSG_DRAG_OVER, (uintptr_t)&drag, 0);
        return accepted;
    }
    void Drop(FrameId slot, const SkillDragData& data) {
        uintptr_t accepted = GM_SK_DRAG_ANSWER_PLACE;
        const FrameDragMsg drag{0, 0, GM_DRAG_SKILL, &data, (uintptr_t)&accepted, 0, 0};
        FrameMsgSend(FrameFromId(slot), FRAME_MSG_DROP, (uintptr_t)&drag, 0);
    }
    FrameId m_listener = 0;
    TestSupport::GmFakeWorld m_world;  // the skill images ask the game's world of weapons and targets
};

// ---- Grid and modes -------------------------------------------------------------------------

TEST_F(GmSkBarTest, GridsBySize) {
    struct Case {
        float w, h;
        bool singleRow;
        u32 columns, rows;
        float size;
    } cases[] = {
        {400, 50, false, 8, 1, 50}, {100, 100, false, 2, 4, 25}, {50, 400, false, 1, 8, 50},
        {200, 100, false, 4, 2, 50}, {400, 0, false, 8, 1, 0},   {100, 100, true, 8, 1, 12.5f},
        {800, 50, true, 8, 1, 50},
    };
    for (const Case& c : cases) {
        const GmSkBarGrid g = GmSkBarComputeGrid(c.w, c.h, c.singleRow);
        EXPECT_EQ(g.columns, c.columns) << c.w << " x " << c.h;
        EXPECT_EQ(g.rows, c.rows) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(g.size, c.size) << c.w << " x " << c.h;
    }
    // Laid out row-major from the top left (the y axis points up).
    const FrameId bar = Bar(0, SELF, {100, 100}, {100, 100});
    const FrameRect first = FrameGetRect(Slot(bar, 0)), second = FrameGetRect(Slot(bar, 1)),
                    third = FrameGetRect(Slot(bar, 2)), last = FrameGetRect(Slot(bar, 7));
    EXPECT_FLOAT_EQ(first.x0, 100);
    EXPECT_FLOAT_EQ(first.y1, 200);
    EXPECT_FLOAT_EQ(first.x1 - first.x0, 25);
    EXPECT_FLOAT_EQ(second.x0, 125);
    EXPECT_FLOAT_EQ(third.x0, 100);
    EXPECT_FLOAT_EQ(third.y1, 175);
    EXPECT_FLOAT_EQ(last.y0, 100);
    FrameVec2 dims{};
    FrameSendMessage(bar, GM_SK_BAR_MSG_GET_ICON_DIMS, (uintptr_t)&dims, 0);
    EXPECT_FLOAT_EQ(dims.x, 25);
    EXPECT_FLOAT_EQ(FrameMeasure(bar, {400, 50}).x, 400);
}

TEST_F(GmSkBarTest, EdgesAndModeRows) {
    struct Edge {
        float x, y, w, h;
        u32 edge;
    } edges[] = {{100, 10, 400, 50, 0}, {100, 700, 400, 50, 3}, {10, 100, 50, 400, 1}, {900, 100, 50, 400, 2}};
    for (const Edge& e : edges)
        EXPECT_EQ(GmSkBarEdgeOf(e.x, e.y, e.w, e.h, 1024, 768), e.edge) << e.x << " " << e.y;
    struct Row {
        u32 type, edge, art;
        float margins[4];
        u32 tipFlags, tipAnchor;
        float tipX, tipY;
        u32 mirror;
    } rows[] = {
        {0, 0, 143021, {16, 11, 16, 7}, 0xA, 3, 0, 18, 0},   {0, 1, 143022, {11, 16, 7, 16}, 0xC, 0xA, 18, 0, 0},
        {0, 2, 143022, {7, 16, 11, 16}, 0xA, 0xC, -18, 0, 1}, {0, 3, 143021, {16, 7, 16, 11}, 3, 0xA, 0, -18, 2},
        {1, 0, 143023, {16, 11, 16, 7}, 0xA, 3, 0, 18, 0},   {1, 1, 143024, {11, 16, 7, 16}, 0xC, 0xA, 18, 0, 0},
        {1, 2, 143024, {7, 16, 11, 16}, 0xA, 0xC, -18, 0, 1}, {1, 3, 143023, {16, 7, 16, 11}, 3, 0xA, 0, -18, 2},
    };
    for (const Row& r : rows) {
        const GmSkBarMode& m = GmSkBarModeOf(r.edge, r.type);
        EXPECT_EQ(m.artFile, r.art);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(m.margins[i], r.margins[i]) << r.type << " " << r.edge;
        EXPECT_EQ(m.tipFlags, r.tipFlags);
        EXPECT_EQ(m.tipAnchor, r.tipAnchor);
        EXPECT_EQ(m.tipOffset.x, r.tipX);
        EXPECT_EQ(m.tipOffset.y, r.tipY);
        EXPECT_EQ(m.mirror, r.mirror);
    }
}

// ---- Locked and unlocked --------------------------------------------------------------------

// In an outpost the HUD bar is unlocked: a click opens the deck builder for the agent. In a game
// map it is locked: a click uses the slot's skill; an empty slot does nothing.
TEST_F(GmSkBarTest, OutpostOpensTheDeckBuilderGameMapUsesTheSkill) {
    const u32 skill = FindSkill([](const ConstSkill& s) { return s.name != 0; });
    s_world.bar = {{2, {skill, 0}}};
    s_world.mapKind = 0;
    const FrameId outpost = Bar(STYLE_HUD_OUTPOST, SELF);
    ClickSlot(outpost, 2);
    EXPECT_EQ(s_deckOpened, std::vector<u32>{SELF});
    EXPECT_TRUE(s_world.hotkeys.empty());
    FrameDestroy(outpost);

    s_world.mapKind = 1;
    const FrameId game = Bar(STYLE_HUD_GAME, SELF);
    ClickSlot(game, 2);
    ClickSlot(game, 3);  // empty
    EXPECT_EQ(s_world.hotkeys, (std::vector<std::vector<u32>>{{SELF, 2}}));
    EXPECT_EQ(s_deckOpened.size(), 1u);
    // A right click does nothing.
    const FrameVec2 c = CentreOf(game, 2);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 1, c.x, c.y, 2);
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 1, c.x, c.y, 0);
    EXPECT_EQ(s_world.hotkeys.size(), 1u);
}

// The key label of slot n is the first key the remap table binds to action 164 + n, only on the
// controlled character's bar with the use style, and follows a change of the table.
TEST_F(GmSkBarTest, KeyLabelsFollowTheRemapTable) {
    std::vector<u32> remap(KEY_REMAP_COUNT, 0);
    remap[30] = 164;  // slot 0
    remap[31] = 165;  // slot 1
    remap[40] = 165;  // a second key of slot 1: the first counts
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap.data());
    const FrameId bar = Bar(STYLE_HUD_GAME, SELF);
    const FrameId other = Bar(STYLE_HUD_GAME, HERO, {100, 300});
    auto label = [](FrameId image) { return FrameGetChild(image, GM_CTL_SK_CHILD_KEY) != 0; };
    EXPECT_TRUE(label(ImageOf(bar, 0)));
    EXPECT_TRUE(label(ImageOf(bar, 1)));
    EXPECT_FALSE(label(ImageOf(bar, 2)));
    EXPECT_FALSE(label(ImageOf(other, 0)));  // not the controlled character's bar
    remap[30] = 0;
    remap[50] = 166;
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap.data());
    Pass();
    EXPECT_FALSE(label(ImageOf(bar, 0)));
    EXPECT_TRUE(label(ImageOf(bar, 2)));
}

// ---- Slot state from the server ---------------------------------------------------------------

TEST_F(GmSkBarTest, SlotStateFromTheServer) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        u32 ms, base;
        float remaining, total;
    } cases[] = {{2500, 20, 2.5f, 20}, {0, 20, 0, 0}, {0x7FFFFFFF, 20, inf, inf}, {30000, 20, 30, 30},
                 {1500, 0x7FFFFFFF, 1.5f, 1.5f}};
    for (const Case& c : cases) {
        float shown[2];
        GmSkSlotRechargeShown(c.ms, c.base, shown);
        EXPECT_EQ(shown[0], c.remaining) << c.ms;
        EXPECT_EQ(shown[1], c.total) << c.ms;
    }
    // On the bar: a recharging slot shows the sweep; pending and active from their messages.
    const u32 skill = FindSkill([](const ConstSkill& s) { return s.data4 == 20; });
    ASSERT_NE(skill, 0u);
    s_world.mapKind = 1;
    s_world.bar = {{1, {skill, 0}}};
    s_world.slots[1] = {0, 0, 0, 2500, 0};
    const FrameId bar = Bar(STYLE_HUD_GAME, SELF);
    EXPECT_NE(FrameGetChild(ImageOf(bar, 1), GM_CTL_SK_CHILD_SWEEP), 0u);
    EXPECT_EQ(FrameGetChild(ImageOf(bar, 1), GM_CTL_SK_CHILD_PENDING), 0u);
    FrameBroadcastWords(UI_MSG_SKILL_PENDING, {SELF, skill, 0, 1});
    FrameBroadcastWords(UI_MSG_SKILL_ACTIVE, {SELF, skill, 0, 1});
    Pass();
    EXPECT_NE(FrameGetChild(ImageOf(bar, 1), GM_CTL_SK_CHILD_PENDING), 0u);
    EXPECT_NE(FrameGetChild(ImageOf(bar, 1), GM_CTL_SK_CHILD_ACTIVE), 0u);
    // Another agent's, or another copy's, message changes nothing.
    FrameBroadcastWords(UI_MSG_SKILL_PENDING, {SELF + 1, skill, 0, 0});
    FrameBroadcastWords(UI_MSG_SKILL_PENDING, {SELF, skill, 1, 0});
    Pass();
    EXPECT_NE(FrameGetChild(ImageOf(bar, 1), GM_CTL_SK_CHILD_PENDING), 0u);
    FrameBroadcastWords(UI_MSG_SKILL_PENDING, {SELF, skill, 0, 0});
    Pass();
    EXPECT_EQ(FrameGetChild(ImageOf(bar, 1), GM_CTL_SK_CHILD_PENDING), 0u);
    // AI-disabled by hot key.
    FrameBroadcastWords(UI_MSG_SKILL_DISABLED, {SELF, 1, 1});
    Pass();
    EXPECT_NE(FrameGetChild(ImageOf(bar, 1), GM_CTL_SK_CHILD_DISABLED), 0u);
    // A recharge the server starts later (five seconds, as floats) sweeps a slot that had none.
    s_world.bar[2] = {skill, 1};
    FrameSendMessage(bar, GM_SK_BAR_MSG_SET_AGENT, 0, 0);
    FrameSendMessage(bar, GM_SK_BAR_MSG_SET_AGENT, SELF, 0);
    ASSERT_EQ(FrameGetChild(ImageOf(bar, 2), GM_CTL_SK_CHILD_SWEEP), 0u);
    const float five = 5;
    u32 bits;
    memcpy(&bits, &five, sizeof bits);
    FrameBroadcastWords(UI_MSG_SKILL_RECHARGE, {SELF, skill, 1, bits, bits});
    Pass();
    EXPECT_NE(FrameGetChild(ImageOf(bar, 2), GM_CTL_SK_CHILD_SWEEP), 0u);
}

// A skill message that arrives before the bar change that explains it (server order): the slot
// reads the character client again, logged, and goes on without asserting.
TEST_F(GmSkBarTest, AMirrorBehindTheCharacterClientIsReadAgain) {
    const u32 a = FindSkill([](const ConstSkill&) { return true; });
    const u32 b = FindSkill([](const ConstSkill&) { return true; }, a);
    s_world.mapKind = 1;
    s_world.bar = {{0, {a, 0}}};
    const FrameId bar = Bar(STYLE_HUD_GAME, SELF);
    TestSupport::LogLines log;
    s_world.bar = {{0, {b, 0}}};  // changed, its broadcast not yet sent
    FrameBroadcastWords(UI_MSG_SKILL_PENDING, {SELF, b, 0, 1});
    Pass();
    EXPECT_TRUE(log.Contains("the character client holds"));
    EXPECT_NE(FrameGetChild(ImageOf(bar, 0), GM_CTL_SK_CHILD_PENDING), 0u);
}

// ---- Drags and assignment ---------------------------------------------------------------------

// With the mouse: slot 2 onto slot 5 exchanges them in an outpost.
TEST_F(GmSkBarTest, DraggingSlot2OntoSlot5Swaps) {
    const u32 a = FindSkill([](const ConstSkill&) { return true; });
    const u32 b = FindSkill([](const ConstSkill&) { return true; }, a);
    s_world.bar = {{2, {a, 0}}, {5, {b, 0}}};
    const FrameId bar = Bar(STYLE_HUD_OUTPOST & ~GM_SK_SLOT_STYLE_DECK_BUILDER_BUTTON, SELF);
    DragSlot(bar, 2, bar, 5);
    EXPECT_EQ(s_world.swaps, (std::vector<std::vector<u32>>{{SELF, 2, 5}}));
}

// A card (no slot) is refused in a game map and accepted in an outpost; a skill onto a slot that
// holds it is refused; another agent's skill is refused; a hero takes only unlocked skills.
TEST_F(GmSkBarTest, WhatASlotAccepts) {
    const u32 a = FindSkill([](const ConstSkill& s) { return !(s.flags & 0x400000); });
    const u32 b = FindSkill([](const ConstSkill& s) { return !(s.flags & 0x400000); }, a);
    s_world.bar = {{0, {a, 0}}};
    const FrameId bar = Bar(0, SELF);
    s_world.mapKind = 1;
    EXPECT_EQ(Query(Slot(bar, 1), {b, SELF, GM_DRAG_SKILL_NO_SLOT}), 0u);
    EXPECT_EQ(Query(Slot(bar, 1), {b, SELF, 0}), 3u);  // from a slot: allowed in a game map
    s_world.mapKind = 0;
    EXPECT_EQ(Query(Slot(bar, 1), {b, SELF, GM_DRAG_SKILL_NO_SLOT}), 3u);
    EXPECT_EQ(Query(Slot(bar, 0), {a, SELF, GM_DRAG_SKILL_NO_SLOT}), 0u);
    EXPECT_EQ(Query(Slot(bar, 1), {b, HERO, GM_DRAG_SKILL_NO_SLOT}), 0u);
    // Records from elsewhere: no skill, past the table, a slot index past 8.
    EXPECT_EQ(Query(Slot(bar, 1), {0, SELF, GM_DRAG_SKILL_NO_SLOT}), 0u);
    EXPECT_EQ(Query(Slot(bar, 1), {SKILLS, SELF, GM_DRAG_SKILL_NO_SLOT}), 0u);
    EXPECT_EQ(Query(Slot(bar, 1), {b, SELF, 9}), 0u);

    s_world.heroes = {HERO};
    const FrameId heroBar = Bar(0, HERO, {100, 300});
    EXPECT_EQ(Query(Slot(heroBar, 1), {b, HERO, GM_DRAG_SKILL_NO_SLOT}), 0u);  // not unlocked: refused
    Drop(Slot(heroBar, 1), {b, HERO, GM_DRAG_SKILL_NO_SLOT});
    EXPECT_TRUE(s_world.barSets.empty());
    s_world.unlocked = {b};
    EXPECT_EQ(Query(Slot(heroBar, 1), {b, HERO, GM_DRAG_SKILL_NO_SLOT}), 3u);
    Drop(Slot(heroBar, 1), {b, HERO, GM_DRAG_SKILL_NO_SLOT});
    EXPECT_EQ(s_world.barSets, (std::vector<std::vector<u32>>{{HERO, 1, b, 0}}));
}

// A slot dropped on the deck builder (its answer 5) empties.
TEST_F(GmSkBarTest, ASlotDroppedOnTheDeckBuilderEmpties) {
    const u32 a = FindSkill([](const ConstSkill&) { return true; });
    s_world.bar = {{4, {a, 0}}};
    const FrameId bar = Bar(0, SELF);
    const SkillDragData data{a, SELF, 4};
    const FrameDragMsg end{0, 0, GM_DRAG_SKILL, &data, GM_SK_DRAG_ANSWER_REMOVE, 0, 0};
    FrameMsgSend(FrameFromId(Slot(bar, 4)), FRAME_MSG_DRAG_END, (uintptr_t)&end, 0);
    EXPECT_EQ(s_world.barSets, (std::vector<std::vector<u32>>{{SELF, 4, 0, 0}}));
    const FrameDragMsg refused{0, 0, GM_DRAG_SKILL, &data, 0, 0, 0};
    FrameMsgSend(FrameFromId(Slot(bar, 4)), FRAME_MSG_DRAG_END, (uintptr_t)&refused, 0);
    EXPECT_EQ(s_world.barSets.size(), 1u);
}

// Placing from a card: an unlearned skill does nothing; a second elite clears the first; the
// fourth skill of flag 0x80000 clears another and posts text 72196 naming it; two allowed copies
// stand as copies 0 and 1 and a third placing moves copy 0; a PvP version is placed as its
// original and 3068 as 411.
TEST_F(GmSkBarTest, PlacingSkillsFromACard) {
    const FrameId bar = Bar(0, SELF);
    s_world.mapKind = 0;
    auto plain = [](const ConstSkill& s) {
        return !(s.flags & (SKILL_FLAG_ONE_PER_BAR | SKILL_FLAG_THREE_PER_BAR | SKILL_FLAG_COUNTERPART |
                            SKILL_FLAG_TWICE_PER_BAR)) &&
               s.title == SKILL_TITLE_NONE;
    };
    const u32 unlearned = FindSkill(plain);
    Drop(Slot(bar, 0), {unlearned, SELF, GM_DRAG_SKILL_NO_SLOT});
    EXPECT_TRUE(s_world.barSets.empty());

    // Elites.
    auto elite = [](const ConstSkill& s) {
        return (s.flags & SKILL_FLAG_ONE_PER_BAR) &&
               !(s.flags & (SKILL_FLAG_THREE_PER_BAR | SKILL_FLAG_COUNTERPART | SKILL_FLAG_TWICE_PER_BAR)) &&
               s.title == SKILL_TITLE_NONE;
    };
    const u32 e1 = FindSkill(elite), e2 = FindSkill(elite, e1);
    ASSERT_TRUE(e1 && e2);
    s_world.learned = {{e1, 1}, {e2, 1}};
    Drop(Slot(bar, 0), {e1, SELF, GM_DRAG_SKILL_NO_SLOT});
    Drop(Slot(bar, 3), {e2, SELF, GM_DRAG_SKILL_NO_SLOT});
    EXPECT_EQ(s_world.barSets, (std::vector<std::vector<u32>>{{SELF, 0, e1, 0}, {SELF, 0, 0, 0}, {SELF, 3, e2, 0}}));

    // Four skills of flag 0x80000.
    s_world.barSets.clear();
    s_world.bar.clear();
    auto three = [](const ConstSkill& s) {
        return (s.flags & SKILL_FLAG_THREE_PER_BAR) &&
               !(s.flags & (SKILL_FLAG_ONE_PER_BAR | SKILL_FLAG_COUNTERPART | SKILL_FLAG_TWICE_PER_BAR)) &&
               s.title == SKILL_TITLE_NONE;
    };
    u32 t[4] = {};
    for (u32 i = 0; i < 4; ++i)
        t[i] = FindSkill(three, i ? t[i - 1] : 0);
    ASSERT_TRUE(t[3]);
    for (u32 i = 0; i < 4; ++i)
        s_world.learned[t[i]] = 1;
    s_world.bar = {{0, {t[0], 0}}, {1, {t[1], 0}}, {2, {t[2], 0}}};
    FrameBroadcastWords(UI_MSG_SKILL_BAR, {SELF});
    s_world.posted.clear();
    Drop(Slot(bar, 5), {t[3], SELF, GM_DRAG_SKILL_NO_SLOT});
    ASSERT_EQ(s_world.barSets.size(), 2u);
    EXPECT_EQ(s_world.barSets[1], (std::vector<u32>{SELF, 5, t[3], 0}));
    const u32 cleared = s_world.barSets[0][1];
    EXPECT_EQ(s_world.barSets[0], (std::vector<u32>{SELF, cleared, 0, 0}));
    ASSERT_EQ(s_world.posted.size(), 1u);
    EXPECT_EQ(s_world.posted[0], Coded(TextEncode(72196, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_SEGMENT1,
                                                  TextEncodeId(ConstSkillGet(t[cleared])->name), 0u)));

    // Copies.
    s_world.barSets.clear();
    s_world.bar.clear();
    FrameBroadcastWords(UI_MSG_SKILL_BAR, {SELF});
    auto twice = [](const ConstSkill& s) {
        return (s.flags & SKILL_FLAG_TWICE_PER_BAR) &&
               !(s.flags & (SKILL_FLAG_ONE_PER_BAR | SKILL_FLAG_THREE_PER_BAR | SKILL_FLAG_COUNTERPART)) &&
               s.title == SKILL_TITLE_NONE;
    };
    const u32 c = FindSkill(twice);
    ASSERT_NE(c, 0u);
    s_world.learned = {{c, 2}};
    Drop(Slot(bar, 1), {c, SELF, GM_DRAG_SKILL_NO_SLOT});
    FrameBroadcastWords(UI_MSG_SKILL_BAR, {SELF});
    Drop(Slot(bar, 4), {c, SELF, GM_DRAG_SKILL_NO_SLOT});
    FrameBroadcastWords(UI_MSG_SKILL_BAR, {SELF});
    Drop(Slot(bar, 6), {c, SELF, GM_DRAG_SKILL_NO_SLOT});
    EXPECT_EQ(s_world.barSets, (std::vector<std::vector<u32>>{
                                   {SELF, 1, c, 0}, {SELF, 4, c, 1}, {SELF, 1, 0, 0}, {SELF, 6, c, 0}}));

    // Variants: a PvP version is placed as its original; 3068 as 411.
    s_world.barSets.clear();
    s_world.bar.clear();
    FrameBroadcastWords(UI_MSG_SKILL_BAR, {SELF});
    const u32 pvp = FindSkill([](const ConstSkill& s) {
        return (s.flags & SKILL_FLAG_COUNTERPART) && s.counterpart < SKILLS &&
               !(ConstSkillGet(s.counterpart)->flags & (SKILL_FLAG_ONE_PER_BAR | SKILL_FLAG_THREE_PER_BAR)) &&
               ConstSkillGet(s.counterpart)->title == SKILL_TITLE_NONE && s.counterpart != 3068;
    });
    ASSERT_NE(pvp, 0u);
    const u32 original = ConstSkillGet(pvp)->counterpart;
    s_world.learned = {{original, 1}, {411, 1}};
    Drop(Slot(bar, 2), {pvp, SELF, GM_DRAG_SKILL_NO_SLOT});
    SkillsTest::Make(3068, 3);  // a plain record for 3068, whatever the content made of it
    Drop(Slot(bar, 7), {3068, SELF, GM_DRAG_SKILL_NO_SLOT});
    ASSERT_GE(s_world.barSets.size(), 2u);
    EXPECT_EQ(s_world.barSets.front(), (std::vector<u32>{SELF, 2, original, 0}));
    EXPECT_EQ(s_world.barSets.back(), (std::vector<u32>{SELF, 7, 411, 0}));
}

// A hint for code 8 plays the capture on slot 2 of the controlled character's bar only.
TEST_F(GmSkBarTest, AHintHighlightsSlot2OfTheControlledBar) {
    const u32 a = FindSkill([](const ConstSkill&) { return true; });
    s_world.bar = {{2, {a, 0}}, {3, {a, 1}}};
    const FrameId own = Bar(STYLE_HUD_GAME, SELF);
    const FrameId hero = Bar(STYLE_HUD_GAME, HERO, {100, 300});
    FrameBroadcast(UI_MSG_HINT_HIGHLIGHT, 8, 0);
    Pass();
    EXPECT_NE(FrameGetChild(ImageOf(own, 2), GM_CTL_SK_CHILD_CAPTURE), 0u);
    EXPECT_EQ(FrameGetChild(ImageOf(own, 3), GM_CTL_SK_CHILD_CAPTURE), 0u);
    EXPECT_EQ(FrameGetChild(ImageOf(hero, 2), GM_CTL_SK_CHILD_CAPTURE), 0u);
}

}  // namespace GmSkBarTests
