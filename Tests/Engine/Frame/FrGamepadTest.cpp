// Gamepad routing and focus navigation, checked against the messages the frames received.
#include <cmath>

#include "Engine/Controls/CtlImage.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"

namespace FrGamepadTests {

using namespace FrameInputTest;

namespace {

constexpr u32 BACK = 6, A_BUTTON = 1, X_BUTTON = 3, PAD_LEFT = 14, PAD_RIGHT = 16;

void Pad(u32 id, u32 button) {
    EvtGamepadButton b{0, button};
    Raw(id, &b, sizeof(b));
}

void Press(u32 button) {
    Pad(EVENT_GAMEPAD_BUTTON_DOWN, button);
    Pad(EVENT_GAMEPAD_BUTTON_UP, button);
}

class FrGamepadTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        u32 none[GAMEPAD_BUTTON_COUNT] = {};
        FrameSetGamepadButtonMap(0, GAMEPAD_BUTTON_COUNT, none);
    }
    void TearDown() override {
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameSetGamepadIndicatorProc(nullptr);
        InputFixture::TearDown();
        EXPECT_TRUE(FrameGamepadIsIdle());
    }
    FrameId Focusable(const std::string& name, float x, float y) {
        FrameId id = Place(name, x, y, 50, 50);
        FrameSetGamepadFlags(id, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
        return id;
    }
};

}  // namespace

// From a focused frame, "right" picks the best-placed focusable frame by direction and
// distance; candidates are given by their centres relative to the origin's centre.
TEST_F(FrGamepadTest, DirectionSearch) {
    struct Row {
        const char* name;
        std::vector<FrameVec2> candidates;
        int expected;  // index of the chosen candidate, -1 for none
    };
    const Row rows[] = {
        {"the nearest in a row on the right", {{200, 0}, {100, 0}}, 1},
        {"straight right beats a nearer one up or down", {{60, 80}, {200, 0}, {60, -80}}, 1},
        {"a frame to the left is never chosen", {{-100, 0}}, -1},
        {"ties take the earlier child", {{100, 100}, {100, -100}}, 0},
        {"a frame whose focus point is the origin has no direction", {{0, 0}, {100, 0}}, 1},
    };
    bool first = true;
    for (const Row& row : rows) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        const float ox = 400, oy = 400;
        FrameId origin = Focusable("O", ox, oy);
        std::vector<FrameId> candidates;
        for (size_t i = 0; i < row.candidates.size(); ++i)
            candidates.push_back(Place("C" + std::to_string(i), ox + row.candidates[i].x, oy + row.candidates[i].y, 50, 50));
        Press(BACK);  // only the origin may take the focus yet
        ASSERT_EQ(FrameGetMouseFocus(), origin) << row.name;
        for (FrameId c : candidates)
            FrameSetGamepadFlags(c, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
        Press(PAD_RIGHT);
        FrameId want = row.expected < 0 ? origin : candidates[(size_t)row.expected];
        EXPECT_EQ(FrameGetMouseFocus(), want) << row.name;
        Press(BACK);
        EXPECT_EQ(FrameGetMouseFocus(), 0u) << row.name;
    }
}

TEST_F(FrGamepadTest, NothingFocusableStartsAndEndsQuietly) {
    Place("plain", 100, 100, 50, 50);
    Pad(EVENT_GAMEPAD_BUTTON_DOWN, BACK);
    Pad(EVENT_GAMEPAD_BUTTON_UP, BACK);
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
    EXPECT_TRUE(Log().empty());
}

