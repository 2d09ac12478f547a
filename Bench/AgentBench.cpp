// The agent engine's timer queues and grids against peers, on the trace of 2,000 agents moving
// and colliding (AgentTrace.h), and the engine's frame step on the same world.
//   AgentTimers: the trace's schedules, reschedules, removals and firings of both worlds, on our
//     queue (a binary heap of the agents themselves) and on Boost.Heap's mutable 4-ary heap of
//     (time, id) nodes with a handle per agent. Both order by time, then id; the firing order is
//     checked against the trace before timing.
//   AgentGrid: the trace's relinks and rectangle queries, on our bit-set cells and on a
//     Boost.Geometry R-tree (quadratic, 16 a node) of each agent's cell rectangle per layer.
//     Every query's id set is checked to be the same on both before timing.
//   AgentUpdate: the engine's whole frame step (the server's moves, the predicted world's
//     update, the time sync) over the trace's 500 frames: ms a frame, and timer events a second
//     (the trace's firings of both worlds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/heap/d_ary_heap.hpp>
#include <chrono>
#include <memory>

#include "Bench/AgentTrace.h"

namespace {

using namespace AgentBench;
using IAgent::CellRect;
using IAgent::LINKS;

// ---- Timers -------------------------------------------------------------------------------------

struct OursTimers {
    // The heap holds pointers to the agents in the vectors below, so those vectors must not be
    // resized once a replay has begun.
    IAgent::World worlds[AGENT_WORLDS];
    std::vector<IAgent::CAgent> agents[AGENT_WORLDS];

    OursTimers() {
        for (u32 w = 0; w < AGENT_WORLDS; ++w) {
            // Ids index the vector directly, so id AGENTS needs one slot more than the count.
            agents[w].resize(AGENTS + 1);
            for (u32 id = 0; id <= AGENTS; ++id)
                agents[w][id].m_agentId = id;
            // Reserved here because TimersBench builds the queue with timing paused, which keeps
            // the heap's growth out of the measurement.
            worlds[w].heap.reserve(AGENTS);
        }
    }
    // Applies the operations in trace order and reports each fired id to onFire. The fired agent
    // is taken from the heap, not from the operation, which is what lets FiresAsTraced compare the
    // two.
    template <class OnFire>
    void Replay(const std::vector<TimerOp>& ops, OnFire&& onFire) {
        for (const TimerOp& op : ops) {
            IAgent::World& world = worlds[op.world];
            switch (op.kind) {
            case OP_TIME:
                // The engine's queue works with a current time per world; the Boost queue compares
                // targets only with each other and skips this operation.
                world.time = op.value;
                break;
            case OP_SCHEDULE:
            case OP_RESCHEDULE:
                // One call serves both kinds, as the agent itself is the heap entry and no
                // separate handle has to be kept.
                IAgent::TimerSchedule(world, &agents[op.world][op.id], op.value);
                break;
            case OP_UNSCHEDULE:
                IAgent::TimerUnschedule(&agents[op.world][op.id]);
                break;
            case OP_FIRE: {
                // The trace must fire only while the world has a queued agent, since front() on an
                // empty heap is undefined.
                auto* top = static_cast<IAgent::CAgent*>(world.heap.front());
                onFire(top->m_agentId);
                IAgent::TimerUnschedule(top);
                break;
            }
            }
        }
    }
};

// Carries the id because the heap stores copies of nodes, not agents; the id is also what a firing
// reports.
struct TimerNode {
    u32 target;
    u32 id;
};
// The heap's "less": fires later (the clock may wrap), then the larger id.
struct FiresLater {
    bool operator()(const TimerNode& a, const TimerNode& b) const {
        // The signed difference orders times across the clock's wrap: target 5 against 0xFFFFFFFB
        // gives 10, so 5 is the later one. This holds while the targets in a queue lie less than
        // 2^31 apart.
        const i32 d = (i32)(a.target - b.target);
        // Boost keeps the greatest element on top, so calling the later node "less" brings the
        // earliest to the top. On equal times the smaller id comes first.
        return d > 0 || (d == 0 && a.id > b.id);
    }
};
using BoostQueue = boost::heap::d_ary_heap<TimerNode, boost::heap::arity<4>, boost::heap::mutable_<true>,
                                           boost::heap::compare<FiresLater>>;

struct BoostTimers {
    BoostQueue queues[AGENT_WORLDS];
    // The handle of each agent's node, by id. It is valid from the push until the node is erased
    // or popped, so rescheduling and unscheduling rely on the trace naming only queued agents.
    std::vector<BoostQueue::handle_type> handles[AGENT_WORLDS];

