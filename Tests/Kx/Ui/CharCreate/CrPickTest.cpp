// The appearance pickers: the arrow keys' walk over a grid four to a row, and, on the content
// builder's composite content, an open picker giving one cell a 1/32 s the current word with its
// own choice and the body scale's bits all set, a click choosing the cell's choice. The cells are
// character dolls: a recording doll shows what each is told (its view preset, its word, its
// start delay and fades), and the real doll builds the model of the word it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Game/GmDoll.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Kx/Composite/CompositeFixture.h"

namespace CrPickTests {

namespace {

constexpr u32 DOWN = 28, LEFT = 29, RIGHT = 30, UP = 31;

// What a cell's doll was told, by frame: the message and its words (floats as thousandths).
struct DollMsg {
    FrameId frame;
    u32 id;
    std::vector<u32> words;
};
std::vector<DollMsg> s_doll;

i32 RecordingDoll(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.frameId && hdr.msgId >= GM_DOLL_MSG_PAUSE && hdr.msgId < GM_DOLL_MSG_EX) {
        DollMsg m{hdr.frameId, hdr.msgId, {}};
        const auto* w = reinterpret_cast<const u32*>(wparam);
        const auto* f = reinterpret_cast<const float*>(wparam);
        switch (hdr.msgId) {
            case GM_DOLL_MSG_SET_VIEW: m.words = {w[0], w[1], w[2]}; break;
            case GM_DOLL_MSG_CAMERA: m.words = {w[0], w[1]}; break;
            case GM_DOLL_MSG_PAUSE:
            case GM_DOLL_MSG_SET_OPACITY: m.words = {(u32)std::lround(*f * 1000)}; break;
            default: m.words = {(u32)wparam}; break;
        }
        s_doll.push_back(m);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

std::vector<DollMsg> Told(FrameId frame, u32 id) {
    std::vector<DollMsg> out;
    for (const DollMsg& m : s_doll)
        if (m.frame == frame && m.id == id)
            out.push_back(m);
    return out;
}

class CrPick : public CompositeTest::Fixture {
protected:
    void SetUp() override {
        CompositeTest::Fixture::SetUp();
        PrefLoad();
        m_ctx.emplace(0);
        m_ctx->SetPvp(false);
        m_ctx->SetState(CR_STATE_APPEARANCE);
        const CrPickParam param{&*m_ctx, CR_PROP_HAIR_STYLE, 5};
        m_pick = FrameCreate(0, 0, 0, CrAppearancePickProc, (uintptr_t)&param, u"HairStyle");
    }
    void TearDown() override {
        FrameDestroy(m_pick);
        m_ctx.reset();
        PrefUnload();
        FrameResetGlobals();
        CompositeTest::Fixture::TearDown();
    }
    u32 Fill() const {
        u32 fill = ~0u;
        FrameSendMessage(m_pick, CR_PICK_MSG_GET_FILL, 0, (uintptr_t)&fill);
        return fill;
    }
    u32 CellWord(u32 cell) const {
        u32 word = 0;
        FrameSendMessage(FrameGetChild(m_pick, CR_PICK_CHILD_CELL + cell), CR_CELL_MSG_GET_APPEARANCE, 0,
                         (uintptr_t)&word);
        return word;
    }

    std::optional<CrContext> m_ctx;
    FrameId m_pick = 0;
};

}  // namespace

TEST(CrPickKeys, TheArrowsWalkTheGridFourToARowAndWrap) {
    const struct {
        u32 key, from, count, to;
    } rows[] = {
        {UP, 1, 6, 5},   {UP, 2, 6, 2},    {DOWN, 5, 6, 1},  {DOWN, 1, 6, 5},  {DOWN, 3, 4, 3},
        {UP, 0, 16, 12}, {UP, 5, 16, 1},   {LEFT, 0, 6, 5},  {LEFT, 4, 6, 3},  {RIGHT, 5, 6, 0},
        {RIGHT, 2, 6, 3}, {UP, 0, 1, 0},   {DOWN, 0, 1, 0},  {UP, 3, 7, 3},    {DOWN, 6, 7, 2},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CrPickKey(r.key, r.from, r.count), r.to) << r.key << " from " << r.from << " of " << r.count;
}

TEST_F(CrPick, AnOpenPickerFillsOneCellEach32ndOfASecond) {
    const u32 n = CrChoiceCount(CR_PROP_HAIR_STYLE, m_ctx->Race(), m_ctx->Sex(), m_ctx->Profession());
    ASSERT_GE(n, 2u);
    const u32 cells = n < CR_PICK_CELLS ? n : CR_PICK_CELLS;
    FrameSendMessage(m_pick, CR_PICK_MSG_OPEN, 1, 0);
    EXPECT_EQ(Fill(), 0u);
    for (u32 k = 0; k < cells; ++k) {
        SCOPED_TRACE(k);
        FrameTimersAdvance(1.0f / 32);
        EXPECT_EQ(Fill(), k + 1);
        const u32 word = CellWord(k);
        const u32 value = CrChoiceToValue(CR_PROP_HAIR_STYLE, k, m_ctx->Race(), m_ctx->Sex(), m_ctx->Profession());
        EXPECT_EQ(CrWordGet(word, CR_PROP_HAIR_STYLE), value);
        EXPECT_EQ(CrWordGet(word, CR_PROP_BODY_SCALE), 15u);
        EXPECT_EQ(CrWordGet(word, CR_PROP_FACE), CrWordGet(m_ctx->Appearance(), CR_PROP_FACE));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(m_pick, CR_PICK_CHILD_CELL + k)));
    }
    FrameTimersAdvance(1.0f);
    EXPECT_EQ(Fill(), cells);
    for (u32 k = cells; k < CR_PICK_CELLS; ++k)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(m_pick, CR_PICK_CHILD_CELL + k))) << k;
    // A click (the cell doll's left mouse-down) on the last cell chooses it.
    const FrameMouseMsg left{};
    FrameNotifyParent(FrameGetChild(m_pick, CR_PICK_CHILD_CELL + cells - 1), GM_DOLL_NOTIFY_MOUSE_DOWN,
                      (uintptr_t)&left, 0);
    EXPECT_EQ(CrWordGet(m_ctx->Appearance(), CR_PROP_HAIR_STYLE),
              CrChoiceToValue(CR_PROP_HAIR_STYLE, cells - 1, m_ctx->Race(), m_ctx->Sex(), m_ctx->Profession()));
}

