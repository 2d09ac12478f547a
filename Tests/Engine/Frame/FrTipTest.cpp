#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrTipTests {

using namespace FrameTest;

namespace {

struct TipData {
    float w, h;
    u32 pad[30];
};

// A tooltip that measures as the size in its create data.
i32 TipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    static FrameVec2 s_size;
    if (hdr.msgId == FRAME_MSG_CREATE) {
        auto* data = *reinterpret_cast<TipData**>(wparam);
        s_size = {data->w, data->h};
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
        m->answer[0] = s_size.x;
        m->answer[1] = s_size.y;
    }
    return Proc(hdr, wparam, lparam);
}

}  // namespace

class FrameTip : public FrameFixture {
protected:
    FrameId Owner() {
        FrameId f = Child(root);
        FrameSetRect(f, {10, 10}, {40, 20});
        FrameLayoutPass();
        return f;
    }
    FrameRect TipRect() {
        FrameLayoutPass();
        FrameId tip = FrameGetChild(0, FRAME_CHILD_TOOLTIP);
        EXPECT_TRUE(tip);
        return tip ? FrameGetRect(tip) : FrameRect{};
    }
};

TEST_F(FrameTip, PlacementAndAnchorPoints) {
    struct Case {
        u32 placement, anchor;
        float x, y;
    };
    const Case cases[] = {
        {12, 3, 50, 30},    // defaults: above and to the right
        {1 | 2, 4 | 8, 0, 0},  // (-90, -10), kept on the screen as a popup
        {0, 0, -20, 10},    // centred on the owner: (30 - 50, 20 - 10), shifted right
    };
    TipData data{100, 20, {}};
    for (const Case& c : cases) {
        FrameId owner = Owner();
        FrameSetTooltip(owner, 0, TipProc, (uintptr_t)&data, sizeof(data));
        if (c.placement != 12 || c.anchor != 3)
            FrameSetTooltipPlacement(owner, c.placement, c.anchor, {0, 0});
        FrameTipSetActiveFrame(owner);
        FrameRect r = TipRect();
        EXPECT_FLOAT_EQ(r.x0, std::max(c.x, 0.0f)) << c.placement;
        EXPECT_FLOAT_EQ(r.y0, std::max(c.y, 0.0f)) << c.placement;
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 100);
        FrameDestroy(owner);
        EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_TOOLTIP), 0u) << "the owner's tooltip goes with it";
    }
}

TEST_F(FrameTip, ReplacedAtOnceKeptOnTheTipAndForgottenWithItsOwner) {
    FrameId owner = Owner();
    TipData small{10, 10, {}};
    FrameSetTooltip(owner, 0, TipProc, (uintptr_t)&small, 8);
    FrameTipSetActiveFrame(owner);
    FrameId first = FrameGetChild(0, FRAME_CHILD_TOOLTIP);
    // Larger create data grows the record; the shown tooltip is replaced from the new copy.
    TipData big{60, 30, {}};
    FrameSetTooltip(owner, 0, TipProc, (uintptr_t)&big, sizeof(big));
    FrameId second = FrameGetChild(0, FRAME_CHILD_TOOLTIP);
    EXPECT_NE(second, first);
    EXPECT_FLOAT_EQ(TipRect().x1 - TipRect().x0, 60);
    FrameTipSetActiveFrame(second);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_TOOLTIP), second) << "moving onto the tooltip keeps it";
    FrameDestroy(owner);
    EXPECT_EQ(FrameG().tipActive, nullptr);
    // A new frame at the old address is not taken for the active owner.
    FrameId again = Owner();
    FrameSetTooltip(again, 0, TipProc, (uintptr_t)&small, sizeof(small));
    FrameTipSetActiveFrame(again);
    EXPECT_TRUE(FrameGetChild(0, FRAME_CHILD_TOOLTIP));
    FrameClearTooltip(again);
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_TOOLTIP), 0u);
    EXPECT_FALSE(FrameHasTooltip(again));
}

}  // namespace FrTipTests
