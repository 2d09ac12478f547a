/*
 * Lightning effects exercised without a render device: a test makes an effect, adds targets and
 * sources, presets a source's timer through the internal object, and runs an update so that bolts
 * are born at a known moment. It then reads the bolts directly or draws them into plain buffers
 * and checks the vertices and indices. Targets are picked with the shared Gr random generator, so
 * the fixture seeds it before each test. Bolts exist only after an update in which a timer passed
 * its period, so the buffers are sized after the update.
 */
#include "Engine/Gr/GrLightning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrLightningInt.h"

namespace GrLightningTests {

using namespace IGrLightning;
using IGrCloud::EffectVertex;

namespace {

// With no spread, a sphere's point is its centre, which lets the tests compare bolt ends exactly.
constexpr GrRange ZERO = {0, 0};

// The sample linear congruential rand of the C standard, giving 0 to 32767. The state must be 32
// bits wide, because the sequence relies on the product wrapping.
struct ReferenceRand {
    u32 next;
    u32 operator()() {
        next = next * 1103515245u + 12345u;
        return (next / 65536u) % 32768u;
    }
};

struct Drawn {
    std::vector<EffectVertex> vertices;
    std::vector<u16> indices;
    // Starts at a value the tests do not expect, so reading 0 after a draw shows that the call
    // wrote it.
    u32 transformed = 9;
};

class GrLightningTest : public testing::Test {
protected:
    void SetUp() override { GrRandSeed(1); }
    void TearDown() override {
        for (HGrLightning l : m_effects)
            HandleClose(l);
    }
    // The default lifetime is a fixed 10 seconds, so bolts outlive the short updates of the tests.
    // A refused effect is returned as null and not kept, which leaves TearDown only real handles
    // to close.
    HGrLightning Make(u32 segments = 4, float lifeMin = 10, float lifeMax = 10, float flicker = 0, float jitter = 0.5f) {
        const float lifetime[2] = {lifeMin, lifeMax};
        HGrLightning l = GrLightningCreate(0, lifetime, flicker, segments, 0, 1, 0.25f, jitter, 0);
        if (l)
            m_effects.push_back(l);
        return l;
    }
    // Reaches the object behind the handle, for the timers, bolts and ramp that the tests set or
    // read directly.
    static CIGrLightning* L(HGrLightning l) { return LightningFromHandle(l); }
    static Drawn Draw(HGrLightning h, u32 flags = 0) {
        CIGrLightning* l = L(h);
        Drawn d;
        // The counts depend on the bolts alive now, so the buffers fit only if no update comes
        // between here and the output call.
        d.vertices.resize(l->GetVertexCount());
        d.indices.resize(l->GetIndexCount());
        // Identity world and view matrices keep the output in the effect's own coordinates.
        const CGrMatrix view = GR_MATRIX_IDENTITY;
        l->OutputVertices((u32)d.vertices.size(), d.vertices.data(), l->GetVertexFvf(), (u32)d.indices.size(),
                          d.indices.data(), &GR_MATRIX_IDENTITY, 1, &view, &d.transformed, flags);
        return d;
    }
    std::vector<HGrLightning> m_effects;
};

TEST_F(GrLightningTest, LongUpdateAgesByOneSecond) {
    HGrLightning l = Make();
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, ZERO, {0, 0, 5});
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 100, ZERO, {0, 0, 0}, 1);
    // The timer stands at the period already, so the next update passes it: 100 + 0.5 fires one
    // bolt and leaves 0.5.
    L(l)->m_sources[0].timer = 100;
    EXPECT_TRUE(GrLightningUpdate(l, 0.5f, 1, 1));
    ASSERT_EQ(GrLightningGetBoltCount(l), 1u);
    EXPECT_EQ(L(l)->m_bolts[0].age, 0);  // born in this update, not aged by it
    GrLightningUpdate(l, 5, 1, 1);
    EXPECT_EQ(L(l)->m_bolts[0].age, 1);
    // The 5 second step counts as 1, and the 0.5 left by the first update makes 1.5.
    EXPECT_FLOAT_EQ(L(l)->m_sources[0].timer, 1.5f);
}

TEST_F(GrLightningTest, SourceFiresOnlyOnceItsTimerPassesThePeriod) {
    struct Case {
        float timer, t;
        u32 bolts;
        float left;
    };
    // 0.15 + 0.1 passes 0.2 and leaves 0.05. 0.1 + 0.1 only reaches 0.2, so nothing fires and the
    // timer keeps the full 0.2.
    const Case cases[] = {{0.15f, 0.1f, 1, 0.05f}, {0.1f, 0.1f, 0, 0.2f}};
    for (const Case& k : cases) {
        HGrLightning l = Make();
        GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, ZERO, {0, 0, 5});
        GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 0.2f, ZERO, {0, 0, 0}, 1);
        L(l)->m_sources[0].timer = k.timer;
        GrLightningUpdate(l, k.t, 1, 1);
        EXPECT_EQ(GrLightningGetBoltCount(l), k.bolts) << k.timer;
        EXPECT_NEAR(L(l)->m_sources[0].timer, k.left, 1e-6) << k.timer;
    }
}

