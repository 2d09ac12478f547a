/*
 * Exercises the scrolling view control on a fixed 300 x 200 view whose page is a stub of known
 * size, so that bar ranges, offsets and frame edges can be worked out by hand. The fixture creates
 * the view and runs a pass; the page procedure answers the measuring from a size recorded at
 * creation, and the root's handler collects the content size notifications the view raises. Tests
 * then send mouse input or messages and read back the scroll state and rectangles. Wheel and bar
 * clicks only take effect as updates are broadcast, so those tests settle the scroll before
 * reading a final position.
 */
#include <cstring>

#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlView.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlViewTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

// A page of a given size that logs the control messages it receives.
struct PageLog {
    // Keyed by frame because a page and a header, or an old and a new page, share one procedure
    // but differ in size.
    std::map<FrameId, FrameVec2> sizes;
    std::vector<u32> messages;
    u32 destroyed = 0;
};

// The page procedure is a plain function that captures nothing, so its log lives in a static;
// SetUp empties it, or one test's counts would carry over into the next.
PageLog& P() {
    static PageLog log;
    return log;
}

i32 PageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The message's first word holds the creation parameter, here a pointer to the size. The
        // size is copied, so measuring does not depend on the caller's variable afterwards.
        P().sizes[hdr.frameId] = *reinterpret_cast<const FrameVec2*>(*reinterpret_cast<const uintptr_t*>(wparam));
        break;
    case FRAME_MSG_DESTROY:
        ++P().destroyed;
        P().sizes.erase(hdr.frameId);
        break;
    case FRAME_MSG_MEASURE: {
        auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
        const FrameVec2 size = P().sizes[hdr.frameId];
        m->answer[0] = size.x;
        m->answer[1] = size.y;
        // Returns without the default procedure, so the recorded size stands as the answer.
        return 0;
    }
    default:
        // Bar procedure queries are left out, since the message test compares the whole log with
        // just the messages it sent.
        if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId != CTL_VIEW_MSG_GET_BAR_PROC)
            P().messages.push_back(hdr.msgId);
        break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlViewTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        P() = PageLog{};
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE) {
                    CtlViewContentSize record;
                    // Copies the record out while the notification is being handled, so the tests
                    // can examine it after the sender has returned.
                    std::memcpy(&record, reinterpret_cast<const void*>(n->data), sizeof record);
                    sizes.push_back(record);
                }
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    // A view 300 x 200 at (100, 100) with a page of the given size.
    FrameId View(u32 style, FrameVec2 pageSize) {
        // Size and description are kept in members, because the description holds a pointer to the
        // size and both must outlive this call.
        page = pageSize;
        desc = CtlViewPage{0, PageProc, (uintptr_t)&page};
        FrameId v = FrameCreate(root, style, 0, CtlViewProc, (uintptr_t)&desc, nullptr);
        FrameSetRect(v, {100, 100}, {300, 200});
        // Bars and rectangles are the result of layout, so the pass has to run before a test looks
        // at them.
        Pass();
        return v;
    }
    static CtlViewScroll ScrollY(FrameId v) {
        CtlViewScroll s{};
        CtlViewGetScrollY(v, &s);
        return s;
    }
    // Broadcasts updates of 1/60 s until the bar's smooth scroll is over.
    void Settle() {
        // Thirty updates make half a second, twice the quarter second that one wheel notch takes.
        for (int i = 0; i < 30; ++i) {
            float record[2] = {1 / 60.0f, 1 / 60.0f};
            FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)record, 0);
        }
        Pass();
    }
    FrameVec2 page{};
    CtlViewPage desc{};
    std::vector<CtlViewContentSize> sizes;
};

TEST_F(CtlViewTest, ATallPageGetsABarAtTheRight) {
    FrameId v = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {250, 500});
    const FrameId bar = FrameGetChild(v, CTL_VIEW_CHILD_BAR_Y);
    ASSERT_NE(bar, 0u);
    const FrameRect view = FrameGetRect(v), barRect = FrameGetRect(bar);
    const FrameRect viewport = FrameGetRect(FrameGetChild(v, CTL_VIEW_CHILD_VIEWPORT));
    EXPECT_FLOAT_EQ(barRect.x1, view.x1) << "at the right edge";
    EXPECT_FLOAT_EQ(barRect.x0 - viewport.x1, 4) << "four units between bar and viewport";
    EXPECT_FLOAT_EQ(viewport.y1 - viewport.y0, 200);
    const CtlViewScroll s = ScrollY(v);
    EXPECT_EQ(s.page, 200);
    EXPECT_EQ(s.min, 0);
    EXPECT_EQ(s.max, 500);
    EXPECT_EQ(FrameGetChild(v, CTL_VIEW_CHILD_BAR_X), 0u) << "no horizontal scrolling asked for";
    // The page's top stands at the viewport's top.
    const FrameRect pageRect = FrameGetRect(CtlViewGetPage(v));
    // Y grows upwards, so y1 is the top edge; at position 0 the two tops coincide and the page
    // hangs out below the viewport.
    EXPECT_FLOAT_EQ(pageRect.y1, viewport.y1);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().newHeight, 500);
    EXPECT_EQ(sizes.back().newY.max, 500);
    EXPECT_EQ(sizes.back().oldY.max, 0) << "the state before the layout: no bar";
}

