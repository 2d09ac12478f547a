/*
 * Runs the game camera through its public calls against a fake world and checks which controller
 * takes over and what it does to the rig, the eye and the target. The camera's state sits behind
 * free functions, so a test asks for a mode, steps the camera by a chosen time and reads the
 * result through Rig() or the fixture's eye and target. Some requests show in the rig only after
 * an update, so the order of request, step and check matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "Kx/Ui/Game/GmCam.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/LogLines.h"

namespace {

using TestSupport::GmFakeWorld;

constexpr u32 CTL_PLAYER = 1, CTL_OTHER = 2;
constexpr f32 CTL_PI = std::numbers::pi_v<f32>;

// Two agents stand 300 apart along x, so the bearing from the player to the other is 0 and their
// midpoint lies at x 1150; tests below rely on both numbers.
class GmCamCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.Place(CTL_PLAYER, 1000, 1000, -50);
        world.Place(CTL_OTHER, 1300, 1000, -50);
        world.focus = CTL_PLAYER;
    }
    // The view lands in the members, so it can be read after the call. A dt of 0 lets a request
    // take effect without giving the motion any time.
    bool Step(f32 dt = 0.016f) { return GmCamUpdate(dt, eye, target, &fov); }
    const GmCamState& Rig() { return GmCamGetRig(); }

    GmFakeWorld world;
    f32 eye[3] = {}, target[3] = {}, fov = 0;
};

TEST_F(GmCamCtlTest, ZoomingAllTheWayInGoesFirstPersonAndThreeStepsOutLeaveIt) {
    GmCamSetAgent(CTL_PLAYER);
    ASSERT_TRUE(Step());
    GmCamZoom(3);  // 400 - 281.25
    EXPECT_GT(Rig().distanceGoal, 25);
    // 118.75 less another 281.25 would be negative, so the goal stops at the minimum of 25.
    GmCamZoom(3);  // to the minimum: first person
    EXPECT_EQ(Rig().distanceGoal, 25);
    ASSERT_TRUE(Step());
    // The goal stays at 25 until the update, which brings in the range 1 to 2 and cuts the goal to
    // its upper end.
    EXPECT_EQ(Rig().distanceMin, 1);
    EXPECT_EQ(Rig().distanceMax, 2);
    EXPECT_EQ(Rig().distanceGoal, 2);
    // Outward steps only add up while in first person; above 2 the next update leaves it.
    GmCamZoom(-1);
    // Two steps add up to 2, which is not yet above the threshold; the third makes 3.
    GmCamZoom(-1);
    EXPECT_EQ(Rig().distanceGoal, 2);
    ASSERT_TRUE(Step(0));
    EXPECT_EQ(Rig().distanceMax, 2);
    GmCamZoom(-1);
    ASSERT_TRUE(Step(0));
    // The exit step was held to the first-person range; the standard range brings it to 25.
    EXPECT_EQ(Rig().distanceMin, 25);
    EXPECT_EQ(Rig().distanceMax, 900);
    EXPECT_EQ(Rig().distanceGoal, 25);
    // Steps decay when they come slowly.
    GmCamZoom(3);
    ASSERT_TRUE(Step());
    GmCamZoom(-2);
    // Five seconds let the two steps fade. Had they stayed, the next one would make 3 and leave
    // first person, and the maximum would read 900.
    for (u32 i = 0; i < 10; ++i)
        ASSERT_TRUE(Step(0.5f));
    GmCamZoom(-1);
    ASSERT_TRUE(Step(0));
    EXPECT_EQ(Rig().distanceMax, 2);
}

TEST_F(GmCamCtlTest, ACinematicCutsGlidesAndEndsInTheSameFrame) {
    GmCamSetAgent(CTL_PLAYER);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    MathVec3 keyEye{0, 0, -100}, keyTarget{300, 0, -100};
    u32 flags = 0;
    // Holds the locals by reference, so a change to keyEye or flags below changes the next key the
    // camera gets.
    world.cinematic = [&](f32, GmCamKey* key) {
        *key = {keyEye, keyTarget, 1.0f, flags};
        return true;
    };
    ASSERT_TRUE(Step());
    EXPECT_EQ(eye[0], 0);
    // A glide to a key 100 away moves a tenth of the way in 0.01 s, around the target.
    flags = GM_CAM_KEY_GLIDE;
    keyEye = {0, 100, -100};
    ASSERT_TRUE(Step(0.01f));
    // Bearing and distance are blended apart, not the position. The bearing has to change by
    // -0.322, so a tenth gives a yaw of -pi - 0.032; the distance goes from 300 to 316.2, so a
    // tenth gives 301.6. The eye ends near (-1.5, 9.7), where a straight blend would give (0, 10).
    const f32 angle = std::atan2(100.0f, -300.0f) - CTL_PI;  // from -pi toward the new bearing
    const f32 yaw = -CTL_PI + angle * 0.1f;
    const f32 d = 300 + (std::hypot(300.0f, 100.0f) - 300) * 0.1f;
    EXPECT_NEAR(eye[0], 300 + d * std::cos(yaw), 1e-2f);
    EXPECT_NEAR(eye[1], d * std::sin(yaw), 1e-2f);
    // A jump of 500 or more is taken at once.
    keyEye = {0, 700, -100};
    // The glide flag is still set; the eye is about 690 away from the new key, so the distance
    // alone makes this a cut.
    ASSERT_TRUE(Step(0.01f));
    EXPECT_EQ(eye[1], 700);
    // The end bit clears the request in the same frame.
    flags = GM_CAM_KEY_ENDED;
    ASSERT_TRUE(Step());
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_CINEMATIC), 0u);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_FOLLOW);
    // No key at all ends it as well.
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    world.cinematic = nullptr;
    Step();
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_CINEMATIC), 0u);
}

TEST_F(GmCamCtlTest, TheTrailIgnoresDragsAndTheSteerTurnsOnAnyDrag) {
    GmCamSetAgent(CTL_PLAYER);
    GmCamSetMode(GM_CAM_MODE_TRAIL, 1);
    ASSERT_TRUE(Step());
    // A copy, since Rig() returns a reference that would follow the changes it is compared with.
    const GmCamState before = Rig();
    const f32 drag[2] = {50, 30};
    GmCamInput(GM_CAM_INPUT_ROTATE, drag);
    GmCamInput(GM_CAM_INPUT_ZOOM, drag);
    GmCamZoom(2);
    EXPECT_EQ(Rig().yawGoal, before.yawGoal);
    EXPECT_EQ(Rig().pitchGoal, before.pitchGoal);
    EXPECT_EQ(Rig().distanceGoal, before.distanceGoal);

    GmCamSetMode(GM_CAM_MODE_STEER, 1);
    GmCamSetMode(GM_CAM_MODE_TRAIL, 0);
    ASSERT_EQ(GmCamGetKind(), GM_CAM_KIND_STEER);
    for (u32 flags : {0u, (u32)GM_CAM_INPUT_ZOOM}) {
        // Read again in each round, because the drag of the round before has already moved the
        // goals.
        const f32 yaw = Rig().yawGoal, pitch = Rig().pitchGoal, yawNow = Rig().yaw;
        GmCamInput(flags, drag);
        EXPECT_NEAR(Rig().yawGoal, GmCamWrapAngle(yaw - 50 * GM_CAM_DRAG_RADIANS), 1e-5f) << flags;
        EXPECT_NEAR(Rig().pitchGoal, pitch - 30 * GM_CAM_DRAG_RADIANS, 1e-5f) << flags;
        EXPECT_EQ(Rig().yaw, yawNow);  // not at once
    }
    GmCamZoom(3);
    GmCamSetLookAtAgent(CTL_OTHER);
    const f32 yaw = Rig().yawGoal;
    // With a look-at agent set, the same drag leaves the yaw goal alone.
    GmCamInput(GM_CAM_INPUT_ROTATE, drag);
    EXPECT_EQ(Rig().yawGoal, yaw);
    // The look-at agent turns the steer toward it.
    ASSERT_TRUE(Step());
    EXPECT_NEAR(Rig().yawGoal, 0, 1e-6f);
}

TEST_F(GmCamCtlTest, ObserversStartFromTheCurrentTarget) {
    GmCamSetAgent(CTL_PLAYER);
    ASSERT_TRUE(Step());
    const f32 was[3] = {target[0], target[1], target[2]};
    for (u32 mode : {GM_CAM_MODE_OBSERVE, GM_CAM_MODE_OVERVIEW}) {
        GmCamSetMode(mode, 1);
        // No time passes, so a target that started anywhere else would show here instead of being
        // smoothed away.
        ASSERT_TRUE(Step(0));
        EXPECT_NEAR(target[0], was[0], 1e-3f) << mode;
        EXPECT_NEAR(target[1], was[1], 1e-3f) << mode;
        GmCamSetMode(mode, 0);
    }
    // A marker the character client does not know (a server's id) runs no controller.
    TestSupport::LogLines log;
    GmCamSetMode(GM_CAM_MODE_OBSERVE, 1);
    GmCamSetMarker(77);
    EXPECT_FALSE(GmCamHasController());
    EXPECT_FALSE(Step());
    EXPECT_TRUE(log.Contains("unknown marker 77"));
    // A known marker is looked at 100 above the ground.
    world.markers[78] = {400, 500};
    GmCamSetMarker(78);
    // Twenty seconds in all, for the smoothed target to come within 1 of the marker.
    for (u32 i = 0; i < 400; ++i)
        ASSERT_TRUE(Step(0.05f));
    EXPECT_NEAR(target[0], 400, 1);
    EXPECT_NEAR(target[1], 500, 1);
    EXPECT_NEAR(target[2], -100, 1);
}

TEST_F(GmCamCtlTest, TheOverviewTurnsTowardTheOtherGroupInEighthTurns) {
    struct Case {
        f32 degrees, rounded;
    };
    // The angle goes to the nearest multiple of 45 degrees: 30 is 0.67 of a step and becomes 45,
    // 20 is 0.44 and becomes 0, 100 is 2.2 and becomes 90.
    for (const Case& c : {Case{30, 45}, Case{20, 0}, Case{100, 90}}) {
        GmSetWorld(&world);
        world.agents.clear();
        world.agents[CTL_PLAYER] = {};
        world.agents[CTL_PLAYER].team = 1;
        world.agents[CTL_PLAYER].queryMask = 0x8;
        const f32 a = c.degrees * CTL_PI / 180;
        for (u32 k = 0; k < 2; ++k) {
            TestSupport::GmFakeAgent other;
            other.position[0] = 1500 * std::cos(a) + (f32)k;
            other.position[1] = 1500 * std::sin(a);
            other.position[2] = -100;
            other.team = 2;
            other.queryMask = 0x80;
            world.agents[10 + k] = other;
        }
        GmCamSetAgent(CTL_PLAYER);
        GmCamSetMode(GM_CAM_MODE_OVERVIEW, 1);
        ASSERT_TRUE(Step(0.0f));
        // The eye before the long step, from which the expected bearing is measured.
        const MathVec3 e = Rig().eye.current;
        ASSERT_TRUE(Step(1.0f));
        // The point alone is the group; the other group lies 1500 off at the angle.
        const f32 r = c.rounded * CTL_PI / 180;
        // The view is aimed at a point 600 from the origin at the rounded angle, not at the other
        // group itself: for 45 degrees that is (424, 424), seen from the eye.
        const f32 wanted = std::atan2(600 * std::sin(r) - e.y, 600 * std::cos(r) - e.x);
        EXPECT_NEAR(GmCamWrapAngle(Rig().yawGoal - wanted), 0, 1e-4f) << c.degrees;
    }
}

TEST_F(GmCamCtlTest, TheOrbitTurnsSlowlyUntilThePlayerTakesOver) {
    GmCamSetAgent(CTL_PLAYER);
    ASSERT_TRUE(Step());
    GmCamSetMode(GM_CAM_MODE_ORBIT, 1);
    EXPECT_EQ(Rig().distanceGoal, 700);
    EXPECT_EQ(Rig().pitchMode, 0u);
    const f32 yaw = Rig().yawGoal;
    ASSERT_TRUE(Step(0.5f));
    // Half a second at 0.04 radians a second; the direction of the turn is left open.
    EXPECT_NEAR(std::fabs(GmCamWrapAngle(Rig().yawGoal - yaw)), 0.02f, 1e-5f);
    // One wheel step counts as taking over: the pitch mode changes and the yaw goal stops
    // drifting.
    GmCamZoom(1);
    EXPECT_EQ(Rig().pitchMode, 1u);
    const f32 held = Rig().yawGoal;
    ASSERT_TRUE(Step(0.5f));
    EXPECT_EQ(Rig().yawGoal, held);
    GmCamSetMode(GM_CAM_MODE_ORBIT, 0);
    EXPECT_EQ(Rig().distanceMin, 25);
}

TEST_F(GmCamCtlTest, TheTwoShotFramesThePartnerOnItsMaps) {
    world.mapId = 687;
    world.agents[CTL_OTHER].team = 0x6E6F6E63;
    world.agents[CTL_OTHER].queryMask = 0x80;
    GmCamSetAgent(CTL_PLAYER);
    // The last field is the number by which GmCamEffectRemove finds the effect again.
    GmCamEffectAdd({2320, 0, 5});
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_TWO_SHOT);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Rig().distanceMin, 600);
    EXPECT_EQ(Rig().distanceMax, 800);
    // The point midway between the two, raised by the player's radius.
    for (u32 i = 0; i < 300; ++i)
        ASSERT_TRUE(Step(0.05f));
    EXPECT_NEAR(target[0], 1150, 0.5f);
    EXPECT_NEAR(target[1], 1000, 0.5f);
    GmCamEffectRemove(5);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_FOLLOW);
    // Elsewhere the same effect is no two-shot.
    world.mapId = 100;
    GmCamEffectAdd({2320, 0, 6});
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_FOLLOW);
}

TEST_F(GmCamCtlTest, TheFlyCameraMovesWithItsKeysAndReportsOnAlt) {
    GmCamSetAgent(CTL_PLAYER);
    ASSERT_TRUE(Step());
    GmCamSetMode(GM_CAM_MODE_FLY, 1);
    EXPECT_EQ(Rig().flags & (GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_NO_TERRAIN_LIMIT),
              (u32)(GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_NO_TERRAIN_LIMIT));
    u32 handled;
    GmCamFlyKeyDown(87, &handled);
    ASSERT_TRUE(Step(0.1f));
    ASSERT_TRUE(Step(0.1f));
    GmCamFlyKeyUp(87, &handled);
    // The key is held over two updates, yet only one chat line may come of it.
    GmCamFlyKeyDown(0, &handled);
    ASSERT_TRUE(Step(0.1f));
    ASSERT_TRUE(Step(0.1f));
    GmCamFlyKeyUp(0, &handled);
    ASSERT_EQ(world.chat.size(), 1u);
    EXPECT_EQ(world.chat[0].rfind(u"TargetPos: (", 0), 0u);
    // Fails only when the field of view is not a number, as NaN is unequal to itself.
    EXPECT_EQ(fov, fov);
    GmCamSetMode(GM_CAM_MODE_FLY, 0);
    EXPECT_EQ(Rig().flags & (GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_NO_TERRAIN_LIMIT), 0u);
    // One entry from turning the mode on and one from turning it off, in that order, and none from
    // the updates between.
    EXPECT_EQ(world.budgets, (std::vector<u32>{1, 0}));
}

}  // namespace
