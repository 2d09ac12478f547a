// The line of sight's segment query against Bullet's.
//
// SightQuery/ours: StQuerySegment (thin, mask 0: the sight class) over sight data bloated from
// 10,000 placements of four convex solids (a box, a pillar, a slab and a prism of five planes),
// turned about z and scaled 0.5 to 2 at random over a map of 49,152 units a side, and loaded
// back; 100,000 random segments of 100 to 4,000 units between 400 above the ground and 50 below
// it. Items are queries.
// SightQuery/bullet: the same placements as one btConvexHullShape each of the same corner
// points in world space (no margin) in a btCollisionWorld over a btDbvtBroadphase, the same
// segments through rayTest with a closest-hit callback; the world is built outside the timing.
// Counter agreement: the share of segments on which both answer alike (both clear, or both
// blocked with hit points within one unit); start_inside_share: the share that differ and start
// inside a solid, which does not block a segment leaving it while Bullet's ray hits its hull;
// ours_only_share and bullet_only_share: blocked by one alone; apart_share: blocked by both at
// hit points more than a unit apart, most_apart the largest such distance, and
// apart_ours_on_solid / apart_bullet_on_solid the share of those whose hit point has a solid
// half a unit beyond it (a true hit).
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Bench/BenchSmoke.h"
#include "Engine/Map/Sight/StInt.h"
#include "Engine/Model/MdlAnim.h"

