/*
 * Keeps an orbiting camera's goals and turns them into eye, reverse eye and target points once a
 * frame. Input and goal functions edit the GmCamState the caller owns; GmCamRigSolve then eases
 * yaw, pitch, distance and height toward those goals, bends the pitch over the terrain, corrects
 * the resulting points and smooths them. A state must go through GmCamRigBuild before its first
 * solve. GmCamRigReset leaves yaw and points infinite, and the next solve reads that as a request
 * to take the given facing and to jump to the new points without easing. Apart from the state, the
 * functions share one scratch array for terrain profiles.
 */
#include "Kx/Ui/Game/GmCamRig.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Base/Rtl/Array.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

constexpr f32 PI = std::numbers::pi_v<f32>;
constexpr f32 TWO_PI = 2 * PI;

// The pitches are 30 degrees at the far distance and -22.5 degrees at the near one, so the curve
// drops the eye under the target as it comes close.
constexpr f32 START_PITCH_FAR = 0.5235988f, START_PITCH_NEAR = -0.3926991f;
constexpr f32 START_DISTANCE = 400, START_PITCH_GOAL = 0.224f;
constexpr f32 STANDARD_MIN = 25, STANDARD_MAX = 900;
// GmCamRigSolve compares its tension argument with this exact value: passing it means easing back
// to rest, while another value takes effect at once.
constexpr f32 RESTING_TENSION = 6;
constexpr f32 CURVE_POWER = 0.35f;
// The eye stays within 60 below the target when the pitch goes under it.
constexpr f32 BELOW_TARGET = 60;
// Neither target nor eye goes lower than this height (z grows downward).
constexpr f32 FLOOR_Z = -20;
constexpr f32 ALTITUDE_MARGIN = 100;
constexpr f32 PROBE_MIN_DISTANCE = 55;
constexpr f32 POINT_RATE = 10, FOV_RATE = 10;
// The square of 500, so that the jump test needs no square root.
constexpr f32 SNAP_SQ = 250000;
constexpr f32 ZOOM_STEP = 93.75f, DRAG_ZOOM = 750, DRAG_ZOOM_SPAN = 375, DRAG_ZOOM_MIN_FACTOR = 0.2f;
// The terrain limit: the margin at the eye, and the nearest profile point that steepens.
constexpr f32 LIMIT_MARGIN = 40, LIMIT_NEAREST = 25;
constexpr f32 SWEEP_HEIGHT = 10000;

// Both goals are stored whichever of them changed, so a yaw change also records the distance goal
// of that moment.
void Persist(GmCamState* rig) {
    if (rig->flags & GM_CAM_FLAG_PERSIST) {
        rig->persistentYaw = rig->yawGoal;
        rig->persistentDistance = rig->distanceGoal;
    }
}

f32 Clamp(f32 v, f32 lo, f32 hi) {
    return std::min(std::max(v, lo), hi);
}

// The offset makes the base 1 at the near distance, and 1 to any power is 1, which is where the
// pitch curve starts. An x more than 1 below the near distance would give pow a negative base and
// a NaN result.
f32 CurveBase(const GmCamState& rig, f32 x) {
    return std::pow(x + 1 - rig.distanceNear, CURVE_POWER);
}

