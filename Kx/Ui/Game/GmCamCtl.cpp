// The camera's controllers: following the character (with the walk by keys, the mouse steering
// and the trail of a held button), the cinematic keys, the slow orbit, the developer fly camera,
// the observer's follow and overview, and the two-shot of the player and a partner.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Game/GmInt.h"

namespace {

constexpr f32 PI = std::numbers::pi_v<f32>;

constexpr u32 STATUS_DEAD = 0x10, STATUS_LOW_POINT = 0x2000;
// Fractions of the agent's radius. They are subtracted from z because z falls with height here: at
// a radius of 50 the usual point lies 46 above the position, the low one 16.5.
constexpr f32 POINT_RAISE = 0.92f, POINT_RAISE_LOW = 0.33f;
constexpr f32 LARGE_AHEAD = 150, LARGE_RAISE = 180, LOW_RAISE = 80;
constexpr f32 STANDARD_MIN = 25, STANDARD_MAX = 900, LARGE_MIN = 400, LARGE_MAX = 550;
constexpr f32 FIRST_PERSON_MIN = 1, FIRST_PERSON_MAX = 2;
// Outward zoom steps add up in the accumulator, which loses 0.5 per second. Two quick steps reach
// 2, which is not above the exit value. A third one soon after passes it, while a single stray
// step is forgotten after two seconds.
constexpr f32 FIRST_PERSON_EXIT = 2, FIRST_PERSON_DECAY = 0.5f;
constexpr f32 RESTING_TENSION = 6, LOOK_AT_TENSION = 3;
constexpr f32 INPUT_SETTLED = 0.25f;
// One degree in radians.
constexpr f32 MISALIGNED = 0.017453292f;
constexpr f32 AUTO_ZOOM_IDLE = 60, AUTO_ZOOM_DISTANCE = 275, AUTO_ZOOM_RATE = 5;
constexpr f32 FLY_FOV = 1.3089970f;
// The narrowest field of view a cinematic key may ask for (about half a degree): the glide of a
// view of almost none toward it rounds to none.
constexpr f32 MIN_KEY_FOV = 0.01f;
constexpr u32 TERRAIN_BUDGET_NORMAL = 0, TERRAIN_BUDGET_FLY = 1;
constexpr u32 TEAM_NEUTRAL = 0x6E6F6E63;  // 'nonc'
// The group query is the two other classes combined (0x80 | 8).
constexpr u32 QUERY_NEUTRAL = 0x80, QUERY_OTHERS = 8, QUERY_GROUP = 0x88;

// The fly keys' bits (GmCamFlyKeyDown).
enum : u32 {
    FLY_W = 0x1, FLY_S = 0x2, FLY_A = 0x4, FLY_D = 0x8, FLY_UP = 0x10, FLY_DOWN = 0x20, FLY_ALT = 0x40,
    FLY_Q = 0x80, FLY_E = 0x100, FLY_2 = 0x200, FLY_Z = 0x400,
    // Alt is in neither group, so holding it alone speeds up neither the movement nor the turning.
    FLY_MOVES = FLY_W | FLY_S | FLY_A | FLY_D | FLY_UP | FLY_DOWN,
    FLY_TURNS = FLY_Q | FLY_E | FLY_2 | FLY_Z,
};

GmWorld& World() {
    return GmWorldGet();
}

MathVec3 Position(u32 agent) {
    f32 p[3];
    World().AgentPosition(agent, p);
    return {p[0], p[1], p[2]};
}

MathVec2 Facing(u32 agent) {
    f32 f[2];
    World().AgentFacing(agent, f);
    return {f[0], f[1]};
}

MathVec2 MoveDirection() {
    f32 d[2];
    World().MoveDirection(d);
    return {d[0], d[1]};
}

// The agent's position raised by 0.92 of its radius (0.33 when asked).
MathVec3 AgentPoint(u32 agent, f32 raise = POINT_RAISE) {
    MathVec3 p = Position(agent);
    p.z -= raise * World().AgentRadius(agent);
    return p;
}

void SetRange(GmCamState* rig, f32 lo, f32 hi) {
    rig->distanceMin = lo;
    rig->distanceMax = hi;
}

// Starts a controller from the yaw and distance the rig keeps across controllers, so a change of
// mode does not lose the player's own view. The goals are written directly, which is why the
// rewrap has to follow them.
void PersistentStart(GmCamState* rig) {
    rig->flags |= GM_CAM_FLAG_PERSIST;
    rig->yawGoal = rig->persistentYaw;
    rig->distanceGoal = rig->persistentDistance;
    GmCamRigRewrap(rig);
}

// The yaw goal and the yaw taken from the current view, persisted.
void HoldViewYaw(GmCamState* rig) {
    GmCamRigSetYawGoal(rig, GmCamRigViewYaw(*rig));
    // The yaw jumps onto its goal, so nothing of an unfinished turn is left to glide on.
    rig->yaw = rig->yawGoal;
}

// Hands the world the yaw goal as a unit vector. The goal is used rather than the gliding yaw, so
// the heading does not lag behind a drag.
void HeadingUpdate(const GmCamState& rig) {
    World().SetHeading(std::cos(rig.yawGoal), std::sin(rig.yawGoal));
}

// The default drag, then the heading handed on unless the player looks around freely.
void InputThenHeading(GmCamState* rig, u32 flags, const f32 delta[2]) {
    GmCamRigOnInput(rig, flags, delta, GmCamGetRotationFactor());
    if (!(rig->flags & GM_CAM_FLAG_FREE_LOOK))
        HeadingUpdate(*rig);
}

// The timers count the time since an event, so the smallest is the latest. This holds while the
// last turn by keys is more recent than both the last drag and the last click; a tie does not
// count.
bool KeyboardSteering(const GmCamState& rig) {
    return rig.turnTimer < rig.inputTimer && rig.turnTimer < rig.clickTimer;
}

bool Misaligned(const GmCamState& rig) {
    const MathVec2 m = MoveDirection();
    // The difference is wrapped before it is compared, so 179 and -179 degrees count as 2 degrees
    // apart and not 358.
    return std::fabs(GmCamWrapAngle(rig.yawGoal - std::atan2(m.y, m.x))) > MISALIGNED;
}

// True once both the last drag and the last reset lie more than the given time back. Controllers
// turn the yaw by themselves only then, so they do not pull against the player's hand.
bool Settled(const GmCamState& rig, f32 seconds) {
    return rig.inputTimer > seconds && rig.resetTimer > seconds;
}

// The follow and walk controllers' first-person exit: three outward steps leave it.
void FirstPersonCheck(CGmCamController* self, GmCamState* rig, f32 dt) {
    GmCamFirstPerson& fp = GmCamFirstPersonGet();
    if (fp.accumulator > FIRST_PERSON_EXIT) {
        // First person must be off before the step is sent: the controllers' zoom handlers would
        // otherwise count it into the accumulator again instead of moving the camera out.
        fp.on = false;
        fp.accumulator = 0;
        self->OnZoomSteps(rig, -1);
    } else if (fp.accumulator > 0) {
        fp.accumulator = std::max(0.0f, fp.accumulator - FIRST_PERSON_DECAY * dt);
    }
}

void FirstPersonAccumulate(i32 steps) {
    // Steps inward are ignored: they neither count toward the exit nor take back outward steps
    // already counted.
    if (steps < 0)
        GmCamFirstPersonGet().accumulator += (f32)-steps;
}

// The controllers that follow the character with the two effects that move their point.
class CGmCamEffects : public CGmCamController {
public:
    void OnEffectAdded(u32 effect) override { Track(effect, true); }
    void OnEffectRemoved(u32 effect) override { Track(effect, false); }

protected:
    // The point the rig looks at. The large effect wins over the low one, and under either of them
    // the raise argument and the agent's radius play no part. With the large effect the point lies
    // 150 ahead along the facing and 180 up, so it swings around as the character turns.
    MathVec3 FollowedPoint(u32 agent, f32 raise = POINT_RAISE) const {
        if (m_large) {
            const MathVec3 p = Position(agent);
            const MathVec2 f = Facing(agent);
            return {p.x + LARGE_AHEAD * f.x, p.y + LARGE_AHEAD * f.y, p.z - LARGE_RAISE};
        }
        if (m_low) {
            MathVec3 p = Position(agent);
            p.z -= LOW_RAISE;
            return p;
        }
        return AgentPoint(agent, raise);
    }
    // The range without regard to first person. The controllers also set it when they detach, so
    // the 1 to 2 of first person does not stay in the rig for the next one. The low effect has no
    // range of its own.
    void EffectRange(GmCamState* rig) const {
        if (m_large)
            SetRange(rig, LARGE_MIN, LARGE_MAX);
        else
            SetRange(rig, STANDARD_MIN, STANDARD_MAX);
    }
    void Range(GmCamState* rig) const {
        // First person wins over the large effect's range.
        if (GmCamFirstPersonGet().on)
            SetRange(rig, FIRST_PERSON_MIN, FIRST_PERSON_MAX);
        else
            EffectRange(rig);
    }
    // The look-at test: with both agents set the yaw turns toward the look-at agent and the
    // controller's own steering is skipped.
    bool LookAt(GmCamState* rig, u32 agent, f32* tension) const {
        // On false the tension is left as it was, so the caller's value stays in force. An
        // unusable look-at agent is not forgotten: the controller steers by itself until that
        // agent can be used again.
        if (!agent || !m_lookAt || !GmCamAgentUsable(m_lookAt))
            return false;
        const MathVec3 a = Position(agent), b = Position(m_lookAt);
        GmCamRigSetYawGoal(rig, std::atan2(b.y - a.y, b.x - a.x));
        *tension = LOOK_AT_TENSION;
        return true;
    }

