// Projectiles and streaks through the views' render pass: the reach and the refused flights,
// the arc over the ground between (short flights unraised, ridges cleared, the acceleration
// capped), the flight along the parabola and the landing's impact sound; streaks that make
// their class's segments evenly by age, fade, leave the pass and are refused past their limits.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Base/Rtl/Math.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlInt.h"
#include "Kx/AgentView/AvProj.h"
#include "Kx/AgentView/AvStreak.h"
#include "Kx/Const/ConstEffect.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace AvProjTests {

namespace {

using namespace AvTest;

constexpr u32 FILE_PROJECTILE = 0xC31, FILE_BLADE = 0xC32;

struct Played {
    std::u16string name;
    f32 at[3];
};
std::vector<Played> s_played;

// The ground profile the projectiles see: the two ends at height 0 and, when set, one ridge
// sample at the fraction of the way.
struct Ridge {
    bool on = false;
    f32 fraction = 0.5f, z = 0;
} s_ridge;

bool RidgeLine(const f32 p0[2], const f32 p1[2], TArray<MathVec3>* points) {
    points->Clear();
    points->Add(MathVec3{p0[0], p0[1], 0});
    if (s_ridge.on) {
        const f32 f = s_ridge.fraction;
        points->Add(MathVec3{p0[0] + f * (p1[0] - p0[0]), p0[1] + f * (p1[1] - p0[1]), s_ridge.z});
    }
    points->Add(MathVec3{p1[0], p1[1], 0});
    return true;
}

class AvProjectile : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        m_files.Put(FILE_PROJECTILE, MpSampleProjectile());
        m_files.Put(FILE_BLADE, MpSampleBlade());
        AvShutdown();
        m_procs.projUpdateAll = AvProjUpdateAll;
        m_procs.projShutdown = AvProjShutdown;
        m_procs.streakUpdateAll = [](f32 elapsed, TArray<HGrModel>* items) { AvStreakUpdateAll(elapsed, items); };
        m_procs.streakShutdown = AvStreakShutdown;
        m_procs.mapQueryTerrainLine = RidgeLine;
        m_procs.soundPlayAt = [](const char16_t* name, const f32* at, bool) {
            s_played.push_back({name, {at[0], at[1], at[2]}});
        };
        AvSetModuleProcs(&m_procs);
        AvInitialize();
        s_played.clear();
        s_ridge = {};
        // A model of the file stands in the world, so that its data is loaded.
        m_loaded = ModelFiles::Make(FILE_PROJECTILE);
    }
    void TearDown() override {
        HandleCloseSafe(m_loaded);
        AvFixture::TearDown();
    }
    AvProj* Launch(const f32 start[3], const f32 end[3], f32 seconds, u32 flags = 0) {
        return AvProjCreate(ModelFiles::Path(FILE_PROJECTILE).c_str(), start, end, seconds, flags);
    }
    // The height of the path above its start at the flight time (z grows downward).
    static f32 PathZ(const AvProjPath& p, f32 tau) { return tau * (p.vz0 + p.g * tau); }

    ModelFiles m_files;
    HModel m_loaded = nullptr;
};

TEST_F(AvProjectile, ReachAndRefusedFlights) {
    const f32 start[3] = {0, 0, 0};
    struct Case {
        f32 dx, dy;
        bool flies;
    } reach[] = {{5000, 0, true}, {3000, 4000, true}, {5000.5f, 0, false}, {12, 0, true}, {11.9f, 0, false}, {0, 0, false}};
    for (const Case& c : reach) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        const f32 end[3] = {c.dx, c.dy, 0};
        EXPECT_EQ(Launch(start, end, 1.0f) != nullptr, c.flies);
    }
    // Any coordinate or time that is no finite number, a time not positive: refused, logged.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const u32 flying = AvProjFlyingCount();
    TestSupport::LogLines log;
    for (u32 i = 0; i < 6; ++i)
        for (f32 bad : {nan, inf}) {
            f32 points[6] = {0, 0, 0, 500, 0, 0};
            points[i] = bad;
            EXPECT_EQ(AvProjCreate(ModelFiles::Path(FILE_PROJECTILE).c_str(), points, points + 3, 1.0f, 0), nullptr);
        }
    const f32 end[3] = {500, 0, 0};
    for (f32 seconds : {0.0f, -1.0f, nan, inf})
        EXPECT_EQ(Launch(start, end, seconds), nullptr);
    EXPECT_EQ(log.Count("projectile refused"), 16u);
    EXPECT_EQ(AvProjFlyingCount(), flying);
}