MathVec3 Add(const MathVec3& a, const MathVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
MathVec3 Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
MathVec3 Scale(const MathVec3& a, f32 s) {
    return {a.x * s, a.y * s, a.z * s};
}
f32 Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The terrain line of the limit, kept between frames.
TArray<MathVec3>& LimitLine() {
    // One array serves each call and keeps its storage, so calls to GmCamRigTerrainLimit must not
    // overlap, for instance from two threads. Its points are overwritten by the next call.
    static TArray<MathVec3> s_line;
    return s_line;
}

// The height the centre of a sphere of radius r falling on the vertical line through (x, y)
// has when it first touches the triangle (smaller z is higher); false when it never does.
// The first contact is the highest of the contacts with the face, its edges and its corners.
bool SphereDropOnTriangle(f32 x, f32 y, f32 r, const MathVec3 (&tri)[3], f32* contactZ) {
    // Until the first contact, best holds no meaningful height. A miss still writes 0 to contactZ,
    // so callers must test the return value first.
    bool hit = false;
    f32 best = 0;
    auto take = [&](f32 z) {
        if (!hit || z < best)
            best = z, hit = true;
    };
    // The face: the centre r above the plane along its upward normal.
    MathVec3 n = Cross(Sub(tri[1], tri[0]), Sub(tri[2], tri[0]));
    const f32 len = std::sqrt(Dot(n, n));
    // A triangle with no area has no normal, but its corners and edges are still tested below.
    if (len > 0) {
        n = Scale(n, 1 / len);
        // The winding of the triangle may give either normal. Up is negative z, so a downward one
        // is flipped; a vertical face (n.z of 0) is left to its edges and corners.
        if (n.z > 0)
            n = Scale(n, -1);
        if (n.z < 0) {
            const f32 d = -Dot(n, tri[0]);
            // Solves n.p + d = r for z. For level ground at z = 0 and r = 50, n is (0, 0, -1) and
            // d is 0, so z = 50 / -1 = -50, which is 50 above the ground.
            const f32 z = (r - d - n.x * x - n.y * y) / n.z;
            const MathVec3 p = Sub(MathVec3{x, y, z}, Scale(n, r));
            // The contact point lies on the plane: test it inside the triangle's ground outline.
            const f32 ax = tri[0].x, ay = tri[0].y;
            const f32 e1x = tri[1].x - ax, e1y = tri[1].y - ay, e2x = tri[2].x - ax, e2y = tri[2].y - ay;
            const f32 det = e1x * e2y - e1y * e2x;
            if (det != 0) {
                const f32 px = p.x - ax, py = p.y - ay;
                // u and v are the shares of the two edges that lead from tri[0] to the contact
                // point. Dividing by the signed det makes the test work for either winding.
                const f32 u = (px * e2y - py * e2x) / det, v = (e1x * py - e1y * px) / det;
                if (u >= 0 && v >= 0 && u + v <= 1)
                    take(z);
            }
        }
    }
    for (u32 k = 0; k < 3; ++k) {
        const MathVec3& a = tri[k];
        const MathVec3& b = tri[(k + 1) % 3];
        // The corner.
        const f32 dx = x - a.x, dy = y - a.y, rho2 = dx * dx + dy * dy;
        // The sphere reaches the corner if the line passes within r of it. With r = 50 and a
        // corner 30 away on the ground, the centre stops sqrt(2500 - 900) = 40 above it.
        if (rho2 <= r * r)
            take(a.z - std::sqrt(r * r - rho2));
        // The edge: the vertical line meets the cylinder of radius r around it.
        const MathVec3 e = Sub(b, a);
        const f32 el = std::sqrt(Dot(e, e));
        if (!(el > 0))
            continue;
        const MathVec3 u = Scale(e, 1 / el);
        const f32 horiz = 1 - u.z * u.z;
        // A nearly vertical edge would divide by almost zero. Its upper corner, tested above or in
        // another pass, stops the sphere first.
        if (!(horiz > 1e-6f))
            continue;
        const f32 a0 = dx * u.x + dy * u.y;
        const f32 c = dx * dx + dy * dy - a0 * a0 - r * r;
        const f32 disc = a0 * a0 * u.z * u.z - horiz * c;
        if (disc < 0)
            continue;
        // q is the centre's height relative to a. Of the two roots the smaller is taken, as it is
        // the higher one and so the first met on the way down.
        const f32 q = (a0 * u.z - std::sqrt(disc)) / horiz;
        // The cylinder is endless, so the contact counts only between the edge's ends; beyond them
        // the corner test applies.
        const f32 along = (a0 + q * u.z) / el;
        if (along >= 0 && along <= 1)
            take(a.z + q);
    }
    *contactZ = best;
    return hit;
}

}  // namespace

