#include "Engine/Gr/GrStreak.h"

#include <gtest/gtest.h>

#include <vector>

#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrStreakInt.h"

namespace GrStreakTests {

using namespace IGrStreak;
using IGrCloud::EffectVertex;

namespace {

class GrStreakTest : public testing::Test {
protected:
    void SetUp() override { m_streak = GrStreakCreate(0); }
    void TearDown() override { HandleClose(m_streak); }
    CIGrStreak* S() const { return StreakFromHandle(m_streak); }
    Emitter& E(u32 i) const { return *S()->m_emitters[i]; }
    void Update(u32 e, float dt, GrVec3 a, GrVec3 b, GrVec3 va = {0, 0, 0}, GrVec3 vb = {0, 0, 0}) {
        ASSERT_TRUE(GrStreakUpdateEmitter(m_streak, e, dt, a, va, b, vb));
    }
    struct Drawn {
        std::vector<EffectVertex> vertices;
        std::vector<u16> indices;
        u32 transformed = 9;
    };
    Drawn Draw(u32 flags = 0) const {
        Drawn d;
        d.vertices.resize(S()->GetVertexCount());
        d.indices.resize(S()->GetIndexCount());
        S()->OutputVertices((u32)d.vertices.size(), d.vertices.data(), S()->GetVertexFvf(), (u32)d.indices.size(),
                            d.indices.data(), nullptr, 0, nullptr, &d.transformed, flags);
        return d;
    }
    HGrStreak m_streak = nullptr;
};

TEST_F(GrStreakTest, RingHoldsALifetimeOfDrops) {
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.25f, 1, 0), 0u);
    EXPECT_EQ(E(0).capacity, 7u);
}

TEST_F(GrStreakTest, FirstUpdateLeavesTheHeadDrop) {
    GrStreakAddEmitter(m_streak, 1, 0.25f, 1, 0);
    Update(0, 0.1f, {1, 2, 3}, {4, 5, 6});
    ASSERT_EQ(GrStreakGetDropCount(m_streak), 1u);
    const Drop& d = E(0).At(0);
    EXPECT_EQ(d.a.x, 1);
    EXPECT_EQ(d.b.z, 6);
    EXPECT_EQ(d.life, 1);
    // The next update replaces the head drop, and keeps the first as a regular one once a period
    // has passed.
    Update(0, 0.2f, {1, 2, 4}, {4, 5, 7});
    EXPECT_EQ(GrStreakGetDropCount(m_streak), 3u);
    const Drawn drawn = Draw();
    EXPECT_EQ(drawn.vertices.size(), 6u);
    EXPECT_EQ(drawn.transformed, 0u);
    EXPECT_EQ(drawn.vertices[4].z, 4);  // the newest end at the current edge
    EXPECT_EQ(drawn.vertices[4].u, 1);
}

TEST_F(GrStreakTest, StillEmitterByDistanceMakesNoDrops) {
    GrStreakAddEmitter(m_streak, 1, 0.25f, 1, GR_STREAK_BY_DISTANCE);
    Update(0, 0.1f, {0, 0, 0}, {0, 1, 0});
    // The first head drop stays as a regular drop and each update replaces the head: no drop is
    // made and none fades, whatever the time.
    for (float dt : {0.5f, 3.0f, 100.0f}) {
        Update(0, dt, {0, 0, 0}, {0, 1, 0});
        ASSERT_EQ(GrStreakGetDropCount(m_streak), 2u);
        EXPECT_EQ(E(0).At(0).life, 1);
        EXPECT_EQ(E(0).At(1).life, 1);
    }
    // Moving a lifetime's distance makes four drops and fades the old one out.
    Update(0, 0.0f, {1, 0, 0}, {1, 1, 0});
    EXPECT_EQ(GrStreakGetDropCount(m_streak), 6u);
    EXPECT_EQ(E(0).At(0).life, 0);
}

