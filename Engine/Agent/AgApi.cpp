// The agent engine's state and public interface: the per-thread context, definitions, the
// queries of the predicted world and the client's requests.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Deploy.h"
#include "Engine/Agent/AgInternal.h"

namespace IAgent {

namespace {

void* CreateContext() {
    return new Context;
}

// ContextFree must run before the delete: the worlds hold agents as raw pointers, so ContextFree
// deletes them one by one while the context they belong to still exists.
void DestroyContext(void* state) {
    Context* context = static_cast<Context*>(state);
    ContextFree(context);
    delete context;
}

// One table serves every context, since it sits outside Context. It starts zeroed, and a null
// member makes the matching Map function below fall back to an open plane without obstacles.
AgentMapProcs s_map;

const u32 s_createSlot = PropRegisterCreate(PROP_SLOT_AGENT, CreateContext);
const u32 s_destroySlot = PropRegisterDestroy(PROP_SLOT_AGENT, DestroyContext);

// Callers dereference the result without a check, so the id must name an agent that exists in the
// predicted world. AgentValidate is the way to ask first.
CAgent* Predicted(u32 id) {
    CAgent* agent = ContextGet()->world[WORLD_ASYNC].Get(id);
    ASSERTMSG(agent, "ptr");
    return agent;
}

// The open plane's answers.
f32 OpenObstacleTime(const AgentPoint*, f32, f32, f32, const f32*, f32* centre, f32* radius) {
    centre[0] = centre[1] = 0;
    *radius = 0;
    // Infinity stands for "never hits anything". The centre and radius are zeroed above so that a
    // caller reads defined values even then.
    return HUGE_VALF;
}

}  // namespace

Context* ContextGet() {
    (void)s_createSlot;
    (void)s_destroySlot;
    Context* context = static_cast<Context*>(PropSlot(PROP_SLOT_AGENT));
    ASSERT(context);
    return context;
}

// A configured value of 0 counts as not set and selects the default.
u32 MaxAgentId() {
    const u32 max = DeployGetU32("agent.maxId");
    return max ? max : MAX_AGENT_ID_DEFAULT;
}

// All four edges are inclusive, and worldDims already contains the margin added by
// AgentSetWorldDims. A NaN coordinate fails the comparisons and so counts as outside.
bool InWorldDims(const Context* c, f32 x, f32 y) {
    return x >= c->worldDims[0] && y >= c->worldDims[1] && x <= c->worldDims[2] && y <= c->worldDims[3];
}

// Converts a delay to whole milliseconds in the range 1 to 60000, rounding up so that an event is
// not due before its time: 0.0125 s gives 12.5 ms and returns 13.
u32 EventMs(f32 seconds) {
    f32 ms = seconds * 1000.0f;
    // The negated comparison also catches NaN, which ends up at 60000 like any overlong delay.
    // Without the cap, converting a huge or infinite float to u32 would be undefined.
    if (!(ms < 60000.0f))
        ms = 60000.0f;
    if (!(ms > 0.0f))
        return 1;
    return NonZero((u32)std::ceil(ms));
}

// Deletes the agent's copy in both worlds and then the records kept under its id. The agent must
// already be marked as destroying and be out of the world; an id missing from one world is skipped
// there.
void DestroyAgent(Context* c, u32 id) {
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        World& world = c->world[w];
        CAgent* agent = world.Get(id);
        if (!agent)
            continue;
        ASSERTMSG(agent->IsDestroying(), "m_flags & INTERNAL_FLAG_DESTROYING");
        ASSERTMSG(!agent->IsInWorld(), "!(m_flags & INTERNAL_FLAG_IN_WORLD)");
        TimerUnschedule(agent);
        world.agents[id] = nullptr;
        delete agent;
    }
    // The notify table has its own size and may be shorter than the id. Resetting the entry keeps
    // a later agent with the same id from inheriting the old one's data.
    if (id < c->notify.entries.size())
        c->notify.entries[id] = NotifyEntry{};
    TrackRemove(c, id);
}

