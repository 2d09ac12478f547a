// The agent messages of the game channel: the server moves the synchronised world with them,
// and the client tells the server when its predicted clock stalls and resumes. Every message is
// checked whole before either world changes: a bad one is logged and dropped, and the
// connection is kept.
#include <cmath>
#include <cstring>
#include <iterator>

#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgInternal.h"

namespace IAgent {

namespace {

// Describes the layout of each agent message and carries out the ones that arrive. A handler reads
// its values through CSlots, checks them, and then either ends in Refuse with nothing changed or
// applies them and ends in Done, which delivers the queued notifications. An agent has one copy in
// the synchronised world and one in the predicted world: some messages change both, some only the
// synchronised copy, and the turning messages spare the predicted copy of an agent controlled
// here. The tables at the end pair layouts with handlers, and AgentMsgGetTables hands them out.
constexpr MsgDesc U32 = MSG_FIELD(MSG_FIELD_UINT, 0, 4);
constexpr MsgDesc U16 = MSG_FIELD(MSG_FIELD_UINT, 0, 2);
constexpr MsgDesc U8 = MSG_FIELD(MSG_FIELD_UINT, 0, 1);
constexpr MsgDesc F32 = MSG_FIELD(MSG_FIELD_FLOAT, 0, 0);
constexpr MsgDesc F32X2 = MSG_FIELD(MSG_FIELD_DWORD2, 0, 0);

// Clock times are compared by signed difference, so one step must stay under half the 32-bit
// range.
constexpr u32 ELAPSED_LIMIT = 0x80000000u;
// Milliseconds, for the synchronised clock minus the predicted one; between these two limits the
// difference is only recorded in syncOffset.
constexpr i32 OFFSET_BEHIND_LIMIT = -10000;
constexpr i32 OFFSET_AHEAD_LIMIT = 1000;

// Client to server.
const MsgDesc S0B[] = {0x0B};
const MsgDesc S0C[] = {0x0C};
// Server to client.
const MsgDesc R1E[] = {0x1E, U32};
const MsgDesc R1F[] = {0x1F, U32};
// An F32X2 fills two slots of the decoded message, so these 23 fields become the 28 slots that
// ReadAdd numbers from 0 to 27.
const MsgDesc R20[] = {0x20, U32, U32, U8,  U8,  F32X2, U16, F32X2, U8,    F32,   F32,   F32,
                       U32,  F32, U32, U32, U32, U32, F32X2, F32X2, U16,   U32,   F32X2, U16};
const MsgDesc R21[] = {0x21, U32};
const MsgDesc R22[] = {0x22, U32, U32};
const MsgDesc R23[] = {0x23, U32, U32};
const MsgDesc R24[] = {0x24, U32, U32};
const MsgDesc R25[] = {0x25, U32, F32X2, U8};
const MsgDesc R26[] = {0x26, U32, U8};
const MsgDesc R27[] = {0x27, U32, F32};
const MsgDesc R28[] = {0x28, U32};
const MsgDesc R29[] = {0x29, U32, F32X2, U16, U16};
const MsgDesc R2A[] = {0x2A, U32, F32X2, U16, U16, U32};
const MsgDesc R2B[] = {0x2B, U32, F32, U8};
const MsgDesc R2C[] = {0x2C, U32, F32X2, U16};
const MsgDesc R2D[] = {0x2D, U32};
const MsgDesc R2E[] = {0x2E, U32, F32, F32};
const MsgDesc R2F[] = {0x2F, U32, U32};

// The decoded message: 32-bit slots after the id.
class CSlots {
public:
    explicit CSlots(const void* msg) : m_p(static_cast<const u8*>(msg) + 4) {}
    // The index is not checked: it must lie within the slots of the message's description. memcpy
    // reads the word whatever its alignment.
    u32 U(u32 index) const {
        u32 v;
        memcpy(&v, m_p + 4 * index, 4);
        return v;
    }
    f32 F(u32 index) const {
        f32 v;
        memcpy(&v, m_p + 4 * index, 4);
        return v;
    }

private:
    const u8* m_p;
};

// Returns 1 just as Done does, so the caller sees no difference between a refused message and an
// applied one.
u32 Refuse(u32 id, u32 agent, const char* why) {
    LogMsg(2, "Agent message 0x%02X for agent %u refused: %s", id, agent, why);
    return 1;
}

// Called after a handler's last change, so that notification handlers meet both copies as this
// message leaves them.
u32 Done(Context* c) {
    NotifyDeliver(c);
    return 1;
}

bool Finite(f32 v) {
    return std::isfinite(v);
}

bool PointOk(const Context* c, f32 x, f32 y) {
    return Finite(x) && Finite(y) && InWorldDims(c, x, y);
}

// Both live copies of an agent, or null.
bool Both(Context* c, u32 id, CAgent** sync, CAgent** pred) {
    *sync = c->world[WORLD_SYNC].Get(id);
    *pred = c->world[WORLD_ASYNC].Get(id);
    // An agent being destroyed counts as unknown. On false either pointer may be null, so callers
    // must not use them.
    return *sync && *pred && !(*sync)->IsDestroying() && !(*pred)->IsDestroying();
}

// Either the agent's track state is marked or it is the controlled agent; the size test covers ids
// that have no track state.
bool ControlledHere(const Context* c, u32 id) {
    return (id < c->track.states.size() && c->track.states[id].clientControlled) || c->track.controlledAgent == id;
}

// Whether a copy could carry out a move to the target at a maximum speed.
bool MoveFits(const CAgent* agent, const AgentPoint& target, f32 maxSpeed, f32 moveSpeed) {
    const AgentPoint p = agent->PositionAt(agent->Now());
    const f32 distSq = DistSq(p, target);
    // Within one unit of the target the speed does not matter, so even a speed of 0 fits.
    if (distSq <= 1.0f)
        return true;
    const f32 speed = maxSpeed * moveSpeed;
    // 600 units at 200 x 1.5 take 600 * 1000 / 300 = 2000 ms. A zero or NaN speed fails the first
    // test, before the division.
    return speed > 0 && std::isfinite(speed) && std::sqrt(distSq) * 1000.0f / speed <= (f32)AGENT_SEGMENT_MAX_MS;
}

u32 RecvTimeSync(const void* msg, void*) {
    Context* c = ContextGet();
    const u32 elapsed = CSlots(msg).U(0);
    if (elapsed >= ELAPSED_LIMIT)
        return Refuse(0x1E, 0, "elapsed time out of range");
    World& sync = c->world[WORLD_SYNC];
    World& pred = c->world[WORLD_ASYNC];
    // A clock already inside TimerAdvance must not be advanced again from within one of its
    // events.
    if (sync.advancing || pred.advancing)
        return Refuse(0x1E, 0, "a clock is advancing");
    TimerAdvance(c, sync, elapsed);
    c->track.timeSinceSync = 0;
    // Measured after the synchronised clock has moved, and signed so that it holds across
    // wraparound. Positive means the predicted clock is behind: 5000 against 4800 gives 200, which
    // is just stored.
    i32 offset = (i32)(sync.time - pred.time);
    if (offset < OFFSET_BEHIND_LIMIT) {
        TimerAdvance(c, pred, 0x7FFFFFFFu);
        offset = 0;
    } else if (offset > OFFSET_AHEAD_LIMIT) {
        // Catches up in one step, firing the predicted world's due events on the way: at 7000
        // against 5000 it advances by 2000 ms, which leaves no offset.
        TimerAdvance(c, pred, (u32)offset);
        offset = 0;
    }
    c->syncOffset = offset;
    return Done(c);
}

u32 RecvTimeReset(const void* msg, void*) {
    Context* c = ContextGet();
    const u32 time = CSlots(msg).U(0);
    // Notifications still queued (raised by handlers during a second delivery round) go out first.
    NotifyDeliver(c);
    NotifyDeliver(c);
    c->syncOffset = 0;
    c->track.timeSinceSync = 0;
    TimerReset(c->world[WORLD_SYNC], time);
    TimerReset(c->world[WORLD_ASYNC], time);
    // The histories hold times of the old clock; looked up on the new one they would put the
    // predicted copies anywhere.
    TrackRestart(c);
    return Done(c);
}

// Members stand in slot order because ReadAdd fills them by position; one added or moved here must
// be matched there and in R20.
struct AddMsg {
    u32 id, defData, def, flags;
    f32 x, y;
    u32 plane;
    f32 dirX, dirY;
    u32 facing;
    f32 maxSpeed, moveSpeed, radius;
    u32 team;
    f32 teamRadius;
    // stopMove and stopRot are times on the synchronised clock; 0 means no move or no rotation is
    // under way.
    u32 stopMove, stopRot, timeUpdate, detours;
    f32 velX, velY, targetX, targetY;
    u32 targetPlane, targetAgent;
    f32 segX, segY;
    u32 segPlane;
};

AddMsg ReadAdd(const void* msg) {
    const CSlots s(msg);
    return AddMsg{s.U(0),  s.U(1),  s.U(2),  s.U(3),  s.F(4),  s.F(5),  s.U(6),  s.F(7),  s.F(8),  s.U(9),
                  s.F(10), s.F(11), s.F(12), s.U(13), s.F(14), s.U(15), s.U(16), s.U(17), s.U(18), s.F(19),
                  s.F(20), s.F(21), s.F(22), s.U(23), s.U(24), s.F(25), s.F(26), s.U(27)};
}

// Gives the reason for refusal, or null when the message can be applied. It changes nothing, so
// RecvAdd can call it before touching any state.
const char* CheckAdd(const Context* c, const AddMsg& m) {
    if (!m.id || m.id > MaxAgentId())
        return "agent id out of range";
    // A copy in either world blocks the id, even one being destroyed, since CreateCopy would
    // overwrite its pointer.
    if (c->world[WORLD_SYNC].Get(m.id) || c->world[WORLD_ASYNC].Get(m.id))
        return "agent id in use";
    if (!m.def || m.def >= AGENT_MAX_DEF_COUNT || !c->def[m.def].factory)
        return "no such definition";
    for (f32 v : {m.x, m.y, m.dirX, m.dirY, m.maxSpeed, m.moveSpeed, m.radius, m.teamRadius})
        if (!Finite(v))
            return "a value is not finite";
    if (!InWorldDims(c, m.x, m.y))
        return "position outside the world";
    if (m.facing & ~AGENT_FACING_MASK)
        return "facing out of range";
    if (!(m.maxSpeed >= 0) || !(m.moveSpeed >= AGENT_MIN_MOVE_SPEED && m.moveSpeed <= AGENT_MAX_MOVE_SPEED))
        return "speed out of range";
    if (!(m.radius >= 0) || !(m.teamRadius >= 0) || m.teamRadius > m.radius)
        return "radius out of range";
    const u32 now = c->world[WORLD_SYNC].time;
    // The move fields matter only for an agent under way; CreateCopy does not read them otherwise.
    if (m.stopMove) {
        for (f32 v : {m.velX, m.velY})
            if (!Finite(v))
                return "velocity is not finite";
        if (!PointOk(c, m.targetX, m.targetY) || !PointOk(c, m.segX, m.segY))
            return "move target outside the world";
        // The signed difference works across wraparound: with now = 0xFFFFFFF0 and an end at 0x10
        // there are 32 ms left.
        const i32 left = (i32)(m.stopMove - now);
        if (left < 0 || left > (i32)AGENT_SEGMENT_MAX_MS)
            return "segment end out of range";
    }
    if (m.stopRot) {
        const i32 left = (i32)(m.stopRot - now);
        if (left < 0 || left > (i32)FAR_MS)
            return "rotation end out of range";
    }
    return nullptr;
}

void CreateCopy(Context* c, u32 w, const AddMsg& m) {
    World& world = c->world[w];
    // Shifts end times from the synchronised clock to this world's, so that both copies have the
    // same time left. With the clocks at 5000 and 5200 the predicted copy's delta is 200, and an
    // end at 6000 becomes 6200: 1000 ms in each world.
    const u32 delta = world.time - c->world[WORLD_SYNC].time;
    CAgent* a = new CAgent;
    a->m_context = c;
    a->m_world = w;
    a->m_agentId = m.id;
    a->m_defData = m.defData;
    a->m_agentDef = m.def;
    a->m_flags = m.flags & 0xFF;
    a->m_point = AgentPoint{m.x, m.y, m.plane, nullptr};
    a->m_mapPoint = AgentInvalidPoint();
    a->m_segmentPoint = AgentInvalidPoint();
    a->m_targetPoint = AgentInvalidPoint();
    a->m_direction[0] = m.dirX;
    a->m_direction[1] = m.dirY;
    a->m_facingAngle = HUGE_VALF;
    a->m_facing = m.facing;
    a->m_maxSpeed = m.maxSpeed;
    a->m_moveSpeed = m.moveSpeed;
    a->m_boundingRadius = m.radius;
    a->m_teamToken = m.team;
    a->m_teamRadius = m.teamRadius;
    a->m_timeUpdate = m.timeUpdate;
    a->m_initialFacing = m.facing;
    // Taken before the internal flags are added, so it holds only flags from the message.
    a->m_initialFlags = a->m_flags;
    a->m_initialMoveSpeed = m.moveSpeed;
    if (world.agents.size() <= m.id)
        world.agents.resize(m.id + 1, nullptr);
    world.agents[m.id] = a;
    world.grid.Reserve(m.id);
    world.heap.reserve(c->track.agentCount);  // every agent of the world may have its timer
    c->scratchWay.words.reserve(m.id / 32 + 1);
    c->scratchContact.words.reserve(m.id / 32 + 1);
    // The pair matrix takes the id: rows of 16 ids, one word per column.
    BitArray2dEnsureRows(&world.pairs, m.id / 16);
    BitArray2dEnsureWords(&world.pairs, m.id);
    a->m_flags |= INTERNAL_FLAG_IN_WORLD;
    a->m_mapPoint = a->m_point;
    if (m.stopMove) {
        a->m_detourCount = m.detours;
        a->m_velocity[0] = m.velX;
        a->m_velocity[1] = m.velY;
        a->m_segmentPoint = AgentPoint{m.segX, m.segY, m.segPlane, nullptr};
        a->m_targetPoint = AgentPoint{m.targetX, m.targetY, m.targetPlane, nullptr};
        a->m_targetAgent = m.targetAgent;
        // 0 would read as not moving, so a sum that wraps to 0 becomes 1.
        a->m_timeStopMovement = NonZero(m.stopMove + delta);
        // A segment that ends somewhere other than the target, in place or plane, is one leg of a
        // detour.
        if (!SamePoint(a->m_segmentPoint, a->m_targetPoint))
            a->m_flags |= INTERNAL_FLAG_DETOUR;
    }
    if (m.stopRot)
        a->m_timeStopRotation = NonZero(m.stopRot + delta);
    a->BringUpToDate();
    a->ComputeAtCreation();
}

u32 RecvAdd(const void* msg, void*) {
    Context* c = ContextGet();
    const AddMsg m = ReadAdd(msg);
    if (const char* why = CheckAdd(c, m))
        return Refuse(0x20, m.id, why);
    // The factory is asked before the engine records anything, so a definition without a handler
    // leaves both worlds as they were.
    AgentClassInfo info{};
    c->def[m.def].factory(m.id, m.defData, 0, &info);
    if (!info.handler)
        return Refuse(0x20, m.id, "the definition gave no handler");
    TrackAdd(c, m.id);
    NotifyRegister(c, m.id, info.handler, info.defObject);
    CreateCopy(c, WORLD_SYNC, m);
    // Queued once for the two copies and delivered in Done, when both exist.
    NotifyQueue(c, NOTIFY_CREATE, m.id, 0, 0);
    CreateCopy(c, WORLD_ASYNC, m);
    return Done(c);
}

u32 RecvRemove(const void* msg, void*) {
    Context* c = ContextGet();
    const u32 id = CSlots(msg).U(0);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x21, id, "unknown agent");
    // The copies are not deleted here: DestroyAgent does that after the removal has been
    // delivered.
    sync->RemoveFromWorld();
    pred->RemoveFromWorld();
    return Done(c);
}

u32 RecvEvent(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0);
    // No agent can have id 0, since CheckAdd refuses it; here it asks for a clear instead of an
    // event.
    if (!id) {
        AgentClearAll(0);
        return Done(c);
    }
    const CAgent* sync = c->world[WORLD_SYNC].Get(id);
    if (sync)
        NotifyQueue(c, NOTIFY_EVENT, id, id, s.U(1));
    return Done(c);
}

