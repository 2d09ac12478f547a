// The non-client interaction: the caption moves a window past a 4-unit threshold, the resize
// handles keep the size within its limits, and the close button closes only when released on it.
#include <cmath>
#include <functional>

#include "Tests/Engine/Frame/FrameInputEnv.h"

namespace FrNonClientTests {

using namespace FrameInputTest;

namespace {

constexpr u32 NONE = EVT_BUTTON_NONE;
constexpr float X0 = 200, Y0 = 200, W = 300, H = 200;  // the window, bottom-left and size

class FrNonClientTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        window = Place("W", X0, Y0, W, H);
        // Left edge: handle 11; top strip: caption, with the close button at its right end.
        FrameTest::E().handlers[window] = [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_HIT_TEST_FRAME) {
                auto* m = reinterpret_cast<FrameMsgHitTest*>(w);
                if (*m->result) {
                    if (m->x < 8)
                        *m->result = 11;
                    else if (m->y > m->height - 20)
                        *m->result = m->x > m->width - 20 ? FRAME_HIT_CLOSE : FRAME_HIT_CAPTION;
                }
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    void Move(float x, float y, u32 held) { Mouse(EVENT_MOUSE_MOVE, NONE, x, y, held); }
    FrameRect Rect() {
        FrameLayoutPass();
        return FrameGetRect(window);
    }
    FrameId window = 0;
};

}  // namespace

TEST_F(FrNonClientTest, CaptionMovesPastTheThreshold) {
    const float cx = X0 + 100, cy = Y0 + H - 10;
    Mouse(EVENT_MOUSE_DOWN, 0, cx, cy, 1);
    Move(cx + 3, cy, 1);
    EXPECT_EQ(Rect().x0, X0);
    Move(cx + 5, cy, 1);
    EXPECT_EQ(Rect().x0, X0 + 5);
    Move(cx + 5, cy - 7, 1);
    EXPECT_EQ(Rect().y0, Y0 - 7);
    Mouse(EVENT_MOUSE_UP, 0, cx + 5, cy - 7, 0);
    const std::vector<std::string> expected = {"W NC_HOVER click 12 track 12", "W MOVE_BEGIN", "W MOVE_END",
                                               "W NC_HOVER click 0 track 12"};
    EXPECT_EQ(Log(), expected);
    EXPECT_FALSE(FrameGetState(window) & FRAME_STATE_MOVING);
}

// Handle 11 dragged right past the width leaves the larger of 10 and the minimum width, the
// origin moved by the width lost.
TEST_F(FrNonClientTest, LeftHandlePastTheWidth) {
    struct Row {
        i32 minWidth;
        float width;
    };
    const Row rows[] = {{0, 10}, {50, 50}};
    bool first = true;
    for (const Row& row : rows) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        FrameSetMinSize(window, row.minWidth, 0);
        Mouse(EVENT_MOUSE_DOWN, 0, X0 + 2, Y0 + 100, 1);
        Move(X0 + 2 + 400, Y0 + 100, 1);
        FrameRect r = Rect();
        EXPECT_EQ(r.x1 - r.x0, row.width) << row.minWidth;
        EXPECT_EQ(r.x0, X0 + (W - row.width)) << row.minWidth;
        EXPECT_EQ(r.y1 - r.y0, H) << row.minWidth;
        Mouse(EVENT_MOUSE_UP, 0, X0 + 402, Y0 + 100, 0);
        const std::vector<std::string> expected = {"W NC_HOVER click 11 track 11", "W SIZE_BEGIN", "W SIZE_END",
                                                   "W NC_HOVER click 0 track 0"};
        EXPECT_EQ(Log(), expected) << row.minWidth;
    }
}

TEST_F(FrNonClientTest, CloseOnlyWhenReleasedOnTheButton) {
    const float bx = X0 + W - 10, by = Y0 + H - 10;
    Mouse(EVENT_MOUSE_DOWN, 0, bx, by, 1);
    Move(X0 + 100, by, 1);
    Mouse(EVENT_MOUSE_UP, 0, X0 + 100, by, 0);
    EXPECT_TRUE(FrameIsValid(window));
    const std::vector<std::string> expected = {"W NC_HOVER click 2 track 2", "W NC_HOVER click 2 track 12",
                                               "W NC_HOVER click 0 track 12"};
    EXPECT_EQ(Log(), expected);
    Mouse(EVENT_MOUSE_DOWN, 0, bx, by, 1);
    Mouse(EVENT_MOUSE_UP, 0, bx, by, 0);
    EXPECT_FALSE(FrameIsValid(window));
}

// The resize cursors follow the element under the mouse; elsewhere the system index applies.
TEST_F(FrNonClientTest, CursorsFollowTheElements) {
    Move(X0 + 2, Y0 + 100, 0);
    EXPECT_EQ(FrameGetActiveSystemCursor(), 2);
    Move(X0 + 100, Y0 + 100, 0);  // the client area: the window's own cursor, system 0
    EXPECT_EQ(FrameGetActiveSystemCursor(), 0);
    FrameSetSystemCursorIndex(4);
    Move(900, 700, 0);  // the root, without a cursor of its own
    EXPECT_EQ(FrameGetActiveSystemCursor(), 0);
    Move(INFINITY, 0, 0);  // no frame: the system index
    EXPECT_EQ(FrameGetActiveSystemCursor(), 4);
    FrameSetSystemCursorIndex(0);
}

}  // namespace FrNonClientTests
