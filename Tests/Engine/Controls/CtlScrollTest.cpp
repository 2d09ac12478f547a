/*
 * Tests a scroll bar's position limits, thumb geometry, input and timed scrolling. The bar
 * proposes a position or a step to its parent and doesn't move by itself; the root frame's handler
 * records each proposal and, when follow is set, accepts positions by sending them back. Bar()
 * builds a bar and runs a pass, so that its parts have places before the mouse is sent to them.
 * Held arrows run on frame timers and smooth scrolling on update messages, so each has its own way
 * to advance time.
 */
#include "Engine/Controls/CtlScroll.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlScrollTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

struct Raised {
    u32 id;
    // Signed, because positions may be negative.
    i32 data;
    bool operator==(const Raised&) const = default;
};

class CtlScrollTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId >= FRAME_NOTIFY_EX) {
                    // Recorded before the answer is sent, so the list keeps the order in which the
                    // bar raised its notifications.
                    raised.push_back({n->notifyId, (i32)n->data});
                    // The parent answers a proposal by taking it.
                    if (follow && n->notifyId == CTL_SCROLL_NOTIFY_POS)
                        FrameSendMessage(n->childFrameId, CTL_SCROLL_MSG_SET_POS, n->data, 0);
                }
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    // A vertical bar 12 wide at (100, 100); its arrows are 12 long.
    FrameId Bar(u32 style, float length, i32 min, i32 max, u32 page) {
        FrameId f = FrameCreate(root, style, 0, CtlScrollProc, 0, nullptr);
        if (style & CTL_SCROLL_STYLE_HORIZONTAL)
            FrameSetRect(f, {100, 100}, {length, 12});
        else
            FrameSetRect(f, {100, 100}, {12, length});
        // Both ends belong to the range: 0..99 holds 100 positions, and with a page of 10 the last
        // valid one is 99 - 10 + 1 = 90.
        CtlScrollRange range{min, max};
        FrameSendMessage(f, CTL_SCROLL_MSG_SET_RANGE, (uintptr_t)&range, 0);
        FrameSendMessage(f, CTL_SCROLL_MSG_SET_PAGE, page, 0);
        // Lays the bar out and paints it, which the mouse tests and Thumb() depend on.
        Pass();
        return f;
    }
    i32 Pos(FrameId f) { return (i32)CtlQueryPos(f); }
    static uintptr_t CtlQueryPos(FrameId f) {
        i32 pos = 0;
        FrameSendMessage(f, CTL_SCROLL_MSG_GET_POS, 0, (uintptr_t)&pos);
        return (uintptr_t)pos;
    }
    // The thumb's painted rectangle (paint kind 4 on layer 5).
    FrameRect Thumb(FrameId f) {
        std::vector<HGrModel> models = LayerModels(f, 5);
        EXPECT_EQ(models.size(), 1u);
        // The expectation above doesn't end the function, so a missing model gives an empty
        // rectangle here instead of an index past the end.
        return models.empty() ? FrameRect{} : QuadOf(models[0]).rect;
    }
    // Advances frame timers only; the repeats of a held arrow depend on these, not on Update().
    void Timers(float seconds) { FrameTimersAdvance(seconds); }
    void Update(float seconds) {
        float record[2] = {seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)record, 0);
    }
    std::vector<Raised> raised;
    // Off by default, so a bar's own position stays put while a test looks at what it proposes.
    bool follow = false;
};

