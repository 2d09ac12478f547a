// The terrain's segment query against Bullet's height field, and figures of its other queries.
//
// TrnRay/ours: TrnQuerySegment over a builder terrain of 32 x 32 chunks (1,024 x 1,024 cells),
// 4,096 segments of 100 to 40,000 units starting above the ground, most heading down to it.
// Items are segments (rays/s); counters: the share that hit.
// TrnRay/bullet: the same heights as a btHeightfieldTerrainShape (float data, up axis z, rows
// laid bottom up and quad edges flipped so that every cell splits from its top-right to its
// bottom-left corner as ours do, its accelerator built) alone in a btCollisionWorld; rayTest
// with the closest-hit callback over the same segments, the world built outside the timing.
// Counter agreement: the share of segments on which both hit at the same fraction (within
// 1e-3) or both miss.
// Figures without a peer, on the same terrain: TrnAltitude/r50 and /r500 (the grid altitude
// under random discs), and with the 12 x 12 chunks around the viewer alive, TrnDecal/r300 (a
// circle decal at a new place each time, its geoset made) and TrnLine/5000 (profiles of
// 5,000-unit lines).
#include <benchmark/benchmark.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Bench/TrnBenchSupport.h"

namespace {

constexpr u32 RAY_CHUNKS = 32, SEGMENTS = 4096;

struct Segment {
    float a[3], b[3];
};

// The terrain, its segments and our answers to them.
struct RayWorld {
    CTerrain* t = TrnBench::BuilderTerrain(RAY_CHUNKS, 31);
    std::vector<Segment> segments;
    std::vector<float> ours;  // fraction, or -1 for a miss

    RayWorld() {
        std::mt19937 rng(93);
        const float side = 3072.0f * RAY_CHUNKS;
        std::uniform_real_distribution<float> at(0, side), unit(0, 1);
        for (u32 i = 0; i < SEGMENTS; ++i) {
            Segment s;
            s.a[0] = at(rng), s.a[1] = at(rng);
            float ground = 0;
            TrnQueryAltitude(t, {s.a[0], s.a[1], 0}, &ground, nullptr);
            s.a[2] = ground - 50 - 2000 * unit(rng);
            const float length = std::exp(std::log(100.0f) + unit(rng) * std::log(400.0f));
            const float angle = unit(rng) * 6.2831853f, down = i % 4 ? 0.05f + 0.4f * unit(rng) : 0.4f * unit(rng) - 0.2f;
            const float norm = std::sqrt(1 + down * down);
            s.b[0] = s.a[0] + std::cos(angle) / norm * length;
            s.b[1] = s.a[1] + std::sin(angle) / norm * length;
            s.b[2] = s.a[2] + down / norm * length;
            segments.push_back(s);
            float f = -1;
            ours.push_back(TrnQuerySegment(t, s.a, s.b, &f) ? f : -1);
        }
    }
    ~RayWorld() { TrnDestroy(t); }
};

void RayOurs(benchmark::State& state) {
    RayWorld w;
    u32 hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Segment& s : w.segments) {
            float f;
            hits += TrnQuerySegment(w.t, s.a, s.b, &f);
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * SEGMENTS);
    state.counters["hit_share"] = (double)hits / SEGMENTS;
}

