// Mouse routing, hover, capture and drag-and-drop, each scenario checked against the log of
// the messages the frames received.
#include <cmath>
#include <functional>

#include "Tests/Engine/Frame/FrameInputEnv.h"

namespace FrMouseTests {

using namespace FrameInputTest;

namespace {

constexpr u32 NONE = EVT_BUTTON_NONE;

// Places A over x and y 100 to 300 and B over x 500 to 700, y 100 to 300, so (150, 150) hits A,
// (600, 150) hits B and (900, 700) hits neither. The members are public because the scenario
// lambdas drive them from outside the class.
class FrMouseTest : public InputFixture {
public:
    void SetUp() override {
        InputFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        a = Place("A", 100, 100, 200, 200);
        b = Place("B", 500, 100, 200, 200);
    }
    void Move(float x, float y, u32 held = 0) { Mouse(EVENT_MOUSE_MOVE, NONE, x, y, held); }
    // held is the button state after the event, one bit per button: button 0 is 1, button 2 is 4,
    // button 3 is 8 and button 4 is 16.
    void Down(u32 button, float x, float y, u32 held) { Mouse(EVENT_MOUSE_DOWN, button, x, y, held); }
    void Up(u32 button, float x, float y, u32 held) { Mouse(EVENT_MOUSE_UP, button, x, y, held); }
    // The frame accepts every drop offered to it.
    void Accepts(FrameId id) {
        // Acceptance is asked for again with each DRAG_OVER, so the flag is written every time;
        // accepted holds an address as an integer. The message still goes on to FrameDefProc.
        FrameTest::E().handlers[id] = [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_DRAG_OVER)
                *reinterpret_cast<u32*>(reinterpret_cast<FrameDragMsg*>(w)->accepted) = 1;
            return FrameDefProc(hdr, w, l);
        };
    }
    FrameId a = 0, b = 0;
};

// The log without the non-client part's hover reports (its own tests hold them).
std::vector<std::string> Routed() {
    std::vector<std::string> out;
    for (const std::string& line : IE().log)
        if (line.find("NC_HOVER") == std::string::npos)
            out.push_back(line);
    return out;
}

struct Scenario {
    const char* name;
    std::function<void(FrMouseTest&)> run;
    std::vector<std::string> expected;
};

}  // namespace