f32 GmCamClamp01(f32 value) {
    return Clamp(value, 0, 1);
}

f32 GmCamLerp(f32 current, f32 goal, f32 factor) {
    return current + (goal - current) * GmCamClamp01(factor);
}

f32 GmCamWrapAngle(f32 angle) {
    // An unset angle stays unset.
    if (!std::isfinite(angle))
        return angle;
    // The single turn below is enough up to three pi, so fmod is needed only for larger angles. An
    // angle of 7 skips it and becomes 7 - 6.283 = 0.717.
    if (std::fabs(angle) > 3 * PI)
        angle = std::fmod(angle, TWO_PI);
    if (angle > PI)
        angle -= TWO_PI;
    else if (angle < -PI)
        angle += TWO_PI;
    return angle;
}

f32 GmCamAngleLerp(f32 current, f32 goal, f32 factor) {
    current = GmCamWrapAngle(current);
    goal = GmCamWrapAngle(goal);
    // Raising the smaller angle by a turn leaves a gap of at most pi. From 3 to -3 the goal
    // becomes 3.283, and a factor of 0.5 gives 3.142 instead of passing through 0. The result can
    // exceed pi and is wrapped again by the next call.
    if (goal - current > PI)
        current += TWO_PI;
    if (current - goal > PI)
        goal += TWO_PI;
    return GmCamLerp(current, goal, factor);
}

void GmCamSmoothPointStep(GmCamSmoothPoint* point, f32 dt, f32 maxSpeed, f32 rate, const MathVec3& goal, bool snap) {
    // The jump is measured between goals, not from the current point, so a point lagging far
    // behind a steadily moving goal still eases. After a reset the old goal is infinite, which
    // makes the jump infinite and gives current its first finite value.
    const MathVec3 jump = Sub(goal, point->goal);
    if (snap && Dot(jump, jump) >= SNAP_SQ) {
        point->current = point->goal = goal;
        return;
    }
    point->goal = goal;
    MathVec3 step = Scale(Sub(goal, point->current), GmCamClamp01(rate * dt));
    // An infinite maxSpeed means no cap. With dt = 0 the limit is then NaN, the comparison fails,
    // and the zero step stands.
    const f32 limit = maxSpeed * dt, length = std::sqrt(Dot(step, step));
    if (length > limit)
        step = Scale(step, limit / length);
    point->current = Add(point->current, step);
}

void GmCamRigBuild(GmCamState* rig, f32 fov) {
    *rig = {};
    rig->pitchMode = 1;
    rig->pitchFar = START_PITCH_FAR;
    rig->pitchNear = START_PITCH_NEAR;
    rig->distanceFar = STANDARD_MAX;
    rig->distanceNear = STANDARD_MIN;
    rig->distance = START_DISTANCE;
    rig->persistentDistance = START_DISTANCE;
    // Infinity here reads as "never happened", and adding dt each frame leaves it infinite.
    rig->turnTimer = rig->inputTimer = rig->clickTimer = rig->selectTimer = rig->zoomTimer = GM_CAM_UNSET;
    rig->pitchGoal = START_PITCH_GOAL;
    rig->distanceGoal = START_DISTANCE;
    rig->distanceMax = STANDARD_MAX;
    rig->distanceMin = STANDARD_MIN;
    // Must come last: it replaces the zeros in yaw, points and field of view with unset or
    // starting values.
    GmCamRigReset(rig, fov);
}

