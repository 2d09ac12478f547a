// The pregame scene's camera: an eye on a sphere about a look-at point near the character spot,
// its angles, distance, field of view and offset following their targets through springs; the
// modes of the login, character creation and character select; the mouse's turn and zoom; and
// the framing that keeps the focused character in view. z grows downward.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Param/Param.h"
#include "Kx/Ui/Pregame/UiChInt.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float SMOOTH_SECONDS = 1;
constexpr float FOV_WIDE = 1.3089970f;   // 75 degrees
constexpr float FOV_CLOSE = 0.8726647f;  // 50 degrees
constexpr float PITCH_SELECT = 0.0190058f;
constexpr float DISTANCE_LOGIN = 100, DISTANCE_CREATE_WIDE = 120.00001f, DISTANCE_CREATE_CLOSE = 85;
constexpr float DISTANCE_MIN = 85, DISTANCE_MAX = 250;
constexpr float PITCH_MIN = -0.24504423f, PITCH_MAX = 0.9424779f;
constexpr float RADIANS_PER_PIXEL = 0.0013962634f;
constexpr float LOGIN_TURN_PER_SECOND = 0.01f;
constexpr MathVec2 OFFSET_LOGIN = {-50, 75}, OFFSET_FRAMING = {0, 35};
constexpr float LOOK_AT_Z = 35;
constexpr float WIDE_VIEW_SHARE = 0.8f;
constexpr float FOUR_THIRDS = 4.0f / 3.0f;

constexpr u32 s_modeFlags[UI_PREGAME_CAMERA_MODES] = {
    0, UI_PREGAME_CAMERA_YAW, UI_PREGAME_CAMERA_PITCH | UI_PREGAME_CAMERA_YAW | UI_PREGAME_CAMERA_ZOOM,
    UI_PREGAME_CAMERA_PITCH | UI_PREGAME_CAMERA_YAW | UI_PREGAME_CAMERA_ZOOM};

// Sets both ends of a spring at once, so the value holds still on the next step instead of easing.
// Direct input and the login turn go through here, while mode changes move only the target.
void Both(MathSmoothDamp1State* value, float v) {
    value->current = value->target = v;
}

// Corrects by one turn at most, so the input must lie within three half turns of zero. For example
// 3.2 becomes about -3.083. Keeping yaw near zero lets a later target of 0 be reached by the
// shorter way round.
float Wrapped(float angle) {
    if (angle > PI)
        return angle - 2 * PI;
    if (angle < -PI)
        return angle + 2 * PI;
    return angle;
}

}  // namespace

void UiPregameCameraInit(UiPregameCamera* c) {
    *c = UiPregameCamera{};
    // In each spring the current value and the target start equal, so nothing moves until a mode,
    // the framing or the mouse changes a target.
    c->pitch = {SMOOTH_SECONDS, 0, 0, 0};
    c->targetOffset = {SMOOTH_SECONDS, OFFSET_LOGIN, OFFSET_LOGIN, {0, 0}};
    c->distance = {SMOOTH_SECONDS, DISTANCE_LOGIN, DISTANCE_LOGIN, 0};
    c->fov = {SMOOTH_SECONDS, FOV_WIDE, FOV_WIDE, 0};
    c->yaw = {SMOOTH_SECONDS, 0, 0, 0};
    c->mode = UI_PREGAME_CAMERA_LOGIN;
}

u32 UiPregameCameraFlags(u32 mode) {
    ASSERTMSG(mode < UI_PREGAME_CAMERA_MODES, "mode < UI_PREGAME_CAMERA_MODES");
    return s_modeFlags[mode];
}