// Tears down everything at once, so unlike DestroyAgent it does not require agents to be marked as
// destroying or out of the world. Agents are unscheduled and deleted first, while the timer links
// and heaps still exist; those go afterwards. The Context itself stays allocated.
void ContextFree(Context* c) {
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        World& world = c->world[w];
        for (CAgent*& agent : world.agents) {
            if (agent) {
                TimerUnschedule(agent);
                delete agent;
                agent = nullptr;
            }
        }
    }
    TimerFreeLinks(c);
    for (World& world : c->world)
        world.heap.clear();
    TrackFree(c);
}

f32 MapObstacleTime(const Context*, const AgentPoint& p, f32 vx, f32 vy, f32 radius, const f32 rect[4], f32 centre[2],
                    f32* obstacleRadius) {
    auto proc = s_map.mapQueryObstacleTime ? s_map.mapQueryObstacleTime : OpenObstacleTime;
    const f32 t = proc(&p, vx, vy, radius, rect, centre, obstacleRadius);
    // A NaN or negative time from the map is turned into "no obstacle", so callers only compare
    // against zero, positive values or infinity. A time of exactly 0 is kept.
    return std::isnan(t) || t < 0 ? HUGE_VALF : t;
}

bool MapOnPath(const Context*, AgentPoint* point) {
    return s_map.mapPointOnPath ? s_map.mapPointOnPath(point) : true;
}

// The fallback is the straight-line distance. It ignores both maxDistance and straight, so the
// result can exceed maxDistance.
f32 MapPathDistance(const Context*, const AgentPoint& from, const AgentPoint& to, f32 maxDistance, u32 straight) {
    if (s_map.mapQueryPathDistance)
        return s_map.mapQueryPathDistance(&from, &to, maxDistance, straight);
    return std::sqrt(DistSq(from, to));
}

// Returns false only when the map reports a point on another plane. A missing procedure, a failed
// query and an empty result all count as staying on the plane.
bool MapPlanesAlong(const Context*, const AgentPoint& p, f32 sx, f32 sy, u32 plane) {
    if (!s_map.mapQueryPlanesAlong)
        return true;
    AgentPoint points[16];
    u32 count = 0;
    if (!s_map.mapQueryPlanesAlong(&p, sx, sy, 0, 16, &count, points))
        return true;
    // The second bound keeps the loop inside the array should the procedure report more points
    // than it was given room for.
    for (u32 i = 0; i < count && i < 16; ++i)
        if (points[i].plane != plane)
            return false;
    return true;
}

// Returns the number of points written, 0 meaning no route. maxCount must be at least 1, because
// the fallback writes points[0] without looking at it; AgentMapRoute ensures this.
u32 MapRoute(const Context*, const AgentPoint& from, const AgentPoint& to, f32 maxDistance, u32 maxCount,
             AgentPoint* points) {
    if (s_map.mapQueryRoute) {
        const u32 n = s_map.mapQueryRoute(&from, &to, maxDistance, maxCount, points);
        // A count above maxCount is treated as no route, so callers never read past their array.
        return n <= maxCount ? n : 0;
    }
    // On the open plane the route is the target alone, if near enough: from (0, 0) to (300, 400)
    // is 500 units, so a maxDistance of 500 gives one point and 499 gives none.
    if (std::sqrt(DistSq(from, to)) > maxDistance)
        return 0;
    points[0] = to;
    return 1;
}

}  // namespace IAgent

using namespace IAgent;

AgentPoint AgentInvalidPoint() {
    return AgentPoint{HUGE_VALF, HUGE_VALF, 0, nullptr};
}

// Only the exact pair made by AgentInvalidPoint is invalid. A point with NaN or a single infinite
// coordinate still passes, which is why AgentMoveTo tests for finite values as well.
bool AgentPointIsValid(const AgentPoint& point) {
    return !(point.x == HUGE_VALF && point.y == HUGE_VALF);
}

// Definition 0 is reserved and asserted against. Registering a definition again replaces its
// factory and resets its spacing to the default.
void AgentDefRegister(u32 agentDef, AgentClassFactory factory) {
    ASSERTMSG(agentDef, "agentDef");
    ASSERTMSG(agentDef < AGENT_MAX_DEF_COUNT, "agentDef < AGENT_MAX_DEF_COUNT");
    Context* c = ContextGet();
    c->def[agentDef].factory = factory;
    c->def[agentDef].spacing = AGENT_DEF_SPACING;
}