// Pitch, distance, their goals and the distance limits survive a reset, as does
// persistentDistance.
void GmCamRigReset(GmCamState* rig, f32 fov) {
    rig->flags &= ~GM_CAM_FLAG_FREE_LOOK;
    rig->yaw = rig->persistentYaw = rig->yawGoal = GM_CAM_UNSET;
    rig->tension = RESTING_TENSION;
    rig->resetTimer = 0;
    rig->heightGoal = 0;
    rig->fov = rig->fovGoal = fov;
    const MathVec3 unset{GM_CAM_UNSET, GM_CAM_UNSET, GM_CAM_UNSET};
    rig->eye = rig->reverseEye = rig->target = {unset, unset};
}

void GmCamRigRewrap(GmCamState* rig) {
    if (!std::isfinite(rig->yaw))
        return;
    // One turn is enough while yaw and goal are less than three pi apart.
    if (rig->yaw - rig->yawGoal > PI)
        rig->yaw -= TWO_PI;
    else if (rig->yawGoal - rig->yaw > PI)
        rig->yaw += TWO_PI;
}

void GmCamRigRotateYaw(GmCamState* rig, f32 delta, bool immediate) {
    // While the goal is unset, infinity plus delta stays infinite, so a turn made before the first
    // solve is lost and the facing is used instead.
    rig->yawGoal = GmCamWrapAngle(rig->yawGoal + delta);
    Persist(rig);
    if (immediate)
        rig->yaw = rig->yawGoal;
    else
        GmCamRigRewrap(rig);
}

void GmCamRigRotatePitch(GmCamState* rig, f32 delta, bool immediate) {
    // Leaves curve mode, as GmCamRigSolve would otherwise overwrite this goal from the distance.
    rig->pitchMode = 1;
    rig->pitchGoal = Clamp(rig->pitchGoal + delta, -GM_CAM_PITCH_LIMIT, GM_CAM_PITCH_LIMIT);
    if (immediate)
        rig->pitch = rig->pitchGoal;
}

void GmCamRigChangeDistance(GmCamState* rig, f32 delta, bool immediate) {
    rig->distanceGoal = Clamp(rig->distanceGoal + delta, rig->distanceMin, rig->distanceMax);
    Persist(rig);
    if (immediate)
        rig->distance = rig->distanceGoal;
}

void GmCamRigSetYawGoal(GmCamState* rig, f32 yaw) {
    rig->yawGoal = yaw;
    Persist(rig);
    GmCamRigRewrap(rig);
}

// The goal is not clamped here but by the next solve, so persistentDistance can receive a value
// outside the limits.
void GmCamRigSetDistanceGoal(GmCamState* rig, f32 distance) {
    rig->distanceGoal = distance;
    Persist(rig);
}

void GmCamRigFaceDirection(GmCamState* rig, const MathVec2& direction) {
    GmCamRigSetYawGoal(rig, std::atan2(direction.y, direction.x));
}

f32 GmCamRigPitchCurve(const GmCamState& rig, f32 distance) {
    // Up to the near distance the curve stands at its near pitch: a distance under it (the
    // orbit leaves a near distance of 150 behind) would take a root of a negative number.
    if (distance <= rig.distanceNear)
        return rig.pitchNear;
    // For distance 400 with near 25 and far 900, g is 376^0.35, about 7.97, and gFar is 876^0.35,
    // about 10.71. That gives t = 6.97 / 9.71, about 0.72, and with the starting pitches a result
    // near 0.26. The low power makes the pitch change fastest close to the target.
    const f32 g = CurveBase(rig, distance), gFar = CurveBase(rig, rig.distanceFar);
    f32 t;
    if (g <= 1)
        t = 0;
    else if (g >= gFar)
        t = 1;
    else
        t = (g - 1) / (gFar - 1);
    return rig.pitchNear + (rig.pitchFar - rig.pitchNear) * t;
}

f32 GmCamRigViewYaw(const GmCamState& rig) {
    f32 dx = rig.target.current.x - rig.eye.current.x, dy = rig.target.current.y - rig.eye.current.y;
    // Before the first solve both points are infinite and their difference is NaN. The replacement
    // gives atan2 a defined result, -3/4 pi when both components are unset.
    if (std::isnan(dx))
        dx = -GM_CAM_UNSET;
    if (std::isnan(dy))
        dy = -GM_CAM_UNSET;
    return std::atan2(dy, dx);
}