// While navigating, directional buttons give no key codes and their releases are swallowed; a
// button that a receiver handled still gives its mapped key.
TEST_F(FrGamepadTest, ButtonsKeysAndReceivers) {
    FrameId a = Focusable("A", 100, 600);
    FrameId b = Focusable("B", 200, 600);
    FrameId keys = Make("K");
    FrameId receiver = Make("R");
    u32 map[GAMEPAD_BUTTON_COUNT] = {};
    map[PAD_RIGHT] = 200;
    map[X_BUTTON] = 201;
    FrameSetGamepadButtonMap(0, GAMEPAD_BUTTON_COUNT, map);
    FrameAddHotkey(keys, 200, 0);
    FrameAddHotkey(keys, 201, 0);
    FrameSetGamepadFlags(receiver, GAMEPAD_FLAG_BUTTONS, 0);
    FrameGamepadMoveLast(receiver);
    FrameTest::E().handlers[receiver] = [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_GAMEPAD_BUTTON_DOWN || hdr.msgId == FRAME_MSG_GAMEPAD_BUTTON_UP)
            *reinterpret_cast<u32*>(l) = 1;
        return FrameDefProc(hdr, w, l);
    };
    Press(BACK);
    Press(PAD_RIGHT);
    Press(X_BUTTON);
    Press(BACK);
    Press(PAD_RIGHT);  // not navigating: the key code
    const std::vector<std::string> expected = {"A HOVER 1",     "A HOVER 0",      "B HOVER 1",      "R PAD_DOWN 0,3",
                                               "K DOWN 201,0,0", "R PAD_UP 0,3",   "K UP 201,0,0",   "B HOVER 0",
                                               "R PAD_DOWN 0,16", "K DOWN 200,0,0", "R PAD_UP 0,16", "K UP 200,0,0"};
    EXPECT_EQ(Log(), expected);
    (void)a;
    (void)b;
}

// The focus frame offered actions may handle them; Enter goes down to the nearest focusable
// child, Back up to a focusable ancestor and past the root ends the navigation.
TEST_F(FrGamepadTest, EnterAndBack) {
    FrameId panel = Focusable("P", 100, 100);
    FrameSetRect(panel, FrameVec2{100, 100}, FrameVec2{400, 400});
    FrameId inner = Place("I", 10, 10, 50, 50, panel);
    FrameSetGamepadFlags(inner, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    Press(BACK);
    Press(A_BUTTON);
    EXPECT_EQ(FrameGetMouseFocus(), inner);
    Press(2);  // B: back to the panel
    EXPECT_EQ(FrameGetMouseFocus(), panel);
    Press(2);  // past the root: the end
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
    FrameSetGamepadFlags(panel, GAMEPAD_FLAG_ACTIONS, 0);
    FrameTest::E().handlers[panel] = [](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_GAMEPAD_ACTION)
            *reinterpret_cast<u32*>(l) = 1;
        return FrameDefProc(hdr, w, l);
    };
    Press(BACK);
    Press(A_BUTTON);  // handled: no default action
    EXPECT_EQ(FrameGetMouseFocus(), panel);
    Press(BACK);
}

// A mouse event ends the navigation and hides the indicator; the indicator's hot spot lands on
// the focus point.
TEST_F(FrGamepadTest, MouseEndsNavigationAndHidesTheIndicator) {
    FrameSetGamepadIndicatorProc(CtlImgProc);
    FrameSetGamepadIndicator(u"arrow.tex", 32, 32, 4, 6);
    FrameId indicator = FrameGetGamepadIndicator();
    ASSERT_NE(indicator, 0u);
    IE().names[indicator] = "indicator";
    EXPECT_FALSE(FrameIsShown(indicator));
    FrameId a = Focusable("A", 100, 600);
    Press(BACK);
    EXPECT_TRUE(FrameIsShown(indicator));
    FrameLayoutPass();
    FrameRect r = FrameGetRect(indicator);
    EXPECT_EQ(r.x0, 125 - 4);       // hot x from the left
    EXPECT_EQ(r.y1, 625 + 6);       // hot y down from the top
    Mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 900, 100, 0);
    EXPECT_FALSE(FrameIsShown(indicator));
    FrameVec2 answer = FrameMeasure(indicator, {0, 0});
    EXPECT_EQ(answer.x, 32) << "the image control shows the whole picture";
    EXPECT_EQ(answer.y, 32);
    EXPECT_EQ(Log().front(), "A HOVER 1");
    EXPECT_EQ(Log().at(1), "A HOVER 0");
    FrameSetGamepadIndicator(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(FrameGetGamepadIndicator(), 0u);
    (void)a;
}

TEST_F(FrGamepadTest, OutsideDataIsRefused) {
    Focusable("A", 100, 600);
    Pad(EVENT_GAMEPAD_BUTTON_DOWN, 40);
    Pad(EVENT_GAMEPAD_BUTTON_UP, 0xFFFFFFFFu);
    EvtGamepadButton shortButton{0, BACK};
    Raw(EVENT_GAMEPAD_BUTTON_DOWN, &shortButton, 4);
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
    FrameTest::ExpectFatal([] { FrameSetGamepadButtonMap(3, GAMEPAD_BUTTON_COUNT, nullptr); },
                           "IsValidModifier(modifier)");
}

}  // namespace FrGamepadTests