TEST_F(CtlScrollTest, ThePositionRule) {
    struct Case {
        i32 min, max;
        u32 page;
        i32 set, want;
    };
    // The upper limit is max - page + 1, but never below min: a page of 500 on 0..99 would give
    // -400, and the result is 0. With page 0 counted as 1, -10..10 can reach 10 itself.
    const Case cases[] = {
        {0, 99, 10, 95, 90},  {0, 99, 10, -5, 0},  {0, 99, 10, 90, 90},
        {0, 99, 100, 50, 0},  {0, 99, 500, 7, 0},  {-10, 10, 0, 30, 10},  // page 0 counts as 1
        // The whole 32-bit range: the span is counted in 64 bits.
        {INT32_MIN, INT32_MAX, 10, INT32_MAX, INT32_MAX - 9},
    };
    for (const Case& c : cases) {
        FrameId f = Bar(0, 200, c.min, c.max, c.page);
        // Cast through u32, so a negative position travels as its 32-bit pattern: -5 arrives as
        // 0xFFFFFFFB without sign extension into the upper half.
        FrameSendMessage(f, CTL_SCROLL_MSG_SET_POS, (uintptr_t)(u32)c.set, 0);
        EXPECT_EQ(Pos(f), c.want) << c.min << ".." << c.max << " page " << c.page << " set " << c.set;
        FrameDestroy(f);
    }
}

TEST_F(CtlScrollTest, ThumbLengthAndPlace) {
    struct Case {
        float length;
        i32 max;
        u32 page;
        i32 pos;
        FrameRect thumb;  // frame-local
    };
    // Arrows 12 long at both ends; a vertical bar's positions grow downwards.
    const Case cases[] = {
        {64, 999, 1, 0, {0, 32, 12, 52}},        // a 40-unit track: half of it, not 32
        {224, 99, 100, 0, {0, 12, 12, 212}},     // the page covers the range: the whole track
        {224, 99, 50, 0, {0, 112, 12, 212}},     // half the track, at the top
        {224, 99, 50, 50, {0, 12, 12, 112}},     // at the bottom
    };
    for (const Case& c : cases) {
        FrameId f = Bar(0, c.length, 0, c.max, c.page);
        FrameSendMessage(f, CTL_SCROLL_MSG_SET_POS, (uintptr_t)c.pos, 0);
        Pass();
        FrameRect r = Thumb(f);
        // Only the two edges along the bar are compared; the x values in the table aren't checked.
        EXPECT_FLOAT_EQ(r.y0, c.thumb.y0) << c.length << " " << c.page << " " << c.pos;
        EXPECT_FLOAT_EQ(r.y1, c.thumb.y1) << c.length << " " << c.page << " " << c.pos;
        FrameDestroy(f);
    }
}

TEST_F(CtlScrollTest, AHeldArrowRepeats) {
    Bar(0, 224, 0, 99, 10);
    // The forward arrow of a vertical bar is at the bottom.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 106, 105, 0);
    // The bar starts at y = 100, so 105 is 5 units into the arrow that fills its lowest 12.
    Mouse(EVENT_MOUSE_DOWN, 0, 106, 105, 1);
    EXPECT_EQ(raised.size(), 1u) << "one at once";
    Timers(0.45f);
    EXPECT_EQ(raised.size(), 1u);
    Timers(0.1f);
    EXPECT_EQ(raised.size(), 2u) << "the next after 0.5 s";
    // 0.55 s have passed since the press and two steps were raised; three more intervals bring the
    // count to five.
    for (int i = 0; i < 3; ++i)
        Timers(0.1f);
    EXPECT_EQ(raised.size(), 5u) << "then every 0.1 s";
    // Off the arrow the repeats stop; back on it they go on.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 106, 250, 1);
    Timers(0.1f);
    EXPECT_EQ(raised.size(), 5u);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 106, 105, 1);
    // One short interval is enough after coming back: the first wait of 0.5 s isn't repeated.
    Timers(0.1f);
    EXPECT_EQ(raised.size(), 6u);
    Mouse(EVENT_MOUSE_UP, 0, 106, 105, 0);
    // A full second would bring several repeats if the release had not ended them.
    Timers(1);
    EXPECT_EQ(raised.size(), 6u);
    for (const Raised& r : raised)
        EXPECT_EQ(r.id, (u32)CTL_SCROLL_NOTIFY_LINE_FORWARD);
}

