// The pregame scene's camera as data: its points for yaw, pitch, distance and offset; what each
// mode lets the mouse do and the limits of pitch, zoom and yaw; the targets each mode sets; and
// the framing's vertical offset for characters of several heights, against the view's edges
// worked out here from the perspective's definition in double precision.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Pregame/UiChInt.h"

namespace {

constexpr double CAMERA_PI = 3.14159265358979;
constexpr float CAMERA_SPOT[3] = {120, -40, 0};

struct CameraCase {
    float yaw, pitch, distance, side, up;
};

TEST(UiPregameCameraMath, EyeAndLookAtFollowYawPitchDistanceAndOffset) {
    const CameraCase cases[] = {
        {0, 0, 100, -50, 75},            // the login's view, straight along +y
        {1.5707963f, 0, 100, -50, 75},   // a quarter turn: the eye along +x
        {0.4f, 0.0190058f, 85, 0, 35},   // character select, framed
        {-2.5f, 0.9424779f, 250, 0, 35}, // from high above, far away
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.yaw);
        UiPregameCamera camera;
        UiPregameCameraInit(&camera);
        camera.yaw.current = c.yaw;
        camera.pitch.current = c.pitch;
        camera.distance.current = c.distance;
        camera.targetOffset.current = {c.side, c.up};
        GrVec3 eye, lookAt;
        UiPregameCameraPoints(camera, CAMERA_SPOT, false, &eye, &lookAt);
        // z grows downward: the look-at point stands `up` above the spot, the eye above it by
        // the pitch, both on the side of the yaw.
        const double lx = CAMERA_SPOT[0] + c.side * std::sin((double)c.yaw),
                     ly = CAMERA_SPOT[1] + c.side * std::cos((double)c.yaw), lz = CAMERA_SPOT[2] - c.up;
        EXPECT_NEAR(lookAt.x, lx, 1e-3);
        EXPECT_NEAR(lookAt.y, ly, 1e-3);
        EXPECT_NEAR(lookAt.z, lz, 1e-3);
        const double horizontal = c.distance * std::cos((double)c.pitch);
        EXPECT_NEAR(eye.x, lx + horizontal * std::sin((double)c.yaw), 1e-3);
        EXPECT_NEAR(eye.y, ly + horizontal * std::cos((double)c.yaw), 1e-3);
        EXPECT_NEAR(eye.z, lz - c.distance * std::sin((double)c.pitch), 1e-3);
    }
}

// A drag of (dx, dy) pixels with the turning button, then a zoom, in each mode.
TEST(UiPregameCameraMath, EachModeTurnsAndZoomsOnlyAsItAllowsWithinTheLimits) {
    const struct {
        u32 mode;
        float dx, dy, zoom;
        float yaw, pitch, distance;
    } cases[] = {
        {UI_PREGAME_CAMERA_LOGIN, 500, 100, -30, 0, 0, 100},                 // nothing moves
        {UI_PREGAME_CAMERA_CREATE_WIDE, 500, 100, -30, 0.6981317f, 0, 100},   // yaw alone
        {UI_PREGAME_CAMERA_SELECT, 500, -100, -30, 0.6981317f, 0.13962634f, 85},
        {UI_PREGAME_CAMERA_SELECT, 0, -1000, 500, 0, 0.9424779f, 250},        // pitch and zoom stop
        {UI_PREGAME_CAMERA_SELECT, 0, 1000, -500, 0, -0.24504423f, 85},
        {UI_PREGAME_CAMERA_CREATE_CLOSE, 2500, 0, 0, 3.4906585f - 2 * 3.14159265f, 0, 100},  // wraps past pi
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dx " << c.dx << " dy " << c.dy);
        UiPregameCamera camera;
        UiPregameCameraInit(&camera);
        camera.mode = c.mode;
        UiPregameCameraTurn(&camera, c.dx, c.dy);
        UiPregameCameraZoom(&camera, c.zoom);
        EXPECT_NEAR(camera.yaw.current, c.yaw, 1e-5);
        EXPECT_EQ(camera.yaw.target, camera.yaw.current);
        EXPECT_NEAR(camera.pitch.current, c.pitch, 1e-6);
        EXPECT_EQ(camera.pitch.target, camera.pitch.current);
        EXPECT_NEAR(camera.distance.current, c.distance, 1e-4);
        EXPECT_EQ(camera.distance.target, camera.distance.current);
    }
}

