// The agent engine's records: the agent, its world's grid and timer queue, the notification
// queues, the tracking states and the per-thread context that holds them all.
#pragma once

#include <unordered_map>
#include <vector>

#include "Engine/Agent/Agent.h"
#include "Engine/Services/BitArray2d.h"

namespace IAgent {

constexpr f32 CELL_SIZE = 2048.0f;
constexpr u32 LINKS = 2;
constexpr f32 WORLD_MARGIN = 1024.0f;
constexpr u32 FAR_MS = 0x1FFFFFFF;
constexpr u32 MAX_DETOURS = 6;
constexpr u32 EVENT_BLOCK = 0x3F;
constexpr u32 MAX_AGENT_ID_DEFAULT = 8191;

struct CellRect {
    i8 x0, y0, x1, y1;  // x1 and y1 exclusive
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const CellRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// A set of agent ids, one bit each.
struct BitSet {
    std::vector<u32> words;
    void Set(u32 id) {
        if (words.size() <= id / 32)
            words.resize(id / 32 + 1, 0);
        words[id / 32] |= 1u << (id & 31);
    }
    void Clear(u32 id) {
        if (id / 32 < words.size())
            words[id / 32] &= ~(1u << (id & 31));
        while (!words.empty() && !words.back())
            words.pop_back();
    }
    void Reset() { std::fill(words.begin(), words.end(), 0u); }
};

struct World;
struct Context;

// A place in a world's timer queue: an agent's, or a timer link of another module (which the
// engine keeps for it, keyed by the link's address).
struct TimerNode {
    World* m_timerOwner = nullptr;
    u32 m_heapIndex = 0;
    u32 m_timerTarget = 0;
    // A link's address (null for an agent), its call and its place among the links due at one
    // time (the order in which they were scheduled).
    void* m_link = nullptr;
    void (*m_linkProc)(void* link) = nullptr;
    u32 m_linkSerial = 0;
};

class CAgent : public TimerNode {
public:
    u32 m_agentId = 0;
    u32 m_creator = 0;
    u32 m_defData = 0;
    u32 m_agentDef = 0;
    u32 m_flags = 0;
    u32 m_world = 0;
    CAgent* m_bindTarget = nullptr;
    u32 m_timeMapEvent = 0;
    u32 m_timeObstacleEvent = 0;
    u32 m_timeRadiusEvent = 0;
    u32 m_timeStopMovement = 0;
    u32 m_timeStopRotation = 0;
    u32 m_moveParam = 0;
    u32 m_rotateParam = 0;
    u32 m_timeUpdate = 0;
    f32 m_maxSpeed = 0;
    f32 m_moveSpeed = 1;
    u32 m_detourCount = 0;
    AgentPoint m_mapPoint{};
    AgentPoint m_point{};
    AgentPoint m_segmentPoint{};
    u32 m_targetAgent = 0;
    AgentPoint m_targetPoint{};
    u32 m_teleportQueueCount = 0;
    f32 m_velocity[2] = {0, 0};
    f32 m_facingAngle = 0;
    f32 m_direction[2] = {1, 0};
    u32 m_facing = 0;
    f32 m_rotationRate = 0;
    f32 m_targetAngle = 0;
    f32 m_boundingRadius = 0;
    u32 m_visibilityDefMask[2] = {0, 0};
    f32 m_visibilityRadius[2] = {0, 0};
    u32 m_visibilityRadiusCount = 0;
    u32 m_teamToken = 0;
    f32 m_teamRadius = 0;
    CellRect m_mapRect[LINKS] = {};
    u32 m_initialFacing = 0;
    u32 m_initialFlags = 0;
    f32 m_initialMoveSpeed = 0;

    Context* m_context = nullptr;

    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsRotating() const { return m_timeStopRotation != 0; }
    bool IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool IsDestroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }
    bool IsVisible() const { return !(m_flags & AGENT_FLAG_INVISIBLE); }
    World& GetWorld() const;
    u32 Now() const;

