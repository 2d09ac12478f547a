// The agent engine: every agent of the world (characters, gadgets, items on the ground) held
// twice, as the game server's synchronised copy (world 0), moved only by the server's agent
// messages, and as the predicted copy (world 1), moved at once by the client's own requests and
// pulled back to the synchronised copy when the two drift apart. Movement is event-driven: each
// agent moves along straight segments, and every event that can change its course is computed
// ahead and fired by its world's timer queue.
//
// Every operation works on the calling thread's engine state (property slot PROP_SLOT_AGENT),
// on the event thread only. Getters answer from the predicted world at the predicted clock.
#pragma once

#include <cstdint>

#include "Base/Rtl/Types.h"
#include "Net/Msg/MsgChannel.h"

struct CMsgConn;

constexpr u32 AGENT_MAX_DEF_COUNT = 9;  // definitions 1..8 are usable
constexpr u32 AGENT_FACING_MASK = 0xF;
constexpr f32 AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr f32 AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr f32 AGENT_DEF_SPACING = 56.0f;
constexpr u32 AGENT_SEGMENT_MAX_MS = 0x3FFFFF;

enum : u32 {
    WORLD_SYNC = 0,
    WORLD_ASYNC = 1,
    AGENT_WORLDS = 2,
};

// Flag bits of an agent. The low 16 come from the server.
enum : u32 {
    AGENT_FLAG_COLLIDES = 0x1,
    AGENT_FLAG_INVISIBLE = 0x2,
    AGENT_FLAG_TURN_WHILE_MOVING = 0x4,
    AGENT_FLAG_NO_EARLY_STOP = 0x8,
    INTERNAL_FLAG_DESTROYING = 0x10000,
    INTERNAL_FLAG_IN_WORLD = 0x20000,
    INTERNAL_FLAG_DETOUR = 0x40000,
    INTERNAL_FLAG_MOVEMENT_STALE = 0x80000,
    AGENT_FLAG_KEPT_BITS = 0x3F0000,  // bits the server's flag message leaves alone
};

// Notification kinds.
enum : u32 {
    NOTIFY_CREATE = 0,
    NOTIFY_REMOVE = 1,
    NOTIFY_EVENT = 2,
    NOTIFY_TEAM = 3,
    NOTIFY_MOVE_ENDED = 4,
    NOTIFY_ARRIVED = 5,
    NOTIFY_ROTATION_ENDED = 6,
    NOTIFY_TURNED = 7,
};

// A point of the map as the engine keeps it; x and y both +infinity is no point.
struct AgentPoint {
    f32 x;
    f32 y;
    u32 plane;
    const void* trapezoid;  // the pathing map's cached cell, null when unknown
};

AgentPoint AgentInvalidPoint();
bool AgentPointIsValid(const AgentPoint& point);

// What a definition's handler receives: the record from the kind on.
struct AgentNotify {
    u32 code;
    u32 targetAgent;
    u32 agentDef;
    void* defObject;
    u32 otherAgent;
    u32 otherDef;
    void* otherDefObject;
    u32 value;
};
using AgentNotifyProc = void (*)(const AgentNotify* notify);

// A definition's answer for a new agent of the synchronised world.
struct AgentClassInfo {
    AgentNotifyProc handler;
    void* defObject;
    f32 visibilityRadius[2];  // largest first, 0 ends; the client's definitions give none
    u32 visibilityDefMask[2];
};
using AgentClassFactory = void (*)(u32 agentId, u32 defData, u32 creator, AgentClassInfo* info);

// Definition 1..8 (anything else is fatal).
void AgentDefRegister(u32 agentDef, AgentClassFactory factory);

// Per-frame step by the frame's elapsed milliseconds; returns -1.
i32 AgentUpdate(u32 elapsedMs);
// Removes every agent of both worlds; with flush, delivers the removals and frees the records.
void AgentClearAll(u32 flush);
void AgentSuppressSyncWarnings();