// A source whose period became short against its timer (a set-source call after a long period)
// makes the births the bolts' limit holds and keeps less than a period, where subtracting the
// period from the timer one birth at a time never ended.
TEST_F(GrLightningTest, ATimerFarPastItsPeriodMakesAtMostTheBoltsLimit) {
    HGrLightning l = Make();
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, ZERO, {0, 0, 5});
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 0.2f, ZERO, {0, 0, 0}, 1);
    // A float this large does not change when 0.2 is subtracted from it.
    L(l)->m_sources[0].timer = 1e30f;
    GrLightningUpdate(l, 0.1f, 1, 1);
    // A bolt of four segments takes 10 vertices, so 65536 / 10 gives 6553 bolts.
    EXPECT_EQ(GrLightningGetBoltCount(l), 65536u / (2 * 4 + 2));  // four segments a bolt
    EXPECT_GE(L(l)->m_sources[0].timer, 0.0f);
    EXPECT_LE(L(l)->m_sources[0].timer, 0.2f);
}

TEST_F(GrLightningTest, TargetIsTheKthAllowedAndEnabled) {
    HGrLightning l = Make();
    for (int i = 0; i < 6; ++i)
        GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, ZERO, {(float)i, 0, 5});
    // The source allows targets 0, 2 and 5, and the update mask 0x3F enables all six, so three
    // candidates remain.
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 1, ZERO, {0, 0, 0}, (1u << 0) | (1u << 2) | (1u << 5));
    for (u32 seed = 1; seed < 40; ++seed) {
        // Clearing the bolts makes index 0 this round's bolt, and the timer is put back to the
        // period so that it fires again.
        L(l)->m_bolts.clear();
        L(l)->m_sources[0].timer = 1;
        // Seeded right before the update, because the check expects the target to come from the
        // first number drawn.
        GrRandSeed(seed);
        GrLightningUpdate(l, 0.01f, 1, 0x3F);
        ASSERT_EQ(GrLightningGetBoltCount(l), 1u);
        const u32 allowed[3] = {0, 2, 5};
        // Seed 1 draws 16838, and 16838 % 3 is 2, which picks the third candidate, target 5.
        EXPECT_EQ(L(l)->m_bolts[0].target, allowed[ReferenceRand{seed}() % 3]) << seed;
    }
    // A source whose targets are all disabled gives no bolt.
    L(l)->m_bolts.clear();
    L(l)->m_sources[0].timer = 1;
    // 0x1A enables targets 1, 3 and 4, none of which the source allows.
    EXPECT_FALSE(GrLightningUpdate(l, 0.01f, 1, 0x1A));
}

TEST_F(GrLightningTest, BoltAlongZIsDrawnStraight) {
    HGrLightning l = Make(4, 10, 10, 0, 0.5f);
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, ZERO, {0, 0, 10});
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 1, ZERO, {0, 0, 0}, 1);
    L(l)->m_sources[0].timer = 1;
    GrLightningUpdate(l, 0.01f, 1, 1);
    ASSERT_EQ(GrLightningGetBoltCount(l), 1u);
    const Drawn d = Draw(l);
    ASSERT_EQ(d.vertices.size(), 10u);
    EXPECT_EQ(d.transformed, 0u);
    // Vertex 0 is the start and vertex 9 the end; between them lie four pairs, at fifths of the
    // length: z = 2, 4, 6 and 8.
    for (u32 i = 1; i <= 4; ++i) {
        const EffectVertex &a = d.vertices[2 * i - 1], &b = d.vertices[2 * i];
        // The two sides of a pair lie opposite each other, so their mean is the centre line, which
        // stays on the axis although the jitter is 0.5.
        EXPECT_NEAR((a.x + b.x) / 2, 0, 1e-5);
        EXPECT_NEAR((a.y + b.y) / 2, 0, 1e-5);
        EXPECT_NEAR(a.z, 10.0f * (float)i / 5, 1e-5);
        EXPECT_EQ(a.v, 0);
        EXPECT_EQ(b.v, 1);
    }
    // Each tip is a single vertex, halfway between the sides' v of 0 and 1.
    EXPECT_EQ(d.vertices[0].v, 0.5f);
    EXPECT_EQ(d.vertices[9].z, 10);
}