TEST_F(CtlViewTest, APageThatFitsGetsNoBarAndNoWheel) {
    FrameId v = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {250, 150});
    EXPECT_EQ(FrameGetChild(v, CTL_VIEW_CHILD_BAR_Y), 0u);
    // Puts the pointer over the view first, so that the wheel turn is aimed at it.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 200, 200, 0);
    Mouse(EVENT_MOUSE_WHEEL, (u32)-120, 200, 200, 0);
    EXPECT_EQ(ScrollY(v).pos, 0);
    FrameId always = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_ALWAYS_SHOW_BARS, {250, 150});
    EXPECT_NE(FrameGetChild(always, CTL_VIEW_CHILD_BAR_Y), 0u) << "unless always shown";
}

TEST_F(CtlViewTest, WheelAndPageClicksScrollSmoothly) {
    FrameId v = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {250, 500});
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 200, 200, 0);
    Mouse(EVENT_MOUSE_WHEEL, (u32)-120, 200, 200, 0);
    EXPECT_EQ(ScrollY(v).pos, 0) << "nothing before the first update";
    // Half of the quarter second scroll: the position must lie strictly between 0 and 32, which
    // tells a gradual scroll from a jump.
    float record[2] = {0.125f, 0.125f};
    FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)record, 0);
    const i32 half = ScrollY(v).pos;
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 32);
    Settle();
    EXPECT_EQ(ScrollY(v).pos, 32) << "one notch down: 32 units over a quarter second";
    Mouse(EVENT_MOUSE_WHEEL, 120, 200, 200, 0);
    Settle();
    EXPECT_EQ(ScrollY(v).pos, 0);

    // The bar's page area below the thumb: the page minus one step.
    const FrameRect bar = FrameGetRect(FrameGetChild(v, CTL_VIEW_CHILD_BAR_Y));
    const float x = (bar.x0 + bar.x1) / 2;
    // Near the bar's lower end, as y grows upwards; with the position at 0 the thumb is at the
    // top, so this point is in the page area.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, x, bar.y0 + 20, 0);
    Mouse(EVENT_MOUSE_DOWN, 0, x, bar.y0 + 20, 1);
    Mouse(EVENT_MOUSE_UP, 0, x, bar.y0 + 20, 0);
    Settle();
    // 168 is below the furthest position, 500 - 200 = 300, so the end of the range does not cut
    // the step short.
    EXPECT_EQ(ScrollY(v).pos, 200 - 32);
    // The viewport's offset follows the bar.
    const FrameRect viewport = FrameGetRect(FrameGetChild(v, CTL_VIEW_CHILD_VIEWPORT));
    EXPECT_FLOAT_EQ(FrameGetRect(CtlViewGetPage(v)).y1, viewport.y1 + 168);
}

TEST_F(CtlViewTest, ShowingARectScrollsJustEnough) {
    FrameId v = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {250, 500});
    // Page coordinates grow upwards: the top 200 units (300..500) are in view.
    CtlViewShowRect(v, FrameRect{0, 350, 10, 450});
    EXPECT_EQ(ScrollY(v).pos, 0) << "already visible";
    // At position p the view's bottom edge shows page coordinate 300 - p. Bringing 100 there gives
    // p = 200, with 100..300 in view. The position is read at once, without any update.
    CtlViewShowRect(v, FrameRect{0, 100, 10, 150});
    EXPECT_EQ(ScrollY(v).pos, 200) << "its bottom edge comes to the view's bottom";
}