u32 RecvPositionCheck(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0);
    const CAgent* sync = c->world[WORLD_SYNC].Get(id);
    if (!sync || sync->IsDestroying())
        return Refuse(0x23, id, "unknown agent");
    // XORs the raw bits of position, plane and velocity into one word; with a velocity of +0 on
    // both axes that is x ^ y ^ plane. A mismatch is only logged, and the copy is not corrected.
    u32 bits[5];
    memcpy(&bits[0], &sync->m_point.x, 4);
    memcpy(&bits[1], &sync->m_point.y, 4);
    bits[2] = sync->m_point.plane;
    memcpy(&bits[3], &sync->m_velocity[0], 4);
    memcpy(&bits[4], &sync->m_velocity[1], 4);
    const u32 sum = bits[0] ^ bits[1] ^ bits[2] ^ bits[3] ^ bits[4];
    if (sum != s.U(1) && !c->playerSyncWarningsOff)
        LogMsg(2, "Agent %u position out of sync with server", id);
    return Done(c);
}

u32 RecvDefData(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    CAgent *sync, *pred;
    if (!Both(c, s.U(0), &sync, &pred))
        return Refuse(0x24, s.U(0), "unknown agent");
    sync->m_defData = pred->m_defData = s.U(1);
    return Done(c);
}