TEST_F(CtlScrollTest, PartsKeysAndReversal) {
    struct Case {
        u32 style;
        float y;  // frame-local click
        u32 key;
        u32 want;
    };
    // Position 40 of 0..99, page 10, on a bar 224 long: the thumb lies in the middle.
    const Case cases[] = {
        {0, 5, 0, CTL_SCROLL_NOTIFY_LINE_FORWARD},
        {0, 219, 0, CTL_SCROLL_NOTIFY_LINE_BACK},
        {0, 20, 0, CTL_SCROLL_NOTIFY_PAGE_FORWARD},
        {0, 200, 0, CTL_SCROLL_NOTIFY_PAGE_BACK},
        {CTL_SCROLL_STYLE_REVERSED, 5, 0, CTL_SCROLL_NOTIFY_LINE_BACK},
        {CTL_SCROLL_STYLE_REVERSED, 219, 0, CTL_SCROLL_NOTIFY_LINE_FORWARD},
        {0, -1, KEY_PAGE_DOWN, CTL_SCROLL_NOTIFY_PAGE_FORWARD},
        {0, -1, KEY_UP, CTL_SCROLL_NOTIFY_LINE_BACK},
        {CTL_SCROLL_STYLE_REVERSED, -1, KEY_DOWN, CTL_SCROLL_NOTIFY_LINE_BACK},
        {CTL_SCROLL_STYLE_REVERSED, -1, KEY_PAGE_UP, CTL_SCROLL_NOTIFY_PAGE_FORWARD},
    };
    for (const Case& c : cases) {
        raised.clear();
        FrameId f = Bar(c.style, 224, 0, 99, 10);
        // 45 is halfway along the valid positions 0..90, so the thumb is centred on the track at
        // 112. The clicks at 20 and 200 then fall on the free track below and above it.
        FrameSendMessage(f, CTL_SCROLL_MSG_SET_POS, 45, 0);
        Pass();
        if (c.key) {
            // Keys go to the focused frame. The focus is dropped again before the bar is
            // destroyed.
            FrameSetFocus(f);
            Key(EVENT_KEY_DOWN, c.key);
            Key(EVENT_KEY_UP, c.key);
            FrameSetFocus(0);
        } else {
            Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 106, 100 + c.y, 0);
            Mouse(EVENT_MOUSE_DOWN, 0, 106, 100 + c.y, 1);
            // Released without any timer running in between, so the press can't repeat and exactly
            // one notification is expected.
            Mouse(EVENT_MOUSE_UP, 0, 106, 100 + c.y, 0);
        }
        ASSERT_EQ(raised.size(), 1u) << c.style << " " << c.y << " " << c.key;
        EXPECT_EQ(raised[0].id, c.want) << c.style << " " << c.y << " " << c.key;
        FrameDestroy(f);
    }
}

TEST_F(CtlScrollTest, DraggingTheThumbProposesPositions) {
    FrameId f = Bar(0, 224, 0, 99, 50);  // scale 2 units a position; the thumb 112..212
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 106, 250, 0);
    // 250 is 150 within the bar, inside the thumb, so this press starts a drag and not a page
    // step.
    Mouse(EVENT_MOUSE_DOWN, 0, 106, 250, 1);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 106, 249.5f, 1);
    EXPECT_TRUE(raised.empty()) << "a quarter position rounds to the same";
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 106, 240, 1);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 106, 0, 1);
    // Distances count from the press: down by 10 gives 10 / 2 = 5. Down by 250 would give 125,
    // which is held to the last valid position, 99 - 50 + 1 = 50.
    EXPECT_EQ(raised, (std::vector<Raised>{{CTL_SCROLL_NOTIFY_POS, 5}, {CTL_SCROLL_NOTIFY_POS, 50}}));
    EXPECT_EQ(Pos(f), 0) << "the bar's own position waits for its parent";
    Mouse(EVENT_MOUSE_UP, 0, 106, 0, 0);
    // A page over the whole range: every drag proposes nothing but 0.
    raised.clear();
    FrameId g = Bar(0, 224, 0, 99, 100);
    // Moved away from the first bar, which still stands at the same place, so the mouse reaches
    // this one. Its thumb fills the track and has no room to travel, a case where a scale taken
    // from the travel would have nothing to divide by.
    FrameSetRect(g, {300, 100}, {12, 224});
    Pass();
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 306, 200, 0);
    Mouse(EVENT_MOUSE_DOWN, 0, 306, 200, 1);
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 306, 110, 1);
    Mouse(EVENT_MOUSE_UP, 0, 306, 110, 0);
    for (const Raised& r : raised)
        EXPECT_EQ(r.data, 0);
}