TEST_F(AvProjectile, TheArcClearsTheGroundBetween) {
    const f32 start[3] = {100, 200, 0}, end[3] = {1100, 200, 0};
    // Flat: g 720, and the path ends on the end's ground.
    AvProj* flat = Launch(start, end, 1.0f);
    ASSERT_TRUE(flat);
    AvProjPath p = AvProjGetPath(flat);
    EXPECT_EQ(p.g, 720.0f);
    EXPECT_NEAR(PathZ(p, 1.0f), 0, 1e-3);
    EXPECT_NEAR(p.vx, 1000, 1e-2);
    EXPECT_NEAR(p.vy, 0, 1e-2);
    // An end above the ground is where the path ends.
    const f32 high[3] = {1100, 200, -50};
    p = AvProjGetPath(Launch(start, high, 1.0f));
    EXPECT_NEAR(PathZ(p, 1.0f), -50, 1e-3);

    // A ridge 300 up halfway: the raised path passes over its top and still lands.
    s_ridge = {true, 0.5f, -300};
    p = AvProjGetPath(Launch(start, end, 1.0f));
    EXPECT_GT(p.g, 720.0f);
    EXPECT_NEAR(PathZ(p, 0.5f), -300, 1e-2);
    EXPECT_NEAR(PathZ(p, 1.0f), 0, 1e-3);
    // A ridge the plain arc already clears changes nothing.
    s_ridge = {true, 0.5f, -100};
    EXPECT_EQ(AvProjGetPath(Launch(start, end, 1.0f)).g, 720.0f);
    // A short flight (0.25 s) is not raised.
    s_ridge = {true, 0.5f, -300};
    p = AvProjGetPath(Launch(start, end, 0.25f));
    EXPECT_EQ(p.g, 720.0f);
    EXPECT_NEAR(p.vz0, -180, 1e-3);
    // A ridge 3000 up asks more than 7200: capped, flying while the start speed stays within
    // 5000 (0.5 s: 3600), refused beyond (1 s: 7200).
    s_ridge = {true, 0.5f, -3000};
    AvProj* capped = Launch(start, end, 0.5f);
    ASSERT_TRUE(capped);
    p = AvProjGetPath(capped);
    EXPECT_EQ(p.g, 7200.0f);
    EXPECT_NEAR(p.vz0, -3600, 1e-2);
    EXPECT_EQ(Launch(start, end, 1.0f), nullptr);
}

TEST_F(AvProjectile, FliesAlongItsPathAndSoundsItsLanding) {
    const f32 start[3] = {0, 0, -10}, end[3] = {800, 600, -10};
    AvProj* proj = Launch(start, end, 1.0f);
    ASSERT_TRUE(proj);
    const HModel model = AvProjGetModel(proj);
    Gather(0.5f);
    // Halfway: halfway across and 0.5 (-720 + 360) = 180 up; pointing along the path, level at
    // the top.
    const ModelPlacement& at = ModelFromHandle(model)->m_place;
    EXPECT_NEAR(at.position.x, 400, 0.05f);
    EXPECT_NEAR(at.position.y, 300, 0.05f);
    EXPECT_NEAR(at.position.z, -190, 0.05f);
    EXPECT_NEAR(at.forward.x, 0.8f, 0.01f);
    EXPECT_NEAR(at.forward.y, 0.6f, 0.01f);
    EXPECT_NEAR(at.forward.z, 0, 0.01f);
    EXPECT_NEAR(at.up.z, -1, 0.01f);
    EXPECT_TRUE(s_played.empty());
    Gather(0.4f);
    EXPECT_EQ(AvProjFlyingCount(), 1u);
    Gather(0.2f);
    EXPECT_EQ(AvProjFlyingCount(), 0u);
    ASSERT_EQ(s_played.size(), 1u);
    EXPECT_EQ(s_played[0].name, u"impact.wav");
    EXPECT_NEAR(s_played[0].at[0], 800, 0.05f);
    EXPECT_NEAR(s_played[0].at[1], 600, 0.05f);
    EXPECT_NEAR(s_played[0].at[2], -10, 0.05f);
    // A landing more than a second late (one long frame) is silent; the record is reused.
    ASSERT_TRUE(Launch(start, end, 1.0f));
    Gather(2.5f);
    EXPECT_EQ(AvProjFlyingCount(), 0u);
    EXPECT_EQ(s_played.size(), 1u);
}