u32 RecvFacing(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0), facing = s.U(3);
    const f32 x = s.F(1), y = s.F(2);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x25, id, "unknown agent");
    if (!Finite(x) || !Finite(y) || (facing & ~AGENT_FACING_MASK))
        return Refuse(0x25, id, "facing out of range");
    sync->SetFacingFrom(x, y, facing);
    // The predicted copy of an agent controlled here keeps its own facing; the server's value
    // reaches just the synchronised copy.
    if (!ControlledHere(c, id))
        pred->SetFacingFrom(x, y, facing);
    return Done(c);
}

u32 RecvFlags(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0), flags = s.U(1);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x26, id, "unknown agent");
    const bool invisibleChanges = ((sync->m_flags ^ flags) & AGENT_FLAG_INVISIBLE) != 0;
    if (invisibleChanges && sync->IsMoving())
        return Refuse(0x26, id, "visibility changes while the agent moves");
    sync->SetFlags(flags);
    // The predicted copy may still be moving when the synchronised one stands, so it is stopped
    // instead of the message being refused.
    if (((pred->m_flags ^ flags) & AGENT_FLAG_INVISIBLE) && pred->IsMoving())
        pred->MoveStop();
    pred->SetFlags(flags);
    return Done(c);
}

u32 RecvMaxSpeed(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0);
    const f32 speed = s.F(1);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x27, id, "unknown agent");
    if (!Finite(speed) || !(speed >= 0))
        return Refuse(0x27, id, "speed out of range");
    // Both copies are tested before either changes, so a refusal cannot leave just one of them at
    // the new speed. A copy without a valid target point has no move to finish and is skipped; one
    // with more than a unit to go rules out speed 0.
    for (const CAgent* a : {sync, pred})
        if (a->IsInWorld() && AgentPointIsValid(a->m_targetPoint) &&
            !MoveFits(a, a->m_targetPoint, speed, a->m_moveSpeed))
            return Refuse(0x27, id, "the move under way cannot go on at that speed");
    sync->SetMaxSpeed(speed);
    pred->SetMaxSpeed(speed);
    return Done(c);
}

