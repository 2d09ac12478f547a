// How one agent moves through its world: straight segments at constant velocity, rotations,
// and the events (segment end, rotation end, leaving its grid cells, meeting a map obstacle,
// touching another agent) computed ahead and fired by the world's timer queue.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgInternal.h"

namespace IAgent {

namespace {

constexpr f32 PI_F = 3.14159265358979f;
constexpr f32 TWO_PI_F = 6.28318530717959f;
// A time to an obstacle above this counts as none. UpdateObstacles tests it before rounding to
// milliseconds, so an infinite time does not reach the integer conversion.
constexpr f32 NO_OBSTACLE_SECONDS = 536870.9375f;
// Turn rates are in radians per second. RotateTo clamps into this range, so its division by the
// rate stays finite: half a turn takes 100 s at the minimum and 50 ms at the maximum.
constexpr f32 RATE_MIN = 0.03141593f;
constexpr f32 RATE_MAX = 62.831856f;

// Wraps an angle into (-pi, pi] by whole turns, so 3.5 becomes about -2.783. The angle must be
// finite: taking a turn from infinity leaves infinity and the loop would not end, which is why
// callers handle infinite target angles first.
f32 IntoHalfOpenPi(f32 d) {
    while (d > PI_F)
        d -= TWO_PI_F;
    while (d <= -PI_F)
        d += TWO_PI_F;
    return d;
}

// The distance between centres at which two agents touch. Agents of different definitions use the
// plain sum of radii. Those of one definition add its spacing, unless they share a nonzero team
// token and neither targets the other: then it is twice the smaller team radius.
f32 CombinedRadius(const Context* c, const CAgent* a, const CAgent* b) {
    const f32 sum = a->m_boundingRadius + b->m_boundingRadius;
    if (a->m_agentDef != b->m_agentDef)
        return sum;
    if (a->m_teamToken && a->m_teamToken == b->m_teamToken && a->m_targetAgent != b->m_agentId &&
        b->m_targetAgent != a->m_agentId)
        return 2.0f * std::fmin(a->m_teamRadius, b->m_teamRadius);
    return sum + c->def[a->m_agentDef < AGENT_MAX_DEF_COUNT ? a->m_agentDef : 0].spacing;
}

// Seconds until two circles, d apart and closing at w, come within r; +infinity when never.
f32 ContactTime(f32 dx, f32 dy, f32 wx, f32 wy, f32 r) {
    // Solves |d + w*t| = r as a*t*t + 2*b*t + c = 0 and takes the earlier root. With d = (10, 0),
    // w = (-2, 0), r = 4: a = 4, b = -20, c = 84, disc = 64, t = (20 - 8) / 4 = 3 s. A grazing
    // pass (disc 0) counts as no contact.
    const f32 a = wx * wx + wy * wy;
    const f32 b = dx * wx + dy * wy;
    const f32 c = dx * dx + dy * dy - r * r;
    const f32 disc = b * b - a * c;
    if (disc <= 0 || a <= 0)
        return HUGE_VALF;
    const f32 t = (-b - std::sqrt(disc)) / a;
    // Circles that already overlap have a negative earlier root and also give infinity, so callers
    // must test for overlap themselves.
    return t < 0 ? HUGE_VALF : t;
}

// Calls f with each id in the set in rising order until f returns false, which ends the whole
// walk. Word 1 holding binary 1010 gives ids 33 and 35. The callback must not refill the set being
// walked.
template <class F>
void ForEachId(const BitSet& set, F&& f) {
    for (u32 w = 0; w < set.words.size(); ++w) {
        u32 bits = set.words[w];
        while (bits) {
            const u32 bit = (u32)__builtin_ctz(bits);
            bits &= bits - 1;
            if (!f(w * 32 + bit))
                return;
        }
    }
}

void CellWorldRect(const CellRect& r, f32 out[4]) {
    out[0] = r.x0 * CELL_SIZE;
    out[1] = r.y0 * CELL_SIZE;
    out[2] = r.x1 * CELL_SIZE;
    out[3] = r.y1 * CELL_SIZE;
}

}  // namespace

World& CAgent::GetWorld() const {
    return m_context->world[m_world];
}

u32 CAgent::Now() const {
    return m_context->world[m_world].time;
}

AgentPoint CAgent::PositionAt(u32 t) const {
    if (!AgentPointIsValid(m_point) || !IsMoving())
        return m_point;
    // From the stop time on the answer is the segment's end itself, so rounding in the velocity or
    // the duration leaves no offset.
    if (NotBefore(t, m_timeStopMovement))
        return AgentPoint{m_segmentPoint.x, m_segmentPoint.y, m_point.plane, nullptr};
    const f32 dt = 0.001f * (f32)(i32)(t - m_timeUpdate);
    const f32* dims = m_context->worldDims;
    const f32 x = std::fmin(std::fmax(m_point.x + m_velocity[0] * dt, dims[0]), dims[2]);
    const f32 y = std::fmin(std::fmax(m_point.y + m_velocity[1] * dt, dims[1]), dims[3]);
    return AgentPoint{x, y, m_point.plane, nullptr};
}

// m_facingAngle is a cache of m_direction's angle, with HUGE_VALF meaning not yet computed, so
// this method may write to the agent. The angle returned for a rotating agent is extrapolated and
// not stored.
f32 CAgent::FacingAngleAt(u32 t) {
    if (m_facingAngle == HUGE_VALF)
        m_facingAngle = std::atan2(m_direction[1], m_direction[0]);
    const f32 angle = m_facingAngle;
    if (!IsRotating())
        return angle;
    // An infinite target angle means turning without end, its sign giving the direction. A finite
    // one is approached the shorter way round.
    f32 sign;
    if (std::isinf(m_targetAngle))
        sign = m_targetAngle > 0 ? 1.0f : -1.0f;
    else {
        const f32 d = IntoHalfOpenPi(m_targetAngle - angle);
        sign = d > 0 ? 1.0f : (d < 0 ? -1.0f : 0.0f);
    }
    // Wraps the result back towards (-pi, pi]: from 3.0 at 1 radian per second, 500 ms give 3.5,
    // returned as about -2.783. Nothing stops it at the target angle; OnTimer sets the exact end.
    f32 a = std::fmod(angle + sign * m_rotationRate * 0.001f * (f32)(i32)(t - m_timeUpdate), TWO_PI_F);
    if (a > PI_F)
        a -= TWO_PI_F;
    else if (a < -PI_F)
        a += TWO_PI_F;
    return a;
}

// Moves the base of the extrapolation to now. It has to run before velocity, rotation rate or
// direction change, or the new values would be applied to time already spent under the old ones.
void CAgent::BringUpToDate() {
    const u32 now = Now();
    if (IsMoving())
        m_point = PositionAt(now);
    if (IsRotating()) {
        m_facingAngle = FacingAngleAt(now);
        m_direction[0] = std::cos(m_facingAngle);
        m_direction[1] = std::sin(m_facingAngle);
    }
    // Last, because PositionAt and FacingAngleAt above measure the elapsed time from the old
    // value.
    m_timeUpdate = now;
}

// Turns the movement vector (x, y) into a facing relative to travel. For travel along +x, case 2
// gives (2, -1), about 27 degrees to the right, and case 5 gives (-1, -1), 135 degrees to the
// right; 3 and 6 mirror them on the left. Other codes leave the facing alone.
void CAgent::SetFacingFrom(f32 x, f32 y, u32 facing) {
    f32 rx, ry;
    switch (facing & AGENT_FACING_MASK) {
        case 1: rx = x; ry = y; break;
        case 2: rx = 2 * x + y; ry = 2 * y - x; break;
        case 3: rx = 2 * x - y; ry = 2 * y + x; break;
        case 4: rx = -x; ry = -y; break;
        case 5: rx = y - x; ry = -x - y; break;
        case 6: rx = -y - x; ry = x - y; break;
        case 7: rx = y; ry = -x; break;
        case 8: rx = -y; ry = x; break;
        default: return;
    }
    const f32 len = std::sqrt(rx * rx + ry * ry);
    // Written so that NaN fails as well as zero; without a usable movement vector the old facing
    // stays.
    if (!(len > 0) || !std::isfinite(len))
        return;
    // Before the direction is written: for a rotating agent this call rewrites m_direction from
    // the angle and would undo the new one.
    BringUpToDate();
    m_direction[0] = rx / len;
    m_direction[1] = ry / len;
    m_facingAngle = HUGE_VALF;
}

// Only agents of the WORLD_ASYNC world report their events; for others this does nothing.
void CAgent::QueueNotify(u32 kind, u32 other, u32 value) {
    if (m_world == WORLD_ASYNC)
        NotifyQueue(m_context, kind, m_agentId, other, value);
}

// Queues no notification and leaves m_rotateParam for the caller. The angle is not advanced here,
// so callers bring the agent up to date first.
void CAgent::EndRotationSilently() {
    m_rotationRate = 0;
    m_targetAngle = 0;
    m_timeStopRotation = 0;
}

bool CAgent::CanMoveTo(const AgentPoint& target) const {
    if (!AgentPointIsValid(m_point) || !AgentPointIsValid(target))
        return false;
    const AgentPoint p = PositionAt(Now());
    const f32 distSq = DistSq(target, p);
    // A target within one unit is accepted at any speed, even zero, since StartSegment snaps to it
    // without dividing by the speed.
    if (distSq <= 1.0f)
        return true;
    const f32 speed = m_moveSpeed * m_maxSpeed;
    if (!(speed > 0) || !std::isfinite(speed))
        return false;
    const f32 ms = std::sqrt(distSq) * 1000.0f / speed;
    return ms <= (f32)AGENT_SEGMENT_MAX_MS;
}

// Replaces the current straight leg with one from the present position to s, leaving m_targetPoint
// alone. Relinking, contact checks and the timer are left to the caller.
void CAgent::StartSegment(const AgentPoint& s, bool detour, bool setFacing) {
    ASSERTMSG(AgentPointIsValid(s), "segmentPoint.position != AGENT_INVALID_POSITION");
    ASSERTMSG(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    BringUpToDate();
    // The test gets a copy, so m_point keeps its value; m_mapPoint remembers the latest position
    // that passed.
    AgentPoint onMap = m_point;
    if (MapOnPath(m_context, &onMap))
        m_mapPoint = m_point;
    if (!(m_flags & AGENT_FLAG_TURN_WHILE_MOVING))
        EndRotationSilently();
    if (detour)
        m_flags |= INTERNAL_FLAG_DETOUR;
    else {
        m_flags &= ~INTERNAL_FLAG_DETOUR;
        // A direct leg gives back the full allowance of detours. Detour legs keep the count, which
        // is what bounds the retry loops in UpdateObstacles and UpdateContacts.
        m_detourCount = 0;
    }
    const u32 now = Now();
    const f32 distSq = DistSq(s, m_point);
    m_segmentPoint = AgentPoint{s.x, s.y, m_point.plane, nullptr};
    if (distSq <= 1.0f) {
        m_point.x = s.x;
        m_point.y = s.y;
        m_point.trapezoid = nullptr;
        m_velocity[0] = m_velocity[1] = 0;
        // Even a snap of under one unit ends through OnTimer, 1 ms later, so arrival is handled in
        // one place. NonZero is needed as a stop time of 0 means no movement.
        m_timeStopMovement = NonZero(now + 1);
    } else {
        const f32 dist = std::sqrt(distSq);
        const f32 speed = m_moveSpeed * m_maxSpeed;
        f32 ms = dist * 1000.0f / speed;
        // The negated test also catches NaN and infinity, which could not be converted to u32
        // below. 300 units at speed 200 take 1,500 ms.
        if (!(ms <= (f32)AGENT_SEGMENT_MAX_MS))
            ms = (f32)AGENT_SEGMENT_MAX_MS;
        m_timeStopMovement = NonZero(now + (u32)std::floor(ms));
        m_velocity[0] = (s.x - m_point.x) / dist * speed;
        m_velocity[1] = (s.y - m_point.y) / dist * speed;
        if (setFacing)
            SetFacingFrom(m_velocity[0], m_velocity[1], m_facing);
    }
    TrackStep(this);
}

// A refused move returns before anything is changed. True means only that the move was accepted:
// an obstacle or agent already touching may have ended it by the time this returns.
bool CAgent::MoveTo(const AgentPoint& target, u32 targetAgent, bool setPlane, u32 plane) {
    if (!IsInWorld() || !CanMoveTo(target))
        return false;
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    // Before StartSegment, which copies m_point's plane into the segment's end.
    if (setPlane)
        m_point.plane = plane;
    m_segmentPoint = m_targetPoint = target;
    m_targetPoint.trapezoid = nullptr;
    m_targetAgent = targetAgent;
    StartSegment(target, false, true);
    // The order matters: the obstacle and contact searches read the cell rectangles that Relink
    // brings up to date, and either may replace the segment, so the pair states and the timer
    // follow them.
    Relink(this);
    UpdateObstacles();
    UpdateContacts(true, false);
    UpdatePairStates(true, false);
    Reschedule();
    return true;
}

// Ends movement without notifying or rescheduling; both are the caller's part, and m_moveParam is
// kept for that notification.
void CAgent::StopAt(const AgentPoint& point) {
    BringUpToDate();
    m_velocity[0] = m_velocity[1] = 0;
    // The point may be a reference to m_targetPoint, as from OnTimer, so it has to be read before
    // the targets are made invalid below.
    m_point = AgentPoint{point.x, point.y, point.plane, nullptr};
    AgentPoint onMap = m_point;
    if (MapOnPath(m_context, &onMap))
        m_mapPoint = m_point;
    m_segmentPoint = AgentInvalidPoint();
    m_targetPoint = AgentInvalidPoint();
    m_targetAgent = 0;
    m_timeMapEvent = 0;
    m_timeObstacleEvent = 0;
    m_timeStopMovement = 0;
    m_flags &= ~INTERNAL_FLAG_DETOUR;
    // With its map event gone the cells would stay as the move left them, and a fast agent is
    // up to a block of 64 ms past them when it stops: they follow it now.
    Relink(this);
    TrackStep(this);
}

void CAgent::MoveStop() {
    if (!IsInWorld())
        return;
    QueueNotify(NOTIFY_MOVE_ENDED, 0, m_moveParam);
    m_moveParam = 0;
    BringUpToDate();
    StopAt(m_point);
    UpdatePairStates(true, false);
    Reschedule();
}

// Ignored while the agent moves, unless it may turn while moving.
void CAgent::RotateTo(f32 targetAngle, f32 rate) {
    if (!IsInWorld())
        return;
    if (IsMoving() && !(m_flags & AGENT_FLAG_TURN_WHILE_MOVING))
        return;
    rate = std::fmin(std::fmax(rate, RATE_MIN), RATE_MAX);
    BringUpToDate();
    const u32 now = Now();
    const f32 angle = FacingAngleAt(now);
    m_facingAngle = angle;
    m_targetAngle = targetAngle;
    m_rotationRate = rate;
    // An infinite angle cannot go through IntoHalfOpenPi, so an endless turn gets the far time as
    // its end.
    if (std::isinf(targetAngle))
        m_timeStopRotation = NonZero(now + FAR_MS);
    else {
        // Turns the shorter way: from 3.0 to -3.0 the difference of -6 wraps to about 0.283, which
        // takes 283 ms at 1 radian per second.
        const f32 d = IntoHalfOpenPi(targetAngle - angle);
        m_timeStopRotation = NonZero(now + (u32)std::floor(std::fabs(d) * 1000.0f / rate));
    }
    Reschedule();
}

void CAgent::RotateStop() {
    if (!IsInWorld())
        return;
    QueueNotify(NOTIFY_ROTATION_ENDED, 0, m_rotateParam);
    m_rotateParam = 0;
    BringUpToDate();
    EndRotationSilently();
    Reschedule();
}

void CAgent::AfterPlace() {
    Relink(this);
    m_timeObstacleEvent = 0;
    // ignoreClosing is set here, so pairs moving apart are considered too after a placement.
    UpdateContacts(true, true);
    UpdatePairStates(true, true);
    Reschedule();
}

void CAgent::Place(const AgentPoint& point) {
    if (IsMoving())
        StopAt(point);
    else {
        BringUpToDate();
        m_point = AgentPoint{point.x, point.y, point.plane, nullptr};
        AgentPoint onMap = m_point;
        if (MapOnPath(m_context, &onMap))
            m_mapPoint = m_point;
        TrackStep(this);
    }
    AfterPlace();
}

void CAgent::SetFlags(u32 flags) {
    const u32 old = m_flags;
    // Bits in AGENT_FLAG_KEPT_BITS keep their present value whatever the caller passes.
    m_flags = (m_flags & AGENT_FLAG_KEPT_BITS) | (flags & ~AGENT_FLAG_KEPT_BITS);
    if ((old ^ m_flags) & AGENT_FLAG_INVISIBLE) {
        ASSERTMSG(!IsMoving(), "!IsMoving()");
        // Placing the agent where it already stands links its cells and works out its contacts
        // again under the new visibility.
        if (IsInWorld())
            Place(m_point);
    }
}

bool CAgent::SetMaxSpeed(f32 speed) {
    ASSERTMSG(speed >= 0, "maxSpeed >= 0");
    BringUpToDate();
    m_maxSpeed = speed;
    // Reissues the move to the final target, dropping a detour leg under way. False means MoveTo
    // refused, for example because the target is too far at the new speed.
    if (IsInWorld() && AgentPointIsValid(m_targetPoint))
        return MoveTo(m_targetPoint, m_targetAgent, false, 0);
    return true;
}

void CAgent::RemoveFromWorld() {
    if (IsDestroying())
        return;
    BringUpToDate();
    const AgentPoint here = PositionAt(Now());
    // Cleared before the agent is stopped and relinked, so those steps already see it as out of
    // the world.
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    if (IsMoving())
        StopAt(here);
    EndRotationSilently();
    m_timeRadiusEvent = 0;
    Relink(this);
    World& world = GetWorld();
    // Its pair states (all 0 in the client) are cleared with its row and column.
    if (m_agentId / 16 < 4096) {
        TArray<u32>* row = nullptr;
        BitArray2d* cursor = &world.pairs;
        for (u32 r = 0; cursor && r < m_agentId / 16; ++r)
            cursor = cursor->next;
        if (cursor) {
            row = &cursor->words;
            // Two bits per agent, sixteen agents to a word: id 37 selects list entry 2 and clears
            // bits 10 and 11 of each of its words.
            for (u32 i = 0; i < row->Count(); ++i)
                (*row)[i] &= ~(3u << (2 * (m_agentId & 15)));
        }
    }
    // Queued directly, since QueueNotify passes on events of the other world only.
    if (m_world == WORLD_SYNC)
        NotifyQueue(m_context, NOTIFY_REMOVE, m_agentId, 0, 0);
    m_flags |= INTERNAL_FLAG_DESTROYING;
    TimerUnschedule(this);
}

// Each agent has one timer entry, set to the earliest of its pending times. Any change to one of
// those times must be followed by this call.
void CAgent::Reschedule() {
    const u32 now = Now();
    u32 best = 0xFFFFFFFFu;
    auto consider = [&](u32 delay) {
        if (delay < best)
            best = delay;
    };
    if (IsMoving())
        consider(std::min(m_timeStopMovement - now, FAR_MS));
    if (IsRotating())
        consider(m_timeStopRotation - now);
    // These events are put off to the last millisecond of their block; OnTimer's due test rounds
    // the same way and the two must agree. Stop times stay exact because OnTimer compares them for
    // equality.
    for (u32 t : {m_timeMapEvent, m_timeObstacleEvent, m_timeRadiusEvent})
        if (t)
            consider((t | EVENT_BLOCK) - now);
    if (best == 0xFFFFFFFFu || IsDestroying()) {
        TimerUnschedule(this);
        return;
    }
    TimerSchedule(GetWorld(), this, now + std::min(best, FAR_MS));
}

// Handles whatever is due now, then passes changes down in order: segment and rotation ends,
// cells, obstacles, contacts, pair states. Each later stage runs only when its own event is due or
// an earlier one changed something it depends on.
void CAgent::OnTimer() {
    const u32 t = Now();
    if (m_flags & INTERNAL_FLAG_MOVEMENT_STALE) {
        // The server changed speed or facing and has not sent the move they belong to.
        LogMsg(2, "Agent %u: timed event while its movement waits for the server's move", m_agentId);
        m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    }
    bool segmentEnded = false;
    if (IsMoving() && t == m_timeStopMovement) {
        segmentEnded = true;
        // The end of a detour is no arrival: the agent goes straight on to its real target, with
        // its facing kept.
        if ((m_flags & INTERNAL_FLAG_DETOUR) && AgentPointIsValid(m_targetPoint)) {
            BringUpToDate();
            StartSegment(m_targetPoint, false, false);
        } else {
            // Taken before StopAt, which clears the target point and the target agent.
            const AgentPoint here = PositionAt(t);
            const u32 targetAgent = m_targetAgent;
            const bool reached = AgentPointIsValid(m_targetPoint) && DistSq(m_targetPoint, here) <= 1.0f;
            StopAt(reached ? m_targetPoint : here);
            if (reached)
                m_point.plane = here.plane;
            QueueNotify(NOTIFY_ARRIVED, targetAgent, m_moveParam);
            m_moveParam = 0;
        }
    }
    if (IsRotating() && t == m_timeStopRotation) {
        // Read before EndRotationSilently clears it. The exact target replaces the extrapolated
        // angle, removing the error of a duration cut to whole milliseconds.
        const f32 end = std::isinf(m_targetAngle) ? FacingAngleAt(t) : m_targetAngle;
        BringUpToDate();
        m_facingAngle = end;
        m_direction[0] = std::cos(end);
        m_direction[1] = std::sin(end);
        EndRotationSilently();
        QueueNotify(NOTIFY_TURNED, 0, m_rotateParam);
        m_rotateParam = 0;
    }
    auto due = [t](u32 ev) { return ev && NotBefore(t, ev | EVENT_BLOCK); };
    bool cellsChanged = false, obstaclesChanged = false;
    if (due(m_timeMapEvent) || segmentEnded)
        cellsChanged = Relink(this);
    if (due(m_timeObstacleEvent) || segmentEnded || cellsChanged)
        obstaclesChanged = UpdateObstacles();
    const bool radiusDue = due(m_timeRadiusEvent);
    if (radiusDue || segmentEnded || cellsChanged || obstaclesChanged) {
        // When only the cells changed, the contact time already stored is kept as an upper limit
        // and just earlier contacts are looked for.
        const bool contactsChanged = UpdateContacts(radiusDue || segmentEnded || obstaclesChanged, false);
        if (segmentEnded || obstaclesChanged || contactsChanged)
            UpdatePairStates(true, false);
        else
            UpdatePairStates(false, false);
    }
    Reschedule();
}

// Finds the next map obstacle on the segment and sets its event, or reacts when one is touched
// already. Each further pass follows a detour and uses up one of MAX_DETOURS, so the loop ends.
// Returns whether the movement was changed.
bool CAgent::UpdateObstacles() {
    bool changed = false;
    for (;;) {
        if (!(m_flags & AGENT_FLAG_COLLIDES) || !IsMoving() || !IsInWorld() ||
            (m_velocity[0] == 0 && m_velocity[1] == 0)) {
            m_timeObstacleEvent = 0;
            return changed;
        }
        const u32 now = Now();
        const AgentPoint p = PositionAt(now);
        f32 rect[4];
        // The search covers only the agent's linked cells; OnTimer repeats it when those change.
        CellWorldRect(m_mapRect[0], rect);
        f32 centre[2];
        f32 obstacleRadius = 0;
        const f32 t =
            MapObstacleTime(m_context, p, m_velocity[0], m_velocity[1], m_boundingRadius, rect, centre, &obstacleRadius);
        if (t > NO_OBSTACLE_SECONDS) {
            m_timeObstacleEvent = 0;
            return changed;
        }
        // Less than half a millisecond rounds to 0 and counts as touching.
        const u32 ms = (u32)std::lround(t * 1000.0f);
        if (ms) {
            m_timeObstacleEvent = NonZero(now + ms);
            return changed;
        }
        // Touching an obstacle.
        const f32 r = m_boundingRadius + obstacleRadius;
        const AgentPoint c{centre[0], centre[1], p.plane, nullptr};
        // The target lies within the obstacle's reach and cannot be got to, so the move ends here.
        if (!(m_flags & AGENT_FLAG_NO_EARLY_STOP) && AgentPointIsValid(m_targetPoint) && DistSq(m_targetPoint, c) <= r * r) {
            QueueNotify(NOTIFY_MOVE_ENDED, 0, m_moveParam);
            m_moveParam = 0;
            StopAt(p);
            m_timeObstacleEvent = 0;
            return true;
        }
        AgentPoint detour;
        if (m_detourCount < MAX_DETOURS) {
            ++m_detourCount;
            if (FindDetour(p, c.x, c.y, r, &detour)) {
                StartSegment(detour, true, false);
                Relink(this);
                changed = true;
                continue;
            }
        }
        // Without a detour the move goes on, unlike a collision with an agent in UpdateContacts;
        // clearing the event keeps this obstacle from firing the timer again.
        m_timeObstacleEvent = 0;
        return changed;
    }
}

// Looks for a sidestep round a circle of radius r at (cx, cy). It writes out only on success and
// does not start the segment.
bool CAgent::FindDetour(const AgentPoint& p, f32 cx, f32 cy, f32 r, AgentPoint* out) {
    if (!AgentPointIsValid(m_targetPoint))
        return false;
    // A target inside the circle is out of reach by any way round.
    const f32 tdx = m_targetPoint.x - cx, tdy = m_targetPoint.y - cy;
    if (tdx * tdx + tdy * tdy <= r * r)
        return false;
    f32 lx = m_targetPoint.x - p.x, ly = m_targetPoint.y - p.y;
    const f32 len = std::sqrt(lx * lx + ly * ly);
    if (!(len > 0))
        return false;
    lx /= len;
    ly /= len;
    // Signed distance of the centre from the line, positive on the right of travel.
    const f32 s = (cx - p.x) * ly - (cy - p.y) * lx;
    // More than one unit clear of the straight line to the target, the circle is not what blocks
    // it.
    if (std::fabs(s) > r + 1.0f)
        return false;
    f32 vx = m_velocity[0], vy = m_velocity[1];
    const f32 vlen = std::sqrt(vx * vx + vy * vy);
    if (vlen > 0) {
        vx /= vlen;
        vy /= vlen;
    } else {
        vx = lx;
        vy = ly;
    }
    // Sidesteps far enough to pass 10 units clear: with r = 30 and the centre 4 units off the
    // line, 36 units put the agent 40 from the centre, measured across its travel.
    const f32 step = r + 10.0f - std::fabs(s);
    // Left of travel when the obstacle lies on the right, right when it lies on the left.
    const f32 px = s >= 0 ? -vy : vy;
    const f32 py = s >= 0 ? vx : -vx;
    AgentPoint d{p.x + step * px, p.y + step * py, p.plane, nullptr};
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !InWorldDims(m_context, d.x, d.y))
        return false;
    AgentPoint onMap = d;
    if (!MapOnPath(m_context, &onMap))
        return false;
    if (!ClearWay(p, d))
        return false;
    if (!MapPlanesAlong(m_context, p, d.x - p.x, d.y - p.y, p.plane))
        return false;
    *out = d;
    return true;
}

bool CAgent::ClearWay(const AgentPoint& p, const AgentPoint& q) {
    World& world = GetWorld();
    const u32 now = Now();
    const f32 qx = q.x - p.x, qy = q.y - p.y;
    const f32 qlen = std::sqrt(qx * qx + qy * qy);
    bool blocked = false;
    // Uses a scratch set of its own, because UpdateContacts can arrive here while still walking
    // scratchContact.
    world.grid.Query(0, m_mapRect[0], &m_context->scratchWay);
    ForEachId(m_context->scratchWay, [&](u32 id) {
        if (id == m_agentId)
            return true;
        CAgent* other = world.Get(id);
        if (!other || other->IsDestroying())
            return true;
        const AgentPoint o = other->PositionAt(now);
        const f32 ox = o.x - p.x, oy = o.y - p.y;
        const f32 olen = std::sqrt(ox * ox + oy * oy);
        if (!(qlen > 0) || !(olen > 0))
            return true;
        const f32 r = CombinedRadius(m_context, this, other);
        // An agent blocks when it lies within 60 degrees of the way (cosine above 0.5) and is
        // already closer than the touching distance.
        if ((qx * ox + qy * oy) > 0.5f * qlen * olen && olen < r) {
            blocked = true;
            return false;
        }
        return true;
    });
    if (blocked)
        return false;
    const f32 speed = m_moveSpeed * m_maxSpeed;
    if (!(qlen > 0) || !(speed > 0))
        return true;
    f32 rect[4];
    CellWorldRect(m_mapRect[0], rect);
    f32 centre[2], obstacleRadius;
    const f32 t =
        MapObstacleTime(m_context, p, qx / qlen * speed, qy / qlen * speed, m_boundingRadius, rect, centre, &obstacleRadius);
    // Half a millisecond, the same limit below which UpdateObstacles takes an obstacle as touched.
    return t >= 0.0005f;
}

// Finds when this moving agent next touches another and stores it in m_timeRadiusEvent, settling
// contacts that exist already by arrival, detour or stop. Without recalcAll a pending event stays
// unless an earlier contact turns up. Returns whether the movement changed.
bool CAgent::UpdateContacts(bool recalcAll, bool ignoreClosing) {
    bool changed = false;
    World& world = GetWorld();
    const u32 now = Now();
    u32 best = FAR_MS;
    bool unbounded = true;
    if (!recalcAll && m_timeRadiusEvent && (i32)(m_timeRadiusEvent - now) > 0) {
        best = m_timeRadiusEvent - now;
        unbounded = false;
    }
    if (!IsInWorld()) {
        m_timeRadiusEvent = 0;
        return false;
    }
    // After a detour or stop the position, velocity and cells differ, so the query starts over.
    // This ends because a restart follows either a stop or a spent detour.
    for (bool restart = true; restart;) {
        restart = false;
        const AgentPoint p = PositionAt(now);
        world.grid.Query(0, m_mapRect[1], &m_context->scratchContact);
        ForEachId(m_context->scratchContact, [&](u32 id) {
            if (!IsMoving())
                return false;
            if (id == m_agentId)
                return true;
            CAgent* other = world.Get(id);
            if (!other || other->IsDestroying() || !(m_flags & AGENT_FLAG_COLLIDES) ||
                !(other->m_flags & AGENT_FLAG_COLLIDES))
                return true;
            const AgentPoint o = other->PositionAt(now);
            const f32 dx = o.x - p.x, dy = o.y - p.y;
            if (dx == 0 && dy == 0)
                return true;
            const f32 wx = other->m_velocity[0] - m_velocity[0], wy = other->m_velocity[1] - m_velocity[1];
            // A dot product above zero means the two are moving apart.
            if (!(dx * wx + dy * wy <= 0 || ignoreClosing))
                return true;
            const f32 vlen = std::sqrt(m_velocity[0] * m_velocity[0] + m_velocity[1] * m_velocity[1]);
            const f32 dlen = std::sqrt(dx * dx + dy * dy);
            // Only agents within 60 degrees of the direction of travel count, and an agent with
            // zero velocity meets none.
            if (!((m_velocity[0] * dx + m_velocity[1] * dy) > 0.5f * vlen * dlen))
                return true;
            const f32 r = CombinedRadius(m_context, this, other);
            if (dlen > r) {
                const f32 t = ContactTime(dx, dy, wx, wy, r);
                if (t != HUGE_VALF) {
                    const u32 ms = EventMs(t);
                    if (ms < best || unbounded) {
                        best = unbounded ? ms : std::min(best, ms);
                        unbounded = false;
                    }
                }
                return true;
            }
            // Touching.
            if (id == m_targetAgent) {
                QueueNotify(NOTIFY_ARRIVED, id, m_moveParam);
                m_moveParam = 0;
                StopAt(p);
            } else {
                AgentPoint detour;
                bool took = false;
                if (!SamePosition(m_targetPoint, p) && m_detourCount < MAX_DETOURS) {
                    ++m_detourCount;
                    if (FindDetour(p, o.x, o.y, r, &detour)) {
                        StartSegment(detour, true, false);
                        UpdateObstacles();
                        Relink(this);
                        took = true;
                    }
                }
                if (!took) {
                    QueueNotify(NOTIFY_MOVE_ENDED, 0, m_moveParam);
                    m_moveParam = 0;
                    StopAt(p);
                }
            }
            changed = true;
            restart = true;
            return false;
        });
    }
    m_timeRadiusEvent = unbounded ? 0 : NonZero(now + best);
    return changed;
}

// The other side of UpdateContacts: when this agent changes, moving neighbours may meet it sooner
// than they had worked out. Their events are brought forward here, and the contact itself is
// settled by their own timers.
void CAgent::UpdatePairStates(bool recalcAll, bool ignoreClosing) {
    if (!recalcAll && !IsVisible())
        return;
    if (!IsInWorld())
        return;
    World& world = GetWorld();
    const u32 now = Now();
    const AgentPoint p = PositionAt(now);
    world.grid.Query(1, m_mapRect[0], &m_context->scratchContact);
    ForEachId(m_context->scratchContact, [&](u32 id) {
        if (id == m_agentId)
            return true;
        CAgent* other = world.Get(id);
        if (!other || other->IsDestroying() || !other->IsMoving() || !(m_flags & AGENT_FLAG_COLLIDES) ||
            !(other->m_flags & AGENT_FLAG_COLLIDES))
            return true;
        const AgentPoint o = other->PositionAt(now);
        const f32 dx = o.x - p.x, dy = o.y - p.y;
        if (dx == 0 && dy == 0)
            return true;
        const f32 wx = other->m_velocity[0] - m_velocity[0], wy = other->m_velocity[1] - m_velocity[1];
        if (!(dx * wx + dy * wy <= 0 || ignoreClosing))
            return true;
        const f32 r = CombinedRadius(m_context, other, this);
        // An overlap gives 0 explicitly, since ContactTime would answer infinity for it.
        const f32 t = (dx * dx + dy * dy <= r * r) ? 0.0f : ContactTime(dx, dy, wx, wy, r);
        const bool has = other->m_timeRadiusEvent != 0;
        // Only an earlier time replaces a pending one: with 500 ms left, a contact in 0.3 s does
        // and one in 0.7 s does not.
        if ((!has && t != HUGE_VALF) ||
            (has && t < 0.001f * (f32)(i32)(other->m_timeRadiusEvent - now))) {
            other->m_timeRadiusEvent = NonZero(now + EventMs(t));
            // The neighbour has its own timer entry, which this agent's Reschedule does not touch.
            other->Reschedule();
        }
        return true;
    });
}

void CAgent::ComputeAtCreation() {
    Relink(this);
    const u32 now = Now();
    // Setting both events to now leaves the first obstacle and contact checks to OnTimer at the
    // end of the current block.
    m_timeObstacleEvent = NonZero(now);
    m_timeRadiusEvent = NonZero(now);
    UpdatePairStates(true, false);
    Reschedule();
}

}  // namespace IAgent
