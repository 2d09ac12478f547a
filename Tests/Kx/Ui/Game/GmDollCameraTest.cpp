// The character doll's camera on a model of our own making: a request kept until the model
// loads, the aim at attach points and bounds, the fitted field of view, the zoom's range and the
// zoomed view's target and fov, the turn, the eye at both ends of the zoom, the yaw a view that
// follows its attach point takes, and the whole figure asked for while a view is zoomed into.
// Expected values are worked from the camera's rules by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "Kx/Ui/Game/GmDollCamera.h"

namespace GmDollCameraTestNs {

constexpr float PI = 3.14159265f;

class FakeModel final : public GmDollModelSource {
public:
    bool Loaded() const override { return loaded; }
    bool Sphere(MathVec3* c, float* r) const override {
        if (!hasSphere)
            return false;
        *c = centre;
        *r = radius;
        return true;
    }
    float Scale() const override { return scale; }
    float CylinderHeight() const override { return cylinder; }
    void LinkPoints(u32 key, TArray<float>* positions, TArray<float>* directions) const override {
        asked = key;
        if (!point)
            return;
        for (float v : {px, py, pz})
            positions->Add(v);
        for (float v : {dx, dy, 0.0f})
            directions->Add(v);
    }
    bool loaded = true, hasSphere = false, point = true;
    MathVec3 centre{0, 0, 0};
    float radius = 0, scale = 1, cylinder = -72;
    float px = 2, py = 3, pz = -60, dx = 0, dy = 1;
    mutable u32 asked = 0;
};

void ExpectVec(const MathVec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

// A request before the model has loaded waits, and the model's start applies it.
TEST(GmDollCamera, RequestWaitsForTheModel) {
    FakeModel model;
    model.loaded = false;
    GmDollCamera camera;
    EXPECT_FALSE(camera.Request(0, true, model));
    EXPECT_TRUE(camera.HasPending());
    EXPECT_EQ(camera.ShotMode(), GM_DOLL_CAMERA_NONE);
    ExpectVec(camera.Target(), 0, 0, -34);
    model.loaded = true;
    camera.Start(model);
    EXPECT_FALSE(camera.HasPending());
    EXPECT_EQ(camera.ShotMode(), 0u);
    EXPECT_EQ(model.asked, 0x8EBFu);
    // Mode 0: the head's attach point less its z reference 8.7, at once.
    ExpectVec(camera.Target(), 2, 3, -60 - 8.7f);
    EXPECT_NEAR(camera.Fov(), 0.22f, 1e-6f);
    EXPECT_EQ(camera.Zoom(), 0.0f);  // another view than the doll's own: zoomed out
}

// The fitted field of view: from the bounding sphere when there is one, else from the cylinder
// and the attach point; never narrower than 10 degrees.
TEST(GmDollCamera, FittedFieldOfView) {
    struct Case {
        bool sphere;
        float radius, scale, cylinder, pz, fov;
    } cases[] = {
        {true, 30, 2, 0, 0, 2 * std::atan2(60.0f, 110.0f)},
        // |-(scale x height) - z| x 0.7, the half-height the view fits.
        {false, 0, 1, 72, -60, 2 * std::atan2(12 * 0.7f, 110.0f)},
        {false, 0, 1.5f, 72, -100, 2 * std::atan2(8 * 0.7f, 110.0f)},
        {false, 0, 1, -72, -60, 2 * std::atan2(132 * 0.7f, 110.0f)},
        {true, 0.5f, 1, 0, 0, 0.17453294f},
    };
    for (const Case& c : cases) {
        FakeModel model;
        model.hasSphere = c.sphere;
        model.centre = {1, 1, -30};
        model.radius = c.radius;
        model.scale = c.scale;
        model.cylinder = c.cylinder;
        model.pz = c.pz;
        GmDollCamera camera;
        GmDollAim aim;
        ASSERT_TRUE(camera.Aim(3, model, &aim));
        EXPECT_NEAR(aim.fov, std::max(c.fov, 0.17453294f), 1e-5f) << c.radius << " " << c.pz;
        if (c.sphere)
            ExpectVec(aim.point, 1, 1, -30);
        else
            ExpectVec(aim.point, 2, 3, c.pz - 0.1f);
    }
}

// The zoom moves by twice the amount, stays within 0 and 1, and only with a view set; the
// zoomed view's target and fov lie between the whole figure's and the view's.
TEST(GmDollCamera, ZoomStaysInRangeAndOnlyWithAView) {
    FakeModel model;
    GmDollCamera camera;
    camera.Zoom(0.3f, model);
    EXPECT_EQ(camera.Zoom(), 0.0f);  // no view: the wheel does nothing
    camera.SetMode(2);
    struct Step {
        float amount, zoom;
    } steps[] = {{0.1f, 0.2f}, {0.2f, 0.6f}, {5, 1}, {0.1f, 1}, {-0.25f, 0.5f}, {-100, 0}, {-0.1f, 0}};
    for (const Step& s : steps) {
        camera.Zoom(s.amount, model);
        EXPECT_NEAR(camera.Zoom(), s.zoom, 1e-6f) << s.amount;
        EXPECT_EQ(camera.ZoomGoal(), camera.Zoom());
        // Mode 2: the attach point of key 0x9A20 less -9.5, fov 0.53; the base (0, 0, -40.12).
        const float z = s.zoom;
        ExpectVec(camera.Target(), z * 2, z * 3, -40.12f + z * ((-60 + 9.5f) + 40.12f));
        EXPECT_NEAR(camera.Fov(), (0.53f - 0.90757126f) * z + 0.90757126f, 1e-5f);
    }
    // A fit-height doll zooms from (0, 0, -34).
    GmDollCamera fit;
    fit.SetFitHeight(true);
    fit.SetMode(2);
    fit.Zoom(0.25f, model);
    ExpectVec(fit.Target(), 1, 1.5f, -34 + 0.5f * ((-60 + 9.5f) + 34));
}

// The horizontal drag turns by 0.002 a unit; the eye stands 110 away, 7 degrees up at zoom 0
// and level, raised by the view's height offset, at zoom 1.
TEST(GmDollCamera, TurnAndEye) {
    FakeModel model;
    GmDollCamera camera;
    EXPECT_NEAR(camera.Yaw(), PI / 2, 1e-6f);
    camera.Turn(100);
    EXPECT_NEAR(camera.Yaw(), PI / 2 - 0.2f, 1e-6f);
    EXPECT_NEAR(camera.YawGoal(), camera.Yaw(), 1e-6f);
    camera.Turn(-100);
    // Yaw pi/2: forward (0, -1, 0); the eye behind the target along +y.
    ExpectVec(camera.Eye(), 0, 110 * 0.99254614f, -34 - 13.405627f);
    camera.SetMode(5);
    camera.Request(5, true, model);  // the doll's own view: zoom 1
    EXPECT_EQ(camera.Zoom(), 1.0f);
    const MathVec3 t = camera.Target();
    ExpectVec(camera.Eye(), t.x, t.y + 110, t.z - 27.7f);
}

// A view that follows its attach point turns to face it the short way round.
TEST(GmDollCamera, FollowingViewTurnsTheShortWay) {
    struct Case {
        float dx, dy, yaw;
    } cases[] = {
        {-1, 0, 0},                // facing -x: atan2(0, 1) = 0
        {0, -1, PI / 2},           // facing -y
        {-0.001f, 1, -PI / 2},     // just under pi away: kept as it is
        {0.001f, 1, 3 * PI / 2},   // just over pi away: moved round by 2 pi
        {1, 0.001f, PI},           // atan2 gives nearly -pi, which lies 3 pi / 2 away
    };
    for (const Case& c : cases) {
        FakeModel model;
        model.dx = c.dx;
        model.dy = c.dy;
        GmDollCamera camera;
        GmDollAim aim;
        ASSERT_TRUE(camera.Aim(1, model, &aim));
        EXPECT_TRUE(aim.follow);
        EXPECT_NEAR(aim.yawNow, PI / 2, 1e-6f);
        EXPECT_NEAR(aim.yawGoal, c.yaw, 2e-3f) << c.dx << " " << c.dy;
        EXPECT_LE(std::fabs(aim.yawGoal - aim.yawNow), PI + 1e-4f);
    }
}

// The whole figure asked for while a view is zoomed into backs out only from close up; asked
// for with no view, it is an ordinary request.
TEST(GmDollCamera, WholeFigureWhileZoomed) {
    FakeModel model;
    struct Case {
        float zoom;
        float goal;
    } cases[] = {{1, 0}, {0.95f, 0}, {0.9f, 0.9f}, {0.4f, 0.4f}};
    for (const Case& c : cases) {
        GmDollCamera camera;
        camera.SetMode(2);
        camera.Zoom(c.zoom / 2, model);
        const MathVec3 before = camera.TargetGoal();
        camera.Request(6, false, model);
        EXPECT_NEAR(camera.ZoomGoal(), c.goal, 1e-6f) << c.zoom;
        EXPECT_EQ(camera.TargetGoal().z, before.z);  // the target stays
        EXPECT_EQ(camera.ShotMode(), 6u);
    }
    GmDollCamera plain;
    plain.Request(6, false, model);
    ExpectVec(plain.TargetGoal(), 2, 3, -60 - 34);
    EXPECT_NEAR(plain.FovGoal(), 0.9075712f, 1e-6f);
    plain.SetNarrow(true);
    plain.Request(6, false, model);
    EXPECT_NEAR(plain.FovGoal(), 0.17453294f, 1e-7f);
}

}  // namespace GmDollCameraTestNs
