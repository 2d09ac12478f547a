// The point-in-zone test over the builder's zones: 1,000 concave polygons of 3 to 100 vertices
// (ten zones elements of 100 each over a row of ten tiles of the map: the builder's polygons
// reach across half their map, so that one element of 1,000 would lay every point in hundreds)
// and 1,000,000 seeded points over the map, each point tried against the zones whose bounding
// box holds it (the same cull for both, made before timing). Ours walks each zone's search tree;
// the peer asks GEOS's prepared polygon of the zone (GEOSPreparedContains_r, the points made
// GEOS points beforehand). The answers are checked equal before timing.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Bench/BenchDevice.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Tools/ContentBuilder/CbZones.h"

namespace {

using namespace IZones;

constexpr u32 TILES = 10, ZONES_PER_TILE = 100, POINTS = 1000000, SEED = 98, BINS = 64;
constexpr f32 TILE = 6144;
constexpr MapRect RECT = {0, 0, TILES * TILE, TILE};

struct Pair {
    u32 point, zone;  // zone: into Scene::zones
};

constexpr double EDGE = 0.01;

// The distance from the point to the zone's nearest edge.
double EdgeDistance(const CZoneSet* set, const Zone* zone, const MathVec2& point) {
    const MathVec2* v = set->vertices.Ptr() + zone->firstVertex;
    double best = INFINITY;
    for (u32 i = 0; i < zone->vertexCount; ++i) {
        const MathVec2 a = v[i], b = v[(i + 1) % zone->vertexCount];
        const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
        const double px = (double)point.x - a.x, py = (double)point.y - a.y;
        const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(px - t * dx, py - t * dy));
    }
    return best;
}

struct Scene {
    BenchNullDevice device{BenchNullDevice::WIRE_CORE | BenchNullDevice::OWN_CONTEXT};  // for the load's atlas
    std::vector<CZones*> tiles;
    std::vector<std::pair<const CZoneSet*, const Zone*>> zones;
    std::vector<MathVec2> points;
    std::vector<Pair> pairs;  // the bounding-box cull's survivors
    GEOSContextHandle_t geos = nullptr;
    std::vector<GEOSGeometry*> polygons, geosPoints;
    std::vector<const GEOSPreparedGeometry*> prepared;