TEST_F(FrMouseTest, Scenarios) {
    const Scenario scenarios[] = {
        {"the release goes to the pressed frame; hover is frozen while a button is held",
         [](FrMouseTest& t) {
             t.Move(150, 150);
             t.Down(0, 150, 150, 1);
             // The mouse is over B by now, yet A gets the move, with over 0, because it holds the
             // press.
             t.Move(600, 150, 1);
             t.Up(0, 600, 150, 0);
             t.Move(600, 160);
         },
         {"A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0", "A MOUSE_DOWN 0 over 1 held 1", "A MOUSE_MOVE 5 over 0 held 1",
          "A MOUSE_UP 0 over 0 held 0", "A HOVER 0", "B HOVER 1", "B MOUSE_MOVE 5 over 1 held 0"}},
        {"a frame without the right-button flag lets right presses through",
         [](FrMouseTest& t) {
             // Placed after A on the same rectangle, so it lies on top and takes the left press;
             // it lacks MOUSE_FLAG_RIGHT, so the right press falls to A.
             FrameId cover = t.Place("cover", 100, 100, 200, 200);
             FrameSetMouseFlags(t.a, MOUSE_FLAG_RIGHT, 0);
             t.Down(2, 150, 150, 4);
             t.Up(2, 150, 150, 0);
             t.Down(0, 150, 150, 1);
             t.Up(0, 150, 150, 0);
             (void)cover;
         },
         {"A HOVER 1", "A MOUSE_DOWN 2 over 1 held 4", "A MOUSE_UP 2 over 1 held 0", "A HOVER 0", "cover HOVER 1",
          "cover MOUSE_DOWN 0 over 1 held 1", "cover MOUSE_UP 0 over 1 held 0"}},
        {"nothing below an open modal frame is hit",
         [](FrMouseTest& t) {
             // Far from A, so the block does not depend on overlap. The press, release and wheel
             // below leave nothing in the log.
             FrameId modal = t.Place("modal", 800, 600, 100, 100, 0, FRAME_STYLE_MODAL);
             t.Move(150, 150);
             t.Down(0, 150, 150, 1);
             t.Up(0, 150, 150, 0);
             Mouse(EVENT_MOUSE_WHEEL, 120, 150, 150, 0);
             FrameDestroy(modal);
             t.Move(150, 150);
         },
         {"A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0"}},
        {"a drag with flags 0 drops on the release",
         [](FrMouseTest& t) {
             FrameSetMouseFlags(t.b, MOUSE_FLAG_DROP, 0);
             t.Accepts(t.b);
             t.Move(150, 150);
             t.Down(0, 150, 150, 1);
             // The third argument is the drag's flags. The source hears DRAG_MOVE 1 once B has
             // accepted; on the release B is asked again with DRAG_OVER before it gets DROP, and
             // A's MOUSE_UP comes after the drag has ended.
             EXPECT_EQ(FrameBeginDrag(t.a, 0, 0, 7, nullptr, 0), 1);
             t.Move(600, 150, 1);
             t.Up(0, 600, 150, 0);
         },
         {"A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0", "A MOUSE_DOWN 0 over 1 held 1", "A DRAG_MOVE 0", "B DRAG 1",
          "B DRAG_OVER", "A DRAG_MOVE 1", "B DRAG_OVER", "B DROP", "A DRAG_END 1", "B DRAG 0",
          "A MOUSE_UP 0 over 0 held 0"}},
        {"a drag with flags 1 drops on the next press, which reaches no frame; no accept, no drop",
         [](FrMouseTest& t) {
             FrameSetMouseFlags(t.b, MOUSE_FLAG_DROP, 0);
             t.Move(150, 150);
             t.Down(0, 150, 150, 1);
             // With flags 1 the release of the first button leaves the drag running. B has the
             // drop flag but does not accept, so the drag ends with DRAG_END 0 and without a DROP.
             FrameBeginDrag(t.a, 0, 1, 7, "data", 5);
             t.Up(0, 150, 150, 0);
             t.Move(600, 150);
             t.Down(0, 600, 150, 1);
             t.Up(0, 600, 150, 0);
         },
         {"A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0", "A MOUSE_DOWN 0 over 1 held 1", "A DRAG_MOVE 0",
          "A MOUSE_UP 0 over 1 held 0", "B DRAG 1", "B DRAG_OVER", "A DRAG_MOVE 0", "B DRAG_OVER", "A DRAG_END 0",
          "B DRAG 0"}},
        {"Escape cancels a drag and no frame sees the key",
         [](FrMouseTest& t) {
             FrameSetFocus(t.b);
             t.Move(150, 150);
             FrameBeginDrag(t.a, 0, 1, 7, nullptr, 0);
             Key(EVENT_KEY_DOWN, 9);
             Key(EVENT_KEY_UP, 9);
         },
         {"B FOCUS 1", "A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0", "A DRAG_MOVE 0", "A DRAG_END 0"}},
        {"hiding the hover frame moves the hover at the next pass",
         [](FrMouseTest& t) {
             t.Move(150, 150);
             FrameShow(t.a, false);
             // No mouse event follows the hiding, so this pass is what moves the hover: the root
             // below A takes it and the log shows A HOVER 0.
             FrameMouseUpdate();
             EXPECT_EQ(FrameGetMouseFocus(), FrameIdOf(FrameG().root));
             FrameShow(t.a, true);
         },
         {"A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0", "A HOVER 0"}},
        {"buttons 3 and 4 act as keys 110 and 111; a cursor outside the window clears the hover",
         [](FrMouseTest& t) {
             // The mouse is over A while the hotkeys belong to B, so B DOWN shows that the buttons
             // went the way of keys.
             FrameAddHotkey(t.b, 110, 0);
             FrameAddHotkey(t.b, 111, 0);
             t.Move(150, 150);
             t.Down(3, 150, 150, 8);
             t.Up(3, 150, 150, 0);
             t.Down(4, 150, 150, 16);
             t.Up(4, 150, 150, 0);
             t.Move(INFINITY, 150);
             EXPECT_EQ(FrameGetMouseFocus(), 0u);
         },
         {"A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0", "B DOWN 110,0,0", "B UP 110,0,0", "B DOWN 111,0,0",
          "B UP 111,0,0", "A HOVER 0"}},
        {"a replayed second press of a held button, and a locked move with nothing held, are ignored",
         [](FrMouseTest& t) {
             t.Move(150, 150);
             t.Down(0, 150, 150, 1);
             t.Down(0, 150, 150, 1);
             Mouse(EVENT_MOUSE_MOVE_LOCKED, NONE, 10.24f, 0, 1);
             t.Up(0, 150, 150, 0);
             t.Up(0, 150, 150, 0);
             // The same move as above but with nothing held, so it must leave no line; the
             // repeated release before it is dropped too.
             Mouse(EVENT_MOUSE_MOVE_LOCKED, NONE, 10.24f, 0, 0);
         },
         {"A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0", "A MOUSE_DOWN 0 over 1 held 1",
          "A MOUSE_MOVE_LOCKED 5 over 0 held 1 d 10.24,0", "A MOUSE_UP 0 over 1 held 0"}},
    };
    bool first = true;
    for (const Scenario& s : scenarios) {
        // gtest sets the fixture up once per TEST_F, so each scenario after the first gets its
        // fresh log and frames by hand here; gtest itself tears down the last one.
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        s.run(*this);
        EXPECT_EQ(Routed(), s.expected) << s.name;
    }
}