// Moves targets only; UiPregameCameraStep then eases the camera there. Yaw is left alone by the
// login and wide creation modes, and the offset is left to UiPregameCameraFrame.
void UiPregameCameraSetMode(UiPregameCamera* c, u32 mode) {
    ASSERTMSG(mode < UI_PREGAME_CAMERA_MODES, "mode < UI_PREGAME_CAMERA_MODES");
    switch (mode) {
        case UI_PREGAME_CAMERA_LOGIN:
            c->pitch.target = 0;
            c->distance.target = DISTANCE_LOGIN;
            c->fov.target = FOV_WIDE;
            break;
        case UI_PREGAME_CAMERA_CREATE_WIDE:
            c->pitch.target = PITCH_SELECT;
            c->distance.target = DISTANCE_CREATE_WIDE;
            c->fov.target = FOV_WIDE;
            break;
        case UI_PREGAME_CAMERA_CREATE_CLOSE:
            c->pitch.target = PITCH_SELECT;
            c->distance.target = DISTANCE_CREATE_CLOSE;
            c->fov.target = FOV_CLOSE;
            c->yaw.target = 0;
            break;
        default:
            c->fov.target = FOV_WIDE;
            // Only an arrival from the login resets angle and distance; coming from a creation
            // mode keeps the view as the user left it. This test needs the old mode, so c->mode
            // must be assigned after the switch.
            if (c->mode == UI_PREGAME_CAMERA_LOGIN) {
                c->pitch.target = PITCH_SELECT;
                c->distance.target = DISTANCE_LOGIN;
                c->yaw.target = 0;
            }
            break;
    }
    c->mode = mode;
}

// Unlike setting the login mode, this also sends the offset back to its login value without
// waiting for the next framing call. Yaw keeps its value, and the rest eases back over the
// following steps.
void UiPregameCameraReset(UiPregameCamera* c) {
    c->pitch.target = 0;
    c->distance.target = DISTANCE_LOGIN;
    c->fov.target = FOV_WIDE;
    c->targetOffset.target = OFFSET_LOGIN;
    c->mode = UI_PREGAME_CAMERA_LOGIN;
}

// The offset's x runs horizontally along the yaw direction and its y raises the look-at point,
// hence the minus on z. With the spot at the origin, yaw and pitch 0, distance 100 and offset
// {-50, 75}, the look-at point is (0, -50, -75) and the eye (0, 50, -75). Pass targets to get the
// view the springs are heading for, or false for the one to draw now.
void UiPregameCameraPoints(const UiPregameCamera& c, const float spot[3], bool targets, GrVec3* eye,
                           GrVec3* lookAt) {
    const float yaw = targets ? c.yaw.target : c.yaw.current;
    const float pitch = targets ? c.pitch.target : c.pitch.current;
    const float d = targets ? c.distance.target : c.distance.current;
    const MathVec2 offset = targets ? c.targetOffset.target : c.targetOffset.current;
    const float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
    *lookAt = {spot[0] + offset.x * sy, spot[1] + offset.x * cy, spot[2] - offset.y};
    *eye = {lookAt->x + d * sy * cp, lookAt->y + d * cy * cp, lookAt->z - d * sp};
}

// Starts from the current angles and drops any easing still under way, so the view follows the
// mouse without lag. A drag of 100 pixels turns by about 0.14 radians, or 8 degrees. Yaw wraps
// round, while pitch stops at its limits; axes the mode does not allow are ignored.
void UiPregameCameraTurn(UiPregameCamera* c, float dx, float dy) {
    const u32 flags = UiPregameCameraFlags(c->mode);
    if (flags & UI_PREGAME_CAMERA_YAW)
        Both(&c->yaw, Wrapped(c->yaw.current + dx * RADIANS_PER_PIXEL));
    if (flags & UI_PREGAME_CAMERA_PITCH)
        Both(&c->pitch, std::fmin(std::fmax(c->pitch.current - dy * RADIANS_PER_PIXEL, PITCH_MIN), PITCH_MAX));
}

void UiPregameCameraZoom(UiPregameCamera* c, float amount) {
    if (UiPregameCameraFlags(c->mode) & UI_PREGAME_CAMERA_ZOOM)
        Both(&c->distance, std::fmin(std::fmax(c->distance.current + amount, DISTANCE_MIN), DISTANCE_MAX));
}

