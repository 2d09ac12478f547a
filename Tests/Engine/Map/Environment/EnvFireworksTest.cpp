// The fireworks on a seeded context generator, with the map's light and sound members recorded:
// the first update's three emitters and the cap of 19, each rocket's one burst as its clock
// reaches 1.0 (a ring: a flash, 59 sparks and the light particle; a sphere: 99 sparks and it),
// one light owner at a time and dark at its end, the quads' corners and fades against the
// formulas written out here, the sets' boxes, and directions within [-1, 1].
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Services/Random.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Map/Environment/EnvFireworks.h"
#include "Engine/Map/MapModules.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/EnvFixture.h"

namespace EnvFireworksTests {

struct Recorded {
    std::vector<f32> intensities;  // of every colour set on the light
    std::vector<u32> soundFlags;
    u32 lights = 0, closes = 0, stops = 0, soundCloses = 0;
};
Recorded* s_rec = nullptr;
u8 s_light, s_sound;

constexpr f32 VIEW[3] = {1, 0, 0};
constexpr f32 TARGET[3] = {0, 0, 0};

// An emitter that lives for ever.
class CStill : public CEnvFireworkEmitter {
public:
    using CEnvFireworkEmitter::CEnvFireworkEmitter;
    u32 Update(f32) override { return 1; }
};

struct QuadVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

class EnvFireworksTest : public EnvTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        MainWireGraphicsCore();
        s_rec = &rec;
        MapModuleProcs m = MapProcs();
        m.lightCreateGlobal = [](u32, const u8*, float) {
            ++s_rec->lights;
            return (HGrLight)(void*)&s_light;
        };
        m.lightSetColor = [](HGrLight, const u8*, float intensity) { s_rec->intensities.push_back(intensity); };
        m.lightSetDirection = [](HGrLight, const GrVec3&, bool) {};
        m.graphicsClose = [](const void*) { ++s_rec->closes; };
        m.sndPlay = [](const char16_t*, u32 flags) -> void* {
            s_rec->soundFlags.push_back(flags);
            return &s_sound;
        };
        m.sndStop = [](void*, u32) { ++s_rec->stops; };
        m.sndClose = [](void*) { ++s_rec->soundCloses; };
        MapSetModuleProcs(&m);
        RandomSeed(7, 11);
        const MapFireworks f{{u"fw/flash.dds", u"fw/spark.dds", u"fw/trail.dds", u"fw/glow.dds"},
                             u"fw/sky.dds",
                             u"fw/loop.wav",
                             0};
        show = EnvFireworksCreate(f);
    }
    void TearDown() override {
        if (show)
            EnvFireworksDestroy(show);
        MapSetModuleProcs(nullptr);
        s_rec = nullptr;
        Fixture::TearDown();
    }
    // Only the timer of the kind runs (0 flash, 1 ring, 2 sphere); the others wait long.
    void Only(u32 kind) {
        for (u32 i = 0; i < ENV_FIREWORKS_TIMERS; ++i)
            show->timers[i] = i == kind ? 0 : 1e6f;
    }
    void Update(f32 dt) { EnvFireworksUpdate(show, dt, TARGET, VIEW); }
    std::vector<QuadVertex> Vertices(u32 set) {
        const u32 n = (u32)(4 * show->particles[set].size());
        auto* v = static_cast<QuadVertex*>(GrDynasetLockVertices(show->dynasets[set], n));
        std::vector<QuadVertex> out(v, v + n);
        GrDynasetUnlockVertices(show->dynasets[set], {0, 0, 0}, {0, 0, 0});  // the bound read before
        return out;
    }
    static u32 Drivers(const CEnvFireworks& s) {
        u32 n = 0;
        for (const auto& set : s.particles)
            for (const EnvFireworkParticle& p : set)
                n += p.drivesLight;
        return n;
    }

    Recorded rec;
    CEnvFireworks* show = nullptr;
};

TEST_F(EnvFireworksTest, CreateLightsPlaysAndDestroyCloses) {
    EXPECT_EQ(1u, rec.lights);
    EXPECT_EQ(std::vector<u32>{1}, rec.soundFlags);
    EXPECT_TRUE(show->model);
    EnvFireworksDestroy(show);
    show = nullptr;
    EXPECT_EQ(1u, rec.closes);
    EXPECT_EQ(1u, rec.stops);
    EXPECT_EQ(1u, rec.soundCloses);
}

