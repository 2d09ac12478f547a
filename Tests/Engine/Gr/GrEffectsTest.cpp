// The three particle effects as the back end meets them: drawn through the dynamic-set slots of
// the table that the recording back end received, and driven by seeded random records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrLightning.h"
#include "Engine/Gr/GrStreak.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/GrView.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace GrEffectsTests {

namespace {

struct Drawn {
    // The starting 9 is neither of the values the tests expect in transformed (0 or 1), so a draw
    // that never writes it fails the check instead of passing by luck.
    u32 fvf = 0, vertexCount = 0, indexCount = 0, transformed = 9;
    std::vector<IGrCloud::EffectVertex> vertices;
    std::vector<u16> indices;
};

// What a back end does with a dynamic set: asks its format and vertex count (slots 10 and 12),
// its index count (slot 11), then has slot 13 fill buffers of those sizes.
Drawn DrawThroughSlots(const void* handle, u32 requestFlags, const CGrMatrix& world) {
    // Nothing of the effect reaches the slots except its id, so a draw here depends on the same
    // table and id lookup that a back end has to use.
    const GrDdiCallbacks* cb = GrRecorder::Callbacks();
    const u32 id = GrDynamicSetFromHandle(handle)->GetId();
    Drawn d;
    d.fvf = GrDdiCallbackAs<u32 (*)(u32)>(cb, 10)(id);
    d.vertexCount = GrDdiCallbackAs<u32 (*)(u32)>(cb, 12)(id);
    // Slot 13 writes through raw pointers, so both vectors must have their final size before it is
    // called; a resize afterwards could move the storage.
    d.vertices.resize(d.vertexCount);
    d.indexCount = GrDdiCallbackAs<u32 (*)(u32)>(cb, 11)(id);
    d.indices.resize(d.indexCount);
    const u32 viewId = GrTransformGetView()->GetId();
    GrDdiCallbackAs<DdiDynamicOutputVerticesProc>(cb, 13)(d.vertexCount, d.vertices.data(), d.fvf, d.indexCount,
                                                          d.indexCount ? d.indices.data() : nullptr, id, viewId,
                                                          &world, 1, &d.transformed, requestFlags);
    return d;
}

// An empty index list passes, which is why the callers that need a real draw also compare the
// index count with the count they expect.
bool IndicesWithin(const Drawn& d) {
    for (u16 i : d.indices)
        if (i >= d.vertexCount)
            return false;
    return true;
}

TEST(GrEffects, DrawnThroughTheBackEndsSlots) {
    GrFake::ScopedDevice device;
    // Emission draws on the engine's random numbers, so a fixed seed keeps the particle count the
    // same from run to run.
    GrRandSeed(3);
    const CGrMatrix world = GR_MATRIX_IDENTITY;

    HGrCloud cloud = GrCloudCreate(0, 1, {0, 0, 0}, {0, -1, 0}, 0.1f, {1, 2}, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 0.01f, {0, 1}, {0, 1, 0}, {0, 0}, {0, 0}, {0, 0.5f}, {1, 1});
    const u32 on = 1;
    GrCloudUpdate(cloud, 0.1f, 1, &on);
    const Drawn c = DrawThroughSlots(cloud, 0x40000, world);
    const u32 particles = GrCloudGetParticleCount(cloud);
    // Without a live particle the count checks below would hold as 0 == 0 and prove nothing.
    ASSERT_GT(particles, 0u);
    EXPECT_EQ(c.fvf, 0x109u);
    // DrawThroughSlots sizes its buffer in EffectVertex elements, so the stride that the format
    // implies has to equal that struct's size.
    EXPECT_EQ(GrFvfGetSize(c.fvf), sizeof(IGrCloud::EffectVertex));
    // Each particle is a quad of two triangles: 10 particles would give 40 vertices and 60
    // indices.
    EXPECT_EQ(c.vertexCount, 4 * particles);
    EXPECT_EQ(c.indexCount, 6 * particles);
    // Only this draw passes 0x40000 and only it reports 1; the lightning draw with 0 and the
    // streak draw with 0x2000 both report 0.
    EXPECT_EQ(c.transformed, 1u);
    EXPECT_TRUE(IndicesWithin(c));

    const float lifetime[2] = {1, 1};
    HGrLightning lightning = GrLightningCreate(0, lifetime, 10, 5, 1, 2, 0.1f, 0.3f, GR_LIGHTNING_RANDOM_PHASE);
    GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_HEMISPHERE, {0, 1}, {0, 0, 10});
    GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_RING, {1, 2}, {5, 0, 10});
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_SPHERE, 0.05f, {0, 0.5f}, {0, 0, 0}, 3);
    GrLightningUpdate(lightning, 0.5f, 1, 3);
    const u32 bolts = GrLightningGetBoltCount(lightning);
    ASSERT_GT(bolts, 0u);
    const Drawn l = DrawThroughSlots(lightning, 0, world);
    EXPECT_EQ(l.fvf, 0x109u);
    // The bolts were created with 5 segments, so each has 6 cross-sections of two vertices, 2 * (5
    // + 1) = 12, and a quad of six indices between neighbours, 6 * 5 = 30.
    EXPECT_EQ(l.vertexCount, bolts * 12);
    EXPECT_EQ(l.indexCount, bolts * 30);
    EXPECT_EQ(l.transformed, 0u);
    EXPECT_TRUE(IndicesWithin(l));

    HGrStreak streak = GrStreakCreate(0);
    GrStreakAddEmitter(streak, 1, 0.1f, 2, 0);
    GrStreakAddEmitter(streak, 0.5f, 0.1f, 1, GR_STREAK_FIXED_TEXTURE);
    for (int i = 0; i < 5; ++i)
        for (u32 e = 0; e < 2; ++e)
            GrStreakUpdateEmitter(streak, e, 0.1f, {(float)i, 0, 0}, {0, 0, 0}, {(float)i, 1, 0}, {0, 0, 0});
    // The bounds are refreshed once, after all emitters have moved; the random test keeps the same
    // order.
    GrStreakUpdateBounds(streak);
    const Drawn s = DrawThroughSlots(streak, 0x2000, world);
    EXPECT_EQ(s.fvf, 0x109u);
    EXPECT_EQ(s.vertexCount, 2 * GrStreakGetDropCount(streak));
    // A strip of n drops has n - 1 quads, and two emitters make two strips, hence the 2 taken off.
    // With 5 drops in each, 10 drops would give 20 vertices and 48 indices. The formula needs at
    // least one drop in both emitters.
    EXPECT_EQ(s.indexCount, 6 * (GrStreakGetDropCount(streak) - 2));
    EXPECT_EQ(s.transformed, 0u);
    EXPECT_TRUE(IndicesWithin(s));
    EXPECT_TRUE(GrRecorder::Errors().empty());

    HandleClose(cloud);
    HandleClose(lightning);
    HandleClose(streak);
}