    u32 m_lookAt = 0;
    bool m_large = false, m_low = false;

private:
    // Effects other than these two are ignored. Each is a plain flag and not a count, so one
    // removal clears it however often it was added.
    void Track(u32 effect, bool on) {
        if (effect == GM_CAM_EFFECT_LARGE)
            m_large = on;
        else if (effect == GM_CAM_EFFECT_LOW)
            m_low = on;
    }
};

class CGmCamFollow : public CGmCamEffects {
public:
    // Begins at the persistent yaw, then replaces it with the direction of movement unless the
    // player has dragged or reset within the last quarter of a second.
    CGmCamFollow(GmCamState* rig, u32 lookAt) {
        m_lookAt = lookAt;
        PersistentStart(rig);
        if (Settled(*rig, INPUT_SETTLED)) {
            const MathVec2 m = MoveDirection();
            GmCamRigSetYawGoal(rig, std::atan2(m.y, m.x));
        }
    }
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        if (!GmCamAgentUsable(agent))
            return false;
        // Runs before the range is chosen, so leaving first person widens the range in the same
        // frame.
        FirstPersonCheck(this, rig, dt);
        // The status lowers the point only while neither effect holds, since the effects place the
        // point without the radius.
        const bool low = !m_large && !m_low && (World().AgentStatus(agent) & STATUS_LOW_POINT);
        const MathVec3 point = FollowedPoint(agent, low ? POINT_RAISE_LOW : POINT_RAISE);
        f32 tension = RESTING_TENSION;
        if (!LookAt(rig, agent, &tension)) {
            const bool keys = KeyboardSteering(*rig);
            // While the keys steer, the latch sticks once the view has been more than a degree off
            // the movement. Without that, turning would stop as soon as the yaw came within a
            // degree and start again at the next small error. Without keys it just follows the
            // current error.
            m_latch = keys ? (m_latch || Misaligned(*rig)) : Misaligned(*rig);
            // The preference forces the heading onto the facing each frame, whatever the latch
            // says. Steering by keys does so only when latched, and then turns the view itself
            // only if the character acted recently.
            const bool behind = World().PrefKeepBehind();
            if (behind || (keys && m_latch)) {
                const MathVec2 f = Facing(agent);
                World().SetHeading(f.x, f.y);
                if (behind || World().ActedRecently())
                    GmCamRigFaceDirection(rig, f);
            }
        }
        Range(rig);
        GmCamRigSolve(rig, World(), dt, tension, point, Facing(agent), GmCamGetDefaultFov());
        return true;
    }
    void Detach(GmCamState* rig) override { EffectRange(rig); }
    void OnInput(GmCamState* rig, u32 flags, const f32 delta[2]) override { InputThenHeading(rig, flags, delta); }
    void OnZoomSteps(GmCamState* rig, i32 steps) override {
        GmCamFirstPerson& fp = GmCamFirstPersonGet();
        // In first person the steps only count toward the exit; distance and heading stay as they
        // are.
        if (fp.on) {
            FirstPersonAccumulate(steps);
            return;
        }
        CGmCamController::OnZoomSteps(rig, steps);
        HeadingUpdate(*rig);
        // First person is entered by a zoom step that leaves the goal exactly on the standard
        // minimum of 25; a goal just above it does not enter. The accumulator starts at 0, so
        // steps counted earlier cannot throw the player straight out again.
        if (steps != 0 && rig->distanceGoal == STANDARD_MIN) {
            fp.on = true;
            fp.accumulator = 0;
        }
    }

private:
    // Starts set, so keys that already steer on the first frame turn the view without a
    // misalignment first.
    bool m_latch = true;
};

