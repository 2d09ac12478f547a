// The agent views' spatial queries and trigger clock against peers.
//   ViewQuery: 2,000 views of radius 20..60 wander over a 48,000-unit map; each frame every view
//     moves, the views within 5,000 units of the camera are gathered, one pick is cast from the
//     camera and 20 rectangles are queried. Ours: the manager's partition (the moves as the
//     manager's update places views, the gather's cells around the eye, the manager's pick and
//     region queries). The peer: a Boost.Geometry R-tree (quadratic, 16 a node) of the views'
//     bounding boxes, a box removed and inserted per move, the gather a box query filtered by
//     distance, the pick a query of the boxes that meet the ray's box tested with the same
//     cylinder test in id order, the rectangles box queries. Both give the same ids each frame
//     (checked before timing; the region answers of both filtered to the boxes that meet the
//     rectangle).
//   AvTriggers: a trace of schedules over 0..2 s, 30% of them cancelled, fired as a 16-ms clock
//     passes them. Ours: the trigger queue with its pool. The peer: Boost.Heap's mutable 4-ary heap
//     of (time, serial) nodes with a handle each. Both fire the same set at each step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/heap/d_ary_heap.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvUtil.h"

namespace {

using IAgentView::CAgentView;

// ---- ViewQuery ------------------------------------------------------------------------------------

constexpr u32 VIEWS = 2000;
constexpr u32 FRAMES = 64;
constexpr u32 RECTS = 20;
constexpr f32 MAP = 48000.0f;
constexpr f32 GATHER = 5000.0f;
// The peer's ray starts with this length. AvManagerPick is given none, and SameAnswers checks that
// both sides still pick the same view.
constexpr f32 PICK_LENGTH = 5000.0f;

// A view reduced to what the queries need: an agent id, a radius and a height of twice the radius.
// The peer's pick repeats that height as a span from -2r to 0, so the two must change together.
// Animate adds no models and leaves the gather little else to do.
class BenchView : public CAgentView {
public:
    BenchView(u32 id, f32 radius) : CAgentView(0, AV_TYPE_GADGET) {
        m_agentId = id;
        m_extents[1][0] = radius;
        m_extents[1][1] = 2 * radius;
    }
    bool Animate(bool, f32, TArray<HGrModel>*) override { return false; }
};

struct Frame {
    std::vector<std::array<f32, 2>> positions;  // per view
    f32 eye[3], target[3];
    std::vector<std::array<f32, 4>> rects;
};

// The input both sides share: radii fixed per view, and positions, camera and rectangles per
// frame. Index i here belongs to agent id i + 1.
struct Scene {
    std::vector<f32> radius;
    std::vector<Frame> frames;
};

// Built once from a fixed seed, so both sides and every run see the same views and frames. The
// order of the draws is part of the data.
const Scene& SceneGet() {
    static const Scene s_scene = [] {
        Scene s;
        std::mt19937 rng(11);
        std::uniform_real_distribution<f32> unit(0, 1);
        std::vector<std::array<f32, 2>> pos(VIEWS), vel(VIEWS);
        for (u32 i = 0; i < VIEWS; ++i) {
            s.radius.push_back(20 + 40 * unit(rng));
            pos[i] = {1000 + (MAP - 2000) * unit(rng), 1000 + (MAP - 2000) * unit(rng)};
            vel[i] = {-50 + 100 * unit(rng), -50 + 100 * unit(rng)};
        }
        for (u32 f = 0; f < FRAMES; ++f) {
            Frame frame;
            for (u32 i = 0; i < VIEWS; ++i) {
                for (u32 k = 0; k < 2; ++k) {
                    pos[i][k] += vel[i][k];
                    // The turn comes after the step, so a view may overshoot the margin by up to
                    // 50 units and comes back on the next frame: 1020 at speed -50 goes to 970,
                    // turns, and returns to 1020. It never leaves the map.
                    if (pos[i][k] < 1000 || pos[i][k] > MAP - 1000)
                        vel[i][k] = -vel[i][k];
                }
                frame.positions.push_back(pos[i]);
            }
            // The eye lies between 7,400 and 39,400 on both axes, so the 5,000-unit gather circle
            // stays inside the map. It is sqrt(600² + 600² + 400²), about 938 units, from its
            // target.
            const f32 cx = 8000 + 32000 * unit(rng), cy = 8000 + 32000 * unit(rng);
            frame.eye[0] = cx - 600;
            frame.eye[1] = cy - 600;
            frame.eye[2] = -400;
            frame.target[0] = cx;
            frame.target[1] = cy;
            frame.target[2] = 0;
            for (u32 r = 0; r < RECTS; ++r) {
                const f32 x = MAP * unit(rng), y = MAP * unit(rng);
                // Sides run from 500 to 3,500 units. A rectangle that starts near the far edges
                // may reach past the map.
                frame.rects.push_back({x, y, x + 500 + 3000 * unit(rng), y + 500 + 3000 * unit(rng)});
            }
            s.frames.push_back(frame);
        }
        return s;
    }();
    return s_scene;
}

// Boxes are min x, min y, max x, max y. The comparisons include equality, so boxes that only touch
// do meet, as with the tree's intersects predicate; a strict test here would make the two sides
// differ.
bool BoxMeets(const f32 a[4], const f32 b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// Must give the same box as RtreeQuery::Box, since the region answers are compared id by id.
void ViewBox(const CAgentView* v, f32 out[4]) {
    const f32 r = v->Radius();
    out[0] = v->m_position[0] - r;
    out[1] = v->m_position[1] - r;
    out[2] = v->m_position[0] + r;
    out[3] = v->m_position[1] + r;
}

// Every non-empty cell within the partition's reach of the eye, seen by the view.
void CollectAround(CPartition* p, const f32 eye[3], const u32*, const u32*) {
    p->m_result.Truncate(0);
    const f32 size = 1.0f / p->m_invCellSize;
    // Columns count up from x0, but rows count down from y1: with cells of 1,000 units and y1 at
    // 48,000, an eye at y = 46,500 is in row 1.
    const i64 col = (i64)std::floor((eye[0] - p->m_rect.x0) / size);
    const i64 row = (i64)std::floor((p->m_rect.y1 - eye[1]) / size);
    const i64 reach = p->ReachCells();
    // The indices are signed so that row - reach may fall below zero before it is clamped;
    // unsigned ones would wrap to huge values and the loop would find nothing.
    for (i64 r = std::max<i64>(0, row - reach); r <= std::min<i64>(p->m_dims[1] - 1, row + reach); ++r)
        for (i64 c = std::max<i64>(0, col - reach); c <= std::min<i64>(p->m_dims[0] - 1, col + reach); ++c) {
            CPartition::Cell* cell = p->CellAt((u32)c, (u32)r);
            if (!cell->tags.Empty()) {
                cell->marks = 1;
                p->m_result.Add(cell);
            }
        }
}

// Both sides call this before they pick, so the manager's pick and Ray work from the same
// transforms. The up vector is negative z, which is why the eye sits at z = -400 above targets at
// 0.
void Look(const Frame& f) {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 20000, 1.333f, GR_PERSPECTIVE_VERTICAL);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {f.eye[0], f.eye[1], f.eye[2]}, {f.target[0], f.target[1], f.target[2]},
                      {0, 0, -1});
}