    Scene() {
        for (u32 t = 0; t < TILES; ++t) {
            const MapRect rect = {t * TILE, 0, (t + 1) * TILE, TILE};
            const CbZones built = CbZonesBuild(SEED + t, rect, ZONES_PER_TILE);
            TArray<u8> bloated;
            CZones* tile = nullptr;
            if (!ZnBloat(rect, 0, (u32)built.stripped.size(), built.stripped.data(), &bloated) ||
                !(tile = ZnLoad(rect, 0, bloated.Count(), bloated.Ptr(), built.names.c_str()))) {
                std::fprintf(stderr, "ZnInside: the builder's zones did not load\n");
                std::abort();
            }
            tiles.push_back(tile);
            for (const Zone* zone : tile->set.zones)
                zones.push_back({&tile->set, zone});
        }
        std::mt19937 rng(SEED);
        std::uniform_real_distribution<f32> x(RECT.x0, RECT.x1), y(RECT.y0, RECT.y1);
        points.resize(POINTS);
        for (MathVec2& p : points)
            p = {x(rng), y(rng)};
        // Bounding boxes binned on a grid over the map; a point tries the boxes of its bin.
        const u32 n = (u32)zones.size();
        std::vector<std::array<f32, 4>> boxes(n);
        std::vector<std::vector<u32>> bins(BINS * BINS);
        const f32 binW = (f32)(RECT.x1 - RECT.x0) / BINS, binH = (f32)(RECT.y1 - RECT.y0) / BINS;
        auto bin = [&](f32 v, f32 lo, f32 size) { return (u32)std::clamp((i32)((v - lo) / size), 0, (i32)BINS - 1); };
        geos = GEOS_init_r();
        for (u32 z = 0; z < n; ++z) {
            const auto [set, zone] = zones[z];
            const MathVec2* v = set->vertices.Ptr() + zone->firstVertex;
            std::array<f32, 4> b = {v[0].x, v[0].y, v[0].x, v[0].y};
            GEOSCoordSequence* ring = GEOSCoordSeq_create_r(geos, zone->vertexCount + 1, 2);
            for (u32 i = 0; i <= zone->vertexCount; ++i) {
                const MathVec2& p = v[i % zone->vertexCount];
                b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
                GEOSCoordSeq_setXY_r(geos, ring, i, p.x, p.y);
            }
            boxes[z] = b;
            GEOSGeometry* polygon = GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, ring), nullptr, 0);
            polygons.push_back(polygon);
            prepared.push_back(GEOSPrepare_r(geos, polygon));
            for (u32 by = bin(b[1], (f32)RECT.y0, binH); by <= bin(b[3], (f32)RECT.y0, binH); ++by)
                for (u32 bx = bin(b[0], (f32)RECT.x0, binW); bx <= bin(b[2], (f32)RECT.x0, binW); ++bx)
                    bins[by * BINS + bx].push_back(z);
        }
        for (u32 i = 0; i < POINTS; ++i) {
            const MathVec2& p = points[i];
            for (u32 z : bins[bin(p.y, (f32)RECT.y0, binH) * BINS + bin(p.x, (f32)RECT.x0, binW)]) {
                const std::array<f32, 4>& b = boxes[z];
                if (p.x >= b[0] && p.x <= b[2] && p.y >= b[1] && p.y <= b[3])
                    pairs.push_back({i, z});
            }
        }
        geosPoints.resize(POINTS);
        for (u32 i = 0; i < POINTS; ++i)
            geosPoints[i] = GEOSGeom_createPointFromXY_r(geos, points[i].x, points[i].y);
        // Both answer alike for every pair.
        u32 inside = 0, onEdge = 0;
        for (const Pair& p : pairs) {
            const bool ours = ZnZonePointInside(zones[p.zone].first, zones[p.zone].second, points[p.point]);
            const bool peer = GEOSPreparedContains_r(geos, prepared[p.zone], geosPoints[p.point]) == 1;
            if (ours != peer) {
                // A point on an edge (within rounding) may fall either way.
                if (EdgeDistance(zones[p.zone].first, zones[p.zone].second, points[p.point]) < EDGE) {
                    ++onEdge;
                    continue;
                }
                std::fprintf(stderr, "ZnInside: point (%.9g, %.9g) in zone %u: ours %d, GEOS %d\n",
                             (double)points[p.point].x, (double)points[p.point].y, p.zone, ours, peer);
                std::abort();
            }
            inside += ours;
        }
        std::fprintf(stderr, "ZnInside: %zu pairs after the cull, %u inside, %u on an edge\n", pairs.size(), inside,
                     onEdge);
    }
    ~Scene() {
        for (GEOSGeometry* g : geosPoints)
            GEOSGeom_destroy_r(geos, g);
        for (const GEOSPreparedGeometry* g : prepared)
            GEOSPreparedGeom_destroy_r(geos, g);
        for (GEOSGeometry* g : polygons)
            GEOSGeom_destroy_r(geos, g);
        GEOS_finish_r(geos);
        for (CZones* tile : tiles)
            ZnDestroy(tile);
    }
};

Scene& TheScene() {
    static Scene s_scene;
    return s_scene;
}

void ZnInsideOurs(benchmark::State& state) {
    const Scene& s = TheScene();
    for (auto _ : state) {
        u32 inside = 0;
        for (const Pair& p : s.pairs)
            inside += ZnZonePointInside(s.zones[p.zone].first, s.zones[p.zone].second, s.points[p.point]);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)s.pairs.size());
}

void ZnInsideGeos(benchmark::State& state) {
    const Scene& s = TheScene();
    for (auto _ : state) {
        u32 inside = 0;
        for (const Pair& p : s.pairs)
            inside += GEOSPreparedContains_r(s.geos, s.prepared[p.zone], s.geosPoints[p.point]) == 1;
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)s.pairs.size());
}

}  // namespace

BENCHMARK(ZnInsideOurs)->Name("ZnInside/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ZnInsideGeos)->Name("ZnInside/geos")->Unit(benchmark::kMillisecond);
