/*
 * Drives the game camera through its free functions against a faked world and checks what comes
 * out: which controller is chosen, the eye, target and field of view of a step, agent fading,
 * shakes, settings and fly keys. A test usually follows an agent, raises mode requests, installs a
 * cinematic key and then steps the camera. The camera's state sits behind those functions and
 * carries over from call to call, so the order of calls within a test, and of rows in several
 * tables, is part of what is checked. The cinematic mode is the main tool, because its key puts
 * the view at exact, predictable coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Base/Services/Random.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/LogLines.h"

namespace {

using TestSupport::GmFakeWorld;

// Agent ids start at 1 because the camera reports 0 when it has no agent.
constexpr u32 CAM_PLAYER = 1, CAM_OTHER = 2;

// Holds the fake world and the last view. The eye, target and fov members keep their values
// between steps, so a test can tell whether a refused step left them alone.
class GmCamTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.Place(CAM_PLAYER, 1000, 1000, -50);
        world.Place(CAM_OTHER, 1300, 1000, 0);
        world.focus = CAM_PLAYER;
    }
    // A cinematic that cuts to the key every frame.
    void CutTo(const MathVec3& eye, const MathVec3& target, f32 fov = 1.0f, u32 flags = 0) {
        // The capture must be by value: the world keeps this callback after CutTo has returned.
        // The eye, target and fov captured here are the parameters, which hide the fixture's
        // members of the same names.
        world.cinematic = [=](f32, GmCamKey* key) {
            *key = {eye, target, fov, flags};
            return true;
        };
    }
    // The result is false when the camera refuses the update, as it does for values that are not
    // finite.
    bool Step(f32 dt = 0.016f) { return GmCamUpdate(dt, eye, target, &fov); }

    GmFakeWorld world;
    f32 eye[3] = {}, target[3] = {}, fov = 0;
};

TEST_F(GmCamTest, TheHighestRaisedRequestPicksTheKind) {
    struct Case {
        std::vector<u32> modes;
        u32 kind;
    };
    const Case cases[] = {
        {{}, GM_CAM_KIND_FOLLOW},
        {{GM_CAM_MODE_STEER, GM_CAM_MODE_WALK}, GM_CAM_KIND_STEER},
        {{GM_CAM_MODE_STEER, GM_CAM_MODE_WALK, GM_CAM_MODE_ORBIT}, GM_CAM_KIND_ORBIT},
        {{GM_CAM_MODE_MOUSE_HELD}, GM_CAM_KIND_FOLLOW},
        {{GM_CAM_MODE_OUTPOST}, GM_CAM_KIND_FOLLOW},
        {{GM_CAM_MODE_WALK, GM_CAM_MODE_TRAIL}, GM_CAM_KIND_TRAIL},
        {{GM_CAM_MODE_TRAIL, GM_CAM_MODE_TWO_SHOT}, GM_CAM_KIND_TWO_SHOT},
        {{GM_CAM_MODE_TWO_SHOT, GM_CAM_MODE_ORBIT}, GM_CAM_KIND_ORBIT},
        {{GM_CAM_MODE_ORBIT, GM_CAM_MODE_CINEMATIC}, GM_CAM_KIND_CINEMATIC},
        {{GM_CAM_MODE_CINEMATIC, GM_CAM_MODE_OBSERVE}, GM_CAM_KIND_OBSERVE},
        {{GM_CAM_MODE_OBSERVE, GM_CAM_MODE_OVERVIEW}, GM_CAM_KIND_OVERVIEW},
        {{GM_CAM_MODE_OVERVIEW, GM_CAM_MODE_FLY, GM_CAM_MODE_WALK}, GM_CAM_KIND_FLY},
    };
    for (const Case& c : cases) {
        // Requests stay raised until cleared, so each row starts from a reset, and the agent has
        // to be set again after it.
        GmCamReset();
        GmCamSetAgent(CAM_PLAYER);
        for (u32 m : c.modes)
            GmCamSetMode(m, 1);
        // The 99 is printed for the row without requests, where reading modes[0] would be out of
        // bounds.
        EXPECT_EQ(GmCamGetKind(), c.kind) << "case of " << c.modes.size() << " requests, first "
                                          << (c.modes.empty() ? 99 : c.modes[0]);
        EXPECT_TRUE(GmCamHasController());
    }
    // Clearing goes back down the list.
    GmCamSetMode(GM_CAM_MODE_FLY, 0);
    // The last row left overview, fly and walk raised. With fly dropped, overview wins over walk.
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_OVERVIEW);
}

TEST_F(GmCamTest, ARequestThatKeepsTheKindKeepsTheController) {
    // The fly camera asks the terrain for its budget when it is made and gives it back when
    // it goes: the budgets show every rebuild.
    GmCamSetAgent(CAM_PLAYER);
    GmCamSetMode(GM_CAM_MODE_FLY, 1);
    GmCamSetMode(GM_CAM_MODE_WALK, 1);
    GmCamSetMode(GM_CAM_MODE_OBSERVE, 1);
    // One entry after three requests: walk and observe rank below fly, so neither rebuilt the
    // controller.
    EXPECT_EQ(world.budgets, (std::vector<u32>{1}));
    GmCamSetMode(GM_CAM_MODE_FLY, 0);
    EXPECT_EQ(world.budgets, (std::vector<u32>{1, 0}));
    EXPECT_EQ(GmCamGetKind(), GM_CAM_KIND_OBSERVE);
}

TEST_F(GmCamTest, ForgettingAndLookingAtRebuildOnlyWhenTheyChangeSomething) {
    GmCamSetAgent(CAM_PLAYER);
    GmCamSetMode(GM_CAM_MODE_FLY, 1);
    // Making the fly camera logs one budget, and each rebuild adds two more, one given back and
    // one asked for: 5 entries mean (5 - 1) / 2 = 2 rebuilds. Fly must already be raised, or the
    // unsigned subtraction wraps around.
    const auto rebuilds = [&] { return (world.budgets.size() - 1) / 2; };
    struct Case {
        const char* what;
        void (*op)();
        u32 agent, lookAt;
        size_t rebuilds;
    };
    // The rows build on each other and the rebuild counts are running totals, so a row can't be
    // moved or dropped alone. Looking at the same agent twice works as a toggle.
    const Case cases[] = {
        {"forget another agent", [] { GmCamForgetAgent(CAM_OTHER); }, CAM_PLAYER, 0, 0},
        {"look at an agent", [] { GmCamSetLookAtAgent(CAM_OTHER); }, CAM_PLAYER, CAM_OTHER, 1},
        {"look at it again: off", [] { GmCamSetLookAtAgent(CAM_OTHER); }, CAM_PLAYER, 0, 2},
        {"look at nothing while none is set", [] { GmCamSetLookAtAgent(0); }, CAM_PLAYER, 0, 2},
        {"look at the followed agent while none is set", [] { GmCamSetLookAtAgent(CAM_PLAYER); }, CAM_PLAYER, 0, 2},
        {"look at an agent", [] { GmCamSetLookAtAgent(CAM_OTHER); }, CAM_PLAYER, CAM_OTHER, 3},
        {"look at the followed agent clears", [] { GmCamSetLookAtAgent(CAM_PLAYER); }, CAM_PLAYER, 0, 4},
        {"forget the followed agent", [] { GmCamForgetAgent(CAM_PLAYER); }, 0, 0, 5},
    };
    for (const Case& c : cases) {
        c.op();
        EXPECT_EQ(GmCamGetAgent(), c.agent) << c.what;
        EXPECT_EQ(GmCamGetLookAtAgent(), c.lookAt) << c.what;
        EXPECT_EQ(rebuilds(), c.rebuilds) << c.what;
    }
}

TEST_F(GmCamTest, ForgettingTheAgentDuringACinematicKeepsItRunning) {
    CutTo({0, 0, -100}, {300, 0, -100});
    GmCamSetAgent(CAM_PLAYER);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    GmCamForgetAgent(CAM_PLAYER);
    EXPECT_EQ(GmCamGetAgent(), 0u);
    // The agent is already 0 here, yet the step succeeds, since the view comes from the key and
    // not from an agent.
    ASSERT_TRUE(Step());
    EXPECT_EQ(eye[0], 0);
    EXPECT_EQ(target[0], 300);
}

TEST_F(GmCamTest, TheFocusAgentFadesAsTheEyeComesClose) {
    GmCamSetAgent(CAM_PLAYER);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    struct Case {
        f32 distance;
        u32 fadeAgent, alpha;
        std::vector<std::pair<u32, u32>> opacities;
        std::vector<bool> inside;
    };
    // Each row starts from the fade the row before left. At 50 both lists are empty because alpha
    // 0 and the inside state were already reported at 55; at 80 the full opacity is reported once
    // to undo the fade.
    const Case cases[] = {
        {65, 0, 255, {}, {}},  // d^2 4225: no fade
        {60, CAM_PLAYER, 128, {{CAM_PLAYER, 128}}, {false}},
        {55, CAM_PLAYER, 0, {{CAM_PLAYER, 0}}, {true}},  // d^2 3025
        {50, CAM_PLAYER, 0, {}, {}},
        {80, 0, 255, {{CAM_PLAYER, 255}}, {false}},
    };
    for (const Case& c : cases) {
        world.opacities.clear();
        world.inside.clear();
        // The player stands at (1000, 1000), far from this view, so the distance that counts is
        // the one from eye to target.
        CutTo({0, 0, -100}, {c.distance, 0, -100});
        ASSERT_TRUE(Step());
        EXPECT_EQ(GmCamGetFadeAgent(), c.fadeAgent) << c.distance;
        EXPECT_EQ(GmCamGetFadeAlpha(), c.alpha) << c.distance;
        EXPECT_EQ(world.opacities, c.opacities) << c.distance;
        EXPECT_EQ(world.inside, c.inside) << c.distance;
    }
    // The large effect stops the fade where it stands.
    GmCamEffectAdd({GM_CAM_EFFECT_LARGE, 0, 7});
    CutTo({0, 0, -100}, {10, 0, -100});
    // At a distance of 10 the agent would otherwise be faded out completely.
    ASSERT_TRUE(Step());
    EXPECT_EQ(GmCamGetFadeAgent(), 0u);
}

TEST_F(GmCamTest, TheSmoothShakeFollowsTheSplineThroughItsOffsets) {
    const MathVec3 keyEye{0, 0, -100}, keyTarget{300, 0, -100};
    CutTo(keyEye, keyTarget);
    GmCamSetAgent(CAM_PLAYER);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    // The same draws as the camera's: a fresh view starts its generator anew.
    CParkMiller gen;
    RandomParkMillerSeed(&gen, RANDOM_PARK_MILLER_DEFAULT);
    // One statement per axis fixes the order of the draws as x, y, z, which must match the
    // camera's. A draw of 0.75 gives (0.75 - 0.5) * 8 = 2.
    const auto draw = [&] {
        MathVec3 o;
        o.x = (RandomParkMillerFloat(&gen) - 0.5f) * 8;
        o.y = (RandomParkMillerFloat(&gen) - 0.5f) * 8;
        o.z = (RandomParkMillerFloat(&gen) - 0.5f) * 8;
        return o;
    };
    // Braced initialisers are evaluated left to right, so the three draws land in order. The
    // fourth is filled in once the phase passes 1.
    MathVec3 offsets[4] = {draw(), draw(), draw(), {}};
    GmCamShakeSmooth(8, 2, 10);
    // Eye and target are moved by the same offset, so the shake shifts the view without turning
    // it.
    const auto expectShake = [&](f32 t, const MathVec3& p, const MathVec3& c, const MathVec3& n) {
        MathVec3 o;
        MathSplineBlend3(t, p, c, n, &o);
        EXPECT_NEAR(eye[0], keyEye.x + o.x, 1e-4f) << t;
        EXPECT_NEAR(eye[1], keyEye.y + o.y, 1e-4f) << t;
        EXPECT_NEAR(target[2], keyTarget.z + o.z, 1e-4f) << t;
    };
    // An offset lasts 2 seconds here, so 0.5 seconds is a quarter of the way.
    ASSERT_TRUE(Step(0.5f));  // phase 0.25
    expectShake(0.25f, offsets[0], offsets[1], offsets[2]);
    offsets[3] = draw();
    ASSERT_TRUE(Step(2.0f));  // phase 1.25: one offset further
    expectShake(0.25f, offsets[1], offsets[2], offsets[3]);
    // A plain shake meanwhile only sets the time: the smooth one goes on.
    GmCamShake(100, 1.0f);
    // In all 3 seconds have passed, 3 / 2 = 1.5, so the same three offsets still apply. The plain
    // shake left 1 second on the clock, and this step uses half of it.
    ASSERT_TRUE(Step(0.5f));  // phase 0.5
    expectShake(0.5f, offsets[1], offsets[2], offsets[3]);
    // Once the time has run out the view stands still and the shake is cleared.
    ASSERT_TRUE(Step(0.5f));
    ASSERT_TRUE(Step(0.5f));
    EXPECT_EQ(eye[0], keyEye.x);
    EXPECT_EQ(target[2], keyTarget.z);
}

TEST_F(GmCamTest, AViewStraightDownGivesThePreviousOne) {
    GmCamSetAgent(CAM_PLAYER);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    CutTo({10, 20, -500}, {10, 20, 0});
    ASSERT_TRUE(Step());
    // With no earlier view to fall back on, the result is the starting one, eye (1, 1, 1) and
    // target at the origin. The step still returns true.
    EXPECT_EQ((std::vector<f32>{eye[0], eye[1], eye[2], target[0], target[1], target[2]}),
              (std::vector<f32>{1, 1, 1, 0, 0, 0}));
    CutTo({0, 0, -100}, {300, 0, -100});
    ASSERT_TRUE(Step());
    CutTo({10, 20, -500}, {10, 20, 0});
    ASSERT_TRUE(Step());
    EXPECT_EQ(eye[2], -100);
    EXPECT_EQ(target[0], 300);
}

TEST_F(GmCamTest, TheFixedViewLooksAlongTheYawFromAbove) {
    // The ground is flat at -50. Up is negative z, so the expected target height of -130 lies 80
    // above it.
    world.SetHeightfield(0, 960, 10, 10, std::vector<f32>(121, -50.0f));
    const f32 point[2] = {100, 200};
    f32 e[3], t[3];
    GmGetCameraEye(point, 0.5f, e, t);
    const double cp = std::cos(0.224), sp = std::sin(0.224);
    EXPECT_FLOAT_EQ(t[0], 100);
    EXPECT_FLOAT_EQ(t[1], 200);
    EXPECT_FLOAT_EQ(t[2], -130);
    // The eye sits 400 back from the target along yaw 0.5, raised by a pitch of 0.224, which gives
    // about (-242.3, 13.0, -218.9).
    EXPECT_NEAR(e[0], 100 - 400 * std::cos(0.5) * cp, 1e-3);
    EXPECT_NEAR(e[1], 200 - 400 * std::sin(0.5) * cp, 1e-3);
    EXPECT_NEAR(e[2], -130 - 400 * sp, 1e-3);
}

TEST_F(GmCamTest, TheSettingsKeepTheirLimits) {
    GmSetCameraRotationSpeed(0);
    // A speed of 0 is raised to 0.001, so the factor doesn't reach zero.
    EXPECT_FLOAT_EQ(GmCamGetRotationFactor(), 0.001f);
    GmSetCameraRotationSpeed(1.5f);
    EXPECT_FLOAT_EQ(GmCamGetRotationFactor(), 1.5f);
    GmSetCameraRotationSpeed(1);
    GmSetCameraFov(90);
    // The setting is in degrees and the result in radians: 90 gives pi / 2.
    EXPECT_NEAR(GmCamGetDefaultFov(), 1.5707963f, 1e-6f);
    GmSetCameraFov(75);
    EXPECT_NEAR(GmCamGetDefaultFov(), GM_CAM_DEFAULT_FOV, 1e-6f);
    // Looking behind is refused while the fly camera is asked for.
    GmCamSetMode(GM_CAM_MODE_FLY, 1);
    GmCamSetLookBehind(true);
    GmCamSetMode(GM_CAM_MODE_FLY, 0);
    GmCamSetAgent(CAM_PLAYER);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    CutTo({0, 0, -100}, {300, 0, -100});
    ASSERT_TRUE(Step());
    // An eye still at 0 shows that the earlier request was dropped, not held back until fly was
    // cleared.
    EXPECT_EQ(eye[0], 0);
    GmCamSetLookBehind(true);
    ASSERT_TRUE(Step());
    // Mirrored through the target at 300: 2 * 300 - 0 = 600.
    EXPECT_EQ(eye[0], 600);  // the mirrored eye
}

TEST_F(GmCamTest, TheFlyKeysSetAndClearTheirBits) {
    struct Case {
        u32 key;
        bool down;
        u32 bits;
        u32 handled;
    };
    // The bits accumulate from row to row. Some keys exclude each other: 83 turns 0x1 into 0x2,
    // and 26 swaps 0x10 for 0x20, taking 0x18 to 0x28. Key 0 changes bit 0x40 but reports itself
    // as not handled.
    const Case cases[] = {
        {87, true, 0x1, 1},    {83, true, 0x2, 1},    {83, false, 0x0, 1},  {65, true, 0x4, 1},
        {68, true, 0x8, 1},    {27, true, 0x18, 1},   {26, true, 0x28, 1},  {0, true, 0x68, 0},
        {81, true, 0xE8, 1},   {69, true, 0x168, 1},  {50, true, 0x368, 1}, {90, true, 0x568, 1},
        {0, false, 0x528, 0},  {90, false, 0x128, 1}, {68, false, 0x120, 1}, {77, true, 0x120, 0},
        {26, false, 0x100, 1}, {69, false, 0x0, 1},
    };
    for (const Case& c : cases) {
        // Starting from 7 proves that the call writes the flag itself, also when the answer is 0.
        u32 handled = 7;
        if (c.down)
            GmCamFlyKeyDown(c.key, &handled);
        else
            GmCamFlyKeyUp(c.key, &handled);
        EXPECT_EQ(GmCamGetFlyKeys(), c.bits) << c.key << (c.down ? " down" : " up");
        EXPECT_EQ(handled, c.handled) << c.key;
    }
    const f32 scale = GmCamGetFlySpeedScale();
    u32 handled = 0;
    GmCamFlyKeyDown(7, &handled);
    EXPECT_FLOAT_EQ(GmCamGetFlySpeedScale(), scale * 0.75f);
    GmCamFlyKeyDown(8, &handled);
    // Key 8 exactly undoes the 0.75 of key 7.
    EXPECT_FLOAT_EQ(GmCamGetFlySpeedScale(), scale);
    EXPECT_EQ(handled, 1u);
}

TEST_F(GmCamTest, AnAgentAtAPointThatIsNotANumberKeepsTheLastView) {
    TestSupport::LogLines log;
    GmCamSetAgent(CAM_PLAYER);
    ASSERT_TRUE(Step());
    const std::vector<f32> last{eye[0], eye[1], eye[2], target[0], target[1], target[2], fov};
    // Two steps for each value make four refusals in all, which must still log a single line.
    for (f32 bad : {NAN, INFINITY}) {
        world.agents[CAM_PLAYER].position[0] = bad;
        EXPECT_FALSE(Step());
        EXPECT_FALSE(Step());
        EXPECT_EQ((std::vector<f32>{eye[0], eye[1], eye[2], target[0], target[1], target[2], fov}), last);
    }
    EXPECT_EQ(log.Count("not a number"), 1u);
    // The rig was not touched: the agent back on the map gives a finite view again.
    world.agents[CAM_PLAYER].position[0] = 1010;
    ASSERT_TRUE(Step());
    for (f32 v : {eye[0], eye[1], eye[2], target[0], target[1], target[2]})
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(GmCamTest, ACinematicKeyWithoutAFieldOfViewKeepsTheLastOne) {
    GmCamSetAgent(CAM_PLAYER);
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    CutTo({0, 0, -100}, {300, 0, -100}, 0.9f);
    ASSERT_TRUE(Step());
    EXPECT_FLOAT_EQ(fov, 0.9f);
    // Zero, negative, too small for a normal float, wider than pi, and not a number: each is
    // passed over while the rest of the key is used, so the step succeeds.
    for (f32 bad : {0.0f, -1.3f, 1e-39f, 4.0f, NAN}) {
        CutTo({0, 0, -100}, {300, 0, -100}, bad);
        ASSERT_TRUE(Step());
        EXPECT_FLOAT_EQ(fov, 0.9f) << bad;
    }
    // A key with values that are not numbers leaves the view as it was.
    CutTo({NAN, 0, -100}, {300, 0, -100}, 0.5f);
    // A bad position refuses the whole key, so its valid field of view of 0.5 isn't taken either.
    EXPECT_FALSE(Step());
    EXPECT_FLOAT_EQ(fov, 0.9f);
    EXPECT_EQ(eye[0], 0);
}

TEST_F(GmCamTest, DragsAreInvertedForThePlayerWhoAsksAndRotationRatesTurn) {
    GmCamSetAgent(CAM_PLAYER);
    ASSERT_TRUE(Step());
    const f32 pitch = GmCamGetRig().pitchGoal;
    const f32 up[2] = {0, 10};
    GmCamSetInvertPitch(true);
    GmCamInput(GM_CAM_INPUT_ROTATE, up);
    // With inversion on, a drag of 10 raises the pitch goal by 10 drag units.
    EXPECT_NEAR(GmCamGetRig().pitchGoal, pitch + 10 * GM_CAM_DRAG_RADIANS, 1e-6f);
    EXPECT_EQ(GmCamGetRig().inputTimer, 0);
    GmCamSetInvertPitch(false);
    const f32 yaw = GmCamGetRig().yawGoal;
    GmCamSetRotateRate(0.5f, 0);
    ASSERT_TRUE(Step(0.01f));
    // A rate of 0.5 over 0.01 seconds counts as a drag of 0.5 * 0.01 * 1600 = 8 units, and a
    // positive rate lowers the yaw goal.
    EXPECT_NEAR(GmCamGetRig().yawGoal, yaw - 0.5f * 0.01f * 1600 * GM_CAM_DRAG_RADIANS, 1e-5f);
}

}  // namespace