TEST_F(GrLightningTest, OneSegmentGivesTwoTriangles) {
    HGrLightning l = Make(1);
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, ZERO, {3, 0, 0});
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 1, ZERO, {0, 0, 0}, 1);
    L(l)->m_sources[0].timer = 1;
    GrLightningUpdate(l, 0.01f, 1, 1);
    const Drawn d = Draw(l, 0x2000);
    EXPECT_EQ(d.vertices.size(), 4u);
    // Start, one pair and end make two triangles that share the edge between vertices 1 and 2.
    EXPECT_EQ(d.indices, (std::vector<u16>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(d.vertices[0].color, 0x7F7F7F7Fu);
}

TEST_F(GrLightningTest, ColourRampOfAShortLifetime) {
    HGrLightning l = Make(4, 0.1f, 0.5f);
    const float times[2] = {0, 0.5f};
    const u32 colors[2] = {0xFFFFFFFFu, 0x00000000u};
    ASSERT_TRUE(GrLightningSetColorRamp(l, 2, times, colors));
    EXPECT_EQ(L(l)->m_colorRamp.size(), 16u);
    // Sixteen entries span 15 steps over the longest lifetime of 0.5 seconds, so 30 entries pass
    // in a second and age 0.5 lands on entry 15.
    EXPECT_FLOAT_EQ(L(l)->m_rampRate, 30);
    EXPECT_EQ(L(l)->m_colorRamp[0], 0xFFFFFFFFu);
    EXPECT_EQ(L(l)->m_colorRamp[15], 0x00000000u);
}

TEST_F(GrLightningTest, MovedEndsDragTheirBolts) {
    HGrLightning l = Make();
    GrLightningAddTarget(l, GR_LIGHTNING_SHAPE_SPHERE, ZERO, {0, 0, 5});
    GrLightningAddSource(l, GR_LIGHTNING_SHAPE_SPHERE, 1, ZERO, {0, 0, 0}, 1);
    L(l)->m_sources[0].timer = 1;
    GrLightningUpdate(l, 0.01f, 1, 1);
    // The bolt is already born here, so its ends can change only if the set calls move the living
    // bolts too.
    ASSERT_TRUE(GrLightningSetSource(l, 0, GR_LIGHTNING_SHAPE_SPHERE, 1, ZERO, {1, 2, 3}, 1));
    ASSERT_TRUE(GrLightningSetTarget(l, 0, GR_LIGHTNING_SHAPE_SPHERE, ZERO, {0, 0, 9}));
    const Bolt& b = L(l)->m_bolts[0];
    EXPECT_EQ(b.start.x, 1);
    EXPECT_EQ(b.start.z, 3);
    EXPECT_EQ(b.end.z, 9);
}

TEST_F(GrLightningTest, RecordValuesThatCannotBeTakenAreRefused) {
    EXPECT_EQ(Make(0), nullptr);
    EXPECT_EQ(Make(GR_LIGHTNING_MAX_SEGMENTS + 1), nullptr);
    // The shortest lifetime may not exceed the longest; the range {1, 0} below is refused for the
    // same reason.
    EXPECT_EQ(Make(4, 2, 1), nullptr);
    HGrLightning l = Make();
    EXPECT_EQ(GrLightningAddSource(l, GR_LIGHTNING_SHAPES, 1, ZERO, {}, 1), GR_LIGHTNING_NO_INDEX);
    EXPECT_EQ(GrLightningAddSource(l, 0, 1, {1, 0}, {}, 1), GR_LIGHTNING_NO_INDEX);
    for (u32 i = 0; i < GR_LIGHTNING_MAX_TARGETS; ++i)
        ASSERT_EQ(GrLightningAddTarget(l, 0, ZERO, {(float)i, 0, 0}), i);
    // Indices are handed out in order from 0, and a full table answers with the no-index value.
    EXPECT_EQ(GrLightningAddTarget(l, 0, ZERO, {}), GR_LIGHTNING_NO_INDEX);
    // Periods of 0 or less are raised as they are when added, so a source never fires for ever.
    const u32 s = GrLightningAddSource(l, 0, 0, ZERO, {}, 0xFFFFFFFF);
    EXPECT_FLOAT_EQ(L(l)->m_sources[s].period, GR_LIGHTNING_MIN_PERIOD);
    ASSERT_TRUE(GrLightningSetSource(l, s, 0, -1, ZERO, {}, 0xFFFFFFFF));
    EXPECT_FLOAT_EQ(L(l)->m_sources[s].period, GR_LIGHTNING_MIN_PERIOD);
    // Only source s exists, so the next index is refused instead of adding a source.
    EXPECT_FALSE(GrLightningSetSource(l, s + 1, 0, 1, ZERO, {}, 1));
    EXPECT_FALSE(GrLightningSetTarget(l, 0, 7, ZERO, {}));
    GrLightningUpdate(l, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    // 100 births a second, 6 n + ... vertices each: the count stays within 16-bit indices.
    EXPECT_LE(L(l)->GetVertexCount(), 65536u);
}

TEST_F(GrLightningTest, LongBoltsAreCappedByTheirVertices) {
    HGrLightning l = Make(GR_LIGHTNING_MAX_SEGMENTS);
    GrLightningAddTarget(l, 0, ZERO, {0, 0, 5});
    GrLightningAddSource(l, 0, 0.01f, ZERO, {}, 1);
    GrLightningUpdate(l, 1, 1, 1);
    // A period of 0.01 over one second owes far more births, but a single bolt of the longest kind
    // already uses all 65536 vertices that 16-bit indices can reach.
    EXPECT_EQ(GrLightningGetBoltCount(l), 1u);
    EXPECT_EQ(L(l)->GetVertexCount(), 65536u);
}

}  // namespace

}  // namespace GrLightningTests