void GmCamRigOnInput(GmCamState* rig, u32 flags, const f32 delta[2], f32 rotationFactor) {
    if (flags & GM_CAM_INPUT_ROTATE) {
        if (delta[0] != 0)
            GmCamRigRotateYaw(rig, -delta[0] * GM_CAM_DRAG_RADIANS * rotationFactor, true);
        if (delta[1] != 0)
            GmCamRigRotatePitch(rig, -delta[1] * GM_CAM_DRAG_RADIANS * rotationFactor, true);
    } else if ((flags & GM_CAM_INPUT_ZOOM) && delta[1] != 0) {
        f32 f = 1;
        // Coming closer slows down near the target: the factor is 1 from a goal of 400 up, 0.6 at
        // 250 and 0.2 from 100 down. Moving away keeps full speed.
        if (delta[1] > 0)
            f = std::max(DRAG_ZOOM_MIN_FACTOR, std::min(1.0f, (rig->distanceGoal - STANDARD_MIN) / DRAG_ZOOM_SPAN));
        GmCamRigChangeDistance(rig, -delta[1] * DRAG_ZOOM * f, true);
        rig->zoomTimer = 0;
    }
}

void GmCamRigOnZoomSteps(GmCamState* rig, i32 steps) {
    if (steps == 0)
        return;
    // Two steps from a goal of 400 give 400 - 187.5 = 212.5, before clamping to the rig's limits.
    GmCamRigChangeDistance(rig, -(f32)steps * ZOOM_STEP, true);
    rig->zoomTimer = 0;
}

f32 GmCamRigTerrainLimit(u32 flags, GmWorld& world, f32 pitch, const MathVec2& direction, const MathVec3& target,
                         f32 distance) {
    // A zero distance would divide by zero in the margin below. The direction is expected to have
    // unit length, since the profile's end is placed by multiplying it with the distance.
    if ((direction.x == 0 && direction.y == 0) || (flags & GM_CAM_FLAG_NO_TERRAIN_LIMIT) || distance == 0)
        return pitch;
    // Slopes here are z per unit of ground distance from the target, so a negative slope climbs
    // and a smaller one is steeper.
    const f32 start = -std::tan(pitch);
    f32 s = start;
    TArray<MathVec3>& line = LimitLine();
    line.Truncate(0);
    const f32 p0[2] = {target.x, target.y};
    const f32 p1[2] = {target.x - direction.x * distance, target.y - direction.y * distance};
    world.TerrainProfile(p0, p1, &line);
    // A profile of fewer than two points, out of order or not finite (map data) keeps the
    // pitch.
    const u32 count = line.Count();
    if (count < 2)
        return pitch;
    f32 lastH = 0;
    for (u32 i = 0; i < count; ++i) {
        MathVec3& p = line[i];
        const f32 h = std::hypot(p.x - target.x, p.y - target.y);
        // The point becomes ground distance and height relative to the target, raised by its share
        // of the margin. With distance 400 and target z -20, terrain of z -70 at 100 away becomes
        // -70 - 10 + 20 = -60.
        p = {h, 0, p.z - h * LIMIT_MARGIN / distance - target.z};
        if (!std::isfinite(p.x) || !std::isfinite(p.z) || h < lastH)
            return pitch;
        lastH = h;
    }
    // Starting at 1 guarantees a previous point for the segment examined after the loop.
    u32 i = 1;
    for (; i < count; ++i) {
        const f32 h = line[i].x, z = line[i].z;
        const f32 m = std::min(z, h * s);
        // Stops at the first point out of the eye's reach, as terrain beyond the eye cannot block
        // the line.
        if (h * h + m * m >= distance * distance)
            break;
        if (h >= LIMIT_NEAREST)
            s = std::min(s, z / h);
    }
    f32 result = s;
    if (i < count) {
        const MathVec3 prev = line[i - 1];
        // Points at the same ground distance would make the division for k fail.
        while (i < count && line[i].x == prev.x)
            ++i;
        if (i < count && line[i].z < line[i].x * s) {
            const MathVec3 curr = line[i];
            const f32 k = (curr.z - prev.z) / (curr.x - prev.x);
            const f32 b = curr.z - k * curr.x;
            // x0 is where the view line meets the terrain segment z = k x + b. If that is nearer
            // than the eye, the eye would end up under the segment.
            const f32 x0 = s == k ? curr.x : b / (s - k);
            if (x0 * x0 * (1 + s * s) < distance * distance) {
                const f32 qa = 1 + k * k, qb = 2 * k * b, qc = b * b - distance * distance;
                const f32 disc = qb * qb - 4 * qa * qc;
                if (disc >= 0) {
                    // The eye is moved to the spot on the segment exactly one distance from the
                    // target: the positive root of x^2 + (k x + b)^2 = distance^2. The slope to
                    // that spot is the result.
                    const f32 x1 = (-qb + std::sqrt(disc)) / (2 * qa);
                    if (x1 > 0)
                        result = (k * x1 + b) / x1;
                }
            }
        }
    }
    // An unchanged slope returns the original pitch, free of rounding from tan and atan.
    return result != start ? -std::atan(result) : pitch;
}