TEST(UiPregameCameraMath, ModesSetTheirTargetsAndTheLoginTurnsSlowly) {
    UiPregameCamera camera;
    UiPregameCameraInit(&camera);
    camera.yaw.target = camera.yaw.current = 2;
    camera.pitch.target = 0.5f;
    // Character select from the login: level the camera and face the spot again.
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_SELECT);
    EXPECT_FLOAT_EQ(camera.pitch.target, 0.0190058f);
    EXPECT_FLOAT_EQ(camera.distance.target, 100);
    EXPECT_FLOAT_EQ(camera.yaw.target, 0);
    EXPECT_FLOAT_EQ(camera.fov.target, 1.3089970f);
    // From the close creation view only the field of view comes back.
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_CREATE_CLOSE);
    EXPECT_FLOAT_EQ(camera.distance.target, 85);
    EXPECT_FLOAT_EQ(camera.fov.target, 0.8726647f);
    camera.yaw.target = 1;
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_SELECT);
    EXPECT_FLOAT_EQ(camera.distance.target, 85);
    EXPECT_FLOAT_EQ(camera.yaw.target, 1);
    EXPECT_FLOAT_EQ(camera.fov.target, 1.3089970f);
    UiPregameCameraSetMode(&camera, UI_PREGAME_CAMERA_CREATE_WIDE);
    EXPECT_FLOAT_EQ(camera.distance.target, 120.00001f);

    UiPregameCameraReset(&camera);
    EXPECT_EQ(camera.mode, (u32)UI_PREGAME_CAMERA_LOGIN);
    EXPECT_FLOAT_EQ(camera.targetOffset.target.x, -50);
    EXPECT_FLOAT_EQ(camera.targetOffset.target.y, 75);
    // The login's slow turn: 0.01 a second, wrapped past pi.
    camera.yaw.current = camera.yaw.target = 3.1365926f;
    UiPregameCameraStep(&camera, 1);
    EXPECT_NEAR(camera.yaw.current, 3.1465926f - 2 * CAMERA_PI, 1e-5);
}

// The height of the view about the spot: the view's bottom and top edges from the eye (the
// near plane lies at 1/1024 of the far one), carried on along their rays by the horizontal
// distance from the spot to the bottom edge's near point.
double VisibleHeight(const UiPregameCamera& camera) {
    GrVec3 eye, lookAt;
    UiPregameCameraPoints(camera, CAMERA_SPOT, true, &eye, &lookAt);
    const double f[3] = {CAMERA_SPOT[0] - eye.x, CAMERA_SPOT[1] - eye.y, 35.0 - eye.z};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    const double fw[3] = {f[0] / fl, f[1] / fl, f[2] / fl};
    // Screen up: world up (0, 0, -1) without its part along the view.
    const double along = -fw[2];
    double up[3] = {-along * fw[0], -along * fw[1], -1 - along * fw[2]};
    const double ul = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    for (double& u : up)
        u /= ul;
    // A 4:3 diagonal field of view made vertical.
    const double tanHalf = std::tan(camera.fov.target / 2.0) / (5.0 / 3.0);
    const double nearPlane = UI_PREGAME_FAR / 1024.0;
    double z[2];
    double r = 0;
    for (int edge = 0; edge < 2; ++edge) {
        const double s = edge == 0 ? -1 : 1;  // bottom, then top
        double d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = fw[k] + s * tanHalf * up[k];
        const double p[3] = {eye.x + nearPlane * d[0], eye.y + nearPlane * d[1], eye.z + nearPlane * d[2]};
        if (edge == 0)
            r = std::hypot(p[0] - CAMERA_SPOT[0], p[1] - CAMERA_SPOT[1]);
        const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        z[edge] = p[2] + r * d[2] / dl;
    }
    return z[0] - z[1];
}

TEST(UiPregameCameraMath, FramingKeepsTheCharacterInViewByItsHeight) {
    for (const u32 mode : {UI_PREGAME_CAMERA_SELECT, UI_PREGAME_CAMERA_CREATE_WIDE, UI_PREGAME_CAMERA_CREATE_CLOSE}) {
        for (const float height : {40.0f, 70.0f, 180.0f, 400.0f}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " height " << height);
            UiPregameCamera camera;
            UiPregameCameraInit(&camera);
            UiPregameCameraSetMode(&camera, mode);
            const float tallest = height * 1.1f;
            UiPregameCameraFrame(&camera, CAMERA_SPOT, 4.0f / 3.0f, height, tallest);
            EXPECT_FLOAT_EQ(camera.targetOffset.target.x, 0);
            // The offset does not move the view's height, which the test works out with the
            // offset the framing starts from.
            UiPregameCamera start = camera;
            start.targetOffset.target = {0, 35};
            double visible = VisibleHeight(start);
            double h = height;
            if (mode == UI_PREGAME_CAMERA_CREATE_WIDE) {
                h = tallest;
                visible *= 0.8;
            }
            const double expected = visible >= h ? h / 2 : h - visible / 2;
            EXPECT_NEAR(camera.targetOffset.target.y, expected, 1e-3 * expected);
        }
    }
    // The login mode frames nothing: its own offset.
    UiPregameCamera login;
    UiPregameCameraInit(&login);
    login.targetOffset.target = {3, 4};
    UiPregameCameraFrame(&login, CAMERA_SPOT, 4.0f / 3.0f, 70, 70);
    EXPECT_FLOAT_EQ(login.targetOffset.target.x, -50);
    EXPECT_FLOAT_EQ(login.targetOffset.target.y, 75);
}

}  // namespace
