// The agent benchmarks' world and its recorded trace. The world: 2,000 colliding agents on a
// 32,768-unit map with circular obstacles, which the server sends wandering (a move to a point
// near each agent at the start, then 40 new moves a frame), run by the engine in a property
// context of its own at 16-ms frames. The trace: what the engine's timer queues and grids did
// while it ran, observed after every millisecond of either clock, for replay on our structures
// and on the peers'.
#pragma once

#include <random>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Agent/AgInternal.h"

namespace AgentBench {

// A float's bits as a message word.
u32 Bits(f32 v);
// Hands a message (at most 64 words) to the engine's receive row of its id, as the message layer
// decodes it.
void Deliver(const u32* slots, u32 count);

constexpr u32 AGENTS = 2000;
constexpr f32 MAP_SIZE = 32768;
constexpr u32 FRAME_MS = 16;
constexpr u32 TRACE_FRAMES = 500;  // 8 s of both clocks

class AgentScene {
public:
    AgentScene();
    ~AgentScene();
    AgentScene(const AgentScene&) = delete;
    AgentScene& operator=(const AgentScene&) = delete;

    // The server's moves of the next frame.
    void ServerMoves();
    // The predicted world's frame step, and the server's time sync for the same time.
    void Update(u32 ms);
    void Sync(u32 ms);
    // One whole frame: the moves, the update, the sync.
    void Frame();

private:
    PropContext* m_context = nullptr;
    std::minstd_rand m_random{74};
    u32 m_frame = 0;
};

enum : u8 {
    OP_TIME,        // the world's clock is now `value`
    OP_SCHEDULE,    // the agent enters the queue at `value`
    OP_RESCHEDULE,  // the queued agent moves to `value`
    OP_UNSCHEDULE,  // the queued agent leaves the queue
    OP_FIRE,        // the earliest agent (`id`, by time then id) fires and leaves the queue
};

struct TimerOp {
    u8 kind;
    u8 world;
    u32 id;
    u32 value;
};

enum : u8 {
    OP_RELINK,  // the agent's cells of the layer are now `rect` (empty: none)
    OP_QUERY,   // the agents whose cells of the layer meet `rect`
};

struct GridOp {
    u8 kind;
    u8 world;
    u8 link;
    IAgent::CellRect rect;
    u32 id;
};

struct AgentTrace {
    std::vector<TimerOp> timers;
    std::vector<GridOp> grid;
    f32 worldDims[4] = {};
    u32 firings = 0;  // timer events of both worlds
    u32 frames = 0;
};

// Recorded on first use.
const AgentTrace& AgentTraceGet();

}  // namespace AgentBench