TEST_F(EnvFireworksTest, TheFirstUpdateSpawnsThreeAndNoMoreThanNineteenLive) {
    Update(0.01f);
    // The flash ended in its first update, leaving its particle; the two rockets fly.
    EXPECT_EQ(2u, show->emitters.size());
    ASSERT_EQ(1u, show->particles[0].size());
    EXPECT_EQ(1u, show->particles[0][0].drivesLight);
    for (f32 t : show->timers)
        EXPECT_GT(t, 0.0f);

    // With 19 alive, new emitters go at once: the flash leaves nothing.
    EnvFireworksDestroy(show);
    RandomSeed(7, 11);
    show = EnvFireworksCreate({{nullptr, nullptr, nullptr, nullptr}, nullptr, nullptr, 0});
    for (u32 i = 0; i < 19; ++i)
        show->emitters.push_back(std::make_unique<CStill>(show));
    Update(0.01f);
    EXPECT_EQ(19u, show->emitters.size());
    EXPECT_TRUE(show->particles[0].empty());
    // With 17, both rockets join: 19 at the most.
    show->emitters.pop_back();
    show->emitters.pop_back();
    Only(1);
    show->timers[2] = 0;
    Update(0.01f);
    EXPECT_EQ(19u, show->emitters.size());
}

TEST_F(EnvFireworksTest, ARocketBurstsOnceAsItsClockReachesOne) {
    const struct {
        u32 kind, set, sparks;
        f32 minSpeed, maxSpeed;
    } cases[] = {{1, 0, 59, 1200, 2500}, {2, 1, 99, 2000, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        for (auto& set : show->particles)
            set.clear();
        show->lightOwner = 0;
        Only(c.kind);
        Update(0.5f);
        show->timers[c.kind] = 1e6f;
        ASSERT_EQ(1u, show->emitters.size());
        EXPECT_TRUE(show->particles[c.set].empty());
        EXPECT_FALSE(show->particles[2].empty());  // the trail
        Update(0.25f);
        EXPECT_EQ(1u, show->emitters.size());
        Update(0.25f);  // the clock reaches 1.0
        EXPECT_TRUE(show->emitters.empty());
        const auto& burst = show->particles[c.set];
        ASSERT_EQ(c.sparks + (c.kind == 1 ? 2u : 1u), burst.size());
        // The ring's flash first, then sparks of one speed, the light particle last.
        const size_t first = c.kind == 1 ? 1 : 0;
        if (c.kind == 1) {
            EXPECT_EQ(0xffffffffu, burst[0].color);
            EXPECT_EQ(0u, burst[0].drivesLight);
        }
        const f32 speed = std::sqrt(burst[first].velocity[0] * burst[first].velocity[0] +
                                    burst[first].velocity[1] * burst[first].velocity[1] +
                                    burst[first].velocity[2] * burst[first].velocity[2]);
        EXPECT_GE(speed, c.minSpeed - 0.5f);
        EXPECT_LE(speed, c.maxSpeed + 0.5f);
        for (size_t i = first; i < first + c.sparks; ++i) {
            const f32* v = burst[i].velocity;
            EXPECT_NEAR(speed, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.5f) << i;
            EXPECT_EQ(burst[first].color, burst[i].color);
        }
        const EnvFireworkParticle& light = burst.back();
        EXPECT_EQ(0.0f, light.startSize);
        EXPECT_EQ(0.0f, light.velocity[0] + light.velocity[1] + light.velocity[2]);
        EXPECT_EQ(1u, light.drivesLight);
        EXPECT_EQ(1u, Drivers(*show));
        // No second burst.
        const size_t count = burst.size();
        Update(0.25f);
        EXPECT_EQ(count, show->particles[c.set].size());
    }
}

TEST_F(EnvFireworksTest, OneLightOwnerAtATimeAndDarkAtItsEnd) {
    Only(0);
    show->timers[0] = 1e6f;
    EnvFireworkParticle p{};
    p.life = 1.0f, p.startSize = p.endSize = 10, p.color = 0xff102030;
    EnvFireworksAddParticle(show, 0, p, true);
    EnvFireworkParticle later = p;
    later.life = 3.0f;
    EnvFireworksAddParticle(show, 1, later, true);
    EXPECT_EQ(1u, show->particles[0][0].drivesLight);
    EXPECT_EQ(0u, show->particles[1][0].drivesLight);
    rec.intensities.clear();
    Update(0.5f);
    ASSERT_FALSE(rec.intensities.empty());
    EXPECT_NEAR(1.0f, rec.intensities.back(), 1e-5);  // no fades: 2 x (1 - t) at t = 0.5
    Update(0.6f);  // the first ends: dark, and the second does not take over
    EXPECT_EQ(0.0f, rec.intensities.back());
    EXPECT_EQ(0u, show->lightOwner);
    EXPECT_EQ(0u, Drivers(*show));
    // The next particle that wants the light takes it.
    EnvFireworksAddParticle(show, 2, p, true);
    EXPECT_EQ(1u, show->particles[2].back().drivesLight);
}

// Corners position + (u - r) s, (u + r) s, (r - u) s, -(r + u) s with r = normalise(up x v) / 2
// and u = (v x normalise(up x v)) / 2, up = (0, 0, -1); the alpha by the fade.
TEST_F(EnvFireworksTest, QuadCornersFadesAndBoxes) {
    Only(0);
    show->timers[0] = 1e6f;
    struct {
        f32 age, fadeIn, fadeOut, fade;
    } const cases[] = {
        {0.1f, 0.4f, 0.2f, 0.25f},  // fading in: t / fadeIn
        {0.5f, 0.4f, 0.2f, 1.0f},   // between
        {0.8f, 0.4f, 0.2f, 0.5f},   // fading out: 1 - (t - 0.6) / 0.4
        {0.8f, 0.0f, 0.2f, 0.25f},  // no fade-in: 1 - (t - 0.2) / 0.8
    };
    for (const auto& c : cases) {
        show->particles[3].clear();
        EnvFireworkParticle p{};
        p.position[0] = 100, p.position[1] = -50, p.position[2] = -2000;
        p.age = c.age - 0.001f, p.life = 1.0f, p.startSize = 100, p.endSize = 300;
        p.color = 0xc8112233, p.fadeIn = c.fadeIn, p.fadeOut = c.fadeOut;
        EnvFireworksAddParticle(show, 3, p, false);
        Update(0.001f);
        const CGrBound bound = GrDynamicSetFromHandle(show->dynasets[3])->GetBound();
        const std::vector<QuadVertex> v = Vertices(3);
        ASSERT_EQ(4u, v.size());
        const f32 s = 100 + 200 * c.age;
        // The box: the particle grown by the quad's half diagonal (s / sqrt 2), holding every corner.
        EXPECT_NEAR(s / std::sqrt(2.0f), bound.m_boxExtent.x, 0.05f);
        EXPECT_NEAR(100.0f, bound.m_center.x, 1e-2);
        for (const QuadVertex& q : v) {
            EXPECT_LE(std::fabs(q.x - bound.m_center.x), bound.m_boxExtent.x + 1e-2f);
            EXPECT_LE(std::fabs(q.y - bound.m_center.y), bound.m_boxExtent.y + 1e-2f);
            EXPECT_LE(std::fabs(q.z - bound.m_center.z), bound.m_boxExtent.z + 1e-2f);
        }
        // v = (1, 0, 0): up x v = (0, -1, 0), r = (0, -0.5, 0); u = v x (0, -1, 0) / 2 = (0, 0, -0.5).
        const f32 r[3] = {0, -0.5f, 0}, u[3] = {0, 0, -0.5f};
        const f32 signs[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_NEAR(100 + (signs[k][0] * u[0] + signs[k][1] * r[0]) * s, v[k].x, 1e-2) << k;
            EXPECT_NEAR(-50 + (signs[k][0] * u[1] + signs[k][1] * r[1]) * s, v[k].y, 1e-2) << k;
            EXPECT_NEAR(-2000 + (signs[k][0] * u[2] + signs[k][1] * r[2]) * s, v[k].z, 1e-2) << k;
            EXPECT_EQ(0x112233u, v[k].color & 0xffffff);
        }
        const u32 alpha = 0xc8 * (u32)std::floor(c.fade * 255) / 255;
        EXPECT_NEAR((f64)alpha, (f64)(v[0].color >> 24), 1.0) << c.age;
    }
    // An empty set's box is empty.
    CGrBound cleared;
    cleared.Clear();
    const CGrBound& empty = GrDynamicSetFromHandle(show->dynasets[1])->GetBound();
    EXPECT_EQ(0, std::memcmp(&cleared, &empty, sizeof(cleared)));
}

TEST_F(EnvFireworksTest, DirectionsStayWithinOneAndPositionsOnTheSky) {
    for (u32 i = 0; i < 2000; ++i) {
        f32 d[3];
        EnvFireworksRandomDir(d);
        for (f32 c : d) {
            EXPECT_GE(c, -1.0f);
            EXPECT_LE(c, 1.0f);
        }
        EXPECT_GE(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 0.01f);
        f32 p[3];
        EnvFireworksRandomPos(p);
        // (cos yaw, sin yaw, -sin pitch) x 14036, yaw in [-pi, 0), pitch in [pi / 16, 2 pi / 5).
        EXPECT_NEAR(14036.0f, std::sqrt(p[0] * p[0] + p[1] * p[1]), 0.05f);
        EXPECT_LE(p[1], 1e-3f);
        EXPECT_GE(-p[2], 14036.0f * std::sin(3.14159265f / 16) - 0.05f);
        EXPECT_LE(-p[2], 14036.0f * std::sin(2 * 3.14159265f / 5) + 0.05f);
    }
    // A replay gives the same show.
    RandomSeed(3, 4);
    f32 a[3], b[3];
    EnvFireworksRandomDir(a);
    RandomSeed(3, 4);
    EnvFireworksRandomDir(b);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof(a)));
}

}  // namespace EnvFireworksTests