namespace {

constexpr u32 SEED = 13121;
// The smoke run takes a tenth of the placements and a twentieth of the segments.
const u32 PLACEMENTS = BenchSize(10000u, 1000u), SEGMENTS = BenchSize(100000u, 5000u);
constexpr f32 SIDE = 49152;

using Planes = std::vector<f32>;  // four a plane

Planes Box(f32 sx, f32 sy, f32 top) {
    return {-1, 0, 0, -sx, 1, 0, 0, -sx, 0, -1, 0, -sy, 0, 1, 0, -sy, 0, 0, -1, top, 0, 0, 1, 0};
}

// A triangle (0, -h) (h, h) (-h, h) over z in [-2h, 0].
Planes Prism(f32 h) {
    const f32 n = 1 / std::sqrt(5.0f);
    return {0, 1, 0, -h, 2 * n, -n, 0, -h * n, -2 * n, -n, 0, -h * n, 0, 0, -1, -2 * h, 0, 0, 1, 0};
}

const char16_t* const MODELS[4] = {u"box", u"pillar", u"slab", u"prism"};

const Planes& ModelPlanes(const char16_t* model) {
    static const Planes planes[4] = {Box(100, 100, -200), Box(30, 30, -600), Box(300, 20, -150), Prism(120)};
    for (u32 i = 0; i < 4; ++i)
        if (std::u16string_view(model) == MODELS[i])
            return planes[i];
    return planes[0];
}

bool ReadSolids(const char16_t* model, TArray<u32>* flags, TArray<u32>* counts, TArray<u8>* planes) {
    const Planes& p = ModelPlanes(model);
    flags->Add(ST_FLAG_SIGHT);
    counts->Add((u32)(p.size() / 4));
    planes->Add((const u8*)p.data(), (u32)(p.size() * 4));
    return true;
}

struct Segment {
    f32 p0[3], p1[3];
};

struct Scene {
    std::vector<StSource> placements;
    std::vector<Segment> segments;
    StSight* sight = nullptr;
    ~Scene() {
        if (sight)
            StDestroy(sight);
    }
};

const Scene& GetScene() {
    static const std::unique_ptr<Scene> s_scene = [] {
        auto scene = std::make_unique<Scene>();
        std::mt19937 rng(SEED);
        std::uniform_real_distribution<f32> at(0, SIDE), turn(0, 6.2831853f), scale(0.5f, 2), unit(0, 1);
        for (u32 i = 0; i < PLACEMENTS; ++i) {
            const f32 a = turn(rng);
            scene->placements.push_back(
                {MODELS[i % 4], {at(rng), at(rng), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, -1}, scale(rng), -1, 0});
        }
        for (u32 i = 0; i < SEGMENTS; ++i) {
            Segment s;
            const f32 a = turn(rng), length = 100 + 3900 * unit(rng);
            s.p0[0] = at(rng), s.p0[1] = at(rng), s.p0[2] = -400 + 450 * unit(rng);
            s.p1[0] = s.p0[0] + length * std::cos(a), s.p1[1] = s.p0[1] + length * std::sin(a);
            s.p1[2] = -400 + 450 * unit(rng);
            scene->segments.push_back(s);
        }
        const u8 strip[9] = {(u8)ST_DATA_MAGIC, (u8)(ST_DATA_MAGIC >> 8), (u8)(ST_DATA_MAGIC >> 16),
                             (u8)(ST_DATA_MAGIC >> 24), (u8)ST_DATA_VERSION, 0, 0, 0, ST_TAG_END};
        TArray<u8> data;
        StSetReadSolidsProc(ReadSolids);
        const MapRect rect{0, 0, SIDE, SIDE};
        if (StBloat(rect, sizeof strip, strip, scene->placements.data(), PLACEMENTS, nullptr, 0, &data))
            scene->sight = StLoad(rect, data.Count(), data.Ptr());
        StSetReadSolidsProc(nullptr);
        return scene;
    }();
    return *s_scene;
}

// The world of Bullet's hulls; the shapes and objects live as long as it.
struct BulletWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btConvexHullShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    explicit BulletWorld(const std::vector<StSource>& placements) {
        for (const StSource& p : placements) {
            const Planes& planes = ModelPlanes(p.model);
            std::vector<StPoint> corners;
            StSolidCorners(planes.data(), (u32)(planes.size() / 4), &corners, nullptr);
            f32 rows[3][4];
            ModelPlacementMatrix(p.position, p.forward, p.up, p.scale, rows[0], rows[1], rows[2]);
            auto shape = std::make_unique<btConvexHullShape>();
            for (const StPoint& c : corners) {
                f32 w[3];
                for (u32 r = 0; r < 3; ++r)
                    w[r] = rows[r][0] * (f32)c.x + rows[r][1] * (f32)c.y + rows[r][2] * (f32)c.z + rows[r][3];
                shape->addPoint(btVector3(w[0], w[1], w[2]), false);
            }
            shape->recalcLocalAabb();
            shape->setMargin(0);
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shape.get());
            world.addCollisionObject(object.get());
            shapes.push_back(std::move(shape));
            objects.push_back(std::move(object));
        }
        world.updateAabbs();
    }
    ~BulletWorld() {
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
    // The fraction of the first hit along the segment, or -1.
    f32 Query(const Segment& s) {
        const btVector3 from(s.p0[0], s.p0[1], s.p0[2]), to(s.p1[0], s.p1[1], s.p1[2]);
        btCollisionWorld::ClosestRayResultCallback hit(from, to);
        world.rayTest(from, to, hit);
        return hit.hasHit() ? hit.m_closestHitFraction : -1;
    }
};

// Whether the point lies inside a solid of a placement (the inverse of its placement matrix by
// Cramer's rule, then its planes).
bool Inside(const std::vector<StSource>& placements, const f32 point[3]) {
    for (const StSource& p : placements) {
        f32 m[3][4];
        ModelPlacementMatrix(p.position, p.forward, p.up, p.scale, m[0], m[1], m[2]);
        const double r[3] = {point[0] - m[0][3], point[1] - m[1][3], point[2] - m[2][3]};
        auto det3 = [](const double c0[3], const double c1[3], const double c2[3]) {
            return c0[0] * (c1[1] * c2[2] - c1[2] * c2[1]) - c1[0] * (c0[1] * c2[2] - c0[2] * c2[1]) +
                   c2[0] * (c0[1] * c1[2] - c0[2] * c1[1]);
        };
        const double c0[3] = {m[0][0], m[1][0], m[2][0]}, c1[3] = {m[0][1], m[1][1], m[2][1]},
                     c2[3] = {m[0][2], m[1][2], m[2][2]};
        const double det = det3(c0, c1, c2);
        if (std::fabs(det) < 1e-12)
            continue;
        const double x = det3(r, c1, c2) / det, y = det3(c0, r, c2) / det, z = det3(c0, c1, r) / det;
        const Planes& planes = ModelPlanes(p.model);
        bool in = true;
        for (size_t k = 0; k < planes.size() && in; k += 4)
            in = planes[k] * x + planes[k + 1] * y + planes[k + 2] * z + planes[k + 3] <= 0;
        if (in)
            return true;
    }
    return false;
}

