/*
 * Builds a crowded agent world, drives it with engine messages and turns what its timers and grids
 * do into a list of operations. The scene constructor makes its property context current first,
 * and agents and moves then enter through Deliver as raw message words. Record steps the scene one
 * millisecond at a time and has the recorder look at every world after each step; the recorder
 * compares the live agents with its last snapshot and appends the differences. One seeded
 * generator supplies the draws, so adding or reordering a draw changes everything after it.
 */
#include "Bench/AgentTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Tests/Support/MapFake.h"

namespace AgentBench {

namespace {

using namespace IAgent;

constexpr u32 OBSTACLES = 300;
constexpr u32 MOVES_PER_FRAME = 40;
constexpr f32 MOVE_REACH = 1500;  // a move's target lies within this of the agent on each axis
constexpr f32 EDGE = 200;         // targets and agents keep this far from the map's edges

void IgnoreNotify(const AgentNotify*) {}

void Factory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = IgnoreNotify;
}

struct Obstacle {
    f32 x, y, r;
};

// Takes 16 bits of a draw, so the result is one of 65,536 even steps from lo and stays below hi.
// For 80 to 400, a draw of 32768 gives 80 + 320 * 0.5 = 240.
f32 Uniform(std::minstd_rand& random, f32 lo, f32 hi) {
    return lo + (hi - lo) * (f32)(random() % 65536) / 65536.0f;
}

}  // namespace

u32 Bits(f32 v) {
    u32 b;
    memcpy(&b, &v, 4);
    return b;
}

// Pads the message with zeros to 64 words, so a handler that reads past count finds zeros. The
// first row whose desc[0] equals the message id takes it; an id without a row is dropped silently.
void Deliver(const u32* slots, u32 count) {
    u32 buffer[64] = {};
    memcpy(buffer, slots, count * 4);
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 i = 0; i < tables.recvCount; ++i)
        if (tables.recvRows[i].desc[0] == slots[0]) {
            tables.recvRows[i].handler(buffer, nullptr);
            return;
        }
}

AgentScene::AgentScene() {
    m_context = PropContextCreate(0);
    PropContextSet(m_context);
    AgentSetWorldDims(0, 0, MAP_SIZE, MAP_SIZE);
    TestSupport::MapFakeInstall();
    AgentDefRegister(1, Factory);
    std::vector<Obstacle> obstacles;
    // Centres keep 1,000 units from the edges and radii stay below 400, so at least 600 units
    // remain free between an obstacle and the map's edge.
    for (u32 i = 0; i < OBSTACLES; ++i) {
        const Obstacle o{Uniform(m_random, 1000, MAP_SIZE - 1000), Uniform(m_random, 1000, MAP_SIZE - 1000),
                         Uniform(m_random, 80, 400)};
        TestSupport::MapFakeAddObstacle(o.x, o.y, o.r);
        obstacles.push_back(o);
    }
    for (u32 id = 1; id <= AGENTS; ++id) {
        const f32 radius = Uniform(m_random, 15, 45);
        f32 x, y;
        // Draws again until the spot clears all obstacles by the agent's radius plus 1; other
        // agents are not tested, so agents may start overlapped. Even 300 obstacles at the largest
        // clearance, 400 + 45 + 1 = 446 units, cover under a fifth of the area, so a draw soon
        // succeeds.
        for (;;) {
            x = Uniform(m_random, EDGE, MAP_SIZE - EDGE);
            y = Uniform(m_random, EDGE, MAP_SIZE - EDGE);
            auto clear = [&](const Obstacle& o) { return std::hypot(x - o.x, y - o.y) > o.r + radius + 1; };
            if (std::all_of(obstacles.begin(), obstacles.end(), clear))
                break;
        }
        const f32 maxSpeed = Uniform(m_random, 100, 220);
        // The add message: a standing agent of definition 1 that collides.
        const u32 add[] = {0x20,       id,      0,       1,    AGENT_FLAG_COLLIDES,
                           Bits(x),    Bits(y), 0,       Bits(1), Bits(0),
                           1,          Bits(maxSpeed), Bits(1), Bits(radius), 0,
                           Bits(0),    0,       0,       0,    0,
                           Bits(0),    Bits(0), Bits(0), Bits(0), 0,
                           0,          Bits(0), Bits(0), 0};
        Deliver(add, sizeof(add) / 4);
    }
}