// A click outside closes the open pop-up; a click inside a pop-up opened from it closes
// neither; Escape closes it and no frame sees the key.
TEST_F(FrMouseTest, EphemeralFrames) {
    const u32 style = FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP;
    FrameId menu = Place("menu", 100, 400, 100, 100, 0, style);
    // The position is relative to the parent: 100 + 200 and 400 + 0 put it at x 300 to 400, y 400
    // to 500, beside the menu, so the click at (350, 450) is inside it and outside the menu.
    FrameId sub = Place("sub", 200, 0, 100, 100, menu, style);
    Down(0, 350, 450, 1);
    Up(0, 350, 450, 0);
    EXPECT_TRUE(FrameIsValid(menu));
    EXPECT_TRUE(FrameIsValid(sub));
    Down(0, 150, 450, 1);  // on the opener
    Up(0, 150, 450, 0);
    EXPECT_TRUE(FrameIsValid(sub));
    Down(0, 900, 700, 1);  // outside both: the last one opened goes, its opener takes its place
    Up(0, 900, 700, 0);
    EXPECT_FALSE(FrameIsValid(sub));
    EXPECT_TRUE(FrameIsValid(menu));
    // Gives the Escape key a frame that would log B DOWN if it leaked past the pop-up.
    FrameSetFocus(b);
    Key(EVENT_KEY_DOWN, 9);
    Key(EVENT_KEY_UP, 9);
    EXPECT_FALSE(FrameIsValid(menu));
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("B DOWN"), std::string::npos) << line;
}

// Disabling or destroying a frame releases its presses with over 0; a frame that dies in its
// own handler mid-route leaves nothing behind.
TEST_F(FrMouseTest, ReleaseOnDisableAndDestroy) {
    Move(150, 150);
    Down(0, 150, 150, 1);
    FrameEnable(a, false);
    // A already had its MOUSE_UP with over 0 when it was disabled, so this real release logs
    // nothing.
    Up(0, 150, 150, 0);
    FrameEnable(a, true);
    const std::vector<std::string> expected = {"A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0",
                                               "A MOUSE_DOWN 0 over 1 held 1", "A MOUSE_UP 0 over 0 held 0",
                                               "A HOVER 0"};
    EXPECT_EQ(Routed(), expected);

    // Starts a drag from the frame and destroys that frame while its own press is still being
    // routed; it returns directly because the frame is gone by then.
    FrameTest::E().handlers[b] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_MOUSE_DOWN) {
            FrameBeginDrag(hdr.frameId, 0, 0, 1, nullptr, 0);
            FrameDestroy(hdr.frameId);
            return 0;
        }
        return FrameDefProc(hdr, w, l);
    };
    Move(600, 150);
    Down(0, 600, 150, 1);
    EXPECT_FALSE(FrameIsValid(b));
    Up(0, 600, 150, 0);
    // A left-over source or press would refer to a frame that no longer exists.
    FrameMouseView view = FrameMouseGetView();
    EXPECT_EQ(view.dragSource, nullptr);
    EXPECT_TRUE(view.presses->Empty());
}

