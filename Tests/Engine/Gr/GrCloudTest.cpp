/*
 * Drives particle clouds through the public handle calls and reads the results from the object
 * behind the handle. The fixture seeds the shared generator and resets the world transform first,
 * so that a test can predict each random draw with its own copy of the generator. A test either
 * adds an emitter and lets Update give birth to particles, or pushes a particle straight into
 * m_particles and updates with births switched off, so that only motion, ageing and obstacles act.
 * Where the draws matter, the seed is set right before the update that uses them. Clouds made
 * through Make are closed in TearDown.
 */
#include "Engine/Gr/GrCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/GrModules.h"
#include "Tests/Engine/Gr/GrModelUtil.h"

namespace GrCloudTests {

using namespace IGrCloud;

namespace {

constexpr GrRange ZERO = {0, 0};
// Serves as the mass of the test emitters, since a mass range that starts at 0 is refused.
constexpr GrRange UNIT = {1, 1};

// The C standard's example generator, written apart from the one under test.
struct ReferenceRand {
    u32 next;
    // Steps the state modulo 2^32 and returns its bits 16 to 30, a value from 0 to 32767. From
    // seed 1 the state becomes 1103527590, and 1103527590 / 65536 gives 16838.
    u32 operator()() {
        next = next * 1103515245u + 12345u;
        return (next / 65536u) % 32768u;
    }
};

class GrCloudTest : public testing::Test {
protected:
    // Generator and world transform are shared by the whole program, so both are reset here;
    // otherwise draws or a transform left by an earlier test would change the expected numbers.
    void SetUp() override {
        GrRandSeed(1);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        for (HGrCloud c : m_clouds)
            HandleClose(c);
    }
    // A refused cloud comes back as null and is not stored, so tests of bad values can call this
    // too and TearDown closes real handles only.
    HGrCloud Make(GrRange lifetime = {10, 10}, u32 flags = 0, float scale = 1, float drag = 0) {
        HGrCloud c = GrCloudCreate(0, scale, {0, 0, 0}, {0, 0, 0}, drag, lifetime, 0, nullptr, flags);
        if (c)
            m_clouds.push_back(c);
        return c;
    }
    // A point emitter at the origin without spread or velocities.
    u32 AddPoint(HGrCloud c, float period, u32 shape = GR_CLOUD_SHAPE_RING, GrRange spread = ZERO) {
        // With the default spread of 0 a birth lands exactly on the origin; a spread of {2, 2}
        // puts it on a ring of radius 2. Returns the emitter's index, or GR_CLOUD_NO_EMITTER when
        // the values are refused.
        return GrCloudAddEmitter(c, shape, period, spread, {0, 0, 0}, ZERO, ZERO, ZERO, UNIT);
    }
    // Passes a single enable flag, so it suits clouds with at most one emitter. With enabled false
    // nothing is born and the particles already there still move and age. The result turns false
    // once the cloud has no particles left.
    bool Update(HGrCloud c, float dt, bool enabled = true) {
        const u32 on = enabled ? 1 : 0;
        return GrCloudUpdate(c, dt, 1, &on);
    }
    static CIGrCloud* C(HGrCloud c) { return CloudFromHandle(c); }
    // Fields not set here stay zero, acceleration among them; a test that needs one sets it on the
    // returned copy before pushing it.
    static Particle MakeParticle(GrVec3 position, GrVec3 velocity, float age = 0, float lifetime = 10) {
        Particle p{};
        p.position = position;
        p.velocity = velocity;
        p.inverseMass = 1;
        p.age = age;
        p.lifetime = lifetime;
        return p;
    }
    std::vector<HGrCloud> m_clouds;
};

TEST_F(GrCloudTest, GeneratorIsTheStandardExample) {
    ReferenceRand ref{1};
    // The fixture seeded with 1, as the reference is, so both sequences run side by side from
    // their first value.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GrRand(), ref());
    GrRandSeed(1);
    EXPECT_EQ(GrRand(), 16838u);
    EXPECT_EQ(GrRand(), 5758u);
    EXPECT_EQ(GrRand(), 10113u);
    GrRandSeed(1);
    const u32 r = ReferenceRand{1}();
    // The second number of the range acts as a span here, not as a maximum: with r = 16838 the
    // sample is 2 + 16838 * 4 / 32767, about 4.06.
    EXPECT_FLOAT_EQ(GrRangeSample({2, 4}), 2 + (float)r * 4 / 32767);
    // A span of 0 draws nothing.
    EXPECT_EQ(GrRangeSample({5, 0}), 5.0f);
    // 5758 is the second value after seed 1. Getting it here proves that the first sample took
    // exactly one draw and the sample with span 0 took none.
    EXPECT_EQ(GrRand(), 5758u);
}

TEST_F(GrCloudTest, BirthsAtTheFirstAndSecondUpdate) {
    HGrCloud c = Make();
    ASSERT_NE(AddPoint(c, 0.1f), GR_CLOUD_NO_EMITTER);
    EXPECT_TRUE(Update(c, 0.05f));
    EXPECT_EQ(GrCloudGetParticleCount(c), 1u);
    // The first particle is born at the start of the step, not at its end, so it has already aged
    // by the whole 0.05.
    EXPECT_FLOAT_EQ(C(c)->m_particles[0].age, 0.05f);
    // Two steps of 0.05 add up to the period of 0.1, which makes the second birth due now.
    Update(c, 0.05f);
    EXPECT_EQ(GrCloudGetParticleCount(c), 2u);
}

TEST_F(GrCloudTest, LongStepSkipsThePeriodsOfDeadParticles) {
    HGrCloud c = Make({1, 1});
    AddPoint(c, 0.25f);
    // The step spans 40 periods, but a particle lives for 1 second, so only the births of the last
    // second may appear: those aged 0, 0.25, 0.5 and 0.75.
    Update(c, 10);
    ASSERT_EQ(GrCloudGetParticleCount(c), 4u);
    std::vector<float> ages;
    for (const Particle& p : C(c)->m_particles)
        ages.push_back(p.age);
    // The order of the particles in the cloud is not part of the check, so the ages are sorted.
    // They are multiples of 0.25, which float holds exactly, and can be compared without a
    // tolerance.
    std::sort(ages.begin(), ages.end());
    EXPECT_EQ(ages, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
    // 10 is a whole multiple of 0.25, so no part of a period is carried over.
    EXPECT_FLOAT_EQ(C(c)->m_emitters[0].timer, 0);
}

TEST_F(GrCloudTest, AgeEqualToLifetimeSurvivesOneStep) {
    HGrCloud c = Make({0.5f, 0.5f});
    C(c)->m_particles.push_back(MakeParticle({0, 0, 0}, {0, 0, 0}, 0.25f, 0.5f));
    // The age goes from 0.25 to 0.5, equal to the lifetime, and the particle must still be there;
    // it goes in the step after that.
    EXPECT_TRUE(Update(c, 0.25f, false));
    EXPECT_EQ(C(c)->m_particles[0].age, 0.5f);
    EXPECT_FALSE(Update(c, 0.25f, false));
    EXPECT_EQ(GrCloudGetParticleCount(c), 0u);
}

TEST_F(GrCloudTest, StepIntegratesAccelerationAndDrag) {
    HGrCloud c = Make({10, 10}, 0, 1, 0.5f);
    Particle p = MakeParticle({0, 0, 0}, {1, 0, 0});
    p.acceleration = {0, -2, 0};
    C(c)->m_particles.push_back(p);
    Update(c, 1, false);
    // a = (0, -2, 0) - 0.5 (1, 0, 0); x += (v + a/2) t; v += a t.
    const Particle& q = C(c)->m_particles[0];
    // With t = 1 the acceleration is (-0.5, -2, 0): x = 1 - 0.25 = 0.75 and the x velocity 1 - 0.5
    // = 0.5. Drag is taken from the velocity at the start of the step.
    EXPECT_FLOAT_EQ(q.position.x, 0.75f);
    EXPECT_FLOAT_EQ(q.position.y, -1);
    EXPECT_FLOAT_EQ(q.velocity.x, 0.5f);
    EXPECT_FLOAT_EQ(q.velocity.y, -2);
}

TEST_F(GrCloudTest, FloorObstacles) {
    struct Case {
        const char* name;
        u32 type;
        GrVec3 start, velocity;
        bool survives;
        float y, vy;  // after one step of 0.2 s
    };
    // In the damp case the particle goes on through the plane at half speed: 0.1 s at -5 ends at
    // -0.5. From behind it moves along the plane's normal, so even a kill obstacle ignores it and
    // it travels from -1 to 1 unchanged.
    const Case cases[] = {
        // Crossing at y = 0 halfway through the step: reflected, halved, then 0.1 s more.
        {"bounce", GR_CLOUD_OBSTACLE_BOUNCE, {0, 1, 0}, {0, -10, 0}, true, 0.5f, 5},
        {"damp", GR_CLOUD_OBSTACLE_DAMP, {0, 1, 0}, {0, -10, 0}, true, -0.5f, -5},
        {"stick", GR_CLOUD_OBSTACLE_STICK, {0, 1, 0}, {0, -10, 0}, true, 0, 0},
        {"kill", GR_CLOUD_OBSTACLE_KILL, {0, 1, 0}, {0, -10, 0}, false, 0, 0},
        {"from behind", GR_CLOUD_OBSTACLE_KILL, {0, -1, 0}, {0, 10, 0}, true, 1, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets its own cloud, so neither obstacles nor particles carry over from the
        // case before.
        HGrCloud c = Make();
        // Normal (0, 1, 0) and offset 0: the floor y = 0, facing up.
        const float plane[1][4] = {{0, 1, 0, 0}};
        const float parameter = 0.5f;
        ASSERT_TRUE(GrCloudSetObstacles(c, 1, plane, &k.type, &parameter));
        C(c)->m_particles.push_back(MakeParticle(k.start, k.velocity));
        Update(c, 0.2f, false);
        ASSERT_EQ(GrCloudGetParticleCount(c), k.survives ? 1u : 0u);
        if (!k.survives)
            continue;
        const Particle& p = C(c)->m_particles[0];
        EXPECT_NEAR(p.position.y, k.y, 1e-6);
        EXPECT_NEAR(p.velocity.y, k.vy, 1e-6);
        if (k.type == GR_CLOUD_OBSTACLE_STICK) {
            // A stuck particle must also stay put in the following step and not sink through the
            // plane it rests on.
            Update(c, 0.2f, false);
            EXPECT_NEAR(C(c)->m_particles[0].position.y, 0, 1e-6);
        }
    }
}

TEST_F(GrCloudTest, ScaleRampWidensTheColourRamp) {
    HGrCloud c = Make({1, 1});
    const float times[2] = {0, 1}, scales[2] = {1, 3};
    ASSERT_TRUE(GrCloudSetScaleRamp(c, 2, times, scales));
    const CIGrCloud* cloud = C(c);
    // 60 entries a second over a lifetime of 1 second, plus one for the end point, make 61; entry
    // i stands for age i / 60.
    ASSERT_EQ(cloud->m_scaleRamp.size(), 61u);
    EXPECT_FLOAT_EQ(cloud->m_rampRate, 60);
    // Entry 30 is age 0.5, halfway between the scales 1 and 3.
    EXPECT_NEAR(cloud->m_scaleRamp[30], 2.0f, 1e-5);
    // The cloud was made with scale 1; the ramp replaces that with 3, which is both its last and
    // its largest key.
    EXPECT_EQ(cloud->m_scale, 3);
    // No colour keys were given, so the colour ramp is filled with full channels to the same
    // length as the scale ramp.
    EXPECT_EQ(cloud->m_colorRamp, std::vector<u32>(61, 0xFFFFFFFFu));
}

TEST_F(GrCloudTest, ColourRampInterpolatesEachChannel) {
    HGrCloud c = Make({1, 1});
    // Keys at 0.5 and 1: before the first the first; halfway between them each channel mixed.
    const float times[2] = {0.5f, 1};
    const u32 colors[2] = {0x00000000u, 0xFF80400Au};
    ASSERT_TRUE(GrCloudSetColorRamp(c, 2, times, colors));
    const CIGrCloud* cloud = C(c);
    ASSERT_EQ(cloud->m_colorRamp.size(), 61u);
    EXPECT_EQ(cloud->m_colorRamp[0], 0u);
    // Entry 30 is age 0.5, right on the first key, so it still has the first colour.
    EXPECT_EQ(cloud->m_colorRamp[30], 0u);
    // Ages are summed step by step in float, and channels truncated: within 1 of the exact mix.
    auto near = [](u32 got, u32 want) {
        // Channels are compared one by one, because a difference of 1 in an upper byte would look
        // huge in the whole word.
        for (u32 shift = 0; shift < 32; shift += 8)
            if (std::abs((int)((got >> shift) & 0xFF) - (int)((want >> shift) & 0xFF)) > 1)
                return false;
        return true;
    };
    // Entry 45 is age 0.75, halfway between the keys: FF, 80, 40 and 0A halve to 7F, 40, 20 and
    // 05.
    EXPECT_PRED2(near, cloud->m_colorRamp[45], 0x7F402005u);
    EXPECT_PRED2(near, cloud->m_colorRamp[60], 0xFF80400Au);
}

TEST_F(GrCloudTest, StopGivesTheLongestRemainingLife) {
    HGrCloud c = Make({1, 1});
    AddPoint(c, 0.1f);
    C(c)->m_particles.push_back(MakeParticle({0, 0, 0}, {0, 0, 0}, 0.2f, 1));
    C(c)->m_particles.push_back(MakeParticle({0, 0, 0}, {0, 0, 0}, 0.9f, 1));
    // The two particles have 0.8 and 0.1 seconds left, and the larger one counts: a caller that
    // waits this long sees the last particle out.
    EXPECT_FLOAT_EQ(GrCloudStop(c), 0.8f);
    EXPECT_TRUE(C(c)->m_emitters.empty());
    // Births have ended; the particles live on.
    EXPECT_TRUE(Update(c, 0.05f));
    // The older particle is now at 0.95 of 1 second, so both are still alive, and the removed
    // emitter added none.
    EXPECT_EQ(GrCloudGetParticleCount(c), 2u);
}

TEST_F(GrCloudTest, RingBirthDrawsAngleThenRotation) {
    HGrCloud c = Make({10, 10});
    // A spread of {2, 2} fixes the radius at 2 without a draw, which leaves the angle as the first
    // value drawn.
    AddPoint(c, 1, GR_CLOUD_SHAPE_RING, {2, 2});
    // Seeded after the emitter was added and right before the update, so that the birth takes the
    // first draws of the sequence.
    GrRandSeed(77);
    // The tiny step against a period of 1 gives a single birth.
    Update(c, 1e-3f);
    ASSERT_EQ(GrCloudGetParticleCount(c), 1u);
    ReferenceRand ref{77};
    const float angle = (float)ref() / 32767.0f * 3.14159265f * 2;
    // The rotation is the low four bits of the second draw, 0 to 15.
    const u32 rotation = ref() & 15;
    const Particle& p = C(c)->m_particles[0];
    EXPECT_NEAR(p.position.x, 2 * std::cos(angle), 1e-5);
    EXPECT_NEAR(p.position.y, 2 * std::sin(angle), 1e-5);
    EXPECT_EQ(p.rotation, rotation);
}

TEST_F(GrCloudTest, ModelEmitterBirthsOnTheSubmodelsVertices) {
    GrTest::RealModelProcs procs;
    GrTest::PlainMaterial material;
    // Six floats a vertex: the position, then the normal.
    const float vertices[2][6] = {{1, 0, 0, 0, 0, 1}, {0, 2, 0, 0, 0, 1}};
    HGrGeoset geoset = GrModules().geosetCreate(2, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 0, nullptr, 0);
    ASSERT_NE(geoset, nullptr);
    const void* geometry[1] = {geoset};
    const HGrMaterial materials[1] = {material.Get()};
    CGrMatrix moved = GR_MATRIX_IDENTITY;
    // The fourth column holds the translation, so this moves the submodel by 10 along x. Births
    // must follow the moved vertices, not the raw ones.
    moved.m[0][3] = 10;
    HGrModel model = GrModules().modelCreate(1, geometry, materials, &moved, nullptr, nullptr, nullptr);
    ASSERT_NE(model, nullptr);

    HGrCloud c = Make();
    const u32 e = AddPoint(c, 1, GR_CLOUD_SHAPE_MODEL);
    const u32 submodels[2] = {0, 5};  // 5 names no submodel: births stay on the path
    // The count of 1 hands over only the first entry, submodel 0.
    GrCloudSetEmitterModel(c, e, model, 1, submodels);
    for (u32 round = 0; round < 4; ++round) {
        const u32 seed = 100 + round;
        GrRandSeed(seed);
        ReferenceRand ref{seed};
        // The submodel draw is taken even though the list has a single entry; leaving it out here
        // would shift the vertex draw by one.
        ref();  // the submodel
        const u32 j = ref() % 2;
        C(c)->m_particles.clear();
        // A timer equal to the period makes a birth due in the next update, without waiting for a
        // whole second.
        C(c)->m_emitters[e].timer = 1;
        Update(c, 1e-3f);
        ASSERT_EQ(GrCloudGetParticleCount(c), 1u);
        const GrVec3 p = C(c)->m_particles[0].position;
        EXPECT_EQ(p.x, vertices[j][0] + 10);
        EXPECT_EQ(p.y, vertices[j][1]);
    }
    // Starting at the second entry leaves 5 as the only choice, so the birth must stay at the
    // emitter's origin.
    GrCloudSetEmitterModel(c, e, model, 1, submodels + 1);
    C(c)->m_particles.clear();
    C(c)->m_emitters[e].timer = 1;
    Update(c, 1e-3f);
    ASSERT_EQ(GrCloudGetParticleCount(c), 1u);
    EXPECT_EQ(C(c)->m_particles[0].position.x, 0);
    // The emitter holds the model until it stops.
    HandleClose(model);
    HandleClose(geoset);
    // The test's own handles are closed first, so the emitter's hold on the model outlives them
    // and ends only here.
    GrCloudStop(c);
}

TEST_F(GrCloudTest, EmptyCloudResetsItsBound) {
    HGrCloud c = Make({1, 1});
    C(c)->m_particles.push_back(MakeParticle({1, 2, 3}, {0, 0, 0}));
    Update(c, 0.1f, false);
    EXPECT_GT(C(c)->GetBound().m_sphereRadius, 0);
    C(c)->m_particles.clear();
    // An update of an empty cloud must bring the radius back to 0 and not keep the last bound.
    Update(c, 0.1f, false);
    EXPECT_EQ(C(c)->GetBound().m_sphereRadius, 0);
    // A coordinate beyond 1,000,000 resets it too.
    C(c)->m_particles.push_back(MakeParticle({1, 2, 3}, {0, 0, 0}));
    Update(c, 0.1f, false);
    C(c)->m_particles.push_back(MakeParticle({2e6f, 0, 0}, {0, 0, 0}));
    // The first particle is still within range, yet one far coordinate is enough to reset the
    // bound of the whole cloud.
    Update(c, 0.1f, false);
    EXPECT_EQ(C(c)->GetBound().m_sphereRadius, 0);
}

TEST_F(GrCloudTest, RecordValuesThatCannotBeTakenAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Refused lifetimes: a minimum of 0, a minimum above the maximum, and NaN, which a plain
    // less-than test would let through.
    EXPECT_EQ(Make({0, 1}), nullptr);
    EXPECT_EQ(Make({2, 1}), nullptr);
    EXPECT_EQ(Make({nan, 1}), nullptr);
    EXPECT_EQ(GrCloudCreate(0, 1, {}, {}, 0, {1, 1}, 0.5f, nullptr, 0), nullptr);

    HGrCloud c = Make();
    struct Emitter {
        const char* name;
        u32 shape;
        float period;
        GrRange spread, mass;
    };
    // Each row spoils one value and keeps the others valid, so a refusal can be traced to that
    // value. GR_CLOUD_SHAPES itself is already out of range.
    const Emitter refused[] = {
        {"shape", GR_CLOUD_SHAPES, 1, ZERO, UNIT},     {"period 0", 0, 0, ZERO, UNIT},
        {"period NaN", 0, nan, ZERO, UNIT},            {"spread min > max", 0, 1, {2, 1}, UNIT},
        {"mass 0", 0, 1, ZERO, {0, 1}},                {"infinite spread", 0, 1, {0, INFINITY}, UNIT},
    };
    for (const Emitter& e : refused) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(GrCloudAddEmitter(c, e.shape, e.period, e.spread, {}, ZERO, ZERO, ZERO, e.mass), GR_CLOUD_NO_EMITTER);
    }
    EXPECT_TRUE(C(c)->m_emitters.empty());

    // A flipbook without cells or frames leaves the cloud as it was.
    ASSERT_TRUE(GrCloudSetFlipbook(c, 2, 2, 0, 4, 10));
    EXPECT_FALSE(GrCloudSetFlipbook(c, 0, 2, 0, 4, 10));
    EXPECT_FALSE(GrCloudSetFlipbook(c, 2, 0, 0, 4, 10));
    EXPECT_FALSE(GrCloudSetFlipbook(c, 2, 2, 0, 0, 10));
    // Still the 4 frames of the accepted call: arguments are checked before the old flipbook is
    // replaced.
    EXPECT_EQ(C(c)->m_flipbook->count, 4u);

    const float plane[1][4] = {{0, 1, 0, 0}};
    const u32 bounce = GR_CLOUD_OBSTACLE_BOUNCE, unknown = GR_CLOUD_OBSTACLES;
    const float q = 0.5f;
    ASSERT_TRUE(GrCloudSetObstacles(c, 1, plane, &bounce, &q));
    EXPECT_FALSE(GrCloudSetObstacles(c, 1, plane, &unknown, &q));
    // The obstacle set before must survive the refused call as well.
    EXPECT_EQ(C(c)->m_obstacles.size(), 1u);

    const float time = 0;
    EXPECT_FALSE(GrCloudSetColorRamp(c, 0, &time, &bounce));
}

TEST_F(GrCloudTest, ExtremeRecordsStayWithinTheCaps) {
    // A period far below the clamp on a lifetime far above it: one long step gives at most the
    // cap of particles and no conversion of a huge count.
    HGrCloud c = Make({1e9f, 1e9f});
    // The lifetime of 1e9 is not refused but lowered to the cap, just as the period below is
    // raised to its minimum.
    EXPECT_EQ(C(c)->LongestLifetime(), GR_EFFECT_MAX_LIFETIME);
    ASSERT_NE(AddPoint(c, 1e-9f), GR_CLOUD_NO_EMITTER);
    EXPECT_EQ(C(c)->m_emitters[0].period, GR_EFFECT_MIN_PERIOD);
    Update(c, 100);
    EXPECT_LE(GrCloudGetParticleCount(c), GR_CLOUD_MAX_PARTICLES);
    // The first long step may end up to 8 particles short of the cap; the second has to fill it
    // exactly.
    EXPECT_GE(GrCloudGetParticleCount(c), GR_CLOUD_MAX_PARTICLES - 8);
    Update(c, 100);
    EXPECT_EQ(GrCloudGetParticleCount(c), GR_CLOUD_MAX_PARTICLES);
    const float times[2] = {0, 1e9f}, scales[2] = {1, 2};
    ASSERT_TRUE(GrCloudSetScaleRamp(c, 2, times, scales));
    // A ramp at 60 entries a second over such a lifetime would be enormous, so its length stops at
    // 256.
    EXPECT_EQ(C(c)->m_scaleRamp.size(), 256u);
    // A long pause on a short period: the skip is counted in double.
    HGrCloud d = Make({60000, 60000});
    AddPoint(d, 1e-4f);
    Update(d, 1e-3f);
    // At the given period of 1e-4 a step of 1e6 spans 1e10 periods, more than a 32-bit count can
    // hold.
    Update(d, 1e6f);
    EXPECT_LE(GrCloudGetParticleCount(d), GR_CLOUD_MAX_PARTICLES);
}

}  // namespace

}  // namespace GrCloudTests
