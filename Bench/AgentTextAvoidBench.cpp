// One overlap-avoidance pass of the texts over agents over 300 names, bubbles and labels in a
// seeded crowd (clusters of agents around a few points of a 1,600 x 900 view): ours orders the
// rectangles by their vertical centres in the avoidance's list and lifts each above the earlier
// ones it overlaps; the peer places the same rectangles in the same order by asking a
// Boost.Geometry R-tree of those already placed for an overlap and lifting until none is left.
// The placements are checked equal before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Kx/Ui/Game/AgentText/AtAvoidList.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

constexpr u32 TEXTS = 300, SEED = 116;

std::vector<FrameRect> Crowd() {
    std::mt19937 rng(SEED);
    std::uniform_real_distribution<f32> centreX(200, 1400), centreY(150, 750), spread(-60, 60), width(40, 160),
        height(14, 32);
    std::vector<FrameVec2> clusters(12);
    for (FrameVec2& c : clusters)
        c = {centreX(rng), centreY(rng)};
    std::vector<FrameRect> rects(TEXTS);
    for (u32 i = 0; i < TEXTS; ++i) {
        const FrameVec2& c = clusters[i % clusters.size()];
        const f32 x = c.x + spread(rng), y = c.y + spread(rng) / 2, w = width(rng), h = height(rng);
        rects[i] = {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
    }
    return rects;
}

struct Ours {
    std::vector<AtAvoidNode> nodes;
    AtAvoidList lists[2] = {};
    u32 current = 0;
    std::vector<FrameRect> start;

    explicit Ours(const std::vector<FrameRect>& rects) : nodes(rects.size()), start(rects) {}
    // One pass as the module runs it: every node placed afresh, moved into the other list in
    // the order of its centre, then stacked.
    void Pass() {
        current ^= 1;
        AtAvoidList* list = &lists[current];
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].rect = start[i];
            nodes[i].origin = {start[i].x0, start[i].y0};
            AtAvoidInsertSorted(list, &nodes[i]);
        }
        // The next pass moves them from this list into the other.
        AtAvoidStack(list, [](AtAvoidNode*, void*) {}, nullptr);
    }
};

using Point = bg::model::point<f32, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Box, u32>;
using Rtree = bgi::rtree<Entry, bgi::quadratic<16>>;

struct Peer {
    std::vector<FrameRect> start, placed;
    std::vector<u32> order;
    std::vector<Entry> found;

    explicit Peer(const std::vector<FrameRect>& rects) : start(rects), placed(rects.size()), order(rects.size()) {
        found.reserve(rects.size());
    }
    void Pass() {
        // The same order: by vertical centre, equal centres in their given order.
        for (u32 i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) {
            return (start[a].y0 + start[a].y1) / 2 < (start[b].y0 + start[b].y1) / 2;
        });
        Rtree tree;
        for (u32 i : order) {
            FrameRect r = start[i];
            const f32 h = r.y1 - r.y0;
            for (;;) {
                found.clear();
                tree.query(bgi::intersects(Box(Point(r.x0, r.y0), Point(r.x1, r.y1))), std::back_inserter(found));
                const auto hit = std::find_if(found.begin(), found.end(),
                                              [&](const Entry& e) { return AtAvoidOverlap(placed[e.second], r); });
                if (hit == found.end())
                    break;
                r.y0 = placed[hit->second].y1;
                r.y1 = r.y0 + h;
            }
            placed[i] = r;
            tree.insert(Entry(Box(Point(r.x0, r.y0), Point(r.x1, r.y1)), i));
        }
    }
};

// Both place every rectangle alike.
void CheckEqual() {
    static bool s_checked = false;
    if (s_checked)
        return;
    s_checked = true;
    const std::vector<FrameRect> rects = Crowd();
    Ours ours(rects);
    ours.current ^= 1;
    AtAvoidList* list = &ours.lists[ours.current];
    for (size_t i = 0; i < rects.size(); ++i) {
        ours.nodes[i].rect = rects[i];
        AtAvoidInsertSorted(list, &ours.nodes[i]);
    }
    AtAvoidStack(list, [](AtAvoidNode*, void*) {}, nullptr);
    Peer peer(rects);
    peer.Pass();
    u32 lifted = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (ours.nodes[i].rect.y0 != peer.placed[i].y0) {
            std::fprintf(stderr, "AgentTextAvoid: text %zu placed at %.9g by ours, %.9g by the peer\n", i,
                         (double)ours.nodes[i].rect.y0, (double)peer.placed[i].y0);
            std::abort();
        }
        lifted += ours.nodes[i].rect.y0 != rects[i].y0;
    }
    std::fprintf(stderr, "AgentTextAvoid: %u of %u texts lifted\n", lifted, TEXTS);
}

void AgentTextAvoidOurs(benchmark::State& state) {
    CheckEqual();
    Ours ours(Crowd());
    for (auto _ : state) {
        ours.Pass();
        benchmark::DoNotOptimize(ours.nodes.data());
    }
}

void AgentTextAvoidRtree(benchmark::State& state) {
    CheckEqual();
    Peer peer(Crowd());
    for (auto _ : state) {
        peer.Pass();
        benchmark::DoNotOptimize(peer.placed.data());
    }
}

}  // namespace

BENCHMARK(AgentTextAvoidOurs)->Name("AgentTextAvoid/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(AgentTextAvoidRtree)->Name("AgentTextAvoid/rtree")->Unit(benchmark::kMicrosecond);
