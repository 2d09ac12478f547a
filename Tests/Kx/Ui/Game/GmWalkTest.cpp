#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

using TestSupport::GmFakeWorld;
using Calls = std::vector<std::string>;

constexpr u32 WALK_PLAYER = 5, WALK_AGENT = 1;

// The player's character stands at the origin facing +x, the camera behind it looking along +x.
class GmWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.agents[WALK_AGENT].position[2] = -10;
        world.playerAgents[WALK_PLAYER] = WALK_AGENT;
        GmCamSetAgent(WALK_AGENT);
        f32 eye[3], target[3], fov;
        ASSERT_TRUE(GmCamUpdate(0.016f, eye, target, &fov));
        GmWalkEnable(WALK_PLAYER);
        world.calls.clear();
    }
    void TearDown() override { GmWalkDisable(); }
    void Down(u32 action) {
        u32 handled = 0;
        GmWalkOnActionDown(action, &handled);
        EXPECT_EQ(handled, 1u) << action;
    }
    void Up(u32 action) {
        u32 handled = 0;
        GmWalkOnActionUp(action, &handled);
    }
    // One frame at the clock's time, and the calls it made.
    Calls Frame(u32 at, f32 dt = 0.016f) {
        world.now = at;
        world.calls.clear();
        GmWalkUpdate(dt);
        return world.calls;
    }

    GmFakeWorld world;
};

TEST_F(GmWalkTest, ADoubleTapOfForwardRunsAndATripleTapWalks) {
    GmWalkEnableDoubleTap(true);
    world.now = 1000;
    Down(GM_WALK_FORWARD);
    EXPECT_EQ(Frame(1000), (Calls{"heading 1.000,0.000", "keys 1.000,0.000 768 f1 s0 send"}));
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_WALK), 1u);
    Up(GM_WALK_FORWARD);
    EXPECT_EQ(Frame(1050), (Calls{"stop"}));
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_WALK), 0u);
    world.now = 1150;
    Down(GM_WALK_FORWARD);  // within 0.2 s: autorun
    Up(GM_WALK_FORWARD);
    EXPECT_EQ(Frame(1160), (Calls{"heading 1.000,0.000", "keys 1.000,0.000 768 f1 s0 send"}));
    EXPECT_EQ(Frame(1180), Calls{});
    // A third tap starts over: forward on (held), autorun off.
    world.now = 1190;
    Down(GM_WALK_FORWARD);
    EXPECT_EQ(Frame(1200), Calls{});
    Up(GM_WALK_FORWARD);
    EXPECT_EQ(Frame(1220), (Calls{"stop"}));
    // Out of time, the second tap only walks.
    world.now = 2000;
    Down(GM_WALK_FORWARD);
    Up(GM_WALK_FORWARD);
    world.now = 2300;
    Down(GM_WALK_FORWARD);
    Frame(2300);
    Up(GM_WALK_FORWARD);
    EXPECT_EQ(Frame(2320), (Calls{"stop"}));
}

TEST_F(GmWalkTest, ADoubleTapOfBackwardTurnsAroundUnlessAButtonIsHeld) {
    GmWalkEnableDoubleTap(true);
    world.now = 1000;
    Down(GM_WALK_BACKWARD);
    Up(GM_WALK_BACKWARD);
    world.now = 1100;
    Down(GM_WALK_BACKWARD);
    Up(GM_WALK_BACKWARD);
    // The about face: a step of 2 against the camera's direction, held as the heading.
    EXPECT_EQ(Frame(1110), (Calls{"keys -1.000,0.000 2 f1 s0 send", "heading -1.000,0.000"}));
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_WALK), 1u);  // the walk camera for half a second
    // Without input the update ends before the walk camera: it keeps its state until the next
    // input, past the half second.
    Frame(1700);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_WALK), 1u);
    world.now = 1800;
    Down(GM_WALK_FORWARD);
    Frame(1800);
    Up(GM_WALK_FORWARD);
    EXPECT_EQ(Frame(1850), (Calls{"stop"}));
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_WALK), 0u);
    // The about-face key with the right button held turns nothing.
    GmWalkSetButtons(0x4, true);
    Down(GM_WALK_ABOUT_FACE);
    EXPECT_EQ(Frame(2000), Calls{});
}

TEST_F(GmWalkTest, ATurnWhileWalkingRampsUpToItsFullRate) {
    world.now = 1000;
    Down(GM_WALK_FORWARD);
    Frame(1000, 0.25f);
    Down(GM_WALK_TURN_LEFT);
    std::vector<std::string> turns;
    for (u32 i = 1; i <= 6; ++i)
        for (const std::string& c : Frame(1000 + 250 * i, 0.25f))
            if (c.rfind("turn ", 0) == 0)
                turns.push_back(c);
    EXPECT_EQ(turns, (Calls{"turn 0.425", "turn 0.565", "turn 0.752", "turn 1.000"}));
    // Turning in place is at the full rate at once.
    Up(GM_WALK_FORWARD);
    Frame(3000, 0.25f);
    Up(GM_WALK_TURN_LEFT);
    Frame(3250, 0.25f);
    Down(GM_WALK_TURN_RIGHT);
    EXPECT_EQ(Frame(3500, 0.25f)[0], "heading 0.866,-0.500");
    EXPECT_EQ(world.calls.back(), "turn -1.000");
}

