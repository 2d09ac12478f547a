// The character doll's camera: views, aim, requests, zoom, turn and eye.
#include "Kx/Ui/Game/GmDollCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"

namespace {

// Marks a view without a fixed field of view: Aim tests for infinity and works the angle out from
// the model's size.
constexpr float DOLL_FIT = std::numeric_limits<float>::infinity();
constexpr float DOLL_TWO_PI = 6.2831853f;
constexpr float DOLL_FIT_SCALE = 0.7f;
constexpr float DOLL_ZOOM_RATE = 2;
constexpr float DOLL_TURN_RATE = 0.002f;
// With the rise below, this keeps the eye at zoom 0 as far from the target as at
// GM_DOLL_EYE_DISTANCE: 110 * 0.99254614 = 109.18 across and 13.41 in z make 110 again.
constexpr float DOLL_NEAR_COS = 0.99254614f;  // cos 7 degrees
constexpr float DOLL_NEAR_RISE = 13.405627f;  // 110 sin 7 degrees
constexpr float DOLL_FIT_BASE_Z = -34, DOLL_BASE_Z = -40.12f;
constexpr u32 DOLL_MODE_WHOLE = 6;
constexpr float DOLL_ZOOM_OUT_ABOVE = 0.9f;

// The index is the mode number, so the rows cannot be reordered freely: Apply treats mode 6 and
// Step treats mode 3 specially.
const GmDollCameraRow DOLL_CAMERA_ROWS[GM_DOLL_CAMERA_MODES] = {
    {0x8EBF, 8.7f, 0.22f, 0, 0},          {0x8EBF, -13.5f, 0.51f, 0, 1},   {0x9A20, -9.5f, 0.53f, 0, 0},
    {0x9A20, 0.1f, DOLL_FIT, 0, 0},       {0x9A20, 0, 0.09f, 0, 0},        {0x9A20, 0.1f, 0.18f, -27.7f, 0},
    {0x2483CC, 34, 0.9075712f, 0, 0},     {0x5F19EA9B, 3.7f, 0.42f, 0, 0}, {0x0932B878, 3.7f, 0.42f, 0, 0},
    {0x8EBF, 0, 0.33f, 0, 0},             {0x8EBF, -20, 0.5f, 0, 0},       {0x9A20, 0, 0.22f, 0, 0},
    {0x0932A411, 12, 0.4f, 0, 0},         {0x0932B878, 0, 0.25f, 0, 0},
};

MathVec3 Lerp(const MathVec3& a, const MathVec3& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

}  // namespace

const GmDollCameraRow& GmDollCameraGetRow(u32 mode) {
    ASSERTMSG(mode < GM_DOLL_CAMERA_MODES, "mode < GM_DOLL_CAMERA_MODES");
    return DOLL_CAMERA_ROWS[mode];
}

// Currents and goals start equal, so the springs have nothing to do at first. A yaw of pi/2 puts
// the eye on the +y side of the target.
GmDollCamera::GmDollCamera() {
    m_target = {0.25f, {0, 0, -34}, {0, 0, -34}, {0, 0, 0}};
    m_fov = {0.25f, GM_DOLL_BASE_FOV, GM_DOLL_BASE_FOV, 0};
    m_zoom = {0.5f, 0, 0, 0};
    m_yaw = {0.25f, 1.5707964f, 1.5707964f, 0};
}

MathVec3 GmDollCamera::Base() const {
    return {0, 0, m_fitHeight ? DOLL_FIT_BASE_Z : DOLL_BASE_Z};
}

bool GmDollCamera::Aim(u32 mode, const GmDollModelInfo& model, GmDollAim* aim) const {
    if (!model.Loaded() || mode >= GM_DOLL_CAMERA_MODES)
        return false;
    const GmDollCameraRow& row = DOLL_CAMERA_ROWS[mode];
    // Built in a local and copied out last, so a false answer leaves the caller's aim untouched.
    GmDollAim out;
    out.fov = row.fov;
    out.follow = row.followRotation != 0;
    out.heightOffset = row.heightOffset;
    float radius = 0;
    const bool hasSphere = model.Sphere(&out.point, &radius);
    // The first attach point of the view's key: its place when the model has no bounds, its
    // facing when the view turns with it. A model without such a point looks from the origin.
    MathVec3 position{0, 0, 0}, direction{0, 1, 0};
    if (!hasSphere || out.follow) {
        TArray<float> positions, directions;
        model.LinkPoints(row.linkKey, &positions, &directions);
        if (positions.Count() >= 3)
            position = {positions[0], positions[1], positions[2]};
        if (directions.Count() >= 3)
            direction = {directions[0], directions[1], directions[2]};
        if (!hasSphere)
            out.point = {position.x, position.y, position.z - row.zReference};
        if (out.follow) {
            // Within one turn, a single correction of the goal is enough. A yaw of 3.0 and a
            // facing of -3.0 give a goal of 3.28: a turn of 0.28 instead of 6.
            out.yawNow = std::fmod(m_yaw.current, DOLL_TWO_PI);
            float goal = std::atan2(-direction.y, -direction.x);
            // The nearer way round.
            if (goal - out.yawNow > DOLL_TWO_PI / 2)
                goal -= DOLL_TWO_PI;
            else if (out.yawNow - goal > DOLL_TWO_PI / 2)
                goal += DOLL_TWO_PI;
            out.yawGoal = goal;
        }
    }
    // The angle that takes in h on both sides of the target: h = 20 gives 2 * atan(20 / 110) =
    // 0.36. Below about 9.6 the 10 degree minimum holds.
    if (std::isinf(out.fov)) {
        const float scale = model.Scale();
        const float h = hasSphere ? scale * radius
                                  : std::fabs(-(scale * model.CylinderHeight()) - position.z) * DOLL_FIT_SCALE;
        out.fov = std::max(2 * std::atan2(h, GM_DOLL_EYE_DISTANCE), GM_DOLL_NARROW_FOV);
    }
    *aim = out;
    return true;
}

void GmDollCamera::Apply(u32 mode, bool immediate, const GmDollAim& aim) {
    const float fov = m_narrow ? GM_DOLL_NARROW_FOV : aim.fov;
    m_shotMode = mode;
    m_heightOffset = aim.heightOffset;
    const bool whileZoomed = mode == DOLL_MODE_WHOLE && m_mode != GM_DOLL_CAMERA_NONE;
    // Target and fov are left alone here: while a mode is set, Reaim derives both from the zoom in
    // each Step.
    if (whileZoomed && mode != m_mode) {
        // The whole figure asked for while a view is zoomed into: back out only from close up.
        if (m_zoom.target > DOLL_ZOOM_OUT_ABOVE)
            m_zoom.target = 0;
    } else {
        m_target.target = aim.point;
        // Asking for the mode already set zooms in; any other view starts zoomed out.
        m_zoom.target = mode == m_mode ? 1.0f : 0.0f;
        m_fov.target = fov;
        if (aim.follow) {
            m_yaw.current = aim.yawNow;
            m_yaw.target = aim.yawGoal;
        }
    }
    if (immediate) {
        m_fov.current = m_fov.target;
        m_target.current = m_target.target;
        m_yaw.current = m_yaw.target;
        m_zoom.current = m_zoom.target;
    }
}

// One request is kept at most: a later one that cannot be applied replaces it, an applied one
// clears it, and so does a mode out of range.
bool GmDollCamera::Request(u32 mode, bool immediate, const GmDollModelInfo& model) {
    GmDollAim aim;
    if (!Aim(mode, model, &aim)) {
        m_pendingMode = mode < GM_DOLL_CAMERA_MODES ? mode : GM_DOLL_CAMERA_NONE;
        m_pendingImmediate = immediate;
        return false;
    }
    m_pendingMode = GM_DOLL_CAMERA_NONE;
    Apply(mode, immediate, aim);
    return true;
}

void GmDollCamera::Start(const GmDollModelInfo& model) {
    if (m_pendingMode == GM_DOLL_CAMERA_NONE)
        return;
    // With the model still not loaded, Request keeps the same mode again for the next Start.
    Request(m_pendingMode, m_pendingImmediate, model);
}

void GmDollCamera::Reaim(const GmDollModelInfo& model) {
    if (m_mode == GM_DOLL_CAMERA_NONE)
        return;
    MathVec3 point = m_target.current;
    float fov = m_fov.current;
    GmDollAim aim;
    if (Aim(m_mode, model, &aim)) {
        point = aim.point;
        fov = aim.fov;
        m_heightOffset = aim.heightOffset;
    }
    const float zoom = m_zoom.current;
    // Blends from the whole figure to the view by the zoom: a view of 0.22 at zoom 0.5 gives 0.56.
    // Goal and current are set together so that the springs do not pull away from it.
    m_fov.current = m_fov.target = (fov - GM_DOLL_BASE_FOV) * zoom + GM_DOLL_BASE_FOV;
    m_target.current = m_target.target = Lerp(Base(), point, zoom);
}

void GmDollCamera::Zoom(float amount, const GmDollModelInfo& model) {
    if (m_mode == GM_DOLL_CAMERA_NONE)
        return;
    // An amount of 0.1 moves the zoom by 0.2; the goal moves too, which ends any easing under way.
    m_zoom.current = m_zoom.target = std::clamp(m_zoom.current + DOLL_ZOOM_RATE * amount, 0.0f, 1.0f);
    Reaim(model);
}

void GmDollCamera::Turn(float dx) {
    m_yaw.current = m_yaw.target = m_yaw.current - dx * DOLL_TURN_RATE;
}

// The zoom steps before Reaim, which reads it and overwrites the target and fov just stepped.
// Without a mode, view 3 still follows the model's point each frame, while its fov stays on the
// spring.
void GmDollCamera::Step(float seconds, const GmDollModelInfo& model) {
    MathSmoothDamp1(&m_fov, seconds);
    MathSmoothDamp1(&m_yaw, seconds);
    MathSmoothDamp1(&m_zoom, seconds);
    MathSmoothDamp3(&m_target, seconds);
    if (m_mode != GM_DOLL_CAMERA_NONE) {
        Reaim(model);
    } else if (m_shotMode == 3) {
        GmDollAim aim;
        if (Aim(3, model, &aim))
            m_target.current = m_target.target = aim.point;
    }
}

// Yaw and zoom are not touched and go on easing.
void GmDollCamera::Settle() {
    m_target.current = m_target.target;
    m_fov.current = m_fov.target;
}

MathVec3 GmDollCamera::Eye() const {
    const MathVec3 t = m_target.current;
    const MathVec3 f{-std::cos(m_yaw.current), -std::sin(m_yaw.current), 0};
    const float nearDist = GM_DOLL_EYE_DISTANCE * DOLL_NEAR_COS;
    const MathVec3 nearEye{t.x - nearDist * f.x, t.y - nearDist * f.y, t.z - DOLL_NEAR_RISE};
    const MathVec3 farEye{t.x - GM_DOLL_EYE_DISTANCE * f.x, t.y - GM_DOLL_EYE_DISTANCE * f.y, t.z + m_heightOffset};
    // Zoom 0 gives the eye 13.41 below the target's z, zoom 1 the eye at the view's own height
    // offset.
    return Lerp(nearEye, farEye, m_zoom.current);
}