AgentScene::~AgentScene() {
    // The agents go while the map fake and the context are still in place; the context is unset
    // before it is destroyed.
    AgentClearAll(1);
    TestSupport::MapFakeUninstall();
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
}

void AgentScene::ServerMoves() {
    // Only the first call sees m_frame at 0 and moves every agent, ids 1 to 2000 in turn. Later
    // calls draw 40 ids, which may repeat, and an agent drawn twice gets both moves in order.
    const u32 count = m_frame++ ? MOVES_PER_FRAME : AGENTS;
    for (u32 i = 0; i < count; ++i) {
        const u32 id = count == AGENTS ? i + 1 : 1 + m_random() % AGENTS;
        f32 x, y;
        AgentGetPosition(&x, &y, id);
        const f32 tx = std::clamp(x + Uniform(m_random, -MOVE_REACH, MOVE_REACH), EDGE, MAP_SIZE - EDGE);
        const f32 ty = std::clamp(y + Uniform(m_random, -MOVE_REACH, MOVE_REACH), EDGE, MAP_SIZE - EDGE);
        const u32 move[] = {0x29, id, Bits(tx), Bits(ty), 0, 0};
        Deliver(move, 6);
    }
}

void AgentScene::Update(u32 ms) {
    AgentUpdate(ms);
}

void AgentScene::Sync(u32 ms) {
    const u32 sync[] = {0x1E, ms};
    Deliver(sync, 2);
}

void AgentScene::Frame() {
    ServerMoves();
    Update(FRAME_MS);
    Sync(FRAME_MS);
}

namespace {

// What the recorder last saw of one agent of one world.
struct Seen {
    // The target counts only while queued is true; Observe stores 0 otherwise.
    bool queued = false;
    u32 target = 0;
    CellRect rect[LINKS] = {};
};

class Recorder {
public:
    // Keeps the pointer without owning it, so the trace must outlive the recorder. The extra slot
    // lets ids from 1 to AGENTS index directly; slot 0 stays unused.
    explicit Recorder(AgentTrace* trace) : m_trace(trace) {
        for (u32 w = 0; w < AGENT_WORLDS; ++w)
            m_seen[w].resize(AGENTS + 1);
    }