// The ray through the screen's middle, from the near plane.
void Ray(f32 origin[3], f32 dir[3]) {
    // Needs the transforms that Look sets. The direction runs from the near point to the far point
    // and is scaled to length 1, so distances along the ray are in map units.
    GrVec3 n, f;
    GrTransformUnprojectRayPoint(&n, 0, 0, false);
    GrTransformUnprojectRayPoint(&f, 0, 0, true);
    origin[0] = n.x, origin[1] = n.y, origin[2] = n.z;
    dir[0] = f.x - n.x, dir[1] = f.y - n.y, dir[2] = f.z - n.z;
    const f32 len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (u32 i = 0; i < 3; ++i)
        dir[i] /= len;
}

// The lists hold agent ids in ascending order, so two answers can be compared directly. A picked
// value of 0 means no view, which works because ids start at 1.
struct FrameAnswers {
    std::vector<u32> gathered;
    u32 picked;
    std::vector<std::vector<u32>> rects;
};

// The manager with its partition over the map and the bench's views.
class OursQuery {
public:
    // The context is made current and the collect procedure installed before the manager starts.
    // The views are handed to the manager and found again through its table by agent id, so the
    // bench keeps no pointers of its own.
    OursQuery() : m_context(PropContextCreate(0)) {
        PropContextSet(m_context);
        AvModuleProcs procs{};
        procs.collectVisible = CollectAround;
        AvSetModuleProcs(&procs);
        AvManagerInitialize();
        const f32 rect[4] = {0, 0, MAP, MAP};
        IAgentView::ManagerCreatePartition(rect);
        const Scene& s = SceneGet();
        for (u32 i = 0; i < VIEWS; ++i) {
            auto* v = new BenchView(i + 1, s.radius[i]);
            v->m_position[0] = s.frames[0].positions[i][0];
            v->m_position[1] = s.frames[0].positions[i][1];
            AvManagerAddView(v);
        }
    }
    ~OursQuery() {
        // Shutdown runs while the context is still current and the procedures are still installed;
        // the context is destroyed last.
        AvManagerShutdown();
        AvSetModuleProcs(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Without an answer object the same moves and queries run, but the results are not collected,
    // filtered or sorted, so the timed loop leaves out most of the checking work.
    void Run(const Frame& f, FrameAnswers* out) {
        IAgentView::ManagerState& m = IAgentView::Mgr();
        for (u32 i = 0; i < VIEWS; ++i) {
            CAgentView* v = m.table[i + 1];
            v->m_position[0] = f.positions[i][0];
            v->m_position[1] = f.positions[i][1];
            // The position is written first, then the view is placed again at it, so the gather,
            // pick and region queries below work from this frame's cells.
            m.partition.InsertCircle(v, v->m_position[0], v->m_position[1], v->Radius());
        }
        AvSetCamera(f.eye, f.target);
        TArray<HGrModel> items;
        AvManagerGatherRender(0.016f, &items);
        if (out)
            out->gathered.clear();
        for (u32 i = 1; i <= VIEWS; ++i) {
            const CAgentView* v = m.table[i];
            if (!IAgentView::InVisibleCell(v))
                continue;
            const f32 dx = v->m_position[0] - f.eye[0], dy = v->m_position[1] - f.eye[1];
            // Distances are compared squared, which avoids a root per view. The test of out comes
            // last, so timed runs still do the distance test. Ids rise with the loop, so the list
            // needs no sort.
            if (dx * dx + dy * dy <= GATHER * GATHER && out)
                out->gathered.push_back(i);
        }
        Look(f);
        const f32 middle[2] = {0, 0};
        const CAgentView* picked = AvManagerPick(AV_TYPE_GADGET, middle);
        if (out) {
            out->picked = picked ? picked->m_agentId : 0;
            out->rects.clear();
        }
        for (const auto& r : f.rects) {
            TArray<u32> ids;
            AvManagerQueryAgentsInRect(r.data(), AV_TYPE_GADGET, &ids);
            if (!out)
                continue;
            std::vector<u32> meet;
            for (u32 id : ids) {
                f32 box[4];
                ViewBox(m.table[id], box);
                // Narrows the manager's answer to views whose boxes really meet the rectangle, the
                // rule by which the tree answers.
                if (BoxMeets(box, r.data()))
                    meet.push_back(id);
            }
            std::sort(meet.begin(), meet.end());
            out->rects.push_back(meet);
        }
        benchmark::DoNotOptimize(picked);
    }

private:
    PropContext* m_context;
};

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<f32, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, u32>;

// The tree stores each view's box with its id, while m_pos holds the centres those boxes were
// built from. The two must stay in step, because a box is removed by computing it again.
class RtreeQuery {
public:
    RtreeQuery() {
        const Scene& s = SceneGet();
        m_pos = s.frames[0].positions;
        for (u32 i = 0; i < VIEWS; ++i)
            m_tree.insert({Box(i), i + 1});
    }
    void Run(const Frame& f, FrameAnswers* out) {
        const Scene& s = SceneGet();
        for (u32 i = 0; i < VIEWS; ++i) {
            // Removal looks for an equal value, so the old box has to be rebuilt from the old
            // position before m_pos changes. Updating m_pos first would leave the old entry in the
            // tree.
            m_tree.remove(BValue{Box(i), i + 1});
            m_pos[i] = f.positions[i];
            m_tree.insert({Box(i), i + 1});
        }
        m_found.clear();
        // The square encloses the gather circle, so nothing within reach is missed, and the
        // distance test below drops the rest: a view 4,000 units off on both axes is about 5,657
        // away and does not count.
        m_tree.query(bgi::intersects(BBox({f.eye[0] - GATHER, f.eye[1] - GATHER}, {f.eye[0] + GATHER, f.eye[1] + GATHER})),
                     std::back_inserter(m_found));
        if (out)
            out->gathered.clear();
        for (const BValue& v : m_found) {
            const u32 i = v.second - 1;
            const f32 dx = m_pos[i][0] - f.eye[0], dy = m_pos[i][1] - f.eye[1];
            if (dx * dx + dy * dy <= GATHER * GATHER && out)
                out->gathered.push_back(v.second);
        }
        if (out)
            std::sort(out->gathered.begin(), out->gathered.end());
        // The pick: the ray's box, then the cylinders in id order, nearest (the later of equals).
        Look(f);
        f32 origin[3], dir[3];
        Ray(origin, dir);
        f32 length = PICK_LENGTH;
        const f32 end[2] = {origin[0] + dir[0] * length, origin[1] + dir[1] * length};
        m_found.clear();
        // The ray may run toward smaller coordinates, so the corners are put in min and max order
        // for the box.
        m_tree.query(bgi::intersects(BBox({std::min(origin[0], end[0]), std::min(origin[1], end[1])},
                                          {std::max(origin[0], end[0]), std::max(origin[1], end[1])})),
                     std::back_inserter(m_found));
        // The tree returns matches in no useful order. Sorting by id makes the <= below give a tie
        // to the higher id.
        std::sort(m_found.begin(), m_found.end(), [](const BValue& a, const BValue& b) { return a.second < b.second; });
        u32 best = 0;
        f32 bestDistance = length;
        for (const BValue& v : m_found) {
            const u32 i = v.second - 1;
            const f32 r = s.radius[i];
            AvRayCylinder t{{m_pos[i][0], m_pos[i][1]}, r, -2 * r, 0, {origin[0], origin[1], origin[2]},
                            {dir[0], dir[1], dir[2]}, bestDistance};
            // Hits at 500 units or less are skipped. Each accepted hit shortens the length given
            // to the next test, so bestDistance only shrinks.
            if (AvUtilRayCylinder(&t) && t.distance > 500 && t.distance <= bestDistance) {
                bestDistance = t.distance;
                best = v.second;
            }
        }
        if (out) {
            out->picked = best;
            out->rects.clear();
        }
        for (const auto& r : f.rects) {
            m_found.clear();
            m_tree.query(bgi::intersects(BBox({r[0], r[1]}, {r[2], r[3]})), std::back_inserter(m_found));
            if (!out)
                continue;
            std::vector<u32> meet;
            for (const BValue& v : m_found)
                meet.push_back(v.second);
            std::sort(meet.begin(), meet.end());
            out->rects.push_back(meet);
        }
        benchmark::DoNotOptimize(best);
    }

private:
    BBox Box(u32 i) const {
        const f32 r = SceneGet().radius[i];
        return BBox({m_pos[i][0] - r, m_pos[i][1] - r}, {m_pos[i][0] + r, m_pos[i][1] + r});
    }
    bgi::rtree<BValue, bgi::quadratic<16>> m_tree;
    std::vector<std::array<f32, 2>> m_pos;
    std::vector<BValue> m_found;
};

// Runs both sides through the frames in the same order, as each carries its placed views from one
// frame to the next, and stops at the first difference.
bool SameAnswers() {
    const Scene& s = SceneGet();
    OursQuery ours;
    RtreeQuery rtree;
    for (const Frame& f : s.frames) {
        FrameAnswers a, b;
        ours.Run(f, &a);
        rtree.Run(f, &b);
        if (a.gathered != b.gathered || a.picked != b.picked || a.rects != b.rects)
            return false;
    }
    return true;
}

template <class Query>
void ViewQueryBench(benchmark::State& state) {
    // The check runs once for each Query type, outside the timed loop. Its own OursQuery is
    // destroyed before the one below sets up its context, so two managers never exist at once.
    static const bool s_same = SameAnswers();
    if (!s_same) {
        state.SkipWithError("the two sides answer differently");
        return;
    }
    const Scene& s = SceneGet();
    Query query;
    u32 frame = 0;
    for (auto _ : state) {
        query.Run(s.frames[frame], nullptr);
        // After frame 63 the views jump back to frame 0, so that iteration moves them farther than
        // the others do.
        frame = (frame + 1) % FRAMES;
    }
    state.SetItemsProcessed((i64)state.iterations());
    state.counters["views"] = VIEWS;
}

BENCHMARK_TEMPLATE(ViewQueryBench, OursQuery)->Name("ViewQuery/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(ViewQueryBench, RtreeQuery)->Name("ViewQuery/rtree")->Unit(benchmark::kMicrosecond);

// ---- AvTriggers -----------------------------------------------------------------------------------

constexpr u32 TRACE_STEPS = 4000;

// Serials count up by 40 a step, so step 3 schedules 120 to 159. Delays are applied before
// cancels, because a step may cancel a trigger it has just scheduled.
struct TraceStep {
    std::vector<f32> delays;       // triggers scheduled this step
    std::vector<u32> cancels;      // serials of earlier triggers cancelled this step
};

const std::vector<TraceStep>& TraceGet() {
    static const std::vector<TraceStep> s_trace = [] {
        std::vector<TraceStep> t(TRACE_STEPS);
        std::mt19937 rng(23);
        std::uniform_real_distribution<f32> delay(0, 2);
        u32 serial = 0;
        std::vector<u32> cancellable;
        for (TraceStep& step : t) {
            for (u32 k = 0; k < 40; ++k) {
                step.delays.push_back(delay(rng));
                // 30% of the triggers are cancelled a few steps later (or earlier fired: nothing).
                if (rng() % 10 < 3)
                    cancellable.push_back(serial);
                ++serial;
            }
            // Takes the oldest marked serials first, at most 12 a step. That matches the average
            // of 40 * 0.3 = 12, so a step that marks 15 with nothing waiting leaves 3 for later.
            const u32 cancels = (u32)std::min<size_t>(cancellable.size(), 12);
            for (u32 k = 0; k < cancels; ++k) {
                step.cancels.push_back(cancellable.front());
                cancellable.erase(cancellable.begin());
            }
        }
        return t;
    }();
    return s_trace;
}

// Points at the running pass's list so that the plain callback can reach it. It is null outside a
// pass, and firings are then not recorded.
std::vector<u32>* s_firedOurs = nullptr;
void RecordOurs(IAgentView::CTrigger* t) {
    if (s_firedOurs)
        s_firedOurs->push_back((u32)t->m_context);
}

class OursTriggers {
public:
    OursTriggers() : m_context(PropContextCreate(0)) {
        PropContextSet(m_context);
        AvTriggerResetClock();
    }
    ~OursTriggers() {
        AvTriggerShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // One pass of the trace; fired (when given) gets the serials fired at each step, sorted.
    void Run(std::vector<std::vector<u32>>* fired) {
        // Each pass begins at the same clock with empty handles, so repeated passes do the same
        // work.
        AvTriggerResetClock();
        m_handles.assign(TRACE_STEPS * 40, nullptr);
        std::vector<u32> step;
        s_firedOurs = &step;
        u32 serial = 0;
        for (const TraceStep& t : TraceGet()) {
            for (f32 d : t.delays) {
                m_handles[serial] = AvTriggerCreate(1, d, serial, 0, Forget);
                ++serial;
            }
            // A null handle means the trigger has already fired or been cancelled, and the cancel
            // is skipped.
            for (u32 c : t.cancels)
                if (IAgentView::CTrigger* h = m_handles[c]) {
                    AvTriggerCancel(h);
                    m_handles[c] = nullptr;
                }
            // Cleared after the cancels, so the list holds just what the update below fires.
            step.clear();
            AvTriggerUpdate(0.016f);
            // A trigger that fired must not be cancelled through its old handle later, so its slot
            // is emptied here.
            for (u32 s : step)
                m_handles[s] = nullptr;
            if (fired) {
                std::sort(step.begin(), step.end());
                fired->push_back(step);
            }
        }
        // Reset before step goes out of scope, and before the drain, so nothing more is recorded.
        // Delays of up to 2 s leave triggers waiting after the last step; draining them lets the
        // next pass start with an empty queue.
        s_firedOurs = nullptr;
        while (IAgentView::CTrigger* t = AvTriggerPeek())
            AvTriggerCancel(t);
    }

private:
    static void Forget(IAgentView::CTrigger* t) { RecordOurs(t); }
    PropContext* m_context;
    std::vector<IAgentView::CTrigger*> m_handles;
};

struct PeerNode {
    f32 time;
    u32 serial;
};
// The heap keeps its greatest element on top, so calling the later time smaller brings the
// earliest trigger up. Equal times have no set order, which is why the serials of a step are
// sorted before they are compared.
struct FiresLater {
    bool operator()(const PeerNode& a, const PeerNode& b) const { return a.time > b.time; }
};
using PeerQueue =
    boost::heap::d_ary_heap<PeerNode, boost::heap::arity<4>, boost::heap::mutable_<true>, boost::heap::compare<FiresLater>>;

class BoostTriggers {
public:
    // The queue, handles and live flags are local, so nothing carries over between passes and
    // their setup is part of the timed work.
    void Run(std::vector<std::vector<u32>>* fired) {
        PeerQueue queue;
        std::vector<PeerQueue::handle_type> handles(TRACE_STEPS * 40);
        std::vector<u8> live(TRACE_STEPS * 40, 0);
        f64 clock = 0;
        u32 serial = 0;
        std::vector<u32> step;
        for (const TraceStep& t : TraceGet()) {
            for (f32 d : t.delays) {
                handles[serial] = queue.push({(f32)clock + d, serial});
                live[serial] = 1;
                ++serial;
            }
            // A handle may be used only while its node is in the heap; the live flag guards
            // against serials that have already fired or been cancelled.
            for (u32 c : t.cancels)
                if (live[c]) {
                    queue.erase(handles[c]);
                    live[c] = 0;
                }
            clock += 0.016f;
            step.clear();
            // A time equal to the clock fires too. With 16-ms steps, a delay of 0.05 s scheduled
            // in the first step waits at 0.048 and fires in the fourth step, at 0.064.
            while (!queue.empty() && (f64)queue.top().time <= clock) {
                step.push_back(queue.top().serial);
                live[queue.top().serial] = 0;
                queue.pop();
            }
            if (fired) {
                std::sort(step.begin(), step.end());
                fired->push_back(step);
            }
        }
        benchmark::DoNotOptimize(step.data());
    }
};

template <class Triggers>
void TriggersBench(benchmark::State& state) {
    // Compares the two sides step by step, so a trigger that fires one step late counts as a
    // difference. The temporary OursTriggers is gone before the timed one is made.
    static const bool s_same = [] {
        std::vector<std::vector<u32>> a, b;
        OursTriggers().Run(&a);
        BoostTriggers().Run(&b);
        return a == b;
    }();
    if (!s_same) {
        state.SkipWithError("the two sides fire differently");
        return;
    }
    Triggers triggers;
    for (auto _ : state)
        triggers.Run(nullptr);
    // Counts scheduled triggers, 4,000 * 40 = 160,000 a pass, including those that are cancelled.
    state.SetItemsProcessed((i64)state.iterations() * TRACE_STEPS * 40);
}

BENCHMARK_TEMPLATE(TriggersBench, OursTriggers)->Name("AvTriggers/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(TriggersBench, BoostTriggers)->Name("AvTriggers/boost")->Unit(benchmark::kMillisecond);

}  // namespace
