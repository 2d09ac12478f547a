#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmCinematic.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmRecordingFrame.h"
#include "Tests/Support/GmViewFixture.h"

namespace GmViewSelectTest {

constexpr u32 FOE = 7;

class GmViewSelectTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        world.agents[FOE] = {};
        world.agents[FOE].category = 3;  // a foe: its default action is an attack
        world.agents[FOE].position[0] = 300;
        world.armed = true;
        world.mapKind = 1;
        s_hints = 0;
    }
    // The world's record without the pick lines.
    std::vector<std::string> Acts() const {
        std::vector<std::string> out;
        for (const std::string& c : world.calls)
            if (c.rfind("pick", 0) && c.rfind("point", 0) && c.rfind("cursor", 0) && c.rfind("keys", 0))
                out.push_back(c);
        return out;
    }
    void Click(bool doubleClick = false) {
        MouseDown(0, 512, 384, 0x1, doubleClick);
        MouseUp(0, 0);
    }

    static i32 HintCounter(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (hdr.msgId == UI_MSG_HINT)
            ++s_hints;
        return FrameDefProc(hdr, wparam, lparam);
    }
    static inline u32 s_hints = 0;
};

// Every fourth drawing of the world tests the hover while the mouse is over the view: the agent
// under it is picked (which marks its view hovered, so that its name shows) and becomes the
// hover agent once the mouse moved; a dragged item limits the pick to items, and a mouse that
// left the view picks nothing.
TEST_F(GmViewSelectTest, EveryFourthDrawingOfTheWorldTestsTheHover) {
    FrameSetUiSize(1024, 768);  // the mouse's points over the view
    Open();
    const f32 seconds[3] = {0.02f, 0.02f, 0};
    FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0);
    const auto move = [&](f32 x, u32 over) {
        const FrameMouseMsg m{0, 0, x, 384, over, 0, 0};
        FrameMsgSend(FrameFromId(view), FRAME_MSG_MOUSE_MOVE, (uintptr_t)&m, 0);
    };
    const auto picks = [&](u32 drawings) {
        world.calls.clear();
        for (u32 i = 0; i < drawings; ++i)
            FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER_SCENE, (uintptr_t)seconds, 0);
        std::vector<std::string> out;
        for (const std::string& c : world.calls)
            if (!c.rfind("pick", 0))
                out.push_back(c);
        return out;
    };
    const GmViewState& s = GmViewStateGet();
    world.underPointer = FOE;
    move(500, 1);
    EXPECT_EQ(picks(3), std::vector<std::string>{});
    EXPECT_EQ(picks(1), std::vector<std::string>{"pick 0x60026db"});
    EXPECT_EQ(s.hoverAgent, FOE);
    // Without a move the pick still runs, and the hover agent stays.
    world.underPointer = 0;
    EXPECT_EQ(picks(4), std::vector<std::string>{"pick 0x60026db"});
    EXPECT_EQ(s.hoverAgent, FOE);
    move(520, 1);
    picks(4);
    EXPECT_EQ(s.hoverAgent, 0u);
    GmViewStateGet().flags |= GM_VIEW_FLAG_HOVER_ITEMS;
    EXPECT_EQ(picks(4), std::vector<std::string>{"pick 0x2000200"});
    move(540, 0);
    EXPECT_EQ(picks(8), std::vector<std::string>{});
    FrameDestroy(view);
}

// The click matrix: single and double clicks on a foe, with the preference that lets a single
// click act, as observer, on a dead character and with actions suppressed.
TEST_F(GmViewSelectTest, ClicksSelectAndActByTheirRules) {
    struct Case {
        const char* what;
        bool doubleClick, pref21, observer, dead, suppressed;
        std::vector<std::string> acts;
    };
    const Case cases[] = {
        {"single click", false, true, false, false, false, {"select 7", "request 37 7 m0"}},
        {"double click", true, true, false, false, false, {"select 7", "request 37 7 m0"}},
        {"single click, preference 21 off", false, false, false, false, false, {"select 7"}},
        {"double click, preference 21 off", true, false, false, false, false, {"select 7", "request 37 7 m0"}},
        {"observer (watches what it selects)", true, true, true, false, false, {"select 7", "watch 7"}},
        {"dead", true, true, false, true, false, {"select 7"}},
        {"actions suppressed", true, true, false, false, true, {"select 7"}},
    };
    for (const Case& c : cases) {
        PrefSetFlag(21, c.pref21);
        world.observing = c.observer;
        procs.missionIsObserver = c.observer ? +[] { return true; } : nullptr;
        InstallProcs();
        world.agents[PLAYER_AGENT].status = c.dead ? 0x10 : 0;
        world.underPointer = FOE;
        Open();
        if (c.suppressed)
            KeyDown(208);
        world.calls.clear();
        Click(c.doubleClick);
        EXPECT_EQ(Acts(), c.acts) << c.what;
        EXPECT_EQ(world.calls.front(), c.observer ? "pick 0x40026db" : "pick 0x60026db") << c.what;
        FrameDestroy(view);
    }
}