TEST_F(AvProjectile, CarriesItsStreak) {
    const f32 start[3] = {0, 0, 0}, end[3] = {1000, 0, 0};
    AvProj* proj = Launch(start, end, 1.0f);
    ASSERT_TRUE(proj);
    TestSupport::LogLines log;
    AvProjSetStreak(proj, STREAK_CLASSES);
    EXPECT_EQ(log.Count("no streak class"), 1u);
    AvProjSetStreak(proj, 3);
    EXPECT_EQ(AvStreakCount(), 0u);
    Gather(0.1f);
    EXPECT_EQ(AvStreakCount(), 1u);
}

class AvStreaks : public AvProjectile {
protected:
    void SetUp() override {
        AvProjectile::SetUp();
        const f32 origin[3] = {0, 0, 0};
        m_blade = ModelFiles::Make(FILE_BLADE, origin);
        Pose({0, 0, -20}, {0, 0, -60});
    }
    void TearDown() override {
        HandleCloseSafe(m_blade);
        AvProjectile::TearDown();
    }
    // The blade posed with its streak points at A and B, as a drawn model is.
    void Pose(const MathVec3& a, const MathVec3& b) {
        CModel* m = ModelFromHandle(m_blade);
        ASSERT_EQ(m->m_actionPoints.size(), 2u);
        m->m_flags |= MODEL_INST_POSED;
        for (u32 i = 0; i < 3; ++i) {
            m->m_actionPoints[0].position[i] = (&a.x)[i];
            m->m_actionPoints[1].position[i] = (&b.x)[i];
        }
    }
    HModel m_blade = nullptr;
};

TEST_F(AvStreaks, MakesItsSegmentsEvenlyByAge) {
    // Class 3: 128 segments, a life of 0.3 s, alpha 128; over 1 s.
    HStreak streak = AvStreakCreate(3, m_blade, 1.0f, 0);
    ASSERT_TRUE(streak);
    EXPECT_EQ(AvStreakCount(), 1u);
    // The first frame's twelve segments run from the points' place at the start to where they
    // are now; A is the v = 1 side, u runs 0.1 a segment, every edge at the class's alpha.
    Gather(0.1f);
    EXPECT_EQ(AvStreakSegmentsMade(streak), 12u);
    u32 slots = 0;
    const AvStreakVertex* v = AvStreakVertices(streak, &slots);
    ASSERT_EQ(slots, 12u);
    EXPECT_EQ(v[1].pos[2], -20.0f);
    EXPECT_EQ(v[0].pos[2], -60.0f);
    EXPECT_FLOAT_EQ(v[5].pos[2], -60.0f);
    EXPECT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[2].u, 0.1f);
    EXPECT_FLOAT_EQ(v[6 * 11 + 2].u, 1.2f);
    for (u32 i = 0; i < 6 * slots; ++i)
        EXPECT_EQ(v[i].color >> 24, 128u) << i;
    // Next frame the old edges have lost round(0.1 x 128 / 0.3) = 43; the new ones have 128.
    Gather(0.1f);
    EXPECT_EQ(AvStreakSegmentsMade(streak), 25u);
    v = AvStreakVertices(streak, &slots);
    EXPECT_EQ(v[5].color >> 24, 85u);
    EXPECT_EQ(v[6 * (slots - 1) + 5].color >> 24, 128u);
    f32 age = 0.2f;
    for (f32 frame : {0.07f, 0.25f}) {
        age += frame;
        Gather(frame);
        EXPECT_EQ(AvStreakSegmentsMade(streak), (u32)std::floor(128 * age + 1e-4f)) << age;
    }
    // The rest after the duration, several in one frame; then everything fades and the streak
    // leaves the pass, the handle still answering.
    Gather(0.6f);
    EXPECT_EQ(AvStreakSegmentsMade(streak), 128u);
    Gather(0.2f);
    EXPECT_EQ(AvStreakCount(), 1u);
    Gather(0.2f);
    EXPECT_EQ(AvStreakCount(), 0u);
    EXPECT_EQ(AvStreakSegmentsMade(streak), 128u);
    HandleClose(streak);
}