// Queries of the predicted world (an id without a live predicted agent is fatal).
void AgentGetDirection(f32* x, f32* y, u32 agentId);
void AgentGetLocation(AgentPoint* point, u32 agentId);
void AgentGetPosition(f32* x, f32* y, u32 agentId);
u32 AgentGetTeamToken(u32 agentId);
void AgentGetVelocity(f32* x, f32* y, u32 agentId);
f32 AgentGetFacingAngle(u32 agentId);
u32 AgentGetFlags(u32 agentId);
// The synchronised world's definition and definition object; false and zeros when absent.
bool AgentGetDef(u32 agentId, u32* agentDef, void** defObject);
// True when the predicted world has the agent and it is not being destroyed. Never fatal.
bool AgentValidate(u32 agentId);
// The synchronised clock and the predicted clock.
u32 AgentGetTime();
u32 AgentGetPredictedTime();
// Timer links of other modules on the synchronised clock: onTimer (link) is called once when
// the server's time messages bring the clock to due (a time already passed: at the next
// advance). Scheduling a link again moves it; cancelling takes it out (an unknown link is
// ignored). Links due at one time fire after the agents, in the order they were scheduled.
void AgentTimerSchedule(void* link, u32 due, void (*onTimer)(void* link));
void AgentTimerCancel(void* link);

// Requests of the client: they change the predicted copy; the server's answer moves the
// synchronised one. A request the engine cannot carry out (no position, a target outside the
// world, a speed that cannot reach it) is refused with false and logged.
bool AgentMoveTo(u32 agentId, const AgentPoint& target, f32 moveSpeed, u32 facing, u32 value);
void AgentMoveStop(u32 agentId, u32 value);
bool AgentRotateTo(u32 agentId, f32 targetAngle, f32 rotationRate, u32 value);
void AgentRotateStop(u32 agentId, u32 value);
void AgentSetFacing(u32 agentId, f32 x, f32 y, u32 facing);
void AgentReleaseControl(u32 agentId);
void AgentResyncAll();
// The player's controlled agent, 0 when none.
u32 AgentGetControlledAgent();
bool AgentIsClientControlled(u32 agentId);

// The connection on which the clock-state messages go; null sends nothing.
void AgentSetConnection(CMsgConn* conn);
// The map's extent; the engine's world is that rectangle grown by 1,024 on every side. A
// rectangle whose grid would not fit the cells' signed bytes is refused (false, logged).
bool AgentSetWorldDims(f32 x0, f32 y0, f32 x1, f32 y1);
void AgentGetWorldDims(f32 dims[4]);

// The map's queries that movement asks. A null member answers for an open plane: no
// obstacle, every point on the pathing map, straight distances, one plane.
struct AgentMapProcs {
    // Seconds until a circle moving with the velocity first touches an obstacle inside the
    // rectangle (x0, y0, x1, y1), or +infinity; never negative.
    f32 (*mapQueryObstacleTime)(const AgentPoint* position, f32 vx, f32 vy, f32 radius, const f32 rect[4],
                                f32 centre[2], f32* obstacleRadius);
    bool (*mapPointOnPath)(AgentPoint* point);
    f32 (*mapQueryPathDistance)(const AgentPoint* from, const AgentPoint* to, f32 maxDistance, u32 straight);
    // The pathing points crossed along a straight step; false when none could be given.
    bool (*mapQueryPlanesAlong)(const AgentPoint* point, f32 stepX, f32 stepY, u32 flag, u32 maxCount, u32* count,
                                AgentPoint* points);
    // A route of at most maxCount points towards `to`, in travel order; the count, 0 when none.
    u32 (*mapQueryRoute)(const AgentPoint* from, const AgentPoint* to, f32 maxDistance, u32 maxCount,
                         AgentPoint* points);
};
// Null restores the open plane.
void AgentSetMapProcs(const AgentMapProcs* procs);
// The map's answers as the procedures give them, or the open plane's: the pathing points along
// a step (the step's end), a route (the end point), a path distance (the straight one), whether
// a point is on the pathing map (always). Counts never pass maxCount.
u32 AgentMapPointsAlong(const AgentPoint& from, f32 stepX, f32 stepY, u32 maxCount, AgentPoint* points);
u32 AgentMapRoute(const AgentPoint& from, const AgentPoint& to, f32 maxDistance, u32 maxCount, AgentPoint* points);
f32 AgentMapPathDistance(const AgentPoint& from, const AgentPoint& to, f32 maxDistance);
bool AgentMapPointOnPath(AgentPoint* point);

// The game channel's agent messages: 2 send rows (0x0B, 0x0C) and 18 receive rows (0x1E..0x2F)
// with their handlers, for the channel's registration.
struct AgentMsgTables {
    const MsgSendRow* sendRows;
    u32 sendCount;
    const MsgRecvRow* recvRows;
    u32 recvCount;
};
AgentMsgTables AgentMsgGetTables();