void RayBullet(benchmark::State& state) {
    RayWorld w;
    const u32 n = RAY_CHUNKS * 32 + 1;
    std::vector<float> heights((size_t)n * n);
    float low = INFINITY, high = -INFINITY;
    for (u32 row = 0; row < n; ++row) {
        for (u32 x = 0; x < n; ++x) {
            const float h = *ITerrain::GridFloat(w.t->mapMgr.heights, x, n - 1 - row);  // bottom row first
            heights[(size_t)row * n + x] = h;
            low = std::min(low, h), high = std::max(high, h);
        }
    }
    auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, heights.data(), low, high, 2, true);
    shape->setLocalScaling(btVector3(96, 96, 1));
    shape->buildAccelerator();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    object.setCollisionShape(shape.get());
    const float half = 96.0f * (n - 1) / 2;
    object.getWorldTransform().setOrigin(btVector3(w.t->rect.x0 + half, w.t->rect.y0 + half, (low + high) / 2));
    world.addCollisionObject(&object);
    world.updateAabbs();
    std::vector<float> theirs(SEGMENTS);
    for (auto _ : state) {
        for (u32 i = 0; i < SEGMENTS; ++i) {
            const Segment& s = w.segments[i];
            const btVector3 from(s.a[0], s.a[1], s.a[2]), to(s.b[0], s.b[1], s.b[2]);
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            world.rayTest(from, to, hit);
            theirs[i] = hit.hasHit() ? hit.m_closestHitFraction : -1;
        }
    }
    u32 agree = 0, hits = 0;
    for (u32 i = 0; i < SEGMENTS; ++i) {
        const float a = w.ours[i], b = theirs[i];
        agree += (a < 0 && b < 0) || (a >= 0 && b >= 0 && std::abs(a - b) <= 1e-3f);
        hits += b >= 0;
    }
    state.SetItemsProcessed(state.iterations() * SEGMENTS);
    state.counters["hit_share"] = (double)hits / SEGMENTS;
    state.counters["agreement"] = (double)agree / SEGMENTS;
    world.removeCollisionObject(&object);
}

void AltitudeOurs(benchmark::State& state) {
    RayWorld w;
    const float radius = (float)state.range(0), side = 3072.0f * RAY_CHUNKS;
    std::mt19937 rng(50);
    std::uniform_real_distribution<float> at(radius, side - radius);
    std::vector<MathCircle> discs;
    for (u32 i = 0; i < 1024; ++i)
        discs.push_back({at(rng), at(rng), radius});
    for (auto _ : state) {
        for (const MathCircle& c : discs) {
            float altitude;
            benchmark::DoNotOptimize(TrnQueryAltitude(w.t, c, &altitude, nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * discs.size());
}

// A 12 x 12-chunk builder terrain built around the viewer at its middle.
struct AliveWorld {
    TrnBench::Graphics graphics;
    CTerrain* t = TrnBench::BuilderTerrain(12, 37);
    AliveWorld() {
        TrnSetBudget(t, 2);
        TrnBench::Look(t, 18432, 18432);
        for (u32 i = 0; i < 100 && t->taskMgr.total; ++i)
            TrnBench::Look(t, 18432, 18432);
    }
    ~AliveWorld() { TrnDestroy(t); }
};

void DecalOurs(benchmark::State& state) {
    AliveWorld w;
    std::mt19937 rng(300);
    std::uniform_real_distribution<float> at(3000, 33864);
    HGrGeoset geoset = nullptr;
    u32 key = 0, changed = 0, vertices = 0;
    for (auto _ : state) {
        TrnQueryDecalCircle(w.t, {at(rng), at(rng), 300}, &geoset, &key, &changed);
        vertices += geoset ? GrGeosetFromHandle(geoset)->Data().vertexCount : 0;
    }
    HandleCloseSafe(geoset);
    state.counters["vertices"] = (double)vertices / (double)state.iterations();
}

void LineOurs(benchmark::State& state) {
    AliveWorld w;
    std::mt19937 rng(5000);
    std::uniform_real_distribution<float> at(8000, 28864), turn(0, 6.2831853f);
    TArray<MathVec3> line;
    u32 points = 0;
    for (auto _ : state) {
        const float start[2] = {at(rng), at(rng)}, a = turn(rng);
        const float end[2] = {start[0] + 5000 * std::cos(a), start[1] + 5000 * std::sin(a)};
        line.SetCount(0);
        TrnQueryLine(w.t, start, end, &line);
        points += line.Count();
    }
    state.counters["points"] = (double)points / (double)state.iterations();
}

BENCHMARK(RayOurs)->Name("TrnRay/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RayBullet)->Name("TrnRay/bullet")->Unit(benchmark::kMillisecond);
BENCHMARK(AltitudeOurs)->Name("TrnAltitude/r50")->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(AltitudeOurs)->Name("TrnAltitude/r500")->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecalOurs)->Name("TrnDecal/r300")->Unit(benchmark::kMicrosecond);
BENCHMARK(LineOurs)->Name("TrnLine/5000")->Unit(benchmark::kMicrosecond);

}  // namespace