u32 RecvStop(const void* msg, void*) {
    Context* c = ContextGet();
    const u32 id = CSlots(msg).U(0);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x28, id, "unknown agent");
    sync->MoveStop();
    pred->MoveStop();
    return Done(c);
}

u32 MoveMessage(const void* msg, u32 id, bool toAgent) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 agent = s.U(0);
    const AgentPoint target{s.F(1), s.F(2), s.U(3), nullptr};
    const u32 plane = s.U(4);
    // Slot 5 exists in message 0x2A but not in 0x29, so it is read only for a move to an agent.
    const u32 targetAgent = toAgent ? s.U(5) : 0;
    CAgent *sync, *pred;
    if (!Both(c, agent, &sync, &pred))
        return Refuse(id, agent, "unknown agent");
    if (!PointOk(c, target.x, target.y))
        return Refuse(id, agent, "target outside the world");
    // Asked beforehand because MoveTo refuses a target it cannot reach in one segment, and its
    // answer is not looked at below.
    if (!sync->IsInWorld() || !MoveFits(sync, target, sync->m_maxSpeed, sync->m_moveSpeed))
        return Refuse(id, agent, "the agent cannot make that move in one segment");
    // Only the synchronised copy gets the order. The plane from slot 4 is passed separately from
    // the target's own plane in slot 3.
    sync->MoveTo(target, targetAgent, true, plane);
    return Done(c);
}