class CGmCamCinematic : public CGmCamController {
public:
    // Writes eye, reverse eye, target and field of view straight into the rig instead of solving
    // it from goals, and needs no usable agent. When no key comes, the mode is ended and the rig
    // keeps its last view for this frame, which still counts as a success.
    bool Update(GmCamState* rig, f32 dt, u32) override {
        GmCamKey key{};
        if (!World().CinematicKey(dt, &key)) {
            GmCamEndCinematic();
            return true;
        }
        // A key without a field of view, or with one no view can have (server data), keeps the
        // last one: a negative one would lead the rig's field of view through 0 on its way back.
        const bool hasFov = key.fov >= MIN_KEY_FOV && key.fov < PI;
        // The eye reflected through the target, for looking behind: with the eye at x 0 and the
        // target at x 100, the reverse eye stands at x 200.
        const MathVec3 mirror{2 * key.target.x - key.eye.x, 2 * key.target.y - key.eye.y, 2 * key.target.z - key.eye.z};
        if (key.flags & GM_CAM_KEY_GLIDE) {
            // The share of the remaining way covered this frame: 0.2 at a step of 0.02 seconds,
            // and all of it from 0.1 seconds on. The clamp keeps a long frame from overshooting.
            const f32 f = GmCamClamp01(10 * dt);
            Glide(&rig->eye, key.eye, key.target, f);
            Glide(&rig->reverseEye, mirror, key.target, f);
            GmCamSmoothPointStep(&rig->target, dt, GM_CAM_UNSET, 10, key.target, true);
            if (hasFov) {
                rig->fovGoal = key.fov;
                rig->fov += (rig->fovGoal - rig->fov) * f;
            }
        } else {
            // A cut: current and goal are both set, so no glide from the previous shot carries
            // over, and a gliding key that follows measures its jump from here.
            rig->eye = {key.eye, key.eye};
            rig->reverseEye = {mirror, mirror};
            rig->target = {key.target, key.target};
            if (hasFov)
                rig->fov = rig->fovGoal = key.fov;
        }
        // Tested after the key has been applied, so the last key's view is still shown before the
        // mode ends.
        if (key.flags & GM_CAM_KEY_ENDED)
            GmCamEndCinematic();
        return true;
    }

private:
    // The point moved toward its goal in spherical coordinates around the target; a goal 500 or
    // more from the previous goal is taken at once.
    static void Glide(GmCamSmoothPoint* point, const MathVec3& goal, const MathVec3& target, f32 f) {
        // The jump is measured from the previous goal, not from the current point, so a point that
        // merely lags far behind still glides. It has to be taken before the goal is overwritten.
        const f32 jx = goal.x - point->goal.x, jy = goal.y - point->goal.y, jz = goal.z - point->goal.z;
        point->goal = goal;
        // 250000 is 500 squared: a jump of (300, 400, 0) is taken at once. The negated test also
        // sends a jump that is not a number this way.
        if (!(jx * jx + jy * jy + jz * jz < 250000)) {
            point->current = goal;
            return;
        }
        f32 cd, cy, ce, gd, gy, ge;
        Spherical(point->current, target, &cd, &cy, &ce);
        Spherical(goal, target, &gd, &gy, &ge);
        // Distance and angles are blended apart, so the eye swings around the target on an arc
        // rather than cutting through it. Only the yaw needs the angle blend, as the elevation
        // stays within 90 degrees either way and cannot wrap.
        const f32 d = GmCamLerp(cd, gd, f), y = GmCamAngleLerp(cy, gy, f), e = GmCamLerp(ce, ge, f);
        point->current = {target.x + d * std::cos(e) * std::cos(y), target.y + d * std::cos(e) * std::sin(y),
                          target.z - d * std::sin(e)};
    }
    // The elevation is positive above the target, hence the negated dz. A point 100 straight above
    // gives a horizontal length of 0 and an elevation of 90 degrees, with no division involved.
    static void Spherical(const MathVec3& p, const MathVec3& target, f32* d, f32* yaw, f32* elevation) {
        const f32 dx = p.x - target.x, dy = p.y - target.y, dz = p.z - target.z;
        const f32 h = std::hypot(dx, dy);
        *d = std::sqrt(h * h + dz * dz);
        *yaw = std::atan2(dy, dx);
        *elevation = std::atan2(-dz, h);
    }
};