TEST_F(CtlScrollTest, ASmoothScrollEasesOverAQuarterSecond) {
    // The position has to follow the proposals here, because the end of the test reads it back
    // from the bar.
    follow = true;
    FrameId f = Bar(0, 224, 0, 999, 10);
    FrameSendMessage(f, CTL_SCROLL_MSG_SMOOTH_SCROLL, 100, 0);
    const float frames[] = {0.016f, 0.033f, 0.02f, 0.05f, 0.041f, 0.03f, 0.07f, 0.05f};
    for (float t : frames)
        Update(t);
    // The first six frames add up to 0.19 s and the seventh passes 0.25 s, so it finishes the
    // scroll and the eighth raises nothing.
    ASSERT_EQ(raised.size(), 7u) << "one a frame until 0.25 s";
    i32 sum = 0;
    float t = 0;
    for (size_t i = 0; i < raised.size(); ++i) {
        // The last step is cut off at 0.25 s, where the curve reaches 1; past that point it would
        // fall again.
        const float next = std::min(t + frames[i], 0.25f);
        // Fast at first, slowing to a stop. After 0.016 s it is 1 - 0.936 * 0.936, about 0.124, so
        // the first proposal is near 12. Proposals are whole positions, hence the tolerance of 1.
        auto ease = [](float x) { return 1 - (1 - 4 * x) * (1 - 4 * x); };
        EXPECT_NEAR(raised[i].data - sum, (ease(next) - ease(t)) * 100, 1.0) << i;
        // Each proposal is an absolute position, so the step is its difference from the one
        // before.
        sum = raised[i].data;
        t = next;
    }
    EXPECT_EQ(Pos(f), 100) << "the steps add up to the distance";
}

TEST_F(CtlScrollTest, ShowingARange) {
    struct Case {
        i32 pos, min, max;
        std::vector<Raised> want;
    };
    // Range 0..99, page 10.
    const Case cases[] = {
        {20, 22, 28, {}},                                // already visible
        {20, 35, 40, {{CTL_SCROLL_NOTIFY_POS, 30}}},     // below the view: just far enough
        {20, 5, 8, {{CTL_SCROLL_NOTIFY_POS, 5}}},        // above it
        {20, 40, 80, {{CTL_SCROLL_NOTIFY_POS, 40}}},     // larger than the page, below: its start
    };
    for (const Case& c : cases) {
        raised.clear();
        FrameId f = Bar(0, 224, 0, 99, 10);
        // Setting the position by message raises nothing, as the empty first case shows, so the
        // list holds only what the next message causes.
        FrameSendMessage(f, CTL_SCROLL_MSG_SET_POS, (uintptr_t)c.pos, 0);
        CtlScrollRange range{c.min, c.max};
        FrameSendMessage(f, CTL_SCROLL_MSG_SHOW_RANGE, (uintptr_t)&range, 0);
        EXPECT_EQ(raised, c.want) << c.min << ".." << c.max;
        FrameDestroy(f);
    }
}

}  // namespace

}  // namespace CtlScrollTests