u32 RecvMoveToPoint(const void* msg, void*) {
    return MoveMessage(msg, 0x29, false);
}

u32 RecvMoveToAgent(const void* msg, void*) {
    return MoveMessage(msg, 0x2A, true);
}

u32 RecvMoveSpeed(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0), facing = s.U(2);
    const f32 speed = s.F(1);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x2B, id, "unknown agent");
    if (!(speed >= AGENT_MIN_MOVE_SPEED && speed <= AGENT_MAX_MOVE_SPEED) || (facing & ~AGENT_FACING_MASK))
        return Refuse(0x2B, id, "speed or facing out of range");
    // No segment is started here: the new values are stored in the synchronised copy alone and its
    // movement is marked stale.
    sync->m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
    sync->m_moveSpeed = speed;
    sync->m_facing = facing;
    return Done(c);
}

u32 RecvTeleport(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0);
    const AgentPoint point{s.F(1), s.F(2), s.U(3), nullptr};
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x2C, id, "unknown agent");
    if (!PointOk(c, point.x, point.y))
        return Refuse(0x2C, id, "point outside the world");
    TrackRelease(c, id);
    // An agent controlled here is no exception: both copies are placed at the server's point.
    sync->Place(point);
    pred->Place(point);
    return Done(c);
}

u32 RecvRotateStop(const void* msg, void*) {
    Context* c = ContextGet();
    const u32 id = CSlots(msg).U(0);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x2D, id, "unknown agent");
    sync->RotateStop();
    if (!ControlledHere(c, id))
        pred->RotateStop();
    return Done(c);
}

