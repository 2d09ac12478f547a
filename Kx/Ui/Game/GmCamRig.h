// The camera rig: the goals every camera controller drives (yaw, pitch, distance, height above
// the followed point, field of view) and the solver that turns them into a view each frame. It
// moves the current values toward the goals with a tension, places the eye on a sphere around
// the target, keeps the line from target to eye above the terrain, the eye out of the map's
// collision and a clearance above the ground, computes the reverse eye on the opposite side, and
// smooths the three points. It also holds the default handling of drags and zoom steps.
//
// x and y lie on the ground plane, z grows downward (a smaller z is higher); angles are radians,
// the yaw the direction from the eye toward the target (atan2 of y over x), the pitch positive
// with the eye above the target. Infinity marks a value not set yet.
#pragma once

#include <limits>

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"

class GmWorld;

constexpr f32 GM_CAM_UNSET = std::numeric_limits<f32>::infinity();

enum : u32 {
    GM_CAM_FLAG_FREE_LOOK = 0x1,
    GM_CAM_FLAG_INVERT = 0x2,
    GM_CAM_FLAG_NO_PROBE = 0x4,
    GM_CAM_FLAG_ALTITUDE = 0x8,
    GM_CAM_FLAG_NO_TERRAIN_LIMIT = 0x10,
    GM_CAM_FLAG_PERSIST = 0x20,
};

// The input flags of a drag: a vertical drag zooms, or the drag rotates (rotation wins).
constexpr u32 GM_CAM_INPUT_ZOOM = 2, GM_CAM_INPUT_ROTATE = 4;

// Radians a drag unit turns the camera (0.08 degrees), scaled by the rotation factor.
constexpr f32 GM_CAM_DRAG_RADIANS = 0.0013962634f;
// The pitch goal's limit either way (54 degrees).
constexpr f32 GM_CAM_PITCH_LIMIT = 0.9424779f;
// The clearance the eye keeps above the ground, and the terrain's sample spacing.
constexpr f32 GM_CAM_CLEARANCE = 50.0f;
constexpr f32 GM_CAM_SAMPLE_SPACING = 96.0f;

struct GmCamSmoothPoint {
    MathVec3 current, goal;
};

struct GmCamState {
    u32 pitchMode;  // 0: the pitch goal follows the distance goal by the pitch curve; 1: free
    f32 pitchFar, pitchNear, distanceFar, distanceNear;
    f32 yaw, pitch, distance, height;
    u32 flags;
    f32 persistentYaw, persistentDistance;
    f32 tension;
    // Seconds since the last keyboard turn, camera input (rotation or zoom), click to act or
    // walk, player's selection, reset and zoom.
    f32 turnTimer, inputTimer, clickTimer, selectTimer, resetTimer, zoomTimer;
    f32 yawGoal, pitchGoal, distanceGoal, distanceMax, distanceMin, heightGoal;
    GmCamSmoothPoint eye, reverseEye, target;
    f32 fov, fovGoal;
};

// The values the rig starts with when the camera is built, and its reset.
void GmCamRigBuild(GmCamState* rig, f32 fov);
void GmCamRigReset(GmCamState* rig, f32 fov);

// Goal operations. A changed yaw or distance goal is kept as the persistent one while
// GM_CAM_FLAG_PERSIST is set.
void GmCamRigRotateYaw(GmCamState* rig, f32 delta, bool immediate);
void GmCamRigRotatePitch(GmCamState* rig, f32 delta, bool immediate);
void GmCamRigChangeDistance(GmCamState* rig, f32 delta, bool immediate);
void GmCamRigFaceDirection(GmCamState* rig, const MathVec2& direction);
// The yaw goal set to an angle, persisted, the yaw re-wrapped near it.
void GmCamRigSetYawGoal(GmCamState* rig, f32 yaw);
void GmCamRigSetDistanceGoal(GmCamState* rig, f32 distance);
// The yaw brought within pi of the yaw goal.
void GmCamRigRewrap(GmCamState* rig);
f32 GmCamRigPitchCurve(const GmCamState& rig, f32 distance);
// The yaw of the current view (target minus eye); components that are not numbers count as
// minus infinity.
f32 GmCamRigViewYaw(const GmCamState& rig);

// The default handling of a drag and of zoom steps (positive steps come closer).
void GmCamRigOnInput(GmCamState* rig, u32 flags, const f32 delta[2], f32 rotationFactor);
void GmCamRigOnZoomSteps(GmCamState* rig, i32 steps);

// The per-frame solver with the point to look at and the facing taken while the yaw is unset.
void GmCamRigSolve(GmCamState* rig, GmWorld& world, f32 dt, f32 tension, const MathVec3& point,
                   const MathVec2& facing, f32 fov);

// The pitch that keeps the line from the target to an eye at the distance along -direction
// above the terrain (with a margin growing to 40 at the eye); the given pitch when the terrain
// does not rise into the line or its profile cannot be read.
f32 GmCamRigTerrainLimit(u32 flags, GmWorld& world, f32 pitch, const MathVec2& direction, const MathVec3& target,
                         f32 distance);
// The eye raised until a sphere of the radius around it touches no terrain triangle under it
// (a sphere swept down from 10,000 above); the eye as given outside the terrain.
MathVec3 GmCamRigClearance(GmWorld& world, const MathVec3& eye, f32 radius);

// Smoothing: current toward goal by clamp(tension x dt); the angle form goes the short way.
f32 GmCamLerp(f32 current, f32 goal, f32 factor);
f32 GmCamAngleLerp(f32 current, f32 goal, f32 factor);
f32 GmCamClamp01(f32 value);
// An angle brought into [-pi, pi].
f32 GmCamWrapAngle(f32 angle);
// The point moved toward a new goal by clamp(rate x dt), each step no longer than maxSpeed x dt;
// with snap, a goal 500 or more from the previous one is taken at once.
void GmCamSmoothPointStep(GmCamSmoothPoint* point, f32 dt, f32 maxSpeed, f32 rate, const MathVec3& goal, bool snap);