void AgentClearAll(u32 flush) {
    Context* c = ContextGet();
    // A counter rather than a flag, so nested calls keep it raised until the outermost one
    // returns. Both flushing updates run while it is raised.
    ++c->apiClearing;
    if (flush)
        AgentUpdate(0);
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        World& world = c->world[w];
        // Walks from the highest id down to 1 and never visits 0: a size of 5 gives 4, 3, 2, 1. An
        // empty table fails the test at once, before the wrapped id could be used.
        for (u32 id = (u32)world.agents.size(); id-- > 1;) {
            CAgent* agent = world.Get(id);
            if (agent && !agent->IsDestroying())
                agent->RemoveFromWorld();
        }
    }
    if (flush)
        AgentUpdate(0);
    --c->apiClearing;
}

void AgentSuppressSyncWarnings() {
    ContextGet()->playerSyncWarningsOff = 1;
}

void AgentGetDirection(f32* x, f32* y, u32 agentId) {
    CAgent* agent = Predicted(agentId);
    // During a rotation the stored direction does not serve as the current one, so the vector is
    // computed from the angle at the agent's present time.
    if (agent->IsRotating()) {
        const f32 angle = agent->FacingAngleAt(agent->Now());
        *x = std::cos(angle);
        *y = std::sin(angle);
        return;
    }
    *x = agent->m_direction[0];
    *y = agent->m_direction[1];
}

// The position is evaluated for the agent's current time, so a moving agent gives a new answer as
// its clock advances.
void AgentGetLocation(AgentPoint* point, u32 agentId) {
    CAgent* agent = Predicted(agentId);
    *point = agent->PositionAt(agent->Now());
}

void AgentGetPosition(f32* x, f32* y, u32 agentId) {
    AgentPoint p;
    AgentGetLocation(&p, agentId);
    *x = p.x;
    *y = p.y;
}

u32 AgentGetTeamToken(u32 agentId) {
    return Predicted(agentId)->m_teamToken;
}

void AgentGetVelocity(f32* x, f32* y, u32 agentId) {
    CAgent* agent = Predicted(agentId);
    *x = agent->m_velocity[0];
    *y = agent->m_velocity[1];
}

f32 AgentGetFacingAngle(u32 agentId) {
    CAgent* agent = Predicted(agentId);
    return agent->FacingAngleAt(agent->Now());
}

u32 AgentGetFlags(u32 agentId) {
    return Predicted(agentId)->m_flags;
}

// Reads the synced world, not the predicted one, and accepts unknown ids: both outputs are then
// cleared and the result is false. A true result can still come with a null defObject, when the
// notify table does not reach the id.
bool AgentGetDef(u32 agentId, u32* agentDef, void** defObject) {
    Context* c = ContextGet();
    const CAgent* agent = c->world[WORLD_SYNC].Get(agentId);
    if (!agent) {
        *agentDef = 0;
        *defObject = nullptr;
        return false;
    }
    *agentDef = agent->m_agentDef;
    *defObject = agentId < c->notify.entries.size() ? c->notify.entries[agentId].defObject : nullptr;
    return true;
}

bool AgentValidate(u32 agentId) {
    const CAgent* agent = ContextGet()->world[WORLD_ASYNC].Get(agentId);
    return agent && !agent->IsDestroying();
}

u32 AgentGetTime() {
    return ContextGet()->world[WORLD_SYNC].time;
}

u32 AgentGetPredictedTime() {
    return ContextGet()->world[WORLD_ASYNC].time;
}