    // Where the agent is, and where it faces, at time t of its world.
    AgentPoint PositionAt(u32 t) const;
    f32 FacingAngleAt(u32 t);
    void BringUpToDate();
    // Facing from a vector by a facing mode.
    void SetFacingFrom(f32 x, f32 y, u32 facing);

    // Movement (AgAgent.cpp). A move answers false, changing nothing, when the speed cannot
    // reach the target within one segment.
    bool CanMoveTo(const AgentPoint& target) const;
    bool MoveTo(const AgentPoint& target, u32 targetAgent, bool setPlane, u32 plane);
    void MoveStop();
    void StopAt(const AgentPoint& point);
    void RotateTo(f32 targetAngle, f32 rate);
    void RotateStop();
    void EndRotationSilently();
    void Place(const AgentPoint& point);
    void SetFlags(u32 flags);
    bool SetMaxSpeed(f32 speed);
    void RemoveFromWorld();
    void PutInWorld(const AgentPoint& point);
    void OnTimer();
    void Reschedule();
    void ComputeAtCreation();
    // Whether the straight way to q is clear of agents and obstacles.
    bool ClearWay(const AgentPoint& p, const AgentPoint& q);

private:
    void StartSegment(const AgentPoint& s, bool detour, bool setFacing);
    bool UpdateObstacles();
    bool UpdateContacts(bool recalcAll, bool ignoreClosing);
    void UpdatePairStates(bool recalcAll, bool ignoreClosing);
    bool FindDetour(const AgentPoint& p, f32 cx, f32 cy, f32 combinedRadius, AgentPoint* out);
    void QueueNotify(u32 kind, u32 other, u32 value);
    void AfterPlace();
};

// The grid of one world (AgMap.cpp).
struct Grid {
    CellRect dims{};
    std::vector<BitSet> cells[LINKS];
    u32 reservedWords = 0;  // every cell holds room for ids below 32 x this

    void SetDims(const f32 worldDims[4]);
    // Makes room in every cell for the id, so that moving agents never allocate.
    void Reserve(u32 id);
    CellRect Clamp(CellRect r) const;
    bool Move(u32 link, u32 id, CellRect* current, CellRect next);
    void Query(u32 link, CellRect r, BitSet* out) const;
};
CellRect CircleRect(f32 x, f32 y, f32 r);
// Recomputes the agent's cells and its map event; true when either layer changed.
bool Relink(CAgent* agent);

struct World {
    std::vector<CAgent*> agents;  // by id; null for free ids
    BitArray2d pairs;             // 2-bit pair states; always 0 in the client
    Grid grid;
    // The timer queue (AgTimer.cpp): a min-heap by target time, then agent id, then the links.
    std::vector<TimerNode*> heap;
    u32 time = 0;
    bool advancing = false;
    bool errorRepsAtTime = false;
    u32 index = 0;