    // Appends what the world's queue and grid did since the last look.
    void Observe(u32 w) {
        const World& world = ContextGet()->world[w];
        const u32 now = world.time;
        // The new time is recorded ahead of the firings it caused, so a replay moves its clock
        // first.
        if (now != m_time[w]) {
            m_trace->timers.push_back(TimerOp{OP_TIME, (u8)w, 0, now});
            m_time[w] = now;
        }
        std::vector<Seen>& seen = m_seen[w];
        // An agent that was due fired, unless it still waits at the same time (queued at the
        // clock's time by a message, with no advance since).
        m_fired.clear();
        for (u32 id = 1; id <= AGENTS; ++id) {
            const Seen& s = seen[id];
            const CAgent* a = world.Get(id);
            const bool queued = a && a->m_timerOwner == &world;
            // The signed difference keeps the order right when the clock wraps: target 5 at now
            // 0xFFFFFFFE gives 7, so it is not yet due.
            if (s.queued && (i32)(s.target - now) <= 0 && !(queued && a->m_timerTarget == s.target))
                m_fired.push_back(id);
        }
        std::sort(m_fired.begin(), m_fired.end(), [&](u32 a, u32 b) {
            const i32 d = (i32)(seen[a].target - seen[b].target);
            return d < 0 || (d == 0 && a < b);
        });
        for (u32 id : m_fired) {
            m_trace->timers.push_back(TimerOp{OP_FIRE, (u8)w, id, 0});
            // Forgetting the old entry makes an agent that queued itself again show up below as a
            // fresh schedule: fired at 100 and now waiting for 130 gives a fire, then a schedule
            // at 130.
            seen[id].queued = false;
            ++m_trace->firings;
        }
        for (u32 id = 1; id <= AGENTS; ++id) {
            Seen& s = seen[id];
            const CAgent* a = world.Get(id);
            const bool queued = a && a->m_timerOwner == &world;
            if (queued && !s.queued)
                m_trace->timers.push_back(TimerOp{OP_SCHEDULE, (u8)w, id, a->m_timerTarget});
            else if (queued && a->m_timerTarget != s.target)
                m_trace->timers.push_back(TimerOp{OP_RESCHEDULE, (u8)w, id, a->m_timerTarget});
            else if (!queued && s.queued)
                m_trace->timers.push_back(TimerOp{OP_UNSCHEDULE, (u8)w, id, 0});
            s.queued = queued;
            s.target = queued ? a->m_timerTarget : 0;
            for (u32 link = 0; link < LINKS; ++link) {
                // An agent that is gone counts as having a default rect, so losing its cells is
                // recorded as a relink too.
                const CellRect r = a ? a->m_mapRect[link] : CellRect{};
                if (!(r == s.rect[link])) {
                    m_trace->grid.push_back(GridOp{OP_RELINK, (u8)w, (u8)link, r, id});
                    s.rect[link] = r;
                }
            }
        }
        // Each event asks the grid for the agents near the one that fired: its reach in the
        // collision layer, and the agents whose reach covers its own cells.
        for (u32 id : m_fired) {
            // The loop above has refreshed these rects and recorded the relinks, so the queries
            // use the cells held after the event.
            const Seen& s = seen[id];
            if (!s.rect[1].Empty())
                m_trace->grid.push_back(GridOp{OP_QUERY, (u8)w, 0, s.rect[1], id});
            if (!s.rect[0].Empty())
                m_trace->grid.push_back(GridOp{OP_QUERY, (u8)w, 1, s.rect[0], id});
        }
    }

private:
    AgentTrace* m_trace;
    std::vector<Seen> m_seen[AGENT_WORLDS];
    u32 m_time[AGENT_WORLDS] = {};
    std::vector<u32> m_fired;
};

AgentTrace Record() {
    AgentTrace trace;
    Recorder recorder(&trace);
    AgentScene scene;
    memcpy(trace.worldDims, ContextGet()->worldDims, sizeof(trace.worldDims));
    // This look turns the state left by the constructor into schedules and relinks, so a replay
    // can start from empty structures.
    for (u32 w = 0; w < AGENT_WORLDS; ++w)
        recorder.Observe(w);
    // Millisecond by millisecond, so that each event is seen on its own: the clocks are
    // event-driven, and the events are those of whole frames.
    for (u32 frame = 0; frame < TRACE_FRAMES; ++frame) {
        scene.ServerMoves();
        for (u32 w = 0; w < AGENT_WORLDS; ++w)
            recorder.Observe(w);
        for (u32 ms = 0; ms < FRAME_MS; ++ms) {
            scene.Update(1);
            for (u32 w = 0; w < AGENT_WORLDS; ++w)
                recorder.Observe(w);
            scene.Sync(1);
            for (u32 w = 0; w < AGENT_WORLDS; ++w)
                recorder.Observe(w);
        }
    }
    trace.frames = TRACE_FRAMES;
    return trace;
}

}  // namespace

const AgentTrace& AgentTraceGet() {
    static const AgentTrace s_trace = Record();
    return s_trace;
}

}  // namespace AgentBench
