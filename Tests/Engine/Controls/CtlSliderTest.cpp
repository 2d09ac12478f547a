/*
 * Feeds a slider control mouse, key and timer input and checks what its parent is told and where
 * its thumb is drawn. The fixture hooks the root frame's handler, so the slider's notifications
 * collect in raised in the order they arrive. Each test creates one slider, aims events at it in
 * root coordinates, and compares the whole recorded sequence, so a surplus notification fails as
 * surely as a missing one. Time for a held button comes from FrameTimersAdvance, not from waiting,
 * which makes the repeat steps exact.
 */
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Controls/CtlSlider.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlSliderTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

struct Raised {
    u32 id;
    i32 data;
    bool operator==(const Raised&) const = default;
};

class CtlSliderTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                // Lower ids are left out so that the exact comparisons of raised are not disturbed
                // by general frame notifications; the message still goes on to FrameDefProc.
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    raised.push_back({n->notifyId, (i32)n->data});
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    // A horizontal slider 108 x 16 at (100, 100): with the 8-wide thumb its track is 100 long,
    // so on 0..10 each value is 10 units.
    FrameId Slider(const CtlSliderRange* range) {
        // The range travels as the creation parameter and may be null, which gives a slider
        // without a range. The pass afterwards lays the frame out before a test aims the mouse at
        // it.
        FrameId f = FrameCreate(root, 0, 0, CtlSliderProc, (uintptr_t)range, nullptr);
        FrameSetRect(f, {100, 100}, {108, 16});
        Pass();
        return f;
    }
    // The thumb's place along the track: its model's translation on top of its quad.
    float ThumbX(FrameId f) {
        // Exactly one model is expected in layer 5; with none, -1 is returned, a place no test
        // expects.
        std::vector<HGrModel> models = LayerModels(f, 5);
        EXPECT_EQ(models.size(), 1u);
        if (models.empty())
            return -1;
        CGrMatrix m;
        m.SetIdentity();
        GrModelProcWorldTransform(GrModelFromHandle(models[0]), 0, &m);
        return QuadOf(models[0]).rect.x0 + m.m[0][3];
    }
    std::vector<Raised> raised;
};

TEST_F(CtlSliderTest, AClickOnTheTrackWalksTheThumbThere) {
    CtlSliderRange range{0, 10};
    FrameId s = Slider(&range);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 207, 108, 0);
    // Centred on 207, the thumb's left edge would be at 207 - 100 - 4 = 103, past the track's end
    // at 100, so the walk heads for the maximum, 10.
    Mouse(EVENT_MOUSE_DOWN, 0, 207, 108, 1);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_SLIDER_NOTIFY_PRESSED, 0}, {CTL_SLIDER_NOTIFY_CHANGED, 1}}))
        << "one value at once";
    FrameTimersAdvance(0.2f);
    EXPECT_EQ(CtlSliderGetValue(s), 1);
    FrameTimersAdvance(0.05f);
    EXPECT_EQ(CtlSliderGetValue(s), 2) << "the next after 0.25 s";
    for (i32 v = 3; v <= 10; ++v) {
        FrameTimersAdvance(0.1f);
        EXPECT_EQ(CtlSliderGetValue(s), v) << "then one every 0.1 s";
    }
    FrameTimersAdvance(1);
    EXPECT_EQ(CtlSliderGetValue(s), 10) << "the walk ends at the click";
    Mouse(EVENT_MOUSE_UP, 0, 207, 108, 0);
    EXPECT_EQ(raised.back(), (Raised{CTL_SLIDER_NOTIFY_RELEASED, 10}));
    Pass();
    EXPECT_FLOAT_EQ(ThumbX(s), 100);

    // At the maximum the right arrow moves nothing and raises nothing.
    raised.clear();
    FrameSetFocus(s);
    Key(EVENT_KEY_DOWN, KEY_RIGHT);
    Key(EVENT_KEY_UP, KEY_RIGHT);
    EXPECT_TRUE(raised.empty());
    Key(EVENT_KEY_DOWN, KEY_LEFT);
    Key(EVENT_KEY_UP, KEY_LEFT);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_SLIDER_NOTIFY_CHANGED, 9}}));
    FrameSetFocus(0);
}

TEST_F(CtlSliderTest, DraggingTheThumbReportsWholeValues) {
    CtlSliderRange range{0, 10};
    FrameId s = Slider(&range);
    FrameSendMessage(s, CTL_SLIDER_MSG_SET_VALUE, 3, 0);
    EXPECT_TRUE(raised.empty()) << "setting the value tells nobody";
    Pass();
    EXPECT_FLOAT_EQ(ThumbX(s), 30);
    // The thumb covers 130..138 in root units; grab it at its centre.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 134, 108, 0);
    // The grab is 4 units into the thumb and that offset holds during the drag: at 138 the left
    // edge is 138 - 100 - 4 = 34, or 3.4 in values.
    Mouse(EVENT_MOUSE_DOWN, 0, 134, 108, 1);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 138, 108, 1);  // 3.4: still 3
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 140, 108, 1);  // 3.6: 4
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 141, 108, 1);  // 3.7: still 4
    // No pass runs before this read, so the drag itself must have moved the thumb's model.
    EXPECT_FLOAT_EQ(ThumbX(s), 40) << "the thumb stands at the whole value";
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 156, 108, 1);  // 5.2: 5
    Mouse(EVENT_MOUSE_UP, 0, 156, 108, 0);
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_SLIDER_NOTIFY_PRESSED, 0},
                                           {CTL_SLIDER_NOTIFY_CHANGED, 4},
                                           {CTL_SLIDER_NOTIFY_CHANGED, 5},
                                           {CTL_SLIDER_NOTIFY_RELEASED, 5}}));
    EXPECT_EQ(CtlSliderGetValue(s), 5);
}

TEST_F(CtlSliderTest, WithoutARangeNothingMoves) {
    FrameId s = Slider(nullptr);
    EXPECT_EQ(CtlSliderGetValue(s), 0);
    EXPECT_EQ(FrameMeasure(s, {500, 500}).x, 0);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 180, 108, 0);
    Mouse(EVENT_MOUSE_DOWN, 0, 180, 108, 1);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 200, 108, 1);
    FrameTimersAdvance(1);
    Mouse(EVENT_MOUSE_UP, 0, 200, 108, 0);
    // Press and release are still reported without a range, but neither the move nor a second of
    // holding yields a change.
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_SLIDER_NOTIFY_PRESSED, 0}, {CTL_SLIDER_NOTIFY_RELEASED, 0}}));
    CtlSliderRange backwards{5, 2};
    FrameSendMessage(s, CTL_SLIDER_MSG_SET_RANGE, (uintptr_t)&backwards, 0);
    FrameSetFocus(s);
    Key(EVENT_KEY_DOWN, KEY_RIGHT);
    Key(EVENT_KEY_UP, KEY_RIGHT);
    FrameSetFocus(0);
    EXPECT_EQ(CtlSliderGetValue(s), 5) << "an empty range holds its minimum";
    // The count is still 2: neither the jump from 0 to 5 by the new range nor the arrow key raised
    // anything.
    EXPECT_EQ(raised.size(), 2u);
}

}  // namespace

}  // namespace CtlSliderTests