// Requests a predicted move. Each check comes before any lasting change, so a refused call leaves
// the agent as it was; on success the notifications raised by the move are delivered before
// returning.
bool AgentMoveTo(u32 agentId, const AgentPoint& target, f32 moveSpeed, u32 facing, u32 value) {
    Context* c = ContextGet();
    CAgent* agent = Predicted(agentId);
    if (!AgentPointIsValid(target) || !std::isfinite(target.x) || !std::isfinite(target.y) ||
        !InWorldDims(c, target.x, target.y)) {
        LogMsg(2, "Agent %u: move target outside the world refused", agentId);
        return false;
    }
    // Written as a negated range so that a NaN speed is refused too. Facing bits outside the mask
    // are refused rather than dropped.
    if (!(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED) || (facing & ~AGENT_FACING_MASK)) {
        LogMsg(2, "Agent %u: move speed %g or facing %u refused", agentId, (double)moveSpeed, facing);
        return false;
    }
    if (!agent->IsInWorld() || agent->IsDestroying()) {
        LogMsg(2, "Agent %u: move of an agent without a position refused", agentId);
        return false;
    }
    const f32 oldSpeed = agent->m_moveSpeed;
    const u32 oldFacing = agent->m_facing;
    // CanMoveTo takes only the target and judges by the agent's own speed, so the new values have
    // to be in place before the call and are put back if it refuses.
    agent->m_moveSpeed = moveSpeed;
    agent->m_facing = facing;
    if (!agent->CanMoveTo(target)) {
        agent->m_moveSpeed = oldSpeed;
        agent->m_facing = oldFacing;
        LogMsg(2, "Agent %u: move that its speed cannot make in one segment refused", agentId);
        return false;
    }
    TrackMark(c, agentId);
    agent->m_moveParam = value;
    agent->MoveTo(target, 0, false, 0);
    NotifyDeliver(c);
    return true;
}

void AgentMoveStop(u32 agentId, u32 value) {
    CAgent* agent = Predicted(agentId);
    if (!agent->IsInWorld())
        return;
    // The parameter is stored before the stop so that it is already in place when MoveStop runs
    // and the notifications go out.
    agent->m_moveParam = value;
    agent->MoveStop();
    NotifyDeliver(ContextGet());
}

// A finite target must lie within -pi to pi, so 3.2 is refused, while an infinite one of either
// sign is passed on to RotateTo. The rate must be above zero, which also rules out NaN.
bool AgentRotateTo(u32 agentId, f32 targetAngle, f32 rotationRate, u32 value) {
    CAgent* agent = Predicted(agentId);
    const bool infinite = std::isinf(targetAngle);
    if (std::isnan(targetAngle) || (!infinite && (targetAngle < -(f32)M_PI || targetAngle > (f32)M_PI)) ||
        !(rotationRate > 0)) {
        LogMsg(2, "Agent %u: rotation to %g at %g refused", agentId, (double)targetAngle, (double)rotationRate);
        return false;
    }
    agent->m_rotateParam = value;
    agent->RotateTo(targetAngle, rotationRate);
    NotifyDeliver(ContextGet());
    return true;
}

void AgentRotateStop(u32 agentId, u32 value) {
    CAgent* agent = Predicted(agentId);
    if (!agent->IsInWorld())
        return;
    agent->m_rotateParam = value;
    agent->RotateStop();
    NotifyDeliver(ContextGet());
}

// Bad input is ignored without a log line. The zero vector is refused because it has no direction,
// and tracking is marked only after the checks, so an ignored call leaves it untouched.
void AgentSetFacing(u32 agentId, f32 x, f32 y, u32 facing) {
    CAgent* agent = Predicted(agentId);
    if (!std::isfinite(x) || !std::isfinite(y) || (facing & ~AGENT_FACING_MASK) || (x == 0 && y == 0))
        return;
    TrackMark(ContextGet(), agentId);
    agent->SetFacingFrom(x, y, facing);
}

void AgentReleaseControl(u32 agentId) {
    TrackRelease(ContextGet(), agentId);
}

// Releases client control of each live predicted agent and then resyncs it. The last argument of
// Resync is false for the controlled agent alone. Notifications are delivered once, after the
// whole walk.
void AgentResyncAll() {
    Context* c = ContextGet();
    World& world = c->world[WORLD_ASYNC];
    for (u32 id = 1; id < world.agents.size(); ++id) {
        CAgent* agent = world.agents[id];
        if (!agent || agent->IsDestroying())
            continue;
        TrackRelease(c, id);
        Resync(c, id, id != c->track.controlledAgent);
    }
    NotifyDeliver(c);
}