TEST_F(AvStreaks, NewSegmentsFollowTheCurveToTheNewEdge) {
    HStreak streak = AvStreakCreate(3, m_blade, 1.0f, 0);
    ASSERT_TRUE(streak);
    Gather(0.1f);
    ASSERT_EQ(AvStreakSegmentsMade(streak), 12u);
    // The blade moves 100 along x: the frame's 13 segments step along the curve from the last
    // edges (both at 0) to the new one, p (H - t/2) + c (1 - 2H) + n (H + t/2) with
    // H = 0.75 t^2 - 0.25 t^3, their alphas from the faded edge (85) towards 128.
    Pose({100, 0, -20}, {100, 0, -60});
    Gather(0.1f);
    ASSERT_EQ(AvStreakSegmentsMade(streak), 25u);
    u32 slots = 0;
    const AvStreakVertex* v = AvStreakVertices(streak, &slots);
    ASSERT_EQ(slots, 25u);
    f64 alpha = 85;
    for (u32 k = 1; k <= 13; ++k) {
        SCOPED_TRACE(k);
        const AvStreakVertex* seg = v + 6 * (11 + k);
        const f64 t = k / 13.0, h = 0.75 * t * t - 0.25 * t * t * t;
        EXPECT_NEAR(seg[2].pos[0], 100 * (h + t / 2), 1e-3);
        EXPECT_NEAR(seg[5].pos[0], 100 * (h + t / 2), 1e-3);
        EXPECT_FLOAT_EQ(seg[5].pos[2], -60.0f);
        EXPECT_EQ(seg[1].color >> 24, (u32)alpha);
        alpha = k == 13 ? 128 : std::nearbyint(t * (128 - alpha) + alpha);
        EXPECT_EQ(seg[2].color >> 24, (u32)alpha);
        // Each begins where the one before ended.
        EXPECT_EQ(seg[1].pos[0], seg[-6 + 4].pos[0]);
    }
    HandleClose(streak);
}

TEST_F(AvStreaks, DeadSegmentsAreReused) {
    // Class 1: 128 segments living 0.1 s; over 10 s a segment is made every 0.078 s, so each
    // frame's new segment takes the slot of the one that faded.
    HStreak streak = AvStreakCreate(1, m_blade, 10.0f, 0);
    ASSERT_TRUE(streak);
    for (u32 i = 0; i < 40; ++i)
        Gather(0.1f);
    u32 slots = 0;
    AvStreakVertices(streak, &slots);
    EXPECT_EQ(AvStreakSegmentsMade(streak), 51u);
    EXPECT_LE(slots, 3u);
    HandleClose(streak);
}

TEST_F(AvStreaks, RefusedStreaks) {
    TestSupport::LogLines log;
    EXPECT_EQ(AvStreakCreate(3, m_blade, 60.0f, 0), nullptr);
    EXPECT_EQ(AvStreakCreate(3, m_blade, std::numeric_limits<f32>::quiet_NaN(), 0), nullptr);
    EXPECT_EQ(AvStreakCreate(STREAK_CLASSES, m_blade, 1.0f, 0), nullptr);
    EXPECT_EQ(log.Count("no streak of class"), 3u);
    EXPECT_EQ(AvStreakCreate(3, m_blade, 0.0f, 0), nullptr);
    EXPECT_EQ(AvStreakCreate(3, nullptr, 1.0f, 0), nullptr);
    EXPECT_EQ(AvStreakCreate(0, m_blade, 1.0f, 0), nullptr);
    // A model without streak points makes none.
    const HModel plain = ModelFiles::Make(FILE_PROJECTILE - 0x100);
    EXPECT_EQ(AvStreakCreate(3, plain, 1.0f, 0), nullptr);
    HandleClose(plain);
    EXPECT_EQ(AvStreakCount(), 0u);
    // Without a handle the streak runs all the same, until the shutdown.
    EXPECT_EQ(AvStreakCreate(3, m_blade, 59.9f, AV_STREAK_NO_HANDLE), nullptr);
    EXPECT_EQ(AvStreakCount(), 1u);
    Gather(0.1f);
    EXPECT_EQ(AvStreakCount(), 1u);
}

}  // namespace

}  // namespace AvProjTests