void UiPregameCameraStep(UiPregameCamera* c, float seconds) {
    // The login view circles slowly, about 628 seconds a turn. Current and target are wrapped
    // together, since wrapping only one would make the spring swing through a whole turn.
    if (c->mode == UI_PREGAME_CAMERA_LOGIN)
        Both(&c->yaw, Wrapped(c->yaw.current + LOGIN_TURN_PER_SECOND * seconds));
    MathSmoothDamp1(&c->pitch, seconds);
    MathSmoothDamp2(&c->targetOffset, seconds);
    MathSmoothDamp1(&c->distance, seconds);
    MathSmoothDamp1(&c->fov, seconds);
    MathSmoothDamp1(&c->yaw, seconds);
}

// Overwrites the current projection matrix, so callers push it first and pop it afterwards.
void UiPregameCameraPerspective(float fov, float aspect) {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    if (ParamGetFlag(PARAM_FLAG_OLDFOV)) {
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, UI_PREGAME_FAR, aspect, GR_PERSPECTIVE_DIAGONAL);
        return;
    }
    // The angle is a diagonal one meant for a 4:3 picture. Turning it into a vertical angle there
    // keeps the visible height the same at any window shape, and a wider window just shows more at
    // the sides.
    const float vertical = GrTransformConvertFov(fov, FOUR_THIRDS, GR_PERSPECTIVE_DIAGONAL, GR_PERSPECTIVE_VERTICAL);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, vertical, UI_PREGAME_FAR, aspect, GR_PERSPECTIVE_VERTICAL);
}

void UiPregameCameraFrame(UiPregameCamera* c, const float spot[3], float aspect, float height, float heightMax) {
    if (c->mode == UI_PREGAME_CAMERA_LOGIN) {
        c->targetOffset.target = OFFSET_LOGIN;
        return;
    }
    // The offset is put back to a fixed start before the points are computed. Otherwise each call
    // would build on the previous call's result and the framing would feed on itself.
    c->targetOffset.target = OFFSET_FRAMING;
    GrVec3 eye, lookAt;
    UiPregameCameraPoints(*c, spot, true, &eye, &lookAt);
    // The target camera is loaded only to measure with, so both matrices are saved here and
    // restored once the two rays are taken.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    UiPregameCameraPerspective(c->fov.target, aspect);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, GrVec3{spot[0], spot[1], LOOK_AT_Z}, GrVec3{0, 0, -1});
    // The bottom and the top edge of the view, carried along their rays about as far as the spot.
    GrVec3 bottom, top;
    GrTransformUnprojectRayPoint(&bottom, 0, -1, false);
    GrTransformUnprojectRayPoint(&top, 0, 1, false);
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
    auto unitZ = [&eye](const GrVec3& p) {
        const float x = p.x - eye.x, y = p.y - eye.y, z = p.z - eye.z;
        const float length = std::sqrt(x * x + y * y + z * z);
        return length > 0 ? z / length : 0;
    };
    // The horizontal distance to the spot serves as the length to go along both rays. Since z
    // grows downward, the bottom end has the larger z and the difference is the visible height at
    // the spot.
    const float r = std::hypot(bottom.x - spot[0], bottom.y - spot[1]);
    float visible = (bottom.z + r * unitZ(bottom)) - (top.z + r * unitZ(top));
    float h = height;
    // Wide creation frames for the largest height instead of the character's own, so a change of
    // height does not move the camera. It also counts only 80 percent of the view, which leaves a
    // margin.
    if (c->mode == UI_PREGAME_CAMERA_CREATE_WIDE) {
        h = heightMax;
        visible *= WIDE_VIEW_SHARE;
    }
    // If the character fits, aim at its middle; if not, aim so that the top of the view meets the
    // top of the character and the feet are cut off. With h 80, a visible height of 100 gives 40,
    // while 60 gives 50, showing the span from 20 to 80.
    c->targetOffset.target.y = visible >= h ? h / 2 : h - visible / 2;
}