class CGmCamOrbit : public CGmCamController {
public:
    CGmCamOrbit(GmCamState* rig, u32 agent) {
        const MathVec2 f = Facing(agent);
        const f32 facingYaw = std::atan2(f.y, f.x);
        const f32 viewYaw = GmCamRigViewYaw(*rig);
        // Picks the turning direction that leads from the view to the character's facing by the
        // shorter way. With the view at -170 degrees and the facing at 170, the view is smaller
        // but the gap of 340 exceeds 180, so the sign is -1 and the yaw runs down across the wrap.
        m_sign = ((viewYaw < facingYaw) == (std::fabs(facingYaw - viewYaw) < PI)) ? 1.0f : -1.0f;
        rig->distanceMin = 150;
        // This orbit is not the player's own view, so the persist flag goes off before the goals
        // are changed.
        rig->flags &= ~GM_CAM_FLAG_PERSIST;
        // 15 degrees of pitch belong to the near distance of 150 and 45 degrees to the far one of
        // 700, where the orbit starts.
        rig->pitchNear = 0.2617994f;
        rig->pitchFar = 0.7853982f;
        rig->pitchMode = 0;
        rig->distanceNear = 150;
        rig->distanceFar = 700;
        rig->heightGoal = 0;
        rig->yawGoal = viewYaw;
        rig->distanceGoal = 700;
        GmCamRigRewrap(rig);
    }
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        if (!GmCamAgentUsable(agent))
            return false;
        // 0.04 radians per second, so a full circle takes about 157 seconds. The direction was
        // fixed at construction and does not follow later turns of the character.
        if (m_autoRotate != 0)
            GmCamRigRotateYaw(rig, m_sign * 0.04f * dt, false);
        // A dead character is viewed at its position, a living one 0.92 of its radius higher. The
        // height moves by at most 100 per second, so at a radius of 50 the change takes about half
        // a second instead of jumping at the moment of death.
        const f32 wanted = (World().AgentStatus(agent) & STATUS_DEAD) ? 0 : -POINT_RAISE * World().AgentRadius(agent);
        const f32 step = 100 * dt;
        m_height += std::max(-step, std::min(step, wanted - m_height));
        rig->heightGoal = m_height;
        GmCamRigSolve(rig, World(), dt, 0.2f, Position(agent), Facing(agent), GmCamGetDefaultFov());
        return true;
    }
    void Detach(GmCamState* rig) override { rig->distanceMin = STANDARD_MIN; }
    void OnInput(GmCamState* rig, u32 flags, const f32 delta[2]) override {
        Manual(rig);
        CGmCamController::OnInput(rig, flags, delta);
    }
    void OnZoomSteps(GmCamState* rig, i32 steps) override {
        Manual(rig);
        CGmCamController::OnZoomSteps(rig, steps);
    }

private:
    // The first drag or zoom step ends the automatic turn for the life of this controller, as
    // nothing sets it again. The pitch mode changes before the input reaches the rig.
    void Manual(GmCamState* rig) {
        m_autoRotate = 0;
        rig->pitchMode = 1;
    }
    f32 m_sign = 1, m_autoRotate = 1, m_height = 0;
};

// Flies a free point, starting at the current eye, and gives it to the rig in place of a
// character's position. A usable agent is still required, although its position is not read.
class CGmCamFly : public CGmCamController {
public:
    explicit CGmCamFly(GmCamState* rig) : m_position(rig->eye.current) {
        PersistentStart(rig);
        rig->heightGoal = 0;
        rig->flags |= GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_NO_TERRAIN_LIMIT;
        // The larger settings here (terrain budget and the two rig flags) are held only while
        // flying, so Detach has to undo each of them.
        World().SetTerrainBudget(TERRAIN_BUDGET_FLY);
    }
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        if (!GmCamAgentUsable(agent))
            return false;
        const u32 keys = GmCamGetFlyKeys();
        const f32 scale = GmCamGetFlySpeedScale();
        // The factor is 0.05 degrees: the starting turn speed of 50 gives 2.5 degrees per second,
        // the full 5000 gives 250.
        const f32 turn = m_turnSpeed * 0.0008726647f * dt;
        if (keys & FLY_Q)
            GmCamRigRotateYaw(rig, turn, true);
        if (keys & FLY_E)
            GmCamRigRotateYaw(rig, -turn, true);
        if (keys & FLY_2)
            GmCamRigRotatePitch(rig, turn, true);
        if (keys & FLY_Z)
            GmCamRigRotatePitch(rig, -turn, true);
        // Forward is the line from the rig's current eye to its target, pitch included, so W also
        // climbs or dives.
        MathVec3 v{rig->target.current.x - rig->eye.current.x, rig->target.current.y - rig->eye.current.y,
                   rig->target.current.z - rig->eye.current.z};
        MathVec3NormalizeSelf(&v);
        const f32 move = m_speed * dt;
        if (keys & FLY_W)
            Move(v.x * move, v.y * move, v.z * move);
        if (keys & FLY_S)
            Move(-v.x * move, -v.y * move, -v.z * move);
        // Sideways is the forward direction turned by 90 degrees in the ground plane. Its length
        // is the horizontal part of forward, so with the view 60 degrees down the step is half as
        // long.
        if (keys & FLY_A)
            Move(-v.y * move, v.x * move, 0);
        if (keys & FLY_D)
            Move(v.y * move, -v.x * move, 0);
        // Height changes at a fifth of the speed; z falls with height.
        if (keys & FLY_UP)
            m_position.z -= move * 0.2f;
        if (keys & FLY_DOWN)
            m_position.z += move * 0.2f;
        // Updated after the move, so a new key press starts at the speed reached so far. Moving
        // and turning gather speed separately.
        m_speed = Accelerate(m_speed, keys & FLY_MOVES, scale, dt);
        m_turnSpeed = Accelerate(m_turnSpeed, keys & FLY_TURNS, scale, dt);
        if (keys & FLY_ALT) {
            // One line for each press of Alt: the mark holds until the key is seen released.
            if (!m_reported)
                Report(*rig);
            m_reported = true;
        } else {
            m_reported = false;
        }
        // The facing is a fixed direction and the field of view is the fly camera's own, so the
        // player's setting does not apply.
        GmCamRigSolve(rig, World(), dt, RESTING_TENSION, m_position, {1, 0}, FLY_FOV);
        return true;
    }
    void Detach(GmCamState* rig) override {
        World().SetTerrainBudget(TERRAIN_BUDGET_NORMAL);
        rig->flags &= ~(GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_NO_TERRAIN_LIMIT);
    }
    void OnInput(GmCamState* rig, u32 flags, const f32 delta[2]) override { InputThenHeading(rig, flags, delta); }
    void OnZoomSteps(GmCamState* rig, i32 steps) override {
        CGmCamController::OnZoomSteps(rig, steps);
        HeadingUpdate(*rig);
    }