u32 AgentGetControlledAgent() {
    return ContextGet()->track.controlledAgent;
}

bool AgentIsClientControlled(u32 agentId) {
    const Context* c = ContextGet();
    return agentId < c->track.states.size() && c->track.states[agentId].clientControlled;
}

void AgentSetConnection(CMsgConn* conn) {
    ContextGet()->track.conn = conn;
}

// Takes the bounds without margin and stores them widened by WORLD_MARGIN on each side. Both
// checks precede the first write, so a refused call keeps the old bounds and grid.
bool AgentSetWorldDims(f32 x0, f32 y0, f32 x1, f32 y1) {
    Context* c = ContextGet();
    const f32 dims[4] = {x0 - WORLD_MARGIN, y0 - WORLD_MARGIN, x1 + WORLD_MARGIN, y1 + WORLD_MARGIN};
    // The grid's cell bounds are signed bytes: floor(x0 / 2,048) >= -128, floor(x1 / 2,048) + 1 <= 127.
    const f32 low = -128.0f * CELL_SIZE, high = 126.0f * CELL_SIZE;
    for (f32 v : dims) {
        // The limits apply to the widened bounds. With cells of 2,048 the upper limit is 260,096,
        // exclusive: just below it the cell is 126 and the bound 127, while at the limit the bound
        // would be 128 and overflow a signed byte. The lower limit, -262,144, is cell -128 exactly
        // and is allowed.
        if (!std::isfinite(v) || v < low || v >= high + CELL_SIZE) {
            LogMsg(2, "Agent world (%g, %g, %g, %g) beyond the grid's reach refused", (double)x0, (double)y0,
                   (double)x1, (double)y1);
            return false;
        }
    }
    // Equal edges are accepted, so a world may have no extent before the margin is added.
    if (!(x0 <= x1 && y0 <= y1)) {
        LogMsg(2, "Agent world (%g, %g, %g, %g) inverted, refused", (double)x0, (double)y0, (double)x1, (double)y1);
        return false;
    }
    memcpy(c->worldDims, dims, sizeof(dims));
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        World& world = c->world[w];
        // The grid needs its new dimensions before the relinking below, which places agents by
        // cell.
        world.grid.SetDims(dims);
        // Agents already placed are relinked into the new cells.
        for (CAgent* agent : world.agents)
            if (agent && !agent->IsDestroying())
                Relink(agent);
    }
    return true;
}

void AgentGetWorldDims(f32 dims[4]) {
    memcpy(dims, ContextGet()->worldDims, 4 * sizeof(f32));
}

// The table is copied, so the caller's struct need not outlive the call. Passing null restores the
// open plane.
void AgentSetMapProcs(const AgentMapProcs* procs) {
    s_map = procs ? *procs : AgentMapProcs{};
}

u32 AgentMapPointsAlong(const AgentPoint& from, f32 stepX, f32 stepY, u32 maxCount, AgentPoint* points) {
    if (!maxCount)
        return 0;
    if (!s_map.mapQueryPlanesAlong) {
        // With no map the walk is a single step on the same plane: from (100, 0) with step (50, 0)
        // the one point is (150, 0).
        points[0] = AgentPoint{from.x + stepX, from.y + stepY, from.plane, nullptr};
        return 1;
    }
    u32 count = 0;
    if (!s_map.mapQueryPlanesAlong(&from, stepX, stepY, 0, maxCount, &count, points))
        return 0;
    return count <= maxCount ? count : 0;
}

// A maxCount of 0 is answered here because MapRoute may write the first point unconditionally.
u32 AgentMapRoute(const AgentPoint& from, const AgentPoint& to, f32 maxDistance, u32 maxCount, AgentPoint* points) {
    return maxCount ? MapRoute(ContextGet(), from, to, maxDistance, maxCount, points) : 0;
}

f32 AgentMapPathDistance(const AgentPoint& from, const AgentPoint& to, f32 maxDistance) {
    return MapPathDistance(ContextGet(), from, to, maxDistance, 0);
}

bool AgentMapPointOnPath(AgentPoint* point) {
    return MapOnPath(ContextGet(), point);
}