    CAgent* Get(u32 id) const { return id < agents.size() ? agents[id] : nullptr; }
};

// Timer queue (AgTimer.cpp).
void TimerSchedule(World& world, TimerNode* node, u32 target);
void TimerUnschedule(TimerNode* node);
// Frees the timer links the context keeps (their owners are not told).
void TimerFreeLinks(Context* context);
// Advances the world's clock, firing due events; the delay of the next one, or -1.
i32 TimerAdvance(Context* context, World& world, u32 elapsed);
void TimerReset(World& world, u32 time);

// Notifications (AgNotify.cpp).
struct NotifyEntry {
    AgentNotifyProc handler = nullptr;
    void* defObject = nullptr;
};
struct NotifyRecord {
    AgentNotifyProc handler;
    AgentNotify notify;
};
struct NotifyState {
    std::vector<NotifyEntry> entries;
    std::vector<NotifyRecord> queue[2];
    u32 current = 0;
    u32 delivering = 0;
};
void NotifyRegister(Context* context, u32 id, AgentNotifyProc handler, void* defObject);
void NotifyQueue(Context* context, u32 kind, u32 agent, u32 other, u32 value);
void NotifyDeliver(Context* context);
bool NotifyEmpty(const Context* context);

// Tracking (AgTrack.cpp).
struct HistoryEntry {
    u32 time;
    HistoryEntry* older;
    AgentPoint point;
    f32 velocity[2];
    f32 maxSpeed;
    f32 moveSpeed;
    u32 facing;
};
struct TrackState {
    u32 clientControlled = 0;
    HistoryEntry* history = nullptr;
    AgentPoint endPoint{};
    u32 endTime = 0;
};
constexpr u32 HISTORY_PAGE_ENTRIES = 256;
struct HistoryPage {
    HistoryEntry entries[HISTORY_PAGE_ENTRIES];
    u32 used = 0;
};
struct Track {
    std::vector<TrackState> states;  // by id
    std::vector<HistoryPage*> pages; // oldest first
    u32 agentCount = 0;
    u32 controlledAgent = 0;
    CMsgConn* conn = nullptr;
    u32 timeSinceSync = 0;
    u32 prevTimeSinceSync = 0;
    u32 remainder = 0;
    bool resyncing = false;
};
void TrackAdd(Context* context, u32 id);
void TrackRemove(Context* context, u32 id);
// The tracking step: an agent copy started a segment, stopped or was placed.
void TrackStep(CAgent* agent);
void TrackMark(Context* context, u32 id);
void TrackRelease(Context* context, u32 id);
void TrackReconcile(Context* context);
// After a time reset: every history starts afresh at the new time, from the copy it records.
void TrackRestart(Context* context);
void TrackFree(Context* context);
void Resync(Context* context, u32 id, bool withFacing);
// The clock-rate rule: the predicted milliseconds for elapsed real ones.
u32 ClockScale(Context* context, u32 elapsed);

struct DefRow {
    AgentClassFactory factory = nullptr;
    u32 zero = 0;
    f32 spacing = 0;
};

struct Context {
    BitSet scratchWay;
    BitSet scratchContact;
    u32 apiClearing = 0;
    DefRow def[AGENT_MAX_DEF_COUNT];
    NotifyState notify;
    World world[AGENT_WORLDS];
    f32 worldDims[4] = {0, 0, 0, 0};
    i32 syncOffset = 0;
    u32 playerSyncWarningsOff = 0;
    Track track;
    // Timer links of other modules on the synchronised clock, by address.
    std::unordered_map<void*, TimerNode*> links;
    u32 linkSerial = 0;
};

Context* ContextGet();
// The highest agent id the engine takes.
u32 MaxAgentId();
bool InWorldDims(const Context* context, f32 x, f32 y);
// Destroys both copies of an agent whose removal was delivered.
void DestroyAgent(Context* context, u32 id);
// Creates an agent in one world from an add message's values (AgMsg.cpp checks them first).
struct AddValues;
// Frees the engine's state.
void ContextFree(Context* context);

// The map's queries through the installed procedures or the open plane.
f32 MapObstacleTime(const Context* c, const AgentPoint& p, f32 vx, f32 vy, f32 radius, const f32 rect[4], f32 centre[2],
                    f32* obstacleRadius);
bool MapOnPath(const Context* c, AgentPoint* point);
f32 MapPathDistance(const Context* c, const AgentPoint& from, const AgentPoint& to, f32 maxDistance, u32 straight);
bool MapPlanesAlong(const Context* c, const AgentPoint& p, f32 sx, f32 sy, u32 plane);
u32 MapRoute(const Context* c, const AgentPoint& from, const AgentPoint& to, f32 maxDistance, u32 maxCount,
             AgentPoint* points);

inline bool SamePoint(const AgentPoint& a, const AgentPoint& b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}
inline bool SamePosition(const AgentPoint& a, const AgentPoint& b) {
    return a.x == b.x && a.y == b.y;
}
inline f32 DistSq(const AgentPoint& a, const AgentPoint& b) {
    const f32 dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
// a is not before b.
inline bool NotBefore(u32 a, u32 b) {
    return (i32)(a - b) >= 0;
}
inline u32 NonZero(u32 t) {
    return t ? t : 1;
}
// ceil(min(seconds * 1000, 60000)) ms, at least 1.
u32 EventMs(f32 seconds);

}  // namespace IAgent