private:
    void Move(f32 x, f32 y, f32 z) {
        m_position.x += x;
        m_position.y += y;
        m_position.z += z;
    }
    // At a scale of 1 a held key takes the speed from 50 to 5000 in about 2.8 seconds, and
    // releasing it brings it back in half that time. The floor is above 0 so that a short press
    // moves at once.
    static f32 Accelerate(f32 speed, u32 held, f32 scale, f32 dt) {
        if (!held)
            return std::max(50 * scale, speed - 3500 * scale * dt);
        return std::min(5000 * scale, speed + 1750 * scale * dt);
    }
    static void Report(const GmCamState& rig) {
        const MathVec3& t = rig.target.current;
        const MathVec3& e = rig.eye.current;
        const f32 dx = t.x - e.x, dy = t.y - e.y, dz = t.z - e.z;
        // The direction from the target back to the eye, brought into 0 to 360: an eye looking
        // along +x gives 0 - 180 = -180, reported as 180.
        f32 yaw = (std::atan2(dy, dx) - PI) * 57.295776f;
        if (yaw < 0)
            yaw += 360;
        const f32 h = std::hypot(dx, dy);
        const f32 elevation = std::atan2(-dz, h) * 57.295776f;
        const f32 distance = std::sqrt(h * h + dz * dz);
        char line[256];
        std::snprintf(line, sizeof line,
                      "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, %.0f)    "
                      "ViewDistance: (%.0f)    Fov: (%.0f)",
                      (double)t.x, (double)t.y, (double)t.z, (double)e.x, (double)e.y, (double)e.z, (double)yaw,
                      (double)elevation, (double)distance, (double)(rig.fov * 57.295776f));
        char16_t wide[256];
        u32 i = 0;
        // Stops at 255 characters to leave room for the terminator.
        for (; line[i] && i + 1 < 256; ++i)
            wide[i] = (char16_t)(u8)line[i];
        wide[i] = 0;
        World().PostChatLine(wide);
    }

    MathVec3 m_position;
    f32 m_speed = 50, m_turnSpeed = 50;
    bool m_reported = false;
};

// Swings in behind the character's facing at a low tension and takes no drags or zoom steps
// itself. The steering and walking controllers build on it and override what they need.
class CGmCamTrail : public CGmCamEffects {
public:
    explicit CGmCamTrail(GmCamState* rig) { PersistentStart(rig); }
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        if (!GmCamAgentUsable(agent))
            return false;
        const MathVec3 point = FollowedPoint(agent);
        // The quarter second without input or reset also keeps the view in place right after the
        // button goes down.
        if (Settled(*rig, INPUT_SETTLED))
            GmCamRigFaceDirection(rig, Facing(agent));
        AutoZoom(rig, dt);
        Range(rig);
        GmCamRigSolve(rig, World(), dt, 0.8f, point, Facing(agent), GmCamGetDefaultFov());
        return true;
    }
    void Detach(GmCamState* rig) override {
        // The yaw goal may be far ahead of the slowly turning view. Holding the view's yaw lets
        // the next controller begin where the player is looking instead of finishing the turn.
        HoldViewYaw(rig);
        EffectRange(rig);
    }
    void OnInput(GmCamState*, u32, const f32[2]) override {}
    void OnZoomSteps(GmCamState*, i32) override {}

protected:
    // After a minute without selection or click, an untouched zoom comes in to 275.
    static void AutoZoom(GmCamState* rig, f32 dt) {
        // The step is cut to what is left, so the goal stops on 275: from 275.05 with a frame of
        // 0.02 seconds it moves by 0.05 and not 0.1. At 5 per second the way from 900 takes about
        // two minutes.
        if (rig->selectTimer > AUTO_ZOOM_IDLE && rig->clickTimer >= AUTO_ZOOM_IDLE && rig->zoomTimer == GM_CAM_UNSET &&
            rig->distanceGoal > AUTO_ZOOM_DISTANCE)
            GmCamRigChangeDistance(rig, std::max(-AUTO_ZOOM_RATE * dt, AUTO_ZOOM_DISTANCE - rig->distanceGoal), false);
    }
};

