// The controlled character's movement: walking by keys along the map's pathing points, walking
// to a clicked point along a planned path of at most eight further points, turning, the checks
// that face the character where it walks, and the reports of turns and position to the server.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace CharClient {

namespace {

// Walks and turns the controlled character and tells the server about it. Key input and clicks
// both yield a list of pathing points: PlannedMove sends the agent to the first and stores the
// rest in m_path, and OnArrived starts the next leg for as long as the arrival's counter matches
// m_moveCounter. Two timers share one link through Reschedule: the velocity check refreshes
// m_moveDir while the character moves, and the direction check turns it that way once it stands.
// The exported functions at the end look up the controlled character and pass the call on.
constexpr f32 TURN_RATE = 2.0943952f;  // radians per second at full input (120 degrees)
constexpr u32 DIRECTION_CHECK_MS = 250;
constexpr u32 VELOCITY_CHECK_MS = 100;
constexpr u32 VELOCITY_FOLLOW_MS = 2000;
constexpr u32 FOLLOW_RECENT_MS = 2500;
// One more than m_path holds, because the first point is walked to at once and never stored.
constexpr u32 ROUTE_POINTS = PATH_POINTS + 1;
constexpr f32 ROUTE_MAX_DISTANCE = 10000.0f;
// Squared length of the change between two directions: for unit vectors a change of about 0.017,
// or one degree.
constexpr f32 KEY_DIR_CHANGE_SQ = 0.0003f;
constexpr f32 PI = 3.14159265358979f;

// The move type of key movement by the signs of the forward and sideways inputs.
u32 KeyMoveType(f32 forward, f32 sideways) {
    // Rows are forward, none and backward; columns are negative, zero and positive sideways input.
    // Forward with negative sideways gives 2, and no input at all gives 1, the same as straight
    // forward.
    static const u32 s_types[3][3] = {{2, 1, 3}, {7, 1, 8}, {5, 4, 6}};
    const u32 row = forward > 0 ? 0 : forward == 0 ? 1 : 2;
    const u32 col = sideways < 0 ? 0 : sideways == 0 ? 1 : 2;
    return s_types[row][col];
}

// Types 1 to 3 go forward at full speed, 4 to 6 backward at 0.66, and 7 and 8 purely sideways at
// 0.75.
f32 KeyMoveSpeed(u32 type) {
    return type <= 3 ? 1.0f : type <= 6 ? 0.66f : 0.75f;
}

f32 Clamp(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The dot product of a direction with the unit vector from one point to another.
f32 DotTowards(const f32 dir[2], const AgentPoint& from, const AgentPoint& to) {
    const f32 dx = to.x - from.x, dy = to.y - from.y;
    const f32 len = std::sqrt(dx * dx + dy * dy);
    // Coinciding points have no direction; 1 counts as straight ahead, so the caller does not slow
    // the character.
    if (!(len > 0))
        return 1.0f;
    return (dir[0] * dx + dir[1] * dy) / len;
}

// Points on different planes never match, however close their x and y are.
bool Within1(const AgentPoint& a, const AgentPoint& b) {
    const f32 dx = a.x - b.x, dy = a.y - b.y;
    return a.plane == b.plane && dx * dx + dy * dy <= 1.0f;
}

// The first of the planned points that is not where the agent stands (count when none is).
u32 FirstAway(const AgentPoint* points, u32 count, const AgentPoint& here) {
    u32 first = 0;
    while (first < count && Within1(points[first], here))
        ++first;
    return first;
}

// The fourth member of the agent point is not kept: ToPoint gives it back as null for the later
// legs.
CharCliLocation ToLocation(const AgentPoint& p) {
    return {p.x, p.y, p.plane, 0};
}

AgentPoint ToPoint(const CharCliLocation& l) {
    return {l.x, l.y, l.plane, nullptr};
}

bool IsMoving(u32 agent) {
    f32 vx, vy;
    AgentGetVelocity(&vx, &vy, agent);
    return vx != 0 || vy != 0;
}

// The controlled character when it is alive, else null.
CCharClient* LiveControlled() {
    Context* c = Ctx();
    CCharClient* ch = c ? c->playerControlledChar : nullptr;
    return ch && !ch->IsDead() && AgentValidate(ch->m_agent) ? ch : nullptr;
}

}  // namespace

void CCharClient::EmptyPath() {
    for (CharCliLocation& p : m_path)
        p = CharCliLocationNone();
    // An arrival that still carries the number of the dropped move no longer matches in OnArrived.
    m_moveCounter = 0;
}

void CCharClient::ArmDirectionCheck() {
    // A check already pending keeps its due time, so repeated calls cannot put it off.
    if (IsDead() || (m_flags & FLAG_LOCKED) || !IsControlled() || (m_timerBits & TIMER_DIRECTION))
        return;
    m_timerBits |= TIMER_DIRECTION;
    m_timeDirection = ClockNow() + DIRECTION_CHECK_MS;
    Reschedule();
}

void CCharClient::ArmVelocityCheck() {
    // Unlike the direction check, this one is also armed while the character is locked.
    if (IsDead() || !IsControlled() || (m_timerBits & TIMER_VELOCITY))
        return;
    m_timerBits |= TIMER_VELOCITY;
    m_timeVelocity = ClockNow() + VELOCITY_CHECK_MS;
    Reschedule();
}

void CCharClient::Reschedule() {
    if (!m_timerBits) {
        Unlink();
        return;
    }
    const u32 now = ClockNow();
    bool any = false;
    u32 earliest = 0;
    for (const auto& [bit, due] : {std::pair{TIMER_DIRECTION, m_timeDirection}, std::pair{TIMER_VELOCITY, m_timeVelocity}}) {
        // Due times are compared by their signed distance from now, which survives the clock's
        // wrap: with now at 0xFFFFFFF0, a due time of 0x0A is 26 ms ahead.
        if ((m_timerBits & bit) && (!any || (i32)(due - now) < (i32)(earliest - now))) {
            earliest = due;
            any = true;
        }
    }
    Link(earliest);
}

void CCharClient::OnTimer() {
    const u32 now = ClockNow();
    if ((m_timerBits & TIMER_DIRECTION) && (i32)(now - m_timeDirection) >= 0) {
        // The bit is cleared before the check runs, so that the check can arm itself again.
        m_timerBits &= ~TIMER_DIRECTION;
        RunDirectionCheck();
    }
    if ((m_timerBits & TIMER_VELOCITY) && (i32)(now - m_timeVelocity) >= 0) {
        m_timerBits &= ~TIMER_VELOCITY;
        RunVelocityCheck();
    }
    Reschedule();
    ASSERTMSG(!IsLinked() || (i32)(GetTargetMs() - now) >= 0,
              "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

void CCharClient::SendTurn(f32 angle, f32 rate) {
    // The rate goes out as a fraction of TURN_RATE, not in radians per second. The pair is
    // remembered so that Turn can leave out a repeat.
    Send({0x3f, FloatWord(angle), FloatWord(rate)});
    m_sentTurn[0] = angle;
    m_sentTurn[1] = rate;
}

// Faces the controlled character where it is to walk, once it stands and nobody turns it.
void CCharClient::RunDirectionCheck() {
    // These cases end the check without arming it again; switching direction walking on or setting
    // a new direction arms it anew.
    if (!IsControlled() || (m_flags & FLAG_NO_TURN) || (m_moveDir[0] == 0 && m_moveDir[1] == 0) ||
        !(m_flags & FLAG_DIRECTION_WALKING) || !AgentValidate(m_agent))
        return;
    // While the character moves or is turned by input, the check comes back after
    // DIRECTION_CHECK_MS. For a dead or locked one ArmDirectionCheck itself refuses, so no retry
    // follows.
    if (IsDead() || (m_flags & FLAG_LOCKED) || m_turnInput != 0 || IsMoving(m_agent)) {
        ArmDirectionCheck();
        return;
    }
    const f32 angle = std::atan2(m_moveDir[1], m_moveDir[0]);
    // The difference is brought into -PI to PI to turn the shorter way: from -3.0 to 3.0 it is
    // 6.0, which becomes about -0.28.
    f32 diff = std::fmod(angle - AgentGetFacingAngle(m_agent), 2 * PI);
    if (diff > PI)
        diff -= 2 * PI;
    else if (diff < -PI)
        diff += 2 * PI;
    // t is the seconds the turn takes at full rate. Below half a second the rate drops so that the
    // turn still lasts half a second: 30 degrees give t 0.25 and factor 0.5. A factor under 0.1, a
    // turn of less than 6 degrees, is not made.
    const f32 t = std::fabs(diff) / TURN_RATE;
    const f32 factor = t >= 0.5f ? 1.0f : 2 * t;
    if (factor < 0.1f)
        return;
    AgentRotateTo(m_agent, angle, TURN_RATE * factor, 0);
    SendTurn(angle, factor);
}

// While the character still moves after a stop or a click, it is to face where it goes.
void CCharClient::RunVelocityCheck() {
    ASSERTMSG(m_flags & FLAG_CONTROLLED, "m_flags & FLAG_CONTROLLED");
    const u32 now = ClockNow();
    // m_pathFacing is 1 for a clicked path and 0 for key movement, which therefore leaves
    // m_moveDir alone here.
    if (!IsDead() && m_pathFacing == 1 && AgentValidate(m_agent)) {
        f32 vx, vy;
        AgentGetVelocity(&vx, &vy, m_agent);
        if (vx != 0 || vy != 0) {
            m_moveDir[0] = vx;
            m_moveDir[1] = vy;
            ArmDirectionCheck();
            // Each sighting of movement restarts the follow time, so the checks go on until
            // VELOCITY_FOLLOW_MS after the last one.
            m_lastStopTime = now;
        }
    }
    if (now - m_lastStopTime < VELOCITY_FOLLOW_MS)
        ArmVelocityCheck();
}

// Moves to the first point and keeps the rest as the path; false when the engine refused.
bool CCharClient::PlannedMove(const AgentPoint* points, u32 count, f32 speed, u32 facing) {
    // The caller passes at least one point, since points[0] is read unchecked. The path and the
    // counter are written after AgentMoveTo, so they hold even if EmptyPath runs during that call.
    ++m_moveCounter;
    const u32 counter = m_moveCounter;
    const bool moved = AgentMoveTo(m_agent, points[0], speed, facing, counter);
    // Slot i takes point i + 1: of three points, two are stored and the other slots are set to
    // none, which marks the path's end for OnArrived.
    for (u32 i = 0; i < PATH_POINTS; ++i)
        m_path[i] = i + 1 < count ? ToLocation(points[i + 1]) : CharCliLocationNone();
    m_moveCounter = counter;
    return moved;
}

void CCharClient::FailedMove() {
    AgentPoint here;
    // The location is taken before Stop, so the test below is about the place where the move
    // failed.
    AgentGetLocation(&here, m_agent);
    Stop();
    if (!AgentMapPointOnPath(&here))
        AgentResyncAll();
}

void CCharClient::MoveKeys(const f32 dir[2], f32 scale, f32 forward, f32 sideways, bool send) {
    Context* c = Ctx();
    ASSERTMSG(this == c->playerControlledChar, "this == context->playerControlledChar");
    const u32 type = KeyMoveType(forward, sideways);
    AgentPoint here;
    AgentGetLocation(&here, m_agent);
    const f32 step[2] = {dir[0] * scale, dir[1] * scale};
    bool failed = false;
    // Only the local walk is left out here; the input is still reported below when send is set.
    if ((m_status & (STATUS_IMMOBILE | CHAR_STATUS_DEAD)) || (m_flags & FLAG_LOCKED)) {
        AgentReleaseControl(m_agent);
    } else {
        AgentPoint points[ROUTE_POINTS];
        const u32 count = AgentMapPointsAlong(here, step[0], step[1], ROUTE_POINTS, points);
        const u32 first = FirstAway(points, count, here);
        if (first == count) {
            failed = true;
        } else {
            const f32 dx = dir[0] - m_keyDir[0], dy = dir[1] - m_keyDir[1];
            // The facing is set anew only for a real change, so tiny jitter in the direction does
            // not reach the agent.
            if (dx * dx + dy * dy >= KEY_DIR_CHANGE_SQ || type != m_keyMoveType) {
                m_keyDir[0] = dir[0];
                m_keyDir[1] = dir[1];
                m_keyMoveType = type;
                AgentSetFacing(m_agent, dir[0], dir[1], type);
            }
            // m_speed stays free of the slowing for this leg, because OnArrived works out its own
            // for each later one.
            m_speed = KeyMoveSpeed(type);
            // A leg that bends away from the wanted direction is walked slower: 60 degrees off
            // gives about 0.51 of m_speed, and never less than 0.33. The added 0.01 absorbs
            // rounding on a straight leg.
            const f32 speed = m_speed * Clamp(DotTowards(m_keyDir, here, points[first]) + 0.01f, 0.33f, 1.0f);
            m_pathFacing = 0;
            failed = !PlannedMove(points + first, count - first, speed, 0);
        }
    }
    c->lastSentLocation = CharCliLocationNone();
    if (failed)
        FailedMove();
    if (send)
        Send({0x3c, FloatWord(here.x), FloatWord(here.y), here.plane, FloatWord(step[0]), FloatWord(step[1]), type});
}

void CCharClient::MoveToPoint(const CharCliLocation& point) {
    Context* c = Ctx();
    ASSERTMSG(this == c->playerControlledChar, "this == context->playerControlledChar");
    AgentPoint here;
    AgentGetLocation(&here, m_agent);
    const AgentPoint to = ToPoint(point);
    // A click on the exact spot has no direction and would divide by zero, so m_moveDir keeps its
    // old value.
    if (to.x != here.x || to.y != here.y) {
        const f32 dx = to.x - here.x, dy = to.y - here.y;
        const f32 len = std::sqrt(dx * dx + dy * dy);
        m_moveDir[0] = dx / len;
        m_moveDir[1] = dy / len;
        ArmDirectionCheck();
    }
    // Counting from the click keeps the velocity check alive for its follow time even before the
    // character has begun to move.
    m_lastStopTime = ClockNow();
    ArmVelocityCheck();
    bool failed = false;
    if ((m_status & STATUS_IMMOBILE) || (m_flags & FLAG_LOCKED)) {
        AgentReleaseControl(m_agent);
    } else if (AgentMapPathDistance(to, here, ROUTE_MAX_DISTANCE) > 1.0f) {
        AgentPoint points[ROUTE_POINTS];
        const u32 count = AgentMapRoute(here, to, ROUTE_MAX_DISTANCE, ROUTE_POINTS, points);
        const u32 first = FirstAway(points, count, here);
        if (first == count) {
            failed = true;
        } else {
            // With no key direction OnArrived does not slow the legs, and the next key movement
            // sees a changed direction and sets the facing again.
            m_keyDir[0] = m_keyDir[1] = 0;
            m_speed = 1.0f;
            m_keyMoveType = m_pathFacing = 1;
            failed = !PlannedMove(points + first, count - first, 1.0f, 1);
        }
    }
    c->lastSentLocation = CharCliLocationNone();
    if (failed)
        FailedMove();
    // The clicked point goes out as given, even when no local move was started.
    Send({0x3d, FloatWord(point.x), FloatWord(point.y), point.plane});
}

void CCharClient::OnMoveEnded() {
    EmptyPath();
    ArmDirectionCheck();
}

void CCharClient::OnArrived(u32 counter) {
    // Either the arrival belongs to a replaced move or no point is left; both end the path.
    if (counter != m_moveCounter || m_path[0].x == CharCliLocationNone().x || !AgentValidate(m_agent)) {
        EmptyPath();
        ArmDirectionCheck();
        return;
    }
    const AgentPoint next = ToPoint(m_path[0]);
    f32 speed = m_speed;
    if (m_keyDir[0] != 0 || m_keyDir[1] != 0) {
        AgentPoint here;
        AgentGetLocation(&here, m_agent);
        speed *= Clamp(DotTowards(m_keyDir, here, next), 0.33f, 1.0f);
    }
    // The new number must be in place before the call, since this leg's own arrival is matched
    // against it.
    ++m_moveCounter;
    for (u32 i = 0; i + 1 < PATH_POINTS; ++i)
        m_path[i] = m_path[i + 1];
    m_path[PATH_POINTS - 1] = CharCliLocationNone();
    AgentMoveTo(m_agent, next, speed, m_pathFacing, m_moveCounter);
}

void CCharClient::Turn(f32 input) {
    ASSERTMSG(input >= -1.0f && input <= 1.0f, "(rotation >= -1.0f) && (rotation <= 1.0f)");
    if (m_flags & FLAG_NO_TURN)
        return;
    // Clearing the input here keeps a stale value from holding off RunDirectionCheck.
    if (!IsControlled() || IsDead() || (m_flags & FLAG_LOCKED) || !AgentValidate(m_agent)) {
        m_turnInput = 0;
        return;
    }
    m_turnInput = input;
    f32 angle, rate;
    if (input == 0) {
        angle = AgentGetFacingAngle(m_agent);
        rate = 1.0f;
        AgentRotateStop(m_agent, 0);
    } else {
        // Held input has no target angle, so an infinite one stands for turning on, with its sign
        // giving the side.
        angle = input > 0 ? HUGE_VALF : -HUGE_VALF;
        rate = std::fabs(input);
        AgentRotateTo(m_agent, angle, rate * TURN_RATE, 0);
    }
    // Sent only while standing, and only when angle or rate differs from the last report.
    if (!IsMoving(m_agent) && (angle != m_sentTurn[0] || rate != m_sentTurn[1]))
        SendTurn(angle, rate);
}

// Turns the character locally only; nothing is sent to the server.
void CharCliFaceAgent(CCharClient* ch, u32 agent) {
    if (!agent || !AgentValidate(agent) || !AgentValidate(ch->m_agent) || (ch->m_flags & CCharClient::FLAG_NO_TURN))
        return;
    f32 x, y, ox, oy;
    AgentGetPosition(&x, &y, ch->m_agent);
    AgentGetPosition(&ox, &oy, agent);
    if (x == ox && y == oy)
        return;
    AgentRotateTo(ch->m_agent, std::atan2(oy - y, ox - x), TURN_RATE, 0);
}

void CCharClient::SyncPosition() {
    Context* c = Ctx();
    ASSERTMSG(this == c->playerControlledChar, "character == context->playerControlledChar");
    AgentPoint here;
    AgentGetLocation(&here, m_agent);
    const CharCliLocation& last = c->lastSentLocation;
    // Each axis is tested alone: a shift of 0.6 on both is not reported, one of 1.0 on either is.
    // last refers into the context, so the test has to come before the assignment below.
    if (!(std::fabs(here.x - last.x) >= 1.0f || std::fabs(here.y - last.y) >= 1.0f || here.plane != last.plane))
        return;
    c->lastSentLocation = ToLocation(here);
    AgentMoveStop(m_agent, 0);
    Send({0x46, FloatWord(here.x), FloatWord(here.y), here.plane});
}

}  // namespace CharClient

using namespace CharClient;

void CharCliMoveKeys(const f32 dir[2], f32 scale, f32 forward, f32 sideways, u32 send) {
    if (CCharClient* ch = LiveControlled())
        ch->MoveKeys(dir, scale, forward, sideways, send != 0);
}

void CharCliMoveToPoint(const CharCliLocation& point) {
    f32 rect[4];
    const CharCliProcs& procs = Procs();
    if (!procs.mapGetRect || !procs.mapGetRect(rect))
        return;
    // The far edges are outside the map. Written as a negated test, it also refuses NaN
    // coordinates.
    if (!(point.x >= rect[0] && point.x < rect[2] && point.y >= rect[1] && point.y < rect[3]))
        return;
    if (CCharClient* ch = LiveControlled())
        ch->MoveToPoint(point);
}

void CharCliTurn(f32 input) {
    ASSERTMSG(input >= -1.0f && input <= 1.0f, "(rotation >= -1.0f) && (rotation <= 1.0f)");
    if (CCharClient* ch = LiveControlled())
        ch->Turn(input);
}

void CharCliSyncPosition() {
    if (CCharClient* ch = LiveControlled())
        ch->SyncPosition();
}

void CharCliSetMoveDirection(f32 x, f32 y) {
    if (CCharClient* ch = LiveControlled()) {
        ch->m_moveDir[0] = x;
        ch->m_moveDir[1] = y;
        ch->ArmDirectionCheck();
    }
}

void CharCliSetDirectionWalking(u32 on) {
    Context* c = Ctx();
    // LiveControlled is not used, so the flag can also be changed on a dead character.
    CCharClient* ch = c ? c->playerControlledChar : nullptr;
    if (!ch)
        return;
    if (!on) {
        ch->m_flags &= ~CCharClient::FLAG_DIRECTION_WALKING;
        return;
    }
    const bool was = (ch->m_flags & CCharClient::FLAG_DIRECTION_WALKING) != 0;
    ch->m_flags |= CCharClient::FLAG_DIRECTION_WALKING;
    if (!was)
        ch->ArmDirectionCheck();
}

void CharCliGetMoveDirection(f32 dir[2]) {
    Context* c = Ctx();
    const CCharClient* ch = c ? c->playerControlledChar : nullptr;
    dir[0] = ch ? ch->m_moveDir[0] : 0;
    dir[1] = ch ? ch->m_moveDir[1] : 0;
}

u32 CharCliIsMovementLocked() {
    Context* c = Ctx();
    const CCharClient* ch = c ? c->playerControlledChar : nullptr;
    // Returns the flag's own bit, not 1: test it against zero.
    return ch ? ch->m_flags & CCharClient::FLAG_LOCKED : 0;
}

u32 CharCliWasRecentlyFollowing() {
    Context* c = Ctx();
    const CCharClient* ch = c ? c->playerControlledChar : nullptr;
    // A follow time of 0 means there was none.
    return ch && ch->m_followTime && (i32)(ClockNow() - ch->m_followTime) < (i32)FOLLOW_RECENT_MS ? 1 : 0;
}