TEST_F(CtlViewTest, PagesAndControlMessages) {
    FrameId v = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {250, 500});
    const FrameId first = CtlViewGetPage(v);
    FrameSendMessage(v, 75, 0, 0);
    FrameSendMessage(v, CTL_VIEW_MSG_SHOW_HEADER - 1, 0, 0);
    EXPECT_EQ(P().messages, (std::vector<u32>{75, CTL_VIEW_MSG_SHOW_HEADER - 1})) << "control messages reach the page";
    // Another frame under the viewport goes with the old page.
    FrameCreate(FrameGetChild(v, CTL_VIEW_CHILD_VIEWPORT), 0, 5, PageProc, (uintptr_t)&page, nullptr);
    FrameVec2 small{100, 100};
    CtlViewPage other{0, PageProc, (uintptr_t)&small};
    // Drops the record of the first layout, so that exactly one notification must come from the
    // change of page.
    sizes.clear();
    CtlViewSetPage(v, &other);
    Pass();
    EXPECT_EQ(P().destroyed, 2u);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_NE(CtlViewGetPage(v), 0u);
    EXPECT_EQ(FrameGetChild(v, CTL_VIEW_CHILD_BAR_Y), 0u) << "the small page fits";
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].newY.max, 0) << "no bar after the layout";
    EXPECT_EQ(sizes[0].oldY.max, 500) << "the bar before it";
}

// Horizontal scrolling under a header: a page 600 wide and 100 high in the 300 x 200 view with
// the bar at the bottom, and a header 40 high.
TEST_F(CtlViewTest, AWidePageScrollsAcrossUnderItsHeader) {
    FrameId v = View(CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, {600, 100});
    FrameVec2 headerSize{300, 40};
    const CtlViewPage header{0, PageProc, (uintptr_t)&headerSize};
    CtlViewSetHeader(v, &header);
    Pass();
    const FrameId bar = FrameGetChild(v, CTL_VIEW_CHILD_BAR_X), head = FrameGetChild(v, CTL_VIEW_CHILD_HEADER);
    ASSERT_NE(bar, 0u);
    ASSERT_NE(head, 0u);
    // The header, the bar and the gap all take height from the 200 units, and the 100 high page
    // must still fit in what remains.
    EXPECT_EQ(FrameGetChild(v, CTL_VIEW_CHILD_BAR_Y), 0u) << "the page is not too high";
    const FrameRect view = FrameGetRect(v), barRect = FrameGetRect(bar), headRect = FrameGetRect(head);
    FrameRect viewport = FrameGetRect(FrameGetChild(v, CTL_VIEW_CHILD_VIEWPORT));
    EXPECT_FLOAT_EQ(barRect.y0, view.y0) << "the bar at the bottom edge";
    EXPECT_FLOAT_EQ(viewport.y0 - barRect.y1, 4) << "four units between bar and viewport";
    EXPECT_FLOAT_EQ(headRect.y1, view.y1) << "the header at the top";
    EXPECT_FLOAT_EQ(headRect.y1 - headRect.y0, 40);
    EXPECT_FLOAT_EQ(viewport.y1, headRect.y0) << "the viewport right below the header";
    EXPECT_FLOAT_EQ(viewport.x1 - viewport.x0, 300);
    CtlViewScroll x{};
    FrameSendMessage(v, CTL_VIEW_MSG_GET_SCROLL_X, 0, (uintptr_t)&x);
    EXPECT_EQ(x.page, 300);
    EXPECT_EQ(x.min, 0);
    EXPECT_EQ(x.max, 600);

    // Without a vertical bar the wheel scrolls across.
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 200, (viewport.y0 + viewport.y1) / 2, 0);
    Mouse(EVENT_MOUSE_WHEEL, (u32)-120, 200, (viewport.y0 + viewport.y1) / 2, 0);
    Settle();
    FrameSendMessage(v, CTL_VIEW_MSG_GET_SCROLL_X, 0, (uintptr_t)&x);
    EXPECT_EQ(x.pos, 32);
    EXPECT_FLOAT_EQ(FrameGetRect(CtlViewGetPage(v)).x0, viewport.x0 - 32) << "the page moves left";

    // A rectangle off to the right: its right edge, rounded up, comes to the view's right edge.
    CtlViewShowRect(v, FrameRect{500.5f, 10, 550.25f, 20});
    FrameSendMessage(v, CTL_VIEW_MSG_GET_SCROLL_X, 0, (uintptr_t)&x);
    // 550.25 rounds up to 551, and 551 - 300 = 251 puts that edge at the view's right. This is
    // within the furthest position of 600 - 300 = 300, and the left edge at 500.5 is in view too.
    EXPECT_EQ(x.pos, 551 - 300);

    // A hidden header leaves its room to the viewport.
    CtlViewShowHeader(v, false);
    Pass();
    // The rectangle is a copy taken before the header was hidden, so it has to be fetched again
    // after the pass.
    viewport = FrameGetRect(FrameGetChild(v, CTL_VIEW_CHILD_VIEWPORT));
    EXPECT_FLOAT_EQ(viewport.y1, view.y1);
    // Hiding keeps the header frame: the id fetched earlier is still used here to ask whether it
    // is shown.
    EXPECT_FALSE(FrameIsShown(head));
}

}  // namespace

}  // namespace CtlViewTests