TEST_F(CrPick, AClosedPickerOutsideState3StaysShut) {
    m_ctx->SetState(CR_STATE_BODY);
    FrameSendMessage(m_pick, CR_PICK_MSG_OPEN, 1, 0);
    FrameTimersAdvance(1.0f);
    EXPECT_EQ(Fill(), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_pick, CR_PICK_CHILD_CELL)));
}

// Each picker's cells are dolls seen through its preset (hair style and colour 5, face 4, skin
// 3), still under the mouse: the view {no turning, no cursor, preset} and an immediate shot of
// it. Opening fades each cell in (0 to 1 over 0.5 s, the model with it) after a start delay in
// [0, 2) s; the fill hands the doll the choice words; only a left button chooses; closing fades
// out from 1 to 0.
class CrPickDolls : public CrPick {
protected:
    void SetUp() override {
        GmUiProcs procs{};
        procs.charDollProc = RecordingDoll;
        GmSetUiProcs(&procs);
        s_doll.clear();
        CrPick::SetUp();
    }
    void TearDown() override {
        CrPick::TearDown();
        GmSetUiProcs(nullptr);
    }
    // The frame timers through that many seconds, a 1/60 s at a time.
    static void Run(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60)
            FrameTimersAdvance(1.0f / 60);
    }
};