MathVec3 GmCamRigClearance(GmWorld& world, const MathVec3& eye, f32 radius) {
    f32 rect[4];
    // The negated comparison also turns away an eye with NaN coordinates.
    if (!world.TerrainRect(rect) || !(eye.x >= rect[0] && eye.x <= rect[2] && eye.y >= rect[1] && eye.y <= rect[3]))
        return eye;
    const f32 x0 = rect[0], y1 = rect[3];
    const f32 cols = std::floor((rect[2] - rect[0]) / GM_CAM_SAMPLE_SPACING);
    const f32 rows = std::floor((rect[3] - rect[1]) / GM_CAM_SAMPLE_SPACING);
    if (!(cols >= 1 && rows >= 1))
        return eye;
    // The cells under the square of half-width r around the eye.
    const f32 fi0 = std::floor((eye.x - radius - x0) / GM_CAM_SAMPLE_SPACING);
    const f32 fi1 = std::floor((eye.x + radius - x0) / GM_CAM_SAMPLE_SPACING);
    // Rows count from the largest y downward, so the eye's upper y side gives the first row.
    const f32 fj0 = std::floor((y1 - (eye.y + radius)) / GM_CAM_SAMPLE_SPACING);
    const f32 fj1 = std::floor((y1 - (eye.y - radius)) / GM_CAM_SAMPLE_SPACING);
    const u32 i0 = (u32)std::max(0.0f, fi0), i1 = (u32)std::min(fi1, cols - 1);
    const u32 j0 = (u32)std::max(0.0f, fj0), j1 = (u32)std::min(fj1, rows - 1);
    if (i1 < i0 || j1 < j0)
        return eye;
    // A radius up to the spacing covers at most three cells a side.
    constexpr u32 MAX_SAMPLES = 4;
    // Two cells need three samples, hence the extra one. An eye 100 from the left edge with radius
    // 50 covers 50 to 150, which is cells 0 and 1 and so w = 3.
    const u32 w = i1 - i0 + 2, h = j1 - j0 + 2;
    if (w > MAX_SAMPLES || h > MAX_SAMPLES)
        return eye;
    f32 heights[MAX_SAMPLES * MAX_SAMPLES];
    if (!world.TerrainHeights(i0, j0, w, h, heights))
        return eye;
    const f32 startZ = eye.z - SWEEP_HEIGHT;
    bool hit = false;
    f32 contact = 0;
    for (u32 j = 0; j + 1 < h; ++j) {
        for (u32 i = 0; i + 1 < w; ++i) {
            const f32 cx = x0 + GM_CAM_SAMPLE_SPACING * (f32)(i0 + i), cy = y1 - GM_CAM_SAMPLE_SPACING * (f32)(j0 + j);
            const MathVec3 a{cx, cy, heights[j * w + i]};
            const MathVec3 b{cx + GM_CAM_SAMPLE_SPACING, cy, heights[j * w + i + 1]};
            const MathVec3 c{cx, cy - GM_CAM_SAMPLE_SPACING, heights[(j + 1) * w + i]};
            const MathVec3 d{cx + GM_CAM_SAMPLE_SPACING, cy - GM_CAM_SAMPLE_SPACING, heights[(j + 1) * w + i + 1]};
            // Both triangles share the diagonal from b to c, so they cover the cell without a gap.
            const MathVec3 tris[2][3] = {{a, b, c}, {c, b, d}};
            for (const auto& tri : tris) {
                f32 z;
                if (SphereDropOnTriangle(eye.x, eye.y, radius, tri, &z) && (!hit || z < contact))
                    contact = z, hit = true;
            }
        }
    }
    if (!hit)
        return eye;
    const f32 travelled = std::max(0.0f, contact - startZ);
    // A contact below the eye means it is already clear, so this function never lowers it. Over
    // level ground at z = 0 with radius 50, an eye at -30 rises to -50 and one at -80 stays.
    if (travelled > SWEEP_HEIGHT)
        return eye;
    return {eye.x, eye.y, startZ + travelled};
}