TEST_F(GrStreakTest, AlphaFadesWithLife) {
    struct Case {
        u32 flags, request, want;
    };
    const Case cases[] = {
        {0, 0, 0x40FF0000u},
        {GR_STREAK_KEEP_ALPHA, 0, 0xFFFF0000u},
        {0, 0x2000, 0x207F0000u},
    };
    for (const Case& k : cases) {
        HandleClose(m_streak);
        m_streak = GrStreakCreate(0);
        GrStreakAddEmitter(m_streak, 1, 0.25f, 1, k.flags);
        ASSERT_TRUE(GrStreakSetEmitterColor(m_streak, 0, 0x80FF0000u));
        Update(0, 0.1f, {0, 0, 0}, {0, 1, 0});
        E(0).At(0).life = 0.5f;
        const Drawn d = Draw(k.request);
        EXPECT_EQ(d.vertices[0].color, k.want) << k.flags;
        EXPECT_EQ(d.vertices[1].color, k.want) << k.flags;
    }
}

TEST_F(GrStreakTest, StripsOfTwoEmitters) {
    GrStreakAddEmitter(m_streak, 1, 0.25f, 1, 0);
    GrStreakAddEmitter(m_streak, 1, 0.25f, 1, 0);
    Update(0, 0.1f, {0, 0, 0}, {0, 1, 0});
    Update(0, 0.3f, {1, 0, 0}, {1, 1, 0});
    ASSERT_EQ(E(0).count, 3u);
    EXPECT_EQ(E(1).count, 0u);
    const Drawn d = Draw();
    EXPECT_EQ(d.vertices.size(), 6u);
    EXPECT_EQ(d.indices, (std::vector<u16>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3}));
    // An emitter without drops has an empty box: the bound is reset.
    GrStreakUpdateBounds(m_streak);
    EXPECT_GT(S()->GetBound().m_sphereRadius, 0);
}

TEST_F(GrStreakTest, DropsAreSpacedAlongTheStep) {
    // One drop of age 0 stands at the new points; one of age h starts from the current points and
    // drifts with its velocity over h.
    GrStreakAddEmitter(m_streak, 10, 0.5f, 1, 0);
    Update(0, 0.1f, {0, 0, 0}, {0, 1, 0});
    E(0).timer = 0;
    Update(0, 0.5f, {2, 0, 0}, {2, 1, 0}, {0, 0, 1}, {0, 0, 1});
    ASSERT_EQ(E(0).count, 3u);
    const Drop& d = E(0).At(1);  // dropped with age 0 at s = 1
    EXPECT_FLOAT_EQ(d.a.x, 2);
    EXPECT_FLOAT_EQ(d.a.z, 0);
    E(0).timer = 0.5f;
    Update(0, 0.5f, {4, 0, 0}, {4, 1, 0}, {0, 0, 1}, {0, 0, 1});
    // Age 0.5 = h: from the current point (2, 0, 0), moved by 0.5 x (0, 0, 1).
    bool found = false;
    for (u32 i = 0; i < E(0).count; ++i) {
        const Drop& x = E(0).At(i);
        if (x.life != 1 && x.texture == E(0).distance - 0.5f) {
            EXPECT_FLOAT_EQ(x.a.x, 2);
            EXPECT_FLOAT_EQ(x.a.z, 0.5f);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(GrStreakTest, RecordValuesThatCannotBeTakenAreRefused) {
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 0, 0.25f, 1, 0), GR_STREAK_NO_EMITTER);
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 1, 0, 1, 0), GR_STREAK_NO_EMITTER);
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 1, -1, 1, 0), GR_STREAK_NO_EMITTER);
    // A huge ring is counted in double and refused.
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 1e30f, 1e-30f, 1, 0), GR_STREAK_NO_EMITTER);
    // Rings up to 32,768 drops in all.
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 32765, 1, 1, 0), 0u);
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 1, 1, 1, 0), GR_STREAK_NO_EMITTER);
    EXPECT_FALSE(GrStreakUpdateEmitter(m_streak, 1, 0.1f, {}, {}, {}, {}));
    EXPECT_FALSE(GrStreakSetEmitterColor(m_streak, 1, 0));
    // Without emitters the bound is reset.
    HGrStreak empty = GrStreakCreate(0);
    GrStreakUpdateBounds(empty);
    EXPECT_EQ(StreakFromHandle(empty)->GetBound().m_sphereRadius, 0);
    HandleClose(empty);
}

}  // namespace

}  // namespace GrStreakTests