void QueryOurs(benchmark::State& state) {
    const Scene& scene = GetScene();
    if (!scene.sight) {
        state.SkipWithError("the sight data was refused");
        return;
    }
    u32 blocked = 0;
    for (auto _ : state) {
        blocked = 0;
        for (const Segment& s : scene.segments) {
            f32 fraction = 1;
            blocked += StQuerySegment(scene.sight, s.p0, s.p1, 0, &fraction, 0);
            benchmark::DoNotOptimize(fraction);
        }
    }
    state.SetItemsProcessed(state.iterations() * SEGMENTS);
    state.counters["blocked_share"] = (double)blocked / SEGMENTS;
}

void QueryBullet(benchmark::State& state) {
    const Scene& scene = GetScene();
    if (!scene.sight) {
        state.SkipWithError("the sight data was refused");
        return;
    }
    BulletWorld bullet(scene.placements);
    std::vector<f32> theirs(SEGMENTS);
    for (auto _ : state)
        for (u32 i = 0; i < SEGMENTS; ++i)
            theirs[i] = bullet.Query(scene.segments[i]);
    u32 agree = 0, blocked = 0, inside = 0, oursOnly = 0, theirsOnly = 0;
    double apart = 0;
    u32 oursReal = 0, theirsReal = 0, apartCount = 0;
    for (u32 i = 0; i < SEGMENTS; ++i) {
        const Segment& s = scene.segments[i];
        f32 ours = 1;
        const bool hit = StQuerySegment(scene.sight, s.p0, s.p1, 0, &ours, 0);
        const f32 length = std::hypot(s.p1[0] - s.p0[0], s.p1[1] - s.p0[1], s.p1[2] - s.p0[2]);
        blocked += theirs[i] >= 0;
        const bool alike = hit ? theirs[i] >= 0 && std::fabs(ours - theirs[i]) * length <= 1 : theirs[i] < 0;
        agree += alike;
        // A segment that starts inside a solid is not blocked by it; Bullet's ray hits the hull.
        inside += !alike && Inside(scene.placements, s.p0);
        oursOnly += hit && theirs[i] < 0;
        theirsOnly += !hit && theirs[i] >= 0;
        if (!alike && hit && theirs[i] >= 0) {
            apart = std::max(apart, (double)std::fabs(ours - theirs[i]) * length);
            // Half a unit past a true hit the segment lies inside a solid.
            auto solidAt = [&](f32 f) {
                const f32 g = f + 0.5f / length;
                f32 q[3];
                for (u32 k = 0; k < 3; ++k)
                    q[k] = s.p0[k] + g * (s.p1[k] - s.p0[k]);
                return Inside(scene.placements, q);
            };
            oursReal += solidAt(ours);
            theirsReal += solidAt(theirs[i]);
            ++apartCount;
        }
    }
    state.SetItemsProcessed(state.iterations() * SEGMENTS);
    state.counters["agreement"] = (double)agree / SEGMENTS;
    state.counters["start_inside_share"] = (double)inside / SEGMENTS;
    state.counters["ours_only_share"] = (double)oursOnly / SEGMENTS;
    state.counters["bullet_only_share"] = (double)theirsOnly / SEGMENTS;
    state.counters["most_apart"] = apart;
    state.counters["apart_share"] = (double)apartCount / SEGMENTS;
    state.counters["apart_ours_on_solid"] = apartCount ? (double)oursReal / apartCount : 1;
    state.counters["apart_bullet_on_solid"] = apartCount ? (double)theirsReal / apartCount : 1;
    state.counters["blocked_share"] = (double)blocked / SEGMENTS;
}

BENCHMARK(QueryOurs)->Name("SightQuery/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(QueryBullet)->Name("SightQuery/bullet")->Unit(benchmark::kMillisecond);

}  // namespace
