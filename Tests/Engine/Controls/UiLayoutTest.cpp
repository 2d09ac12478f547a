/*
 * Builds CLayout trees over two child frames of a 200 by 100 host and checks both the rects they
 * get and the size the tree measures. The fixture supplies the host, the children and their
 * desired sizes; a test then adds a column or row, closes it with End, arranges, runs a layout
 * pass and compares rects. Rects read as left, bottom, right, top with y growing upwards, so a
 * frame at the top of the host ends at y = 100.
 */
#include "Engine/Controls/UiLayout.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace UiLayoutTests {

using namespace FrameTest;
using Ui::CLayout;

class UiLayout : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        host = Child(root);
        FrameSetRect(host, {0, 0}, {200, 100});
        // The ids 1 and 2 given here are what the tests pass to AddFrame, which is how a layout
        // entry finds its frame among the host's children.
        a = Child(host, 1);
        b = Child(host, 2);
        E().desired[a] = {50, 20};
        E().desired[b] = {40, 10};
        layout.SetFrame(host);
    }
    // Rects are compared only after both steps: the layout over the whole host area, then the
    // frame system's pass.
    void Arrange() {
        layout.Arrange({0, 0, 200, 100});
        FrameLayoutPass();
    }
    FrameId host = 0, a = 0, b = 0;
    CLayout layout;
};

TEST_F(UiLayout, StackedColumnKeepsBothMarginsBetweenFrames) {
    layout.BeginColumn(CLayout::H_FILL, CLayout::V_FILL, false);
    // The second margin is the space below a frame and the fourth the space above. They add up
    // rather than overlap: the first frame ends at y = 80, so the second has its top at 80 - 3 - 2
    // = 75.
    layout.AddFrame(1, CLayout::H_LEFT, CLayout::V_TOP, true)->SetMargins(0, 3, 0, 0);
    layout.AddFrame(2, CLayout::H_LEFT, CLayout::V_TOP, true)->SetMargins(0, 0, 0, 2);
    layout.End();
    Arrange();
    ExpectRect(FrameGetRect(a), {0, 80, 50, 100}, "first at the top");
    ExpectRect(FrameGetRect(b), {0, 65, 40, 75}, "3 + 2 below it");
    FrameVec2 size = layout.Measure({0, 0});
    EXPECT_FLOAT_EQ(size.x, 50);
    EXPECT_FLOAT_EQ(size.y, 20 + 3 + 2 + 10);
}

TEST_F(UiLayout, HiddenFramesTakeNoSpaceUnlessKeepingIt) {
    for (bool keep : {false, true}) {
        CLayout l;
        l.SetFrame(host);
        l.BeginColumn(CLayout::H_FILL, CLayout::V_FILL, false);
        l.AddFrame(1, CLayout::H_LEFT, CLayout::V_TOP, true)->SetKeepSpace(keep);
        l.AddFrame(2, CLayout::H_LEFT, CLayout::V_TOP, true);
        l.End();
        // Puts the frame well away from its slot at the top left, so that any move by the layout
        // would show in the last check.
        FrameSetRect(a, {150, 0}, {5, 5});
        FrameShow(a, false);
        l.Arrange({0, 0, 200, 100});
        FrameLayoutPass();
        // With the space kept, the second frame starts below the hidden one's 20 units, at 80;
        // otherwise it starts at the top, at 100.
        ExpectRect(FrameGetRect(b), keep ? FrameRect{0, 70, 40, 80} : FrameRect{0, 90, 40, 100}, "second");
        ExpectRect(FrameGetRect(a), {150, 0, 155, 5}, "the hidden frame is not moved");
    }
}