TEST_F(CrPickDolls, CellsAreDollsOfTheirPickersPresetTakingTheChoiceWords) {
    const struct {
        u32 kind, preset;
    } pickers[] = {{CR_PROP_HAIR_STYLE, 5}, {CR_PROP_HAIR_COLOR, 5}, {CR_PROP_FACE, 4}, {CR_PROP_SKIN_COLOR, 3}};
    for (const auto& p : pickers) {
        SCOPED_TRACE(p.kind);
        s_doll.clear();
        const CrPickParam param{&*m_ctx, p.kind, p.preset};
        const FrameId pick = FrameCreate(0, 0, 0, CrAppearancePickProc, (uintptr_t)&param, u"Pick");
        const u32 n = std::min(CrChoiceCount(p.kind, m_ctx->Race(), m_ctx->Sex(), m_ctx->Profession()), CR_PICK_CELLS);
        ASSERT_GE(n, 2u);
        for (u32 i = 0; i < CR_PICK_CELLS; ++i) {
            const FrameId cell = FrameGetChild(pick, CR_PICK_CHILD_CELL + i);
            const auto view = Told(cell, GM_DOLL_MSG_SET_VIEW);
            const auto camera = Told(cell, GM_DOLL_MSG_CAMERA);
            ASSERT_EQ(view.size(), 1u) << i;
            EXPECT_EQ(view[0].words, (std::vector<u32>{0, 0, p.preset})) << i;
            ASSERT_EQ(camera.size(), 1u) << i;
            EXPECT_EQ(camera[0].words, (std::vector<u32>{p.preset, 1})) << i;
        }
        FrameSendMessage(pick, CR_PICK_MSG_OPEN, 1, 0);
        Run(1.0f);
        for (u32 i = 0; i < CR_PICK_CELLS; ++i) {
            SCOPED_TRACE(i);
            const FrameId cell = FrameGetChild(pick, CR_PICK_CHILD_CELL + i);
            const auto pause = Told(cell, GM_DOLL_MSG_PAUSE);
            const auto words = Told(cell, GM_DOLL_MSG_SET_APPEARANCE);
            const auto fade = Told(cell, GM_DOLL_MSG_SET_OPACITY);
            if (i >= n) {
                EXPECT_TRUE(pause.empty() && words.empty() && fade.empty());
                continue;
            }
            ASSERT_EQ(pause.size(), 1u);
            EXPECT_LT(pause[0].words[0], 2000u);
            ASSERT_FALSE(words.empty());
            const u32 value = CrChoiceToValue(p.kind, i, m_ctx->Race(), m_ctx->Sex(), m_ctx->Profession());
            EXPECT_EQ(CrWordGet(words.back().words[0], p.kind), value);
            EXPECT_EQ(CrWordGet(words.back().words[0], CR_PROP_BODY_SCALE), 15u);
            ASSERT_GE(fade.size(), 2u);
            EXPECT_EQ(fade.front().words[0], 0u);
            EXPECT_EQ(fade.back().words[0], 1000u);
            // Half way through the 0.5 s fade would stand near 0.5: the steps rise.
            for (size_t k = 1; k < fade.size(); ++k)
                EXPECT_GE(fade[k].words[0], fade[k - 1].words[0]);
        }
        // The right button chooses nothing; the left one chooses the cell's choice.
        const u32 before = m_ctx->Property(p.kind);
        const FrameId second = FrameGetChild(pick, CR_PICK_CHILD_CELL + 1);
        FrameMouseMsg mouse{};
        mouse.button = 1;
        FrameNotifyParent(second, GM_DOLL_NOTIFY_MOUSE_DOWN, (uintptr_t)&mouse, 0);
        EXPECT_EQ(m_ctx->Property(p.kind), before);
        mouse.button = 0;
        FrameNotifyParent(second, GM_DOLL_NOTIFY_MOUSE_DOWN, (uintptr_t)&mouse, 0);
        EXPECT_EQ(m_ctx->Property(p.kind), CrChoiceToValue(p.kind, 1, m_ctx->Race(), m_ctx->Sex(), m_ctx->Profession()));
        // Closing fades every shown cell's doll out to nothing.
        s_doll.clear();
        FrameSendMessage(pick, CR_PICK_MSG_OPEN, 0, 0);
        Run(1.0f);
        const auto out = Told(FrameGetChild(pick, CR_PICK_CHILD_CELL), GM_DOLL_MSG_SET_OPACITY);
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out.front().words[0], 1000u);
        EXPECT_EQ(out.back().words[0], 0u);
        FrameDestroy(pick);
    }
}

// On the character doll itself a filled cell holds a model of its own, seen through the picker's
// preset and standing still for its start delay.
class CrPickRealDolls : public CrPick {
protected:
    void SetUp() override {
        GmUiProcs procs{};
        procs.charDollProc = GmDollProc;
        GmSetUiProcs(&procs);
        CrPick::SetUp();
    }
    void TearDown() override {
        CrPick::TearDown();
        GmSetUiProcs(nullptr);
    }
};

TEST_F(CrPickRealDolls, AFilledCellsDollHoldsItsModelInThePresetView) {
    const FrameId first = FrameGetChild(m_pick, CR_PICK_CHILD_CELL);
    GmDollState state{};
    FrameSendMessage(m_pick, CR_PICK_MSG_OPEN, 1, 0);
    FrameTimersAdvance(1.0f / 32);
    ASSERT_TRUE(GmDollGetState(first, &state));
    EXPECT_TRUE(state.hasModel);
    EXPECT_TRUE(state.ownComposite);
    EXPECT_EQ(state.cameraMode, 5u);
    EXPECT_EQ(state.mouseFlags & 0x04u, 0u);  // not turned by the mouse
    EXPECT_GE(state.pause, 0.0f);
    EXPECT_LT(state.pause, 2.0f);
}

}  // namespace CrPickTests