    BoostTimers() {
        for (u32 w = 0; w < AGENT_WORLDS; ++w) {
            queues[w].reserve(AGENTS);
            handles[w].resize(AGENTS + 1);
        }
    }
    template <class OnFire>
    void Replay(const std::vector<TimerOp>& ops, OnFire&& onFire) {
        for (const TimerOp& op : ops) {
            BoostQueue& queue = queues[op.world];
            switch (op.kind) {
            case OP_TIME:
                break;
            case OP_SCHEDULE:
                handles[op.world][op.id] = queue.push(TimerNode{op.value, op.id});
                break;
            case OP_RESCHEDULE: {
                const BoostQueue::handle_type h = handles[op.world][op.id];
                const TimerNode next{op.value, op.id};
                // If the present node fires later than the new one, its priority rises: moving
                // from 100 to 80 calls increase, and from 80 to 100 calls decrease. Boost requires
                // the call to match the direction, or the heap order breaks.
                if (FiresLater()(*h, next))
                    queue.increase(h, next);
                else
                    queue.decrease(h, next);
                break;
            }
            case OP_UNSCHEDULE:
                queue.erase(handles[op.world][op.id]);
                break;
            case OP_FIRE:
                onFire(queue.top().id);
                // The agent's handle goes stale here and stays so until its next schedule
                // overwrites it.
                queue.pop();
                break;
            }
        }
    }
};

// Whether the queue fires every agent the trace fired, in the trace's order.
template <class Queue>
bool FiresAsTraced(const AgentTrace& trace) {
    // Replays the trace on a fresh queue and collects the ids it fires, then the ids the trace
    // recorded. Comparing the vectors checks both the order and the number of firings.
    std::vector<u32> fired;
    Queue queue;
    queue.Replay(trace.timers, [&](u32 id) { fired.push_back(id); });
    std::vector<u32> traced;
    for (const TimerOp& op : trace.timers)
        if (op.kind == OP_FIRE)
            traced.push_back(op.id);
    return fired == traced;
}

template <class Queue>
void TimersBench(benchmark::State& state) {
    const AgentTrace& trace = AgentTraceGet();
    // Runs outside the timed loop, each time the library calls this function.
    if (!FiresAsTraced<Queue>(trace)) {
        state.SkipWithError("the firing order differs from the trace");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh queue, since a replay changes it. Building and destroying
        // it are kept out of the timing.
        auto queue = std::make_unique<Queue>();
        state.ResumeTiming();
        u64 sum = 0;
        // Summing the ids gives each firing a visible result, so the compiler cannot drop the
        // work.
        queue->Replay(trace.timers, [&](u32 id) { sum += id; });
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        queue.reset();
        state.ResumeTiming();
    }
    // kIsRate divides by the measured time, so the total covers the operations of all iterations.
    state.counters["ops/s"] = benchmark::Counter((double)trace.timers.size() * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["ops"] = (double)trace.timers.size();
}

void AgentTimersOurs(benchmark::State& state) {
    TimersBench<OursTimers>(state);
}

void AgentTimersBoost(benchmark::State& state) {
    TimersBench<BoostTimers>(state);
}

// ---- Grid ---------------------------------------------------------------------------------------

struct OursGrid {
    IAgent::Grid grids[AGENT_WORLDS];
    // The rectangle each agent is linked with now, per world and layer. Replay hands Move the
    // address of this slot together with the new rectangle and does not write the slot itself.
    std::vector<CellRect> rects[AGENT_WORLDS][LINKS];
    IAgent::BitSet found;

    explicit OursGrid(const AgentTrace& trace) {
        for (u32 w = 0; w < AGENT_WORLDS; ++w) {
            grids[w].SetDims(trace.worldDims);
            grids[w].Reserve(AGENTS);
            for (u32 link = 0; link < LINKS; ++link)
                rects[w][link].resize(AGENTS + 1);
        }
        // Enough words for bits 0 to AGENTS: with 2,000 agents, 2000 / 32 + 1 = 63 words hold
        // 2,016 bits.
        found.words.reserve(AGENTS / 32 + 1);
    }
    template <class OnIds>
    void Replay(const std::vector<GridOp>& ops, OnIds&& onId) {
        for (const GridOp& op : ops) {
            IAgent::Grid& grid = grids[op.world];
            if (op.kind == OP_RELINK) {
                grid.Move(op.link, op.id, &rects[op.world][op.link][op.id], op.rect);
                continue;
            }
            grid.Query(op.link, op.rect, &found);
            for (u32 w = 0; w < found.words.size(); ++w)
                for (u32 bits = found.words[w]; bits; bits &= bits - 1)
                    onId(w * 32 + (u32)__builtin_ctz(bits));
            // This makes 0 a separator for QueryAnswers, so no linked agent may have id 0.
            onId(0);  // the end of a query's ids
        }
    }
};

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using CellPoint = bg::model::point<int, 2, bg::cs::cartesian>;
using CellBox = bg::model::box<CellPoint>;
using RtreeEntry = std::pair<CellBox, u32>;
using Rtree = bgi::rtree<RtreeEntry, bgi::quadratic<16>>;

// The closed box of a half-open cell rectangle.
CellBox BoxOf(const CellRect& r) {
    // The R-tree's intersects also counts boxes that merely touch. Columns 3 up to but excluding 5
    // become 3 to 4, so a neighbour starting at 5 does not match. An empty rectangle would come
    // out inverted, so Replay tests for that before it inserts or removes.
    return CellBox(CellPoint(r.x0, r.y0), CellPoint(r.x1 - 1, r.y1 - 1));
}

struct RtreeGrid {
    Rtree trees[AGENT_WORLDS][LINKS];
    // The tree removes an entry only by its exact value, so the box last inserted for each agent
    // has to be remembered.
    std::vector<CellRect> rects[AGENT_WORLDS][LINKS];
    std::vector<RtreeEntry> found;

    // Takes the trace only so that QueryAnswers and GridBench can construct either index in the
    // same way.
    explicit RtreeGrid(const AgentTrace&) {
        for (u32 w = 0; w < AGENT_WORLDS; ++w)
            for (u32 link = 0; link < LINKS; ++link)
                rects[w][link].resize(AGENTS + 1);
        found.reserve(AGENTS);
    }
    template <class OnIds>
    void Replay(const std::vector<GridOp>& ops, OnIds&& onId) {
        for (const GridOp& op : ops) {
            Rtree& tree = trees[op.world][op.link];
            if (op.kind == OP_RELINK) {
                CellRect& current = rects[op.world][op.link][op.id];
                // An empty rectangle was never inserted, so there is nothing to remove. The
                // removal must come before the slot is overwritten below.
                if (!current.Empty())
                    tree.remove(RtreeEntry(BoxOf(current), op.id));
                if (!op.rect.Empty())
                    tree.insert(RtreeEntry(BoxOf(op.rect), op.id));
                current = op.rect;
                continue;
            }
            // The query appends through back_inserter, so the previous answer has to go first.
            found.clear();
            tree.query(bgi::intersects(BoxOf(op.rect)), std::back_inserter(found));
            for (const RtreeEntry& e : found)
                onId(e.second);
            onId(0);
        }
    }
};

// Each query's ids, sorted.
template <class Index>
std::vector<std::vector<u32>> QueryAnswers(const AgentTrace& trace) {
    // Starts with one open list; each 0 from Replay sorts the open list and begins another. The
    // sort is needed because the two indexes report their ids in different orders.
    std::vector<std::vector<u32>> answers(1);
    Index index(trace);
    index.Replay(trace.grid, [&](u32 id) {
        if (id) {
            answers.back().push_back(id);
            return;
        }
        std::sort(answers.back().begin(), answers.back().end());
        answers.emplace_back();
    });
    // Drops the list opened after the last query: three queries leave four lists here.
    answers.pop_back();
    return answers;
}

template <class Index>
void GridBench(benchmark::State& state) {
    const AgentTrace& trace = AgentTraceGet();
    // Static, so the comparison runs once for each Index type, however often the library calls the
    // function.
    static const bool s_same = QueryAnswers<OursGrid>(trace) == QueryAnswers<RtreeGrid>(trace);
    if (!s_same) {
        state.SkipWithError("the grid and the R-tree answer different id sets");
        return;
    }
    u64 found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Built afresh with timing paused, because the relinks of one replay would carry over into
        // the next.
        auto index = std::make_unique<Index>(trace);
        state.ResumeTiming();
        u64 sum = 0;
        index->Replay(trace.grid, [&](u32 id) { sum += id; });
        found += sum;
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(found);
    u64 queries = 0;
    // The comparison adds 1 for a query and 0 for a relink; the relink count below is the
    // remainder.
    for (const GridOp& op : trace.grid)
        queries += op.kind == OP_QUERY;
    state.counters["ops/s"] = benchmark::Counter((double)trace.grid.size() * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["relinks"] = (double)(trace.grid.size() - queries);
    state.counters["queries"] = (double)queries;
}

void AgentGridOurs(benchmark::State& state) {
    GridBench<OursGrid>(state);
}

void AgentGridRtree(benchmark::State& state) {
    GridBench<RtreeGrid>(state);
}

// ---- Frame step ---------------------------------------------------------------------------------

void AgentUpdateOurs(benchmark::State& state) {
    const AgentTrace& trace = AgentTraceGet();
    // Time summed by hand over the frame loops alone, for the per-frame and per-second counters
    // below.
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration starts from a new scene, as stepping the frames changes it.
        auto scene = std::make_unique<AgentScene>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (u32 frame = 0; frame < trace.frames; ++frame)
            scene->Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    const double frames = (double)trace.frames * state.iterations();
    // For example, 4 iterations of 500 frames in 3 seconds give 3000 / 2000 = 1.5 ms a frame.
    state.counters["ms/frame"] = seconds * 1000 / frames;
    // The firings are those recorded in the trace, not counted in this run, so the figure relies
    // on the scene repeating the traced run.
    state.counters["events/s"] = (double)trace.firings * state.iterations() / seconds;
    state.counters["events/frame"] = (double)trace.firings / trace.frames;
}

}  // namespace

// The part of the name before the slash is shared by both sides of a comparison, so one benchmark
// filter can select the pair.
BENCHMARK(AgentTimersOurs)->Name("AgentTimers/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AgentTimersBoost)->Name("AgentTimers/boost")->Unit(benchmark::kMillisecond);
BENCHMARK(AgentGridOurs)->Name("AgentGrid/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AgentGridRtree)->Name("AgentGrid/rtree")->Unit(benchmark::kMillisecond);
BENCHMARK(AgentUpdateOurs)->Name("AgentUpdate/ours")->Unit(benchmark::kMillisecond);
