#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmCamRig.h"
#include "Tests/Support/GmFakeWorld.h"

namespace {

using TestSupport::GmFakeWorld;

constexpr f32 RIG_FOV = 1.3089970f;

class GmCamRigTest : public ::testing::Test {
protected:
    void SetUp() override { GmCamRigBuild(&rig, RIG_FOV); }
    GmFakeWorld world;
    GmCamState rig{};
};

TEST_F(GmCamRigTest, TheFirstSolveTakesTheFacingAndUnsetValues) {
    GmCamRigSolve(&rig, world, 0.016f, 6, {0, 0, -100}, {0, 1}, RIG_FOV);
    EXPECT_FLOAT_EQ(rig.yawGoal, (f32)(M_PI / 2));
    EXPECT_FLOAT_EQ(rig.yaw, rig.yawGoal);
    EXPECT_FLOAT_EQ(rig.persistentYaw, rig.yawGoal);
    // The unset eye and target snap to their first goals.
    EXPECT_FLOAT_EQ(rig.target.current.z, -100);
    EXPECT_TRUE(std::isfinite(rig.eye.current.x));
}

TEST_F(GmCamRigTest, APitchUnderTheTargetCutsTheDistance) {
    struct Case {
        f32 distanceMin, expected;
    };
    // 60 / sin 0.5, and not below the distance minimum.
    const Case cases[] = {{25, (f32)(60 / std::sin(0.5))}, {150, 150}};
    for (const Case& c : cases) {
        GmCamRigBuild(&rig, RIG_FOV);
        rig.pitchMode = 1;
        rig.pitch = rig.pitchGoal = -0.5f;
        rig.distance = rig.distanceGoal = 400;
        rig.distanceMin = c.distanceMin;
        rig.flags |= GM_CAM_FLAG_NO_PROBE;
        GmCamRigSolve(&rig, world, 0, 6, {0, 0, -500}, {1, 0}, RIG_FOV);
        EXPECT_NEAR(rig.distance, c.expected, 0.01f) << c.distanceMin;
    }
    EXPECT_NEAR(60 / std::sin(0.5), 125.2, 0.06);
}

TEST_F(GmCamRigTest, TargetAndEyesStayAboveTheFloor) {
    // A followed point at z -10 gives a target at -20.
    rig.flags |= GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_NO_TERRAIN_LIMIT;
    rig.pitch = rig.pitchGoal = 0.2f;
    GmCamRigSolve(&rig, world, 0, 6, {0, 0, -10}, {1, 0}, RIG_FOV);
    const f32 d = rig.distance;
    EXPECT_FLOAT_EQ(rig.target.current.z, -20 - 0.0f);
    EXPECT_NEAR(rig.eye.current.z, -20 - d * std::sin(0.2f), 1e-3f);

    // An eye below -20 (pitch under the target): eye, reverse eye and target rise together by
    // the larger lift.
    GmCamRigBuild(&rig, RIG_FOV);
    rig.flags |= GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_NO_TERRAIN_LIMIT;
    rig.pitch = rig.pitchGoal = -0.1f;
    rig.distance = rig.distanceGoal = 100;
    GmCamRigSolve(&rig, world, 0, 6, {0, 0, -25}, {1, 0}, RIG_FOV);
    const f32 eyeZ = -25 + 100 * std::sin(0.1f);  // 10 below the target, 5 under the floor
    const f32 reverseZ = eyeZ;
    const f32 lift = std::min(-20 - eyeZ, -20 - reverseZ);
    EXPECT_NEAR(rig.eye.current.z, eyeZ + lift, 1e-3f);
    EXPECT_NEAR(rig.reverseEye.current.z, reverseZ + lift, 1e-3f);
    EXPECT_NEAR(rig.target.current.z, -25 + lift, 1e-3f);
}

TEST_F(GmCamRigTest, PointsSnapFromFiveHundredAndSmoothBelow) {
    struct Case {
        f32 jump;
        bool snaps;
    };
    for (const Case& c : {Case{600, true}, Case{499, false}, Case{500, true}}) {
        GmCamSmoothPoint p{{0, 0, 0}, {0, 0, 0}};
        GmCamSmoothPointStep(&p, 0.01f, GM_CAM_UNSET, 10, {c.jump, 0, 0}, true);
        const f32 expected = c.snaps ? c.jump : c.jump * 0.1f;
        EXPECT_NEAR(p.current.x, expected, 1e-3f) << c.jump;
        EXPECT_EQ(p.goal.x, c.jump);
    }
    // A speed limit cuts the step.
    GmCamSmoothPoint p{{0, 0, 0}, {0, 0, 0}};
    GmCamSmoothPointStep(&p, 0.5f, 10, 1, {100, 0, 0}, false);
    EXPECT_FLOAT_EQ(p.current.x, 5);
}

TEST_F(GmCamRigTest, DragsRotateOrZoomAndStepsZoom) {
    struct Case {
        u32 flags;
        f32 dx, dy, distanceGoal;
        f32 yawChange, pitchGoal, distanceAfter;
    };
    const f32 k = 0.0013962634f;
    const Case cases[] = {
        // Both flags: rotation only.
        {GM_CAM_INPUT_ZOOM | GM_CAM_INPUT_ROTATE, 10, 5, 400, -10 * k, 0.224f - 5 * k, 400},
        // Zooming in near the target is slowed to 0.2, from 400 on it is whole; out is whole.
        {GM_CAM_INPUT_ZOOM, 0, 0.1f, 100, 0, 0.224f, 100 - 0.1f * 750 * 0.2f},
        {GM_CAM_INPUT_ZOOM, 0, 0.1f, 400, 0, 0.224f, 400 - 75},
        {GM_CAM_INPUT_ZOOM, 0, -0.1f, 100, 0, 0.224f, 175},
        {GM_CAM_INPUT_ZOOM, 5, 0, 400, 0, 0.224f, 400},
    };
    for (const Case& c : cases) {
        GmCamRigBuild(&rig, RIG_FOV);
        rig.yawGoal = rig.yaw = 1;
        rig.distanceGoal = rig.distance = c.distanceGoal;
        const f32 delta[2] = {c.dx, c.dy};
        GmCamRigOnInput(&rig, c.flags, delta, 1);
        EXPECT_NEAR(rig.yawGoal - 1, c.yawChange, 1e-6f) << c.flags << " " << c.dy;
        EXPECT_NEAR(rig.pitchGoal, c.pitchGoal, 1e-6f);
        EXPECT_NEAR(rig.distanceGoal, c.distanceAfter, 1e-3f);
    }
    GmCamRigBuild(&rig, RIG_FOV);
    GmCamRigOnZoomSteps(&rig, 2);
    EXPECT_FLOAT_EQ(rig.distanceGoal, 400 - 187.5f);
    EXPECT_FLOAT_EQ(rig.distance, rig.distanceGoal);
    EXPECT_EQ(rig.zoomTimer, 0);
    GmCamRigOnZoomSteps(&rig, -20);
    EXPECT_FLOAT_EQ(rig.distanceGoal, 900);
}

TEST_F(GmCamRigTest, ThePitchCurveRunsFromNearToFar) {
    rig.pitchNear = -0.4f;
    rig.pitchFar = 0.5f;
    rig.distanceNear = 25;
    rig.distanceFar = 900;
    EXPECT_FLOAT_EQ(GmCamRigPitchCurve(rig, 25), -0.4f);
    // Under the near distance it stays at the near pitch (not the root of a negative number).
    rig.distanceNear = 150;
    EXPECT_FLOAT_EQ(GmCamRigPitchCurve(rig, 25), -0.4f);
    rig.distanceNear = 25;
    EXPECT_FLOAT_EQ(GmCamRigPitchCurve(rig, 900), 0.5f);
    const double g = std::pow(400 + 1 - 25, 0.35), gFar = std::pow(900 + 1 - 25, 0.35);
    EXPECT_NEAR(GmCamRigPitchCurve(rig, 400), -0.4 + 0.9 * (g - 1) / (gFar - 1), 1e-5);
}

// ---- The terrain limit ---------------------------------------------------------------------

// The limit in double precision, straight from its definition.
double ReferenceLimit(double pitch, const std::vector<MathVec3>& profile, const MathVec3& t, double d) {
    struct P {
        double h, z;
    };
    std::vector<P> line;
    for (const MathVec3& q : profile) {
        const double h = std::hypot((double)q.x - t.x, (double)q.y - t.y);
        line.push_back({h, (double)q.z - h * 40 / d - t.z});
    }
    const double start = -std::tan(pitch);
    double s = start;
    size_t i = 1;
    for (; i < line.size(); ++i) {
        const double m = std::min(line[i].z, line[i].h * s);
        if (line[i].h * line[i].h + m * m >= d * d)
            break;
        if (line[i].h >= 25)
            s = std::min(s, line[i].z / line[i].h);
    }
    double result = s;
    if (i < line.size()) {
        const P prev = line[i - 1];
        while (i < line.size() && line[i].h == prev.h)
            ++i;
        if (i < line.size() && line[i].z < line[i].h * s) {
            const double k = (line[i].z - prev.z) / (line[i].h - prev.h), b = line[i].z - k * line[i].h;
            const double x0 = s == k ? line[i].h : b / (s - k);
            if (x0 * x0 * (1 + s * s) < d * d) {
                const double qa = 1 + k * k, qb = 2 * k * b, qc = b * b - d * d;
                const double x1 = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
                result = (k * x1 + b) / x1;
            }
        }
    }
    return result != start ? -std::atan(result) : pitch;
}

TEST_F(GmCamRigTest, TheTerrainLimitAgreesWithADoublePrecisionReference) {
    std::mt19937 rng(109);
    std::uniform_real_distribution<f32> u(0, 1);
    u32 steepened = 0;
    for (u32 run = 0; run < 2000; ++run) {
        const f32 d = 100 + 800 * u(rng);
        const f32 pitch = -0.3f + 0.9f * u(rng);
        const MathVec3 t{0, 0, -100 - 50 * u(rng)};
        // A profile from the target outward along -x, rising and falling at random.
        std::vector<MathVec3> profile;
        f32 h = 0;
        const u32 n = 2 + (u32)(u(rng) * 12);
        for (u32 i = 0; i < n; ++i) {
            // The ground under the target lies below it; the rest rises and falls.
            profile.push_back({-h, 0, i == 0 ? t.z + 80 * u(rng) : -400 * u(rng)});
            h += 10 + d * 0.3f * u(rng);
        }
        world.profile = [&](const f32*, const f32*, TArray<MathVec3>* out) {
            for (const MathVec3& p : profile)
                out->Add(p);
        };
        const f32 ours = GmCamRigTerrainLimit(0, world, pitch, {1, 0}, t, d);
        const double ref = ReferenceLimit(pitch, profile, t, d);
        ASSERT_NEAR(ours, ref, 2e-4) << "run " << run;
        steepened += ours != pitch;
    }
    EXPECT_GT(steepened, 200u);
}

TEST_F(GmCamRigTest, TheTerrainLimitKeepsThePitchOnOddProfilesAndNearPoints) {
    const MathVec3 t{0, 0, -100};
    struct Case {
        const char* what;
        std::vector<MathVec3> profile;
        f32 targetZ = -100, distance = 400;
    };
    const Case cases[] = {
        {"one point", {{0, 0, -100}}},
        {"out of order", {{0, 0, 0}, {-200, 0, -1000}, {-100, 0, -1000}, {-400, 0, 0}}},
        {"not a number", {{0, 0, 0}, {-100, 0, NAN}, {-400, 0, 0}}},
        // A hill nearer than 25 to the target never steepens the pitch.
        {"near hill", {{0, 0, 0}, {-20, 0, -200}, {-24, 0, -200}, {-400, 0, 0}}},
        // A target under the ground: the terrain meets the eye's circle only behind the
        // target, which would tip the eye straight down.
        {"target under ground", {{0, 0, -214.419388f}, {-27.172512f, 0, -267.471588f}, {-66.9f, 0, -343}},
         -106.332687f, 103.923187f},
    };
    for (const Case& c : cases) {
        world.profile = [&](const f32*, const f32*, TArray<MathVec3>* out) {
            for (const MathVec3& p : c.profile)
                out->Add(p);
        };
        EXPECT_EQ(GmCamRigTerrainLimit(0, world, 0.3f, {1, 0}, {0, 0, c.targetZ}, c.distance), 0.3f) << c.what;
    }
    // Without a direction, with the flag or without distance nothing is asked.
    EXPECT_EQ(GmCamRigTerrainLimit(0, world, 0.3f, {0, 0}, t, 400), 0.3f);
    EXPECT_EQ(GmCamRigTerrainLimit(GM_CAM_FLAG_NO_TERRAIN_LIMIT, world, 0.3f, {1, 0}, t, 400), 0.3f);
    EXPECT_EQ(GmCamRigTerrainLimit(0, world, 0.3f, {1, 0}, t, 0), 0.3f);
}

// ---- The clearance ---------------------------------------------------------------------------

// The highest centre of a sphere of radius r on the vertical line through (x, y) that touches
// the field, found by sampling each triangle finely: the exact contact lies at most a little
// higher.
f32 SampledContact(GmFakeWorld& w, f32 x, f32 y, f32 r) {
    f32 best = 1e30f;
    const u32 n = 300;
    for (u32 a = 0; a <= n; ++a) {
        for (u32 b = 0; b <= n; ++b) {
            const f32 px = x - r + 2 * r * (f32)a / n, py = y - r + 2 * r * (f32)b / n;
            const f32 rho2 = (px - x) * (px - x) + (py - y) * (py - y);
            if (rho2 > r * r || !w.InsideField(px, py))
                continue;
            best = std::min(best, w.HeightAt(px, py) - std::sqrt(r * r - rho2));
        }
    }
    return best;
}

TEST_F(GmCamRigTest, TheClearanceRestsASphereOnTheGround) {
    // Flat ground at 0 and a plane z = 0.5 x: the centre rests r above the flat ground and
    // r sqrt(1 + k^2) above the slope.
    std::vector<f32> flat(11 * 11, 0.0f), slope;
    for (u32 j = 0; j <= 10; ++j)
        for (u32 i = 0; i <= 10; ++i)
            slope.push_back(0.5f * 96 * (f32)i);
    world.SetHeightfield(0, 960, 10, 10, flat);
    EXPECT_NEAR(GmCamRigClearance(world, {480, 480, -10}, 50).z, -50, 1e-3f);
    EXPECT_EQ(GmCamRigClearance(world, {480, 480, -80}, 50).z, -80);  // already clear
    EXPECT_EQ(GmCamRigClearance(world, {-5, 480, 40}, 50).z, 40);     // outside the terrain
    world.SetHeightfield(0, 960, 10, 10, slope);
    EXPECT_NEAR(GmCamRigClearance(world, {480, 500, 200}, 50).z, 240 - 50 * std::sqrt(1.25f), 1e-2f);
}

TEST_F(GmCamRigTest, TheClearanceMatchesASampledContactOverRandomFields) {
    std::mt19937 rng(1090);
    std::uniform_real_distribution<f32> u(0, 1);
    for (u32 field = 0; field < 6; ++field) {
        std::vector<f32> heights(9 * 9);
        for (f32& h : heights)
            h = -150 * u(rng);
        world.SetHeightfield(0, 768, 8, 8, heights);
        for (u32 k = 0; k < 40; ++k) {
            const f32 x = 60 + 650 * u(rng), y = 60 + 650 * u(rng);
            const f32 ref = SampledContact(world, x, y, 50);
            const f32 ours = GmCamRigClearance(world, {x, y, 500}, 50).z;
            // The sampled contact can only lie a little lower than the exact one.
            ASSERT_LE(ours, ref + 1e-2f) << x << ", " << y;
            ASSERT_GE(ours, ref - 1.0f) << x << ", " << y;
        }
    }
}

}  // namespace