// The drag frame is the root's child FRAME_CHILD_DRAG whose bottom left follows the mouse less
// the grab offset; the mouse never reaches it, so the frame below it is the drop target; the
// end of the drag closes it, and only one exists at a time.
TEST_F(FrMouseTest, TheDragFrameFollowsTheMouseAndIsNeverHit) {
    FrameSetMouseFlags(b, MOUSE_FLAG_DROP, 0);
    Accepts(b);
    Move(150, 150);
    Down(0, 150, 150, 1);
    ASSERT_EQ(FrameBeginDrag(a, 0, 0, 7, nullptr, 0), 1);
    // The last two arguments are the size, 40 x 30, and the grab offset from the bottom left, (10,
    // 5).
    const FrameId drag = FrameCreateDragFrame(0, Proc, 0, FrameVec2{40, 30}, FrameVec2{10, 5});
    ASSERT_NE(drag, 0u);
    IE().names[drag] = "drag";
    FrameLayoutPass();
    EXPECT_EQ(FrameGetChild(0, FRAME_CHILD_DRAG), drag);
    EXPECT_TRUE(FrameCursorIsDragFrame(FrameFromId(drag)));
    EXPECT_FALSE(FrameCursorIsDragFrame(FrameFromId(a)));
    auto rect = [&] {
        const FrameRect r = FrameGetRect(drag);
        return std::vector<float>{r.x0, r.y0, r.x1, r.y1};
    };
    // 150 - 10 = 140 and 150 - 5 = 145 give the bottom left; adding the size gives 180 and 175.
    EXPECT_EQ(rect(), (std::vector<float>{140, 145, 180, 175}));
    FrameTest::ExpectFatal([] { FrameCreateDragFrame(0, Proc, 0, FrameVec2{1, 1}, FrameVec2{0, 0}); }, "!s_dragFrame");

    Move(600, 150, 1);  // the drag frame now lies under the mouse, over B
    FrameLayoutPass();
    EXPECT_EQ(rect(), (std::vector<float>{590, 145, 630, 175}));
    Up(0, 600, 150, 0);
    EXPECT_FALSE(FrameIsValid(drag));
    // The same routing as in the flags 0 drag scenario, which has no drag frame, so the frame
    // under the mouse changed nothing.
    const std::vector<std::string> expected = {
        "A HOVER 1", "A MOUSE_MOVE 5 over 1 held 0", "A MOUSE_DOWN 0 over 1 held 1", "A DRAG_MOVE 0", "B DRAG 1",
        "B DRAG_OVER", "A DRAG_MOVE 1", "B DRAG_OVER", "B DROP", "A DRAG_END 1", "B DRAG 0",
        "A MOUSE_UP 0 over 0 held 0"};
    std::vector<std::string> routed;
    for (const std::string& line : Routed()) {
        // Searching back from position 0 tests for a prefix. Lines of the drag frame itself are
        // allowed, as long as none of them is a mouse, hover, drag or drop message.
        if (line.rfind("drag ", 0) != 0)
            routed.push_back(line);
        else
            EXPECT_TRUE(line.find("MOUSE") == std::string::npos && line.find("HOVER") == std::string::npos &&
                        line.find("DRAG") == std::string::npos && line.find("DROP") == std::string::npos)
                << line;
    }
    EXPECT_EQ(routed, expected);

    // Without a drag it stays until it is destroyed; then another may be made.
    const FrameId second = FrameCreateDragFrame(0, Proc, 0, FrameVec2{8, 8}, FrameVec2{0, 0});
    ASSERT_NE(second, 0u);
    FrameDestroyDragFrame();
    EXPECT_FALSE(FrameIsValid(second));
    // No drag frame exists here, so a bare pointer comparison would take null for a match.
    EXPECT_FALSE(FrameCursorIsDragFrame(nullptr));
    const FrameId third = FrameCreateDragFrame(0, Proc, 0, FrameVec2{8, 8}, FrameVec2{0, 0});
    EXPECT_NE(third, 0u);
    FrameDestroyDragFrame();
}

}  // namespace FrMouseTests