// Seeded random records over their ranges and beyond, with long and short steps: nothing
// asserts, counts stay within their caps, every index stays below its draw's vertex count, and
// bounds are finite or reset.
class RandomEffects {
public:
    explicit RandomEffects(u32 seed) : m_rng(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_rng); }
    // Log-uniform over [lo, hi], with the ends themselves now and then.
    float Spread(float lo, float hi) {
        // Each end comes up exactly once in 40 draws on average, which a continuous distribution
        // would almost never do.
        const u32 pick = Below(40);
        if (pick == 0)
            return lo;
        if (pick == 1)
            return hi;
        // Equal ratios are equally likely, so Spread(1e-3f, 1e3f) falls below 1 about half the
        // time. The logarithm requires lo to be above zero.
        return std::exp(Uniform(std::log(lo), std::log(hi)));
    }
    // Yields 0 to n - 1. n must be at least 1, since n - 1 would wrap for zero.
    u32 Below(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(m_rng); }
    GrVec3 Vec(float r) { return {Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)}; }
    // Two independent draws are put in order, so min never exceeds max.
    GrRange Range(float r) {
        const float a = Uniform(0, r), b = Uniform(0, r);
        return {std::min(a, b), std::max(a, b)};
    }
    float Dt() {
        // One step in ten is zero and one in ten lies between 1 and 100; the other eight stay
        // below 0.1, so ordinary motion is broken up by stalls and jumps.
        const u32 pick = Below(10);
        return pick == 0 ? 0.0f : pick == 1 ? Uniform(1, 100) : Uniform(0, 0.1f);
    }

