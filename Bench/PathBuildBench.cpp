// The pathing maps' build against two peers.
//
//   PathBuild:     the ground of the builder's road map (its outpost; the builder's maps that
//                  carry the path element are the road's two, of one size). Ours is PathBloat:
//                  the terrain flood from the spawn, the collision walls and the layer build.
//                  Recast takes the same terrain triangles (two a 96-unit tile) and each wall
//                  edge as a box 200 units high and 48 wide, through rasterisation, the compact
//                  heightfield, the distance field and watershed regions, contours and the
//                  polygon mesh, at a cell size of 48 (half our tile) and a 35-degree walkable
//                  slope (our gentle mode's blocked angle). Milliseconds and peak heap bytes.
//   PathTrapezoid: the flood segments of a flat terrain pitted with round holes (about 10,000
//                  segments) into our layer build, and into CGAL's arrangement of segments on
//                  its exact kernel (insert_non_intersecting_curves: the segments meet only at
//                  their ends) with Arr_trapezoid_ric_point_location built over it; ms.
//   PathTrapLocate: 100,000 random points over the map and 200 units around it, located in
//                  each: FindTrapezoid on our loaded map (null off the ground: in a pit or
//                  outside), the point location's locate on CGAL's (every pit is a bounded face).
// Each benchmark builds its input outside the timing and checks its result once.
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_trapezoid_ric_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <benchmark/benchmark.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bench/BenchHeap.h"
#include "Bench/BenchSmoke.h"
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapProgress.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBuildInt.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Tests/Support/PathFixture.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbPath.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace {

// ---- PathBuild ----------------------------------------------------------------------------------

struct Ground {
    CbMap map;
    CTerrain* terrain = nullptr;
    CCollision* collision = nullptr;
    std::string stripped;
    MapRect rect{};
    // Recast's input: y up, z = -our y.
    std::vector<float> verts;
    std::vector<int> tris;
    Ground() {
        const CbRoadMap& road = CB_ROAD_MAPS[0];
        CbMapParams params;
        params.seed = CB_ROAD_MAP_SEED;
        params.fileId = road.fileId;
        params.pathStarts = {{road.x, road.y}};
        map = CbMapBuild(params);
        rect = {map.rect[0], map.rect[1], map.rect[2], map.rect[3]};
        const TrnMapContext context{{map.rect[0], map.rect[1], map.rect[2], map.rect[3]}, map.flags};
        TArray<u8> bloated;
        if (TrnDataBloat(context, (u32)map.terrain.stripped.size(), map.terrain.stripped.data(), &bloated))
            terrain = TrnCreate(context, bloated.Count(), bloated.Ptr(), nullptr, 0);
        const std::string coll = CbMapCollisionData(map);
        collision = CollImport((u32)coll.size(), coll.data(), true);
        stripped = CbPathStrippedData({.starts = map.pathStarts});
        if (!terrain)
            return;
        // The terrain's vertices, rows from the top; heights are down positive.
        const u32 w = terrain->dims.x, h = terrain->dims.y;
        for (u32 j = 0; j <= h; ++j)
            for (u32 i = 0; i <= w; ++i)
                verts.insert(verts.end(), {terrain->rect.x0 + 96.0f * (float)i,
                                           -*ITerrain::GridFloat(terrain->mapMgr.heights, i, j),
                                           -(terrain->rect.y1 - 96.0f * (float)j)});
        auto at = [&](u32 i, u32 j) { return (int)(j * (w + 1) + i); };
        for (u32 j = 0; j < h; ++j)
            for (u32 i = 0; i < w; ++i) {
                // Wound to face up in Recast's frame.
                tris.insert(tris.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
                tris.insert(tris.end(), {at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
            }
        // The walls: a box 200 units high and 48 wide along each edge of a collision line
        // that is not a portal, standing from the lower end's ground.
        auto ground = [&](float x, float y) {
            const u32 i = (u32)std::clamp((x - terrain->rect.x0) / 96.0f, 0.0f, (float)w);
            const u32 j = (u32)std::clamp((terrain->rect.y1 - y) / 96.0f, 0.0f, (float)h);
            return -*ITerrain::GridFloat(terrain->mapMgr.heights, i, j);
        };
        for (const auto& list : map.collision)
            for (size_t k = 0; k + 1 < list.size(); ++k) {
                if (list[k].second & 0x3)
                    continue;
                const float ax = (float)list[k].first.first, ay = (float)list[k].first.second;
                const float bx = (float)list[k + 1].first.first, by = (float)list[k + 1].first.second;
                const float len = std::hypot(bx - ax, by - ay);
                if (len <= 0)
                    continue;
                const float nx = -(by - ay) / len * 24, ny = (bx - ax) / len * 24;
                const float base = std::min(ground(ax, ay), ground(bx, by)) - 50, top = base + 250;
                const int first = (int)verts.size() / 3;
                const float corners[4][2] = {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}};
                for (float z : {base, top})
                    for (const auto& c : corners)
                        verts.insert(verts.end(), {c[0], z, -c[1]});
                static const int faces[12][3] = {{4, 5, 6}, {4, 6, 7}, {0, 2, 1}, {0, 3, 2}, {0, 1, 5}, {0, 5, 4},
                                                 {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
                for (const auto& f : faces)
                    tris.insert(tris.end(), {first + f[0], first + f[1], first + f[2]});
            }
    }
    ~Ground() {
        CollDestroy(collision);
        TrnDestroy(terrain);
    }
};

const Ground& GetGround() {
    static const Ground g;
    return g;
}

void PathBuildOurs(benchmark::State& state) {
    const Ground& g = GetGround();
    size_t bytes = 0, peak = 0;
    for (auto _ : state) {
        BenchHeapBegin();
        TArray<u8> out;
        const bool ok = PathBloat(g.map.flags >> 24, g.rect, g.map.flags, (u32)g.stripped.size(), g.stripped.data(),
                                  g.terrain, g.collision, nullptr, nullptr, &out);
        peak = std::max(peak, BenchHeapPeak());
        if (!ok) {
            state.SkipWithError("the bloat failed");
            return;
        }
        bytes = out.Count();
    }
    state.counters["element_bytes"] = (double)bytes;
    state.counters["peak_bytes"] = (double)peak;
}
BENCHMARK(PathBuildOurs)->Name("PathBuild/ours")->Unit(benchmark::kMillisecond);

void PathBuildRecast(benchmark::State& state) {
    const Ground& g = GetGround();
    const int nverts = (int)g.verts.size() / 3, ntris = (int)g.tris.size() / 3;
    rcConfig cfg{};
    cfg.cs = 48;
    cfg.ch = 8;
    cfg.walkableSlopeAngle = 35;
    cfg.walkableHeight = 12;  // 96 units
    cfg.walkableClimb = 5;    // 40 units
    cfg.walkableRadius = 0;
    cfg.maxEdgeLen = 0;
    cfg.maxSimplificationError = 136.0f / 48;
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    rcCalcBounds(g.verts.data(), nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    rcContext ctx(false);
    std::vector<unsigned char> areas((size_t)ntris);
    size_t peak = 0;
    int polys = 0;
    for (auto _ : state) {
        BenchHeapBegin();
        rcHeightfield* hf = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        std::fill(areas.begin(), areas.end(), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nverts, g.tris.data(), ntris, areas.data());
        rcRasterizeTriangles(&ctx, g.verts.data(), nverts, g.tris.data(), areas.data(), ntris, *hf, cfg.walkableClimb);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
        rcFreeHeightField(hf);
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        rcPolyMesh* mesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *mesh);
        polys = mesh->npolys;
        rcFreePolyMesh(mesh);
        rcFreeContourSet(cset);
        rcFreeCompactHeightfield(chf);
        peak = std::max(peak, BenchHeapPeak());
    }
    if (!polys)
        state.SkipWithError("no polygons");
    state.counters["polys"] = (double)polys;
    state.counters["peak_bytes"] = (double)peak;
}
BENCHMARK(PathBuildRecast)->Name("PathBuild/recast")->Unit(benchmark::kMillisecond);

// ---- PathTrapezoid and PathTrapLocate -----------------------------------------------------------

// Flat ground of cells x cells tiles with a round pit every 10 tiles, flooded from a corner.
const u32 kPitCells = BenchSize(450u, 110u);
const u32 kLocations = BenchSize(100000u, 10000u);

struct Pits {
    std::vector<IPath::Segment> segments;
    IPath::Seed seed{};
    MapRect rect{};
    Pits() {
        const u32 n = kPitCells;
        std::vector<f32> heights;
        for (u32 j = 0; j <= n; ++j)
            for (u32 i = 0; i <= n; ++i) {
                const f32 di = (f32)(i % 10) - 5, dj = (f32)(j % 10) - 5;
                const bool pit = i >= 5 && j >= 5 && i + 5 <= n && j + 5 <= n && std::hypot(di, dj) < 3.2f;
                heights.push_back(pit ? 100.0f : -100.0f);
            }
        IPath::PathFloodInput in;
        in.w = in.h = n;
        in.heights = heights.data();
        in.x0 = 0;
        in.y1 = 96.0f * (f32)n;
        const f32 start[2] = {100, 96.0f * (f32)n - 100};
        in.startCount = 1;
        in.startPoints = start;
        IPath::PathFloodSegments(in, &segments);
        seed = {100, 96.0 * n - 100, 0};
        rect = {0, 0, 96.0f * (f32)n, 96.0f * (f32)n};
    }
};

const Pits& GetPits() {
    static const Pits p;
    return p;
}

std::string BuildOurs(const Pits& p) {
    TArray<u8> out;
    if (!IPath::PathBuildMap(MAP_STAGE_BLOAT, 0, (u32)p.segments.size(), p.segments.data(), 0, nullptr, 1, &p.seed,
                             nullptr, nullptr, &out))
        return {};
    return std::string((const char*)out.Ptr(), out.Count());
}

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using Locator = CGAL::Arr_trapezoid_ric_point_location<Arrangement>;

std::vector<Traits::X_monotone_curve_2> CgalCurves(const Pits& p) {
    std::vector<Traits::X_monotone_curve_2> curves;
    for (const IPath::Segment& s : p.segments)
        curves.emplace_back(Kernel::Point_2(s.start.x, s.start.y), Kernel::Point_2(s.end.x, s.end.y));
    return curves;
}

void PathTrapezoidOurs(benchmark::State& state) {
    const Pits& p = GetPits();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string built = BuildOurs(p);
        if (built.empty()) {
            state.SkipWithError("the layer failed");
            return;
        }
        bytes = built.size();
        benchmark::DoNotOptimize(built.data());
    }
    state.counters["segments"] = (double)p.segments.size();
    state.counters["layer_bytes"] = (double)bytes;
}
BENCHMARK(PathTrapezoidOurs)->Name("PathTrapezoid/ours")->Unit(benchmark::kMillisecond);

void PathTrapezoidCgal(benchmark::State& state) {
    const Pits& p = GetPits();
    const std::vector<Traits::X_monotone_curve_2> curves = CgalCurves(p);
    size_t faces = 0;
    for (auto _ : state) {
        Arrangement arr;
        CGAL::insert_non_intersecting_curves(arr, curves.begin(), curves.end());
        Locator locator(arr);
        faces = arr.number_of_faces();
        benchmark::DoNotOptimize(&locator);
    }
    state.counters["segments"] = (double)p.segments.size();
    state.counters["faces"] = (double)faces;
}
BENCHMARK(PathTrapezoidCgal)->Name("PathTrapezoid/cgal")->Unit(benchmark::kMillisecond);

std::vector<std::pair<f32, f32>> LocationPoints(const Pits& p) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<f32> x(p.rect.x0 - 200, p.rect.x1 + 200), y(p.rect.y0 - 200, p.rect.y1 + 200);
    std::vector<std::pair<f32, f32>> points(kLocations);
    for (auto& q : points)
        q = {x(gen), y(gen)};
    return points;
}

void PathTrapLocateOurs(benchmark::State& state) {
    const Pits& p = GetPits();
    const float rect[4] = {p.rect.x0, p.rect.y0, p.rect.x1, p.rect.y1};
    const std::string element = TestSupport::PathFixtureElementAround({BuildOurs(p)}, rect);
    const u32 guid[4] = {1, 2, 3, 4};
    IPath::PathState* path = PathCreateFromBloat(guid, (u32)element.size(), element.data(), nullptr);
    if (!path) {
        state.SkipWithError("the layer did not load");
        return;
    }
    PathSetMapRect(path, p.rect);
    const std::vector<std::pair<f32, f32>> points = LocationPoints(p);
    u32 found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& [x, y] : points)
            found += IPath::FindTrapezoid(path, x, y, 0) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    PathDestroy(path);
    state.counters["on_ground"] = (double)found;
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)points.size());
}
BENCHMARK(PathTrapLocateOurs)->Name("PathTrapLocate/ours")->Unit(benchmark::kMillisecond);

void PathTrapLocateCgal(benchmark::State& state) {
    const Pits& p = GetPits();
    const std::vector<Traits::X_monotone_curve_2> curves = CgalCurves(p);
    Arrangement arr;
    CGAL::insert_non_intersecting_curves(arr, curves.begin(), curves.end());
    Locator locator(arr);
    std::vector<Kernel::Point_2> points;
    for (const auto& [x, y] : LocationPoints(p))
        points.emplace_back(x, y);
    u32 bounded = 0;
    for (auto _ : state) {
        bounded = 0;
        for (const Kernel::Point_2& q : points) {
            const auto result = locator.locate(q);
            if (const Arrangement::Face_const_handle* f = boost::get<Arrangement::Face_const_handle>(&result))
                bounded += !(*f)->is_unbounded();
        }
        benchmark::DoNotOptimize(bounded);
    }
    state.counters["in_bounded_faces"] = (double)bounded;
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)points.size());
}
BENCHMARK(PathTrapLocateCgal)->Name("PathTrapLocate/cgal")->Unit(benchmark::kMillisecond);

}  // namespace