// Steers with the mouse in two states: resting, where the view drifts behind the character at a
// tension of 0.7, and steered, where it follows the drags at 8. Zoom steps and detaching are
// inherited from the trail.
class CGmCamSteer : public CGmCamTrail {
public:
    CGmCamSteer(GmCamState* rig, u32 lookAt) : CGmCamTrail(rig) {
        m_lookAt = lookAt;
        // Set from the present state, so a controller that begins in the steered state does not
        // take its first frame for a change out of rest.
        m_latch = Resting(*rig) ? 0 : 1;
    }
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        if (!GmCamAgentUsable(agent))
            return false;
        const MathVec3 point = FollowedPoint(agent);
        f32 tension = 0.7f;
        if (!LookAt(rig, agent, &tension)) {
            const u32 r = Resting(*rig) ? 0 : 1;
            if (r == 0) {
                GmCamRigFaceDirection(rig, Facing(agent));
            } else {
                // On leaving rest the unfinished drift is dropped. With the goal at 90 degrees and
                // the view only at 40, the sudden tension of 8 would otherwise whip the view round
                // to 90.
                if (m_latch == 0)
                    HoldViewYaw(rig);
                tension = 8;
            }
            m_latch = r;
        }
        Range(rig);
        GmCamRigSolve(rig, World(), dt, tension, point, Facing(agent), GmCamGetDefaultFov());
        return true;
    }
    void OnInput(GmCamState* rig, u32, const f32 delta[2]) override {
        // A look-at agent owns the yaw, so drags are dropped entirely, the pitch included, even
        // while that agent is not usable.
        if (m_lookAt)
            return;
        const f32 k = GM_CAM_DRAG_RADIANS * GmCamGetRotationFactor();
        GmCamRigRotateYaw(rig, -delta[0] * k, false);
        GmCamRigRotatePitch(rig, -delta[1] * k, false);
    }

private:
    // Without the keep-behind preference this is false, so the camera stays in the steered state
    // throughout.
    static bool Resting(const GmCamState& rig) {
        return World().PrefKeepBehind() && rig.inputTimer >= 1 && rig.resetTimer >= 1;
    }
    u32 m_latch = 1;
};

// Turns the view toward the direction of movement rather than the character's facing. It can leave
// first person but does not enter it; that is left to the follow controller's zoom.
class CGmCamWalk : public CGmCamTrail {
public:
    using CGmCamTrail::CGmCamTrail;
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        if (!GmCamAgentUsable(agent))
            return false;
        FirstPersonCheck(this, rig, dt);
        const MathVec3 point = FollowedPoint(agent);
        const MathVec2 move = MoveDirection();
        // Free look keeps the yaw wherever the player put it, even long after the last drag.
        if (Settled(*rig, INPUT_SETTLED) && !(rig->flags & GM_CAM_FLAG_FREE_LOOK))
            GmCamRigFaceDirection(rig, move);
        AutoZoom(rig, dt);
        Range(rig);
        GmCamRigSolve(rig, World(), dt, 8, point, move, GmCamGetDefaultFov());
        return true;
    }
    // Unlike the trail, the yaw goal is left alone, so a turn under way is finished by the next
    // controller.
    void Detach(GmCamState* rig) override { EffectRange(rig); }
    void OnInput(GmCamState* rig, u32 flags, const f32 delta[2]) override { InputThenHeading(rig, flags, delta); }
    void OnZoomSteps(GmCamState* rig, i32 steps) override {
        if (GmCamFirstPersonGet().on)
            FirstPersonAccumulate(steps);
        else
            CGmCamController::OnZoomSteps(rig, steps);
    }
};

// The observer's controllers look at a point smoothed toward an agent or a marker.
class CGmCamObserve : public CGmCamController {
public:
    CGmCamObserve(GmCamState* rig, const GmCamBuild& build, const MathVec3& goal, bool overview) : m_agent(build.agent) {
        rig->distanceMin = overview ? 500.0f : 150.0f;
        rig->distanceMax = overview ? 2250.0f : 1400.0f;
        rig->flags |= GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_ALTITUDE;
        // The persist flag tells whether the rig comes from a controller that uses the player's
        // own view. The first observer sets up pitch, yaw and distance and clears it, so changing
        // between observing and overview afterwards keeps yaw and distance and only swaps the
        // limits.
        if (rig->flags & GM_CAM_FLAG_PERSIST) {
            rig->pitchNear = overview ? 0.3926991f : 0.2617994f;
            rig->pitchFar = overview ? 0.7853982f : 0.6283185f;
            rig->pitchMode = 0;
            rig->distanceNear = rig->distanceMin;
            rig->distanceFar = rig->distanceMax;
            rig->flags &= ~GM_CAM_FLAG_PERSIST;
            rig->heightGoal = 0;
            rig->yawGoal = GmCamRigViewYaw(*rig);
            rig->distanceGoal = overview ? 500.0f : 700.0f;
            GmCamRigRewrap(rig);
        }
        m_point.goal = goal;
        const MathVec3& t = rig->target.current;
        // The glide starts from what the rig looks at now. A target that is not finite would spoil
        // every later smoothing step, so the goal is used instead.
        m_point.current = std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z) ? t : goal;
    }
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        // The agent is fixed at construction: following another one takes a new controller.
        ASSERTMSG(agent == m_agent, "agent == m_agent");
        // Without a usable agent the stored goal stays, so the view rests where the agent was last
        // followed or on the marker.
        MathVec3 goal = m_point.goal;
        if (agent && GmCamAgentUsable(agent)) {
            goal = Position(agent);
            goal.z -= 100;
        }
        GmCamSmoothPointStep(&m_point, dt, GM_CAM_UNSET, 2.5f, goal, false);
        GmCamRigSolve(rig, World(), dt, RESTING_TENSION, m_point.current, {0, 1}, GmCamGetDefaultFov());
        return true;
    }
    void Detach(GmCamState* rig) override {
        rig->flags &= ~(GM_CAM_FLAG_NO_PROBE | GM_CAM_FLAG_ALTITUDE);
        SetRange(rig, STANDARD_MIN, STANDARD_MAX);
    }

protected:
    u32 m_agent;
    GmCamSmoothPoint m_point{};
};