TEST_F(UiLayout, RowsCentreSpaceAndMeasure) {
    // A centred frame does not push what follows, but its stacking bit counts in the measure.
    layout.BeginRow(CLayout::H_FILL, CLayout::V_FILL, false);
    layout.AddFrame(1, CLayout::H_CENTER, CLayout::V_TOP, true);
    layout.AddFrame(2, CLayout::H_LEFT, CLayout::V_TOP, true);
    layout.End();
    Arrange();
    // Centred in the full width: (200 - 50) / 2 = 75.
    ExpectRect(FrameGetRect(a), {75, 80, 125, 100}, "centred");
    ExpectRect(FrameGetRect(b), {0, 90, 40, 100}, "not pushed");
    FrameVec2 size = layout.Measure({0, 0});
    // Widths add up along the row, 50 + 40, while the height is the larger of 20 and 10.
    EXPECT_FLOAT_EQ(size.x, 90);
    EXPECT_FLOAT_EQ(size.y, 20);

    CLayout spaced;
    spaced.SetFrame(host);
    spaced.BeginRow(CLayout::H_FILL, CLayout::V_FILL, false);
    spaced.AddFrame(1, CLayout::H_LEFT, CLayout::V_TOP, true);
    spaced.AddSpacer(10, CLayout::H_LEFT, CLayout::V_TOP);
    spaced.AddFrame(2, CLayout::H_LEFT, CLayout::V_TOP, true);
    spaced.End();
    spaced.Arrange({0, 0, 200, 100});
    FrameLayoutPass();
    ExpectRect(FrameGetRect(b), {60, 90, 100, 100}, "10 units after the first");
    EXPECT_FLOAT_EQ(spaced.Measure({0, 0}).x, 100);
}

TEST_F(UiLayout, SizesLimitsAndTheUnboundedMeasure) {
    E().handlers[b] = [](const FrameMsgHeader& h, uintptr_t w, uintptr_t) {
        if (h.msgId == FRAME_MSG_MEASURE) {
            auto* m = reinterpret_cast<FrameMsgMeasure*>(w);
            m->answer[0] = m->maxWidth;  // as wide as allowed
            m->answer[1] = 10;
        }
        return 0;
    };
    layout.BeginColumn(CLayout::H_FILL, CLayout::V_FILL, false);
    layout.AddFrame(1, CLayout::H_LEFT, CLayout::V_BOTTOM, true)->SetSize({30, 15}, CLayout::DIMS_EXACT);
    layout.AddFrame(2, CLayout::H_RIGHT, CLayout::V_BOTTOM, true)->SetSize({120, 0}, CLayout::DIMS_MAXIMUM);
    layout.End();
    // Drops earlier messages so that the loop below sees only those sent by this Measure.
    E().log.clear();
    FrameVec2 size = layout.Measure({0, 0});
    // The width is the larger of the exact 30 and the 120 that the second frame answers when
    // offered its maximum; the heights add up, 15 + 10.
    EXPECT_FLOAT_EQ(size.x, 120);
    EXPECT_FLOAT_EQ(size.y, 25);
    for (auto& r : E().log)
        EXPECT_FALSE(r.frame == a && r.msg == FRAME_MSG_MEASURE) << "an exact size is not asked for";
    CLayout open;
    open.SetFrame(host);
    open.BeginColumn(CLayout::H_FILL, CLayout::V_FILL, false);
    open.AddFrame(2, CLayout::H_LEFT, CLayout::V_TOP, true);
    open.End();
    EXPECT_FLOAT_EQ(open.Measure({0, 0}).x, 100000) << "{0, 0} measures against 100000 units";
    Arrange();
    // Bottom placement stacks upwards in the order added, so the first frame lies on the bottom
    // edge and the second starts at y = 15.
    ExpectRect(FrameGetRect(a), {0, 0, 30, 15}, "exact");
    ExpectRect(FrameGetRect(b), {80, 15, 200, 25}, "at most 120 wide, right edge");
    ExpectFatal([&] { CLayout l; l.AddFrame(1, 0, 0, false); }, "m_nodes.Count() != 0");
    ExpectFatal([&] { CLayout l; l.BeginRow(7, 0, false); }, "hPlace");
    // The tree is complete here, but SetFrame was never called, and Arrange needs a host frame.
    ExpectFatal(
        [&] {
            CLayout l;
            l.BeginColumn(0, 0, false);
            l.AddFrame(1, 0, 0, false);
            l.Arrange({0, 0, 1, 1});
        },
        "m_frameId");
}

}  // namespace UiLayoutTests