TEST_F(GmViewSelectTest, AClickOnTheGroundWalksThere) {
    world.underPointer = 0;
    world.playerAgents[100] = PLAYER_AGENT;
    Open();
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, 100, 0);
    world.calls.clear();
    Click();
    bool walked = false;
    for (const std::string& c : world.calls)
        walked |= c.rfind("point", 0) == 0;
    EXPECT_TRUE(walked);
    // Not for an observer.
    FrameDestroy(view);
    world.observing = true;
    Open();
    world.calls.clear();
    Click();
    EXPECT_EQ(world.calls, std::vector<std::string>{"pick 0x40026db"});
}

// The click as the window brings it: through the frame system's hit test, past the view's
// children. The cinematic frame covers the whole view above it and lets the mouse through (its
// skip button takes clicks of its own).
TEST_F(GmViewSelectTest, AClickOnTheGroundReachesTheViewPastItsChildren) {
    procs.hudCinematicProc = GmCinematicProc;
    InstallProcs();
    FrameOnWindowSize(1024, 768);
    FrameSetInputMode(FRAME_INPUT_MOUSE);
    world.underPointer = 0;
    world.playerAgents[100] = PLAYER_AGENT;
    Open();
    FrameBroadcast(UI_MSG_CHAR_CONTROLLED, 100, 0);
    ASSERT_TRUE(FrameGetChild(view, GM_VIEW_CONTROL_CINEMATIC));
    const auto mouse = [](u32 id, u32 button, u32 held) {
        EvtMouse m{button, 0, 0.5f, 0.5f, held, 0};
        EvtHeader h{0, id, sizeof m, nullptr, nullptr};
        FrameMouseOnEvent(&h, &m);
    };
    world.calls.clear();
    mouse(EVENT_MOUSE_MOVE, EVT_BUTTON_NONE, 0);
    mouse(EVENT_MOUSE_DOWN, 0, 0x1);
    mouse(EVENT_MOUSE_UP, 0, 0);
    std::vector<std::string> points;
    for (const std::string& c : world.calls)
        if (c.rfind("point", 0) == 0)
            points.push_back(c);
    // The fake world's ray meets the ground at the screen point (0, 0) times 1000.
    EXPECT_EQ(points, std::vector<std::string>{"point 0,0 0"});
}

TEST_F(GmViewSelectTest, FiveQuickFruitlessClicksBringTheHintOnce) {
    // An attack on a foe in a map of kind 7, where nobody fights.
    world.underPointer = FOE;
    world.mapId = MapWithConstWord(2, 7);
    const FrameId counter = FrameCreate(Root(), 0, 2, HintCounter, 0, nullptr);
    FrameRegisterBroadcast(counter, UI_MSG_HINT);
    Open();
    f32 second[2] = {0, 0};
    for (u32 i = 0; i < 10; ++i)
        Click();
    EXPECT_EQ(s_hints, 2u);  // at the fifth and the tenth: the count starts again
    // A click every 1.1 s never gets there.
    s_hints = 0;
    second[0] = second[1] = 1.1f;
    for (u32 i = 0; i < 20; ++i) {
        Click();
        FrameMsgSend(FrameFromId(view), FRAME_MSG_UPDATE, (uintptr_t)second, 0);
    }
    EXPECT_EQ(s_hints, 0u);
}

TEST_F(GmViewSelectTest, TheOtherButtonsLookAroundWithTheMouse) {
    Open();
    MouseDown(2, 100, 100, 0x4);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_MOUSE_HELD), 1u);
    MouseUp(2, 0);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_MOUSE_HELD), 0u);
    MouseDown(1, 100, 100, 0x2);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_MOUSE_HELD), 1u);
    MouseUp(1, 0);
    // While the world map is open or a cinematic runs the buttons do nothing.
    procs.cinematicIsRunning = [] { return true; };
    InstallProcs();
    MouseDown(2, 100, 100, 0x4);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_MOUSE_HELD), 0u);
}

TEST_F(GmViewSelectTest, ASelectionByAnotherWindowActsUnlessItAsksNot) {
    Open();
    world.calls.clear();
    Broadcast(UI_MSG_GAME_SELECT, {UiMsgGameSelect::FLAG_NO_INTERACT, FOE});
    EXPECT_EQ(Acts(), std::vector<std::string>{"select 7"});
    world.calls.clear();
    Broadcast(UI_MSG_GAME_SELECT, {0, FOE});
    EXPECT_EQ(Acts(), (std::vector<std::string>{"select 7", "request 37 7 m0"}));
    // A double click that is no click is refused.
    world.calls.clear();
    Broadcast(UI_MSG_GAME_SELECT, {UiMsgGameSelect::FLAG_DBL_CLICK, FOE});
    EXPECT_TRUE(world.calls.empty());
}

}  // namespace GmViewSelectTest