// Frames a fight by itself: it looks at the middle of the group near the agent, turns toward a
// distant group of another team, and pulls back while the point travels far. The player's drags
// hold this off for some seconds.
class CGmCamOverview : public CGmCamObserve {
public:
    CGmCamOverview(GmCamState* rig, const GmCamBuild& build, const MathVec3& goal) : CGmCamObserve(rig, build, goal, true) {}
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        ASSERTMSG(agent == m_agent, "agent == m_agent");
        const bool hasAgent = agent && GmCamAgentUsable(agent);
        const MathVec3 p = hasAgent ? Position(agent) : m_point.goal;
        // The middle of the agents within 168 of the followed one, which steadies the view on a
        // cluster; with nobody there it is the point itself.
        MathVec3 c1 = Centroid(p, 0, 168, 0, false, p);
        // The stored goal is already 100 up. When nothing replaced it, raising it again would lift
        // the view by another 100 each frame.
        if (c1.x != m_point.goal.x || c1.y != m_point.goal.y || c1.z != m_point.goal.z)
            c1.z -= 100;
        const u32 team = hasAgent ? World().AgentTeamToken(agent) : 0;
        // Without a usable agent there is no team to compare, so agents of either side count.
        const MathVec3 c2 = Centroid(c1, 1000, 2000, team, hasAgent, c1);
        MathVec2 d{0, 0};
        const f32 sx = c2.x - c1.x, sy = c2.y - c1.y;
        if (std::hypot(sx, sy) > 1000) {
            // Rounded to steps of 45 degrees, so small shifts in the distant group do not sway the
            // view: 50 degrees becomes 45.
            const f32 a = std::round(std::atan2(sy, sx) / (PI / 4)) * (PI / 4);
            d = {std::cos(a), std::sin(a)};
        }
        const MathVec3& eye = rig->eye.current;
        // Aims from the eye at a spot 600 from the group's middle toward the distant group, or at
        // the middle itself when there is no direction.
        const f32 wantedYaw = std::atan2(c1.y + 600 * d.y - eye.y, c1.x + 600 * d.x - eye.x);
        const f32 fromPoint = std::hypot(c1.x - m_point.current.x, c1.y - m_point.current.y);
        const f32 wantedDistance = fromPoint >= 2000 ? 2250.0f : 500.0f;
        const f32 wantedPitch = GmCamRigPitchCurve(*rig, wantedDistance);
        const f32 yawError = GmCamWrapAngle(wantedYaw - rig->yawGoal);
        // Above an error of 11.25 degrees the turn rate builds up by 1 per second to at most 2,
        // below it the rate dies down again, so turns start and stop softly.
        if (std::fabs(yawError) > 0.19634955f)
            m_turnRate = std::min(2.0f, m_turnRate + dt);
        else
            m_turnRate = std::max(0.0f, m_turnRate - dt);
        // How far the automatic view may act after a drag: not at all for 2 seconds, then rising
        // to full at 7; 4.5 seconds give 0.5.
        const f32 f = rig->inputTimer >= 7 ? 1.0f : std::max(0.0f, (rig->inputTimer - 2) * 0.2f);
        // An error that is not finite is skipped, as it would stay in the yaw goal for good.
        if (std::isfinite(yawError))
            GmCamRigSetYawGoal(rig, GmCamWrapAngle(rig->yawGoal + std::min(1.0f, m_turnRate * f * dt) * yawError));
        // The pitch is led by hand from here on, toward the value the curve gives for the wanted
        // distance and not the current one.
        rig->pitchMode = 1;
        const f32 k = std::min(1.0f, f * dt);
        rig->pitchGoal = std::max(-GM_CAM_PITCH_LIMIT,
                                  std::min(GM_CAM_PITCH_LIMIT, rig->pitchGoal + k * (wantedPitch - rig->pitchGoal)));
        GmCamRigSetDistanceGoal(rig, std::max(rig->distanceMin, std::min(rig->distanceMax,
                                                                         rig->distanceGoal + k * (wantedDistance - rig->distanceGoal))));
        if (fromPoint > 168)
            m_followRate = std::min(2.0f, m_followRate + dt);
        else
            m_followRate = std::max(0.0f, m_followRate - dt);
        // The smoothing factor grows with the square of the distance: 0.8 at 500, 3.2 at 1000, and
        // no more than 4.8 from about 1225 on.
        const f32 ratio = rig->distanceGoal / 500;
        GmCamSmoothPointStep(&m_point, dt, m_followRate * 300, 0.8f * std::min(6.0f, ratio * ratio), c1, false);
        GmCamRigSolve(rig, World(), dt, RESTING_TENSION, m_point.current, {0, 1}, GmCamGetDefaultFov());
        return true;
    }

private:
    // The centroid of the group's agents whose horizontal distance from the point lies in
    // [lo, hi] (with a team, only those of another team); fallback when there is none.
    MathVec3 Centroid(const MathVec3& from, f32 lo, f32 hi, u32 team, bool byTeam, const MathVec3& fallback) {
        m_scratch.Truncate(0);
        World().QueryAgents(QUERY_GROUP, &m_scratch);
        MathVec3 sum{0, 0, 0};
        u32 n = 0;
        for (u32 i = 0; i < m_scratch.Count(); ++i) {
            const u32 a = m_scratch[i];
            if (!GmCamAgentUsable(a) || (byTeam && World().AgentTeamToken(a) == team))
                continue;
            const MathVec3 q = Position(a);
            const f32 h = std::hypot(q.x - from.x, q.y - from.y);
            if (h < lo || h > hi)
                continue;
            sum = {sum.x + q.x, sum.y + q.y, sum.z + q.z};
            ++n;
        }
        // The count guards the division; an empty ring gives the fallback.
        return n ? MathVec3{sum.x / (f32)n, sum.y / (f32)n, sum.z / (f32)n} : fallback;
    }
    f32 m_turnRate = 1, m_followRate = 1;
    TArray<u32> m_scratch;
};