void GmCamRigSolve(GmCamState* rig, GmWorld& world, f32 dt, f32 tension, const MathVec3& point,
                   const MathVec2& facing, f32 fov) {
    // The order matters: yaw and persistentYaw copy the goal, so the goal must be finite first. An
    // infinite yaw would turn the interpolation below into NaN.
    if (!std::isfinite(rig->yawGoal))
        rig->yawGoal = std::atan2(facing.y, facing.x);
    if (!std::isfinite(rig->yaw))
        rig->yaw = rig->yawGoal;
    if (!std::isfinite(rig->persistentYaw))
        rig->persistentYaw = rig->yawGoal;

    // The return to rest is gradual. After a tension of 20, a frame of 0.1 seconds gives 20 - 14 *
    // 0.1 = 18.6.
    if (tension == RESTING_TENSION)
        rig->tension += (RESTING_TENSION - rig->tension) * GmCamClamp01(dt);
    else
        rig->tension = tension;
    const f32 factor = rig->tension * dt;

    // Clamped before the curve is read, so that the pitch belongs to a distance the rig can reach.
    rig->distanceGoal = Clamp(rig->distanceGoal, rig->distanceMin, rig->distanceMax);
    if (rig->pitchMode == 0)
        rig->pitchGoal = GmCamRigPitchCurve(*rig, rig->distanceGoal);
    rig->yaw = GmCamAngleLerp(rig->yaw, rig->yawGoal, factor);
    rig->pitch = GmCamAngleLerp(rig->pitch, rig->pitchGoal, factor);
    rig->distance = GmCamLerp(rig->distance, rig->distanceGoal, factor);
    rig->height = GmCamLerp(rig->height, rig->heightGoal, factor);
    // cos(pitch + pi/2) equals -sin(pitch), the drop per unit of distance. At pitch -0.3 that is
    // 0.296, so the distance is capped near 203. distanceMin takes precedence over the cap, and
    // distanceGoal is untouched, so the distance grows back once the pitch rises.
    if (rig->pitchMode != 0 && rig->pitch < 0)
        rig->distance = std::max(
            rig->distanceMin,
            std::min(rig->distance, BELOW_TARGET / std::max(0.001f, std::cos(rig->pitch + PI / 2))));

    MathVec3 t{point.x, point.y, std::min(point.z + rig->height, FLOOR_Z)};
    const f32 cy = std::cos(rig->yaw), sy = std::sin(rig->yaw);
    // The limited pitches stay local. rig->pitch keeps the wanted value, and the view returns to
    // it once the terrain allows. Each side has its own, as the ground behind the target differs
    // from that in front.
    f32 p = rig->pitch, pr = rig->pitch;
    const bool terrainLimit = !(rig->flags & (GM_CAM_FLAG_ALTITUDE | GM_CAM_FLAG_NO_TERRAIN_LIMIT));
    if (terrainLimit) {
        p = GmCamRigTerrainLimit(rig->flags, world, rig->pitch, {cy, sy}, t, rig->distance);
        pr = GmCamRigTerrainLimit(rig->flags, world, rig->pitch, {-cy, -sy}, t, rig->distance);
    }
    const f32 d = rig->distance;
    MathVec3 e{t.x - d * std::cos(p) * cy, t.y - d * std::cos(p) * sy, t.z - d * std::sin(p)};
    MathVec3 r{t.x + d * std::cos(pr) * cy, t.y + d * std::cos(pr) * sy, t.z - d * std::sin(pr)};
    if ((rig->flags & GM_CAM_FLAG_ALTITUDE) && !(rig->flags & GM_CAM_FLAG_NO_TERRAIN_LIMIT)) {
        // In altitude mode the eye is lifted over the ground directly beneath it, instead of
        // bending the whole line.
        e.z = std::min(e.z, world.GroundAltitude(e.x, e.y) - ALTITUDE_MARGIN);
        r.z = std::min(r.z, world.GroundAltitude(r.x, r.y) - ALTITUDE_MARGIN);
    }
    // Lifts are negative. All three points move by the larger one, which keeps the angles between
    // them: an eye at z 10 needs -30, a reverse eye at 0 needs -20, and -30 is applied to each.
    const f32 liftE = e.z > FLOOR_Z ? FLOOR_Z - e.z : 0;
    const f32 lift = r.z > FLOOR_Z ? std::min(liftE, FLOOR_Z - r.z) : liftE;
    if (lift != 0) {
        e.z += lift;
        r.z += lift;
        t.z += lift;
    }
    // The probe comes first because pulling the eye toward the target can bring it over higher
    // ground, which the clearance then corrects. The reverse eye gets neither step.
    if (!(rig->flags & GM_CAM_FLAG_NO_PROBE) && rig->distance > PROBE_MIN_DISTANCE) {
        const f32 from[3] = {t.x, t.y, t.z}, to[3] = {e.x, e.y, e.z};
        f32 fraction = 1;
        if (world.ProbeSegment(from, to, &fraction) && fraction >= 0 && fraction <= 1)
            e = Add(t, Scale(Sub(e, t), fraction));
        e = GmCamRigClearance(world, e, GM_CAM_CLEARANCE);
    }
    // The infinite speed leaves these steps uncapped, and snapping places the points at once after
    // a reset or a long jump.
    GmCamSmoothPointStep(&rig->eye, dt, GM_CAM_UNSET, POINT_RATE, e, true);
    GmCamSmoothPointStep(&rig->reverseEye, dt, GM_CAM_UNSET, POINT_RATE, r, true);
    GmCamSmoothPointStep(&rig->target, dt, GM_CAM_UNSET, POINT_RATE, t, true);

    rig->fovGoal = fov;
    rig->fov += (rig->fovGoal - rig->fov) * GmCamClamp01(FOV_RATE * dt);

    // Advanced at the end, so a timer zeroed by input before this solve already reads dt
    // afterwards.
    rig->turnTimer += dt;
    rig->inputTimer += dt;
    rig->clickTimer += dt;
    rig->selectTimer += dt;
    rig->resetTimer += dt;
    rig->zoomTimer += dt;
}
