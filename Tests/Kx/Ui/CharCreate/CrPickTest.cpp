// The appearance pickers: the arrow keys' walk over a grid four to a row, and, on the content
// builder's composite content, an open picker giving one cell a 1/32 s the current word with its
// own choice and the body scale's bits all set, a click choosing the cell's choice.
#include <gtest/gtest.h>

#include <optional>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Tests/Kx/Composite/CompositeFixture.h"

namespace CrPickTests {

namespace {

constexpr u32 DOWN = 28, LEFT = 29, RIGHT = 30, UP = 31;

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
    // A click on the last cell chooses it.
    FrameNotifyParent(FrameGetChild(m_pick, CR_PICK_CHILD_CELL + cells - 1), CR_CELL_NOTIFY_CLICKED, 0, 0);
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

}  // namespace CrPickTests