class CGmCamTwoShot : public CGmCamController {
public:
    explicit CGmCamTwoShot(GmCamState* rig) {
        PersistentStart(rig);
        SetRange(rig, STANDARD_MIN, STANDARD_MAX);
    }
    bool Update(GmCamState* rig, f32 dt, u32 agent) override {
        if (!GmCamAgentUsable(agent))
            return false;
        const u32 partner = Partner();
        const MathVec3 a = AgentPoint(agent);
        const bool keys = KeyboardSteering(*rig);
        m_latch = keys ? (m_latch || Misaligned(*rig)) : Misaligned(*rig);
        // Without a partner this is close to the plain follow, but keys only pass the facing on as
        // the heading and do not turn the view.
        if (!partner) {
            if (keys && m_latch) {
                const MathVec2 f = Facing(agent);
                World().SetHeading(f.x, f.y);
            }
            SetRange(rig, STANDARD_MIN, STANDARD_MAX);
            GmCamRigSolve(rig, World(), dt, RESTING_TENSION, a, Facing(agent), GmCamGetDefaultFov());
            return true;
        }
        SetRange(rig, 600, 800);
        MathVec3 b = Position(partner);
        b.z -= POINT_RAISE * World().AgentRadius(agent);
        const MathVec3 c{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        // The line from the player to the partner, turned by -11.5 degrees, so the camera looks
        // slightly past the line and the player does not cover the partner.
        const f32 dx = b.x - a.x, dy = b.y - a.y, ca = std::cos(-0.20071286f), sa = std::sin(-0.20071286f);
        const MathVec2 d{dx * ca - dy * sa, dy * ca + dx * sa};
        if (keys && Settled(*rig, INPUT_SETTLED))
            GmCamRigFaceDirection(rig, d);
        GmCamRigSolve(rig, World(), dt, RESTING_TENSION, c, d, GmCamGetDefaultFov());
        return true;
    }
    void OnInput(GmCamState* rig, u32 flags, const f32 delta[2]) override {
        // Set before the input is passed on, so that the player's pitch takes over from the
        // automatic one.
        rig->pitchMode = 1;
        CGmCamController::OnInput(rig, flags, delta);
    }
    void OnZoomSteps(GmCamState* rig, i32 steps) override {
        rig->pitchMode = 1;
        CGmCamController::OnZoomSteps(rig, steps);
    }

private:
    // The first neutral agent of class 0x80, else the first agent of class 8.
    u32 Partner() {
        m_scratch.Truncate(0);
        World().QueryAgents(QUERY_NEUTRAL, &m_scratch);
        for (u32 i = 0; i < m_scratch.Count(); ++i)
            if (World().AgentTeamToken(m_scratch[i]) == TEAM_NEUTRAL && GmCamAgentUsable(m_scratch[i]))
                return m_scratch[i];
        // The list is emptied before the second query, so the fallback looks at class 8 alone.
        // Here only the first entry is tried: if it is not usable there is no partner.
        m_scratch.Truncate(0);
        World().QueryAgents(QUERY_OTHERS, &m_scratch);
        return m_scratch.Count() && GmCamAgentUsable(m_scratch[0]) ? m_scratch[0] : 0;
    }
    bool m_latch = false;
    TArray<u32> m_scratch;
};

// The observers' goal point: the agent's position or the marker's ground point, 100 up.
bool ObserveGoal(const GmCamBuild& build, const GmCamState& rig, MathVec3* goal) {
    if (build.agent) {
        if (GmCamAgentUsable(build.agent)) {
            *goal = Position(build.agent);
        } else {
            const MathVec3& t = rig.target.current;
            *goal = std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z) ? t : MathVec3{0, 0, 0};
            // Returns before the raise below: the rig's present target is kept as the goal
            // unchanged.
            return true;
        }
    } else {
        f32 at[2];
        // The one way to fail. The caller then gets no controller, and the rig has not been
        // touched.
        if (!World().MarkerPosition(build.marker, at)) {
            // A marker id from the server that the character client does not hold.
            LOG_AT(2, "Camera: unknown marker %u", build.marker);
            return false;
        }
        *goal = {at[0], at[1], World().GroundAltitude(at[0], at[1])};
    }
    goal->z -= 100;
    return true;
}

}  // namespace

void CGmCamController::OnInput(GmCamState* rig, u32 flags, const f32 delta[2]) {
    GmCamRigOnInput(rig, flags, delta, GmCamGetRotationFactor());
}

void CGmCamController::OnZoomSteps(GmCamState* rig, i32 steps) {
    GmCamRigOnZoomSteps(rig, steps);
}

// Builds the controller, whose constructor may already change the rig's goals, flags and range, so
// the previous one has to be detached first or its Detach would overwrite them. The result comes
// from new and belongs to the caller. It is null for an unknown marker or kind.
CGmCamController* GmCamCreateController(u32 kind, GmCamState* rig, const GmCamBuild& build) {
    switch (kind) {
        case GM_CAM_KIND_FOLLOW: return new CGmCamFollow(rig, build.lookAt);
        case GM_CAM_KIND_CINEMATIC: return new CGmCamCinematic();
        case GM_CAM_KIND_ORBIT: return new CGmCamOrbit(rig, build.agent);
        case GM_CAM_KIND_FLY: return new CGmCamFly(rig);
        case GM_CAM_KIND_STEER: return new CGmCamSteer(rig, build.lookAt);
        case GM_CAM_KIND_WALK: return new CGmCamWalk(rig);
        case GM_CAM_KIND_TRAIL: return new CGmCamTrail(rig);
        case GM_CAM_KIND_OBSERVE:
        case GM_CAM_KIND_OVERVIEW: {
            MathVec3 goal;
            if (!ObserveGoal(build, *rig, &goal))
                return nullptr;
            if (kind == GM_CAM_KIND_OVERVIEW)
                return new CGmCamOverview(rig, build, goal);
            return new CGmCamObserve(rig, build, goal, false);
        }
        case GM_CAM_KIND_TWO_SHOT: return new CGmCamTwoShot(rig);
        default: ASSERT_SWITCH(kind); return nullptr;
    }
}