TEST_F(GmWalkTest, HoldingTheLeftButtonOnTheGroundRepeatsWithTheTrailCamera) {
    world.now = 1000;
    const f32 point[2] = {0.5f, 0.2f};  // the ground at (500, 200)
    GmWalkClickGround(point);
    EXPECT_EQ(world.calls, (Calls{"cursor 500,200 0", "point 500,200 0"}));
    EXPECT_EQ(Frame(1749), Calls{});
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_TRAIL), 0u);
    world.agents[WALK_AGENT].position[0] = 100;
    EXPECT_EQ(Frame(1750), (Calls{"keys 0.894,0.447 768 f1 s0 send"}));
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_TRAIL), 1u);
    world.agents[WALK_AGENT].position[0] = 200;
    EXPECT_EQ(Frame(1849), Calls{});
    EXPECT_EQ(Frame(1850), (Calls{"keys 0.832,0.555 768 f1 s0 send"}));
    // Release: one stop with the camera's heading, and nothing more.
    world.calls.clear();
    GmWalkOnLeftUp();
    EXPECT_EQ(world.calls, (Calls{"heading 1.000,0.000", "stop"}));
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_TRAIL), 0u);
    EXPECT_EQ(Frame(1900), Calls{});
    EXPECT_EQ(Frame(2900), Calls{});
}

TEST_F(GmWalkTest, StrafingGoesDiagonallyAndTheRightButtonTurnsKeysIntoStrafes) {
    struct Case {
        const char* what;
        std::vector<u32> keys;
        u32 buttons;
        std::string move;
    };
    const Case cases[] = {
        // 2F + S: atan(1/2), 26.6 degrees off the heading.
        {"forward and right", {GM_WALK_FORWARD, GM_WALK_STRAFE_RIGHT}, 0, "keys 0.894,-0.447 768 f1 s1 send"},
        {"forward and left", {GM_WALK_FORWARD, GM_WALK_STRAFE_LEFT}, 0, "keys 0.894,0.447 768 f1 s-1 send"},
        // F + S backward: 45 degrees.
        {"backward and right", {GM_WALK_BACKWARD, GM_WALK_STRAFE_RIGHT}, 0, "keys -0.707,-0.707 768 f-1 s1 send"},
        {"right button, turn left", {GM_WALK_TURN_LEFT}, 0x4, "keys 0.000,1.000 768 f0 s-1 send"},
        {"both buttons", {}, 0x5, "keys 1.000,0.000 768 f1 s0 send"},
    };
    u32 at = 1000;
    for (const Case& c : cases) {
        GmWalkReset();
        Frame(at += 100);
        if (c.buttons & 0x1)
            GmWalkOnLeftPress();
        GmWalkSetButtons(c.buttons, true);
        for (u32 k : c.keys)
            Down(k);
        const Calls calls = Frame(at += 100);
        ASSERT_FALSE(calls.empty()) << c.what;
        EXPECT_EQ(calls.back(), c.move) << c.what;
        for (u32 k : c.keys)
            Up(k);
        GmWalkSetButtons(0, false);
        GmWalkOnLeftUp();
        Frame(at += 100);
    }
}

TEST_F(GmWalkTest, AMoveToAPointSuspendsTheKeysUntilTheNextInput) {
    world.now = 1000;
    Down(GM_WALK_FORWARD);
    Frame(1000);
    GmWalkMoveToPoint({300, 400, 0});
    EXPECT_EQ(world.calls.back(), "point 300,400 0");
    // Suspended: the held key sends nothing until a movement key is pressed again.
    EXPECT_EQ(Frame(1600), Calls{});
    EXPECT_EQ(Frame(2600), Calls{});
    Down(GM_WALK_STRAFE_LEFT);
    const Calls calls = Frame(2700);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "keys 0.894,0.447 768 f1 s-1 send");
    // The same point twice is asked once.
    world.calls.clear();
    GmWalkMoveToPoint({300, 400, 0});
    GmWalkMoveToPoint({300, 400, 0});
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "point 300,400 0"), 1);
}

TEST_F(GmWalkTest, ReleasingAKeyReadsWhetherItsOppositeIsStillHeld) {
    world.now = 1000;
    Down(GM_WALK_STRAFE_LEFT);
    world.held.insert(GM_WALK_STRAFE_LEFT);
    Down(GM_WALK_STRAFE_RIGHT);  // takes over from the left
    EXPECT_EQ(Frame(1000).back(), "keys 0.000,-1.000 768 f0 s1 send");
    Up(GM_WALK_STRAFE_RIGHT);  // the left key is still down
    EXPECT_EQ(Frame(1100).back(), "keys 0.000,1.000 768 f0 s-1 send");
    u32 handled = 7;
    GmWalkOnActionUp(GM_WALK_ABOUT_FACE, &handled);
    EXPECT_EQ(handled, 0u);
    GmWalkOnActionDown(140, &handled);
    EXPECT_EQ(handled, 0u);
}

}  // namespace