u32 RecvRotate(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0);
    const f32 angle = s.F(1), rate = s.F(2);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x2E, id, "unknown agent");
    const bool infinite = std::isinf(angle);
    // An infinite angle of either sign is accepted; a finite one must lie within -pi to pi, so 3.5
    // is refused. NaN needs its own test because it would slip through both range comparisons,
    // while a NaN rate fails rate > 0.
    if (std::isnan(angle) || (!infinite && (angle < -(f32)M_PI || angle > (f32)M_PI)) || !(rate > 0))
        return Refuse(0x2E, id, "angle or rate out of range");
    sync->RotateTo(angle, rate);
    if (!ControlledHere(c, id))
        pred->RotateTo(angle, rate);
    return Done(c);
}

u32 RecvTeam(const void* msg, void*) {
    Context* c = ContextGet();
    const CSlots s(msg);
    const u32 id = s.U(0), team = s.U(1);
    CAgent *sync, *pred;
    if (!Both(c, id, &sync, &pred))
        return Refuse(0x2F, id, "unknown agent");
    sync->m_teamToken = team;
    pred->m_teamToken = team;
    // One notification serves both copies and carries the new team as its value.
    NotifyQueue(c, NOTIFY_TEAM, id, 0, team);
    return Done(c);
}

// The count includes the id entry in front, so R22 with its two fields has 3.
#define ROW(d) {d, (u32)std::size(d)}
#define RECV(d, h) {d, (u32)std::size(d), h}

const MsgSendRow s_send[] = {ROW(S0B), ROW(S0C)};
// A new message needs a description, a handler and a row here, which is what ties the two
// together.
const MsgRecvRow s_recv[] = {
    RECV(R1E, RecvTimeSync),      RECV(R1F, RecvTimeReset),   RECV(R20, RecvAdd),        RECV(R21, RecvRemove),
    RECV(R22, RecvEvent),         RECV(R23, RecvPositionCheck), RECV(R24, RecvDefData),  RECV(R25, RecvFacing),
    RECV(R26, RecvFlags),         RECV(R27, RecvMaxSpeed),    RECV(R28, RecvStop),       RECV(R29, RecvMoveToPoint),
    RECV(R2A, RecvMoveToAgent),   RECV(R2B, RecvMoveSpeed),   RECV(R2C, RecvTeleport),   RECV(R2D, RecvRotateStop),
    RECV(R2E, RecvRotate),        RECV(R2F, RecvTeam),
};
#undef RECV
#undef ROW

}  // namespace

}  // namespace IAgent

// The tables are constants with static storage, so what is returned stays usable for the whole
// run.
AgentMsgTables AgentMsgGetTables() {
    using namespace IAgent;
    return AgentMsgTables{s_send, (u32)std::size(s_send), s_recv, (u32)std::size(s_recv)};
}