private:
    std::mt19937 m_rng;
};

void CheckBound(const CIGrDynamicSet* set) {
    const CGrBound& b = set->GetBound();
    EXPECT_TRUE(std::isfinite(b.m_sphereRadius) && std::isfinite(b.m_center.x) && std::isfinite(b.m_center.y) &&
                std::isfinite(b.m_center.z));
}

TEST(GrEffects, RandomRecordsStayWithinTheirCaps) {
    GrFake::ScopedDevice device;
    // 10^4 effects take about five minutes under the sanitizers: the usual run takes a tenth of
    // them, THV_EFFECT_RUNS sets another number.
    const char* runs = std::getenv("THV_EFFECT_RUNS");
    // Text that does not start with a number yields 0, and then no effect runs.
    const u32 effects = runs ? (u32)std::strtoul(runs, nullptr, 10) : 1000, updates = 300;
    CGrMatrix world = GR_MATRIX_IDENTITY;
    for (u32 n = 0; n < effects; ++n) {
        // Both generators, this one for the records and the engine's own, restart from n, so one
        // effect can be replayed without those before it. Several draws can sit in one argument
        // list, whose evaluation order C++ leaves open, so the records for a given n may differ
        // between compilers.
        RandomEffects r(n);
        GrRandSeed(n);
        const u32 kind = n % 3;
        const u32 flags = r.Below(4);
        // One effect in twenty may draw a minimum lifetime as high as 1e5. The factor on the next
        // line is at least 1, which keeps the maximum from falling below the minimum.
        const float lifeMin = r.Below(20) ? r.Spread(1e-3f, 3) : r.Spread(1e-3f, 1e5f);
        const GrRange lifetime = {lifeMin, lifeMin * r.Spread(1, 10)};
        void* handle = nullptr;
        u32 streakEmitters = 0;
        if (kind == 0) {
            HGrCloud c = GrCloudCreate(0, r.Spread(1e-3f, 1e3f), r.Vec(10), r.Vec(10), r.Uniform(0, 2), lifetime, 0,
                                       nullptr, flags);
            ASSERT_NE(c, nullptr);
            const u32 emitters = 1 + r.Below(3);
            for (u32 e = 0; e < emitters; ++e)
                GrCloudAddEmitter(c, r.Below(GR_CLOUD_SHAPES), r.Below(20) ? r.Spread(1e-2f, 10) : r.Spread(1e-6f, 10), r.Range(5), r.Vec(5), r.Range(2),
                                  r.Range(2), r.Range(3), {r.Spread(1e-3f, 10), 20});
            if (r.Below(2)) {
                const float planes[2][4] = {{0, 1, 0, 0}, {1, 0, 0, 5}};
                const u32 types[2] = {r.Below(4), r.Below(4)};
                const float q[2] = {r.Uniform(0, 1), r.Uniform(0, 1)};
                GrCloudSetObstacles(c, 2, planes, types, q);
            }
            // The times are not sorted: 0, 1.5, 0.4 is possible, so the ramps also receive keys
            // that run backwards. The counts passed below use the first one to three entries.
            const float times[3] = {0, r.Uniform(0, 2), r.Uniform(0, 5)};
            const u32 colors[3] = {0xFFFFFFFF, 0x80FF8000, 0};
            const float scales[3] = {1, r.Uniform(0, 4), 0};
            GrCloudSetColorRamp(c, 1 + r.Below(3), times, colors);
            GrCloudSetScaleRamp(c, 1 + r.Below(3), times, scales);
            if (r.Below(2))
                GrCloudSetFlipbook(c, 1 + r.Below(4), 1 + r.Below(4), r.Below(8), 1 + r.Below(16), r.Spread(1e-2f, 1e4f));
            handle = c;
        } else if (kind == 1) {
            const float life[2] = {lifetime.min, lifetime.max};
            // Usually 1 to 16 segments; one bolt effect in forty takes one of the hundred highest
            // counts allowed, to press against the vertex cap.
            const u32 segments = r.Below(40) ? 1 + r.Below(16) : GR_LIGHTNING_MAX_SEGMENTS - r.Below(100);
            HGrLightning l = GrLightningCreate(0, life, r.Spread(1e-3f, 100), segments, r.Uniform(-3, 3),
                                               r.Spread(1e-3f, 10), r.Uniform(0, 1), r.Uniform(0, 2), flags);
            ASSERT_NE(l, nullptr);
            const u32 targets = r.Below(5), sources = 1 + r.Below(4);
            for (u32 t = 0; t < targets; ++t)
                GrLightningAddTarget(l, r.Below(3), r.Range(3), r.Vec(20));
            for (u32 s = 0; s < sources; ++s)
                GrLightningAddSource(l, r.Below(3), r.Spread(1e-4f, 2), r.Range(3), r.Vec(20), r.Below(64));
            const float times[2] = {0, r.Uniform(0, 1)};
            const u32 colors[2] = {0xFFFFFFFF, 0};
            GrLightningSetColorRamp(l, 1 + r.Below(2), times, colors);
            handle = l;
        } else {
            HGrStreak s = GrStreakCreate(0);
            const u32 emitters = 1 + r.Below(3);
            // An emitter may be refused, so only accepted ones are counted. The update loop then
            // addresses 0 to streakEmitters - 1, which relies on accepted emitters being numbered
            // without gaps.
            for (u32 e = 0; e < emitters; ++e)
                if (GrStreakAddEmitter(s, r.Spread(1e-4f, 1e5f), r.Spread(1e-6f, 10), r.Uniform(0, 4), r.Below(8)) !=
                    GR_STREAK_NO_EMITTER)
                    ++streakEmitters;
            handle = s;
        }

        CIGrDynamicSet* set = GrDynamicSetFromHandle(handle);
        GrVec3 at = {0, 0, 0};
        for (u32 u = 0; u < updates; ++u) {
            const float dt = r.Dt();
            // A random walk: each axis moves by at most 2 per update, so 300 updates stay within
            // 600 of the origin.
            at = GrVecAdd(at, r.Vec(2));
            if (kind == 0) {
                // GrCloudSetEmitterTransform takes no matrix, so the position has to be in the
                // world transform before it is called.
                GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
                GrTransformTranslate(GR_TRANSFORM_WORLD, at);
                // The cloud has one to three emitters but three are addressed every time, so the
                // calls also meet indexes that no emitter holds.
                const u32 enabled[3] = {1, r.Below(2), 1};
                for (u32 e = 0; e < 3; ++e)
                    GrCloudSetEmitterTransform((HGrCloud)handle, e);
                GrCloudUpdate((HGrCloud)handle, dt, 3, enabled);
                ASSERT_LE(GrCloudGetParticleCount((HGrCloud)handle), GR_CLOUD_MAX_PARTICLES);
            } else if (kind == 1) {
                // Target 0 is set even when the effect was given no targets, which exercises that
                // index on an empty list.
                GrLightningSetTarget((HGrLightning)handle, 0, 0, {0, 1}, at);
                GrLightningUpdate((HGrLightning)handle, dt, 0xFFFFFFFF, 0xFFFFFFFF);
            } else {
                for (u32 e = 0; e < streakEmitters; ++e)
                    GrStreakUpdateEmitter((HGrStreak)handle, e, dt, at, r.Vec(1), GrVecAdd(at, {0, 1, 0}), r.Vec(1));
                GrStreakUpdateBounds((HGrStreak)handle);
            }
            // Indices are 16 bits wide and reach vertices 0 to 65535, so 65536 is the most that a
            // draw can address.
            ASSERT_LE(set->GetVertexCount(), 65536u);
            CheckBound(set);
            // True at updates 99, 199 and 299, so each effect is drawn three times at different
            // ages.
            if (u % 100 == 99) {
                const Drawn d = DrawThroughSlots(handle, r.Below(2) ? 0x42000 : 0, world);
                // The n printed on failure is the seed that rebuilds the effect.
                ASSERT_TRUE(IndicesWithin(d)) << n;
            }
        }
        HandleClose(handle);
    }
}

}  // namespace

}  // namespace GrEffectsTests
