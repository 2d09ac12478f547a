// The emitters a model's bones carry: each cloud emitter receives its action point's transform
// relative to the transform its cloud lives under, and each streak emitter its two action points
// and its edge velocities turned with its bone (a placed, turned and scaled model; a turning
// bone); an emitter whose action point is hidden spawns nothing until the point shows again; and
// files whose bones do not place every emitter are drawn as the placeholder. Streak colours follow
// their tracks.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "Engine/Gr/GrClothInt.h"
#include "Engine/Gr/GrCloudInt.h"
#include "Engine/Gr/GrLightningInt.h"
#include "Engine/Gr/GrStreakInt.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlPlace.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlEmitterTests {

using namespace MdlLoadTest;
using MdlTest::LogCapture;

namespace {

u32 Bits(float f) {
    return std::bit_cast<u32>(f);
}

void PutF32s(MpBytes* out, size_t at, std::initializer_list<float> values) {
    for (float v : values) {
        MpSetU32(out, at, Bits(v));
        at += 4;
    }
}

struct CloudSpec {
    i32 slot;
    std::vector<u32> points;  // the action point of each emitter, in the cloud's order
};

// A cloud block: each cloud of lifetime 1..2 s, its emitters of period 0.1 s, mass 1..2, with
// no spread, hanging on the given action points.
MpBytes CloudBlock(const std::vector<CloudSpec>& clouds) {
    u32 emitters = 0;
    for (const CloudSpec& c : clouds)
        emitters += (u32)c.points.size();
    MpBytes out;
    MpPutU32(&out, 88 * (u32)clouds.size() + 80 * emitters);
    MpPutU32(&out, (u32)clouds.size());
    MpPutU32(&out, emitters);
    MpPutU32(&out, 0);
    for (const CloudSpec& c : clouds) {
        MpBytes r(88, 0);
        MpSetU32(&r, 4, (u32)c.slot);
        PutF32s(&r, 16, {1.0f});
        PutF32s(&r, 52, {1.0f, 2.0f});
        MpSetU32(&r, 80, (u32)c.points.size());
        MpPut(&out, r.data(), r.size());
    }
    for (const CloudSpec& c : clouds)
        for (u32 point : c.points) {
            MpBytes e(80, 0);
            MpSetU32(&e, 16, point);
            PutF32s(&e, 24, {0.1f});
            PutF32s(&e, 72, {1.0f, 2.0f});
            MpPut(&out, e.data(), e.size());
        }
    return out;
}

struct StreakSpec {
    u32 a, b;
    float va[3], vb[3];
    u32 flags = 0, colorKey = 0;
};

// One streak system on transform 0 and its emitters (lifetime 1 s, a drop every 0.1 s).
MpBytes StreakBlock(const std::vector<StreakSpec>& emitters) {
    MpBytes out;
    MpPutU32(&out, 1);
    MpPutU32(&out, (u32)emitters.size());
    MpBytes system(16, 0);
    MpPut(&out, system.data(), system.size());
    for (u32 i = 0; i < emitters.size(); ++i) {
        const StreakSpec& s = emitters[i];
        MpBytes e(84, 0);
        MpSetU32(&e, 0, s.flags);
        MpSetU32(&e, 8, i);
        MpSetU32(&e, 80, s.colorKey);
        MpSetU32(&e, 12, s.a);
        MpSetU32(&e, 16, s.b);
        PutF32s(&e, 20, {s.va[0], s.va[1], s.va[2], s.vb[0], s.vb[1], s.vb[2]});
        PutF32s(&e, 68, {1.0f, 0.1f, 1.0f});
        MpPut(&out, e.data(), e.size());
    }
    return out;
}

// Two bones: bone 0 with pivot (1, 2, 3) and a constant position key (10, 0, 0); bone 1 under
// it with pivot (0, 0, 5), turning about x from 0 to 90 degrees over ticks 0 to 1000. Action
// point 0 on bone 0 at (0, 4, 0), action point 1 on bone 1 at (0, 0, 7).
MpModel TwoBones() {
    MpModel m = Prop();
    MpSkeleton& s = m.skeleton;
    MpAnimation b0, b1;
    b0.head = {Bits(1), Bits(2), Bits(3), 0};
    b0.posTimes = {0};
    b0.positions = {10, 0, 0};
    b1.head = {Bits(0), Bits(0), Bits(5), 0};
    b1.rotTimes = {0, 1000};
    const float h = (float)std::sqrt(0.5);
    b1.rotations = {{0, 0, 0, 1}, {h, 0, 0, h}};
    s.animations = {b0, b1};
    s.animSecondWord = 2;
    s.sequences = {{.id = 1, .words = {0, 2000, 0, 0}}};
    AddActionPoint(&m, 0, 0xA0, 0, 4, 0);
    AddActionPoint(&m, 1, 0xA1, 0, 0, 7);
    return m;
}

// 3x3 and vector helpers in double for the expected values.
struct M3 {
    double r[3][3];
};
M3 Mul(const M3& a, const M3& b) {
    M3 o{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                o.r[i][j] += a.r[i][k] * b.r[k][j];
    return o;
}
std::array<double, 3> Apply(const M3& a, std::array<double, 3> v) {
    std::array<double, 3> o{};
    for (int i = 0; i < 3; ++i)
        o[i] = a.r[i][0] * v[0] + a.r[i][1] * v[1] + a.r[i][2] * v[2];
    return o;
}
M3 Scaled(const M3& a, double k) {
    M3 o = a;
    for (auto& row : o.r)
        for (double& x : row)
            x *= k;
    return o;
}

void ExpectMatrix(const CGrMatrix& got, const M3& linear, std::array<double, 3> t, const std::string& what) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got.m[r][c], linear.r[r][c], 2e-3) << what << " row " << r << " col " << c;
        EXPECT_NEAR(got.m[r][3], t[r], 2e-3 * std::max(1.0, std::fabs(t[r]))) << what << " row " << r;
    }
}

void ExpectVec(const GrVec3& got, std::array<double, 3> want, const std::string& what) {
    EXPECT_NEAR(got.x, want[0], 2e-3) << what;
    EXPECT_NEAR(got.y, want[1], 2e-3) << what;
    EXPECT_NEAR(got.z, want[2], 2e-3) << what;
}

class MdlEmitter : public PackedModelTest {};

}  // namespace

// Cloud 0 (on transform 0) has emitters on action points 1 and 0, in that order within it;
// cloud 1 (on no bone) one on action point 1; the streak runs from action point 1 (edge A) to
// action point 0 (edge B). Posed at tick 500 (bone 1 turned by 45 degrees), at the origin and
// then placed at P turned by -90 degrees about z and scaled by 2. With the placement M, bone 0's
// stored transform is M T(10, 0, 0), and bone 1's world matrix M T(10, 0, 0) T(0, 0, 5) R1:
// - cloud 0's emitter 1 (point 0, placed while transform 0 is still M): T(1 + 10, 2 + 4, 3);
// - cloud 0's emitter 0 (point 1, relative to bone 0's stored transform): R1 with (0, 7s, 5 + 7c);
// - cloud 1's emitter (point 1, on the identity slot): the world matrix, M T(10, 7s, 5 + 7c) R1;
// - the streak's edges in transform 0's space: A = (0, 7s, 5 + 7c), B = (1, 6, 3); its edge
//   velocities turned by bone 1, R1 (0, 0, 1) = (0, s, c) and R1 (0, 1, 0) = (0, c, -s), and the
//   vectors the pose keeps are those in the world, M's rotation times them.
TEST_F(MdlEmitter, EmittersTakeTheirActionPointsTransforms) {
    MpModel model = TwoBones();
    model.geometry.flags |= MDL_GEO_FLAG_CLOUDS | MDL_GEO_FLAG_STREAKS;
    model.geometry.raw[MDL_GEO_FLAG_CLOUDS] = CloudBlock({{0, {1, 0}}, {-1, {1}}});
    model.geometry.raw[MDL_GEO_FLAG_STREAKS] = StreakBlock({{1, 0, {0, 0, 1}, {0, 1, 0}}});
    HModel h = Create(0xE00, model);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    ASSERT_EQ(m->m_iClouds.size(), 2u);
    ASSERT_EQ(m->m_iStreaks.size(), 1u);

    const double s = std::sin(M_PI / 4), c = std::cos(M_PI / 4);
    const M3 I{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const M3 R1{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
    const struct {
        const char* name;
        bool oriented;
        std::array<double, 3> p;
        M3 r;  // the placement's rotation: forward (1, 0, 0) and up (0, 0, -1) turn x to -y
        double scale;
    } placements[] = {
        {"at the origin", false, {0, 0, 0}, I, 1.0},
        {"placed, turned and scaled", true, {100, 200, 300}, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, 2.0},
    };
    for (const auto& pl : placements) {
        if (pl.oriented)
            ModelPlaceSetPosition(&m->m_place, &m->m_flags, MathVec3{100, 200, 300}, MathVec3{1, 0, 0},
                                  MathVec3{0, 0, -1});
        ModelPlaceSetScale(&m->m_place, &m->m_flags, (float)pl.scale);
        m->m_seq = {MODEL_SEQ_CUT | MODEL_SEQ_FROZEN, 500, &m->m_skel->m_sequences[0]};
        m->m_flags |= MODEL_INST_DIRTY;
        TArray<HGrModel> list;
        ModelUpdate(h, 0.0001f, &list, 0);
        ASSERT_TRUE(ModelIsPosed(h));

        const auto& cloud0 = IGrCloud::CloudFromHandle(m->m_iClouds[0].cloud)->m_emitters;
        const auto& cloud1 = IGrCloud::CloudFromHandle(m->m_iClouds[1].cloud)->m_emitters;
        ASSERT_EQ(cloud0.size(), 2u);
        ASSERT_EQ(cloud1.size(), 1u);
        ExpectMatrix(cloud0[1].matrix, I, {11, 6, 3}, std::string(pl.name) + ": cloud 0 emitter 1");
        ExpectMatrix(cloud0[0].matrix, R1, {0, 7 * s, 5 + 7 * c}, std::string(pl.name) + ": cloud 0 emitter 0");
        const M3 linear = Scaled(Mul(pl.r, R1), pl.scale);
        std::array<double, 3> t = Apply(Scaled(pl.r, pl.scale), {10, 7 * s, 5 + 7 * c});
        for (int k = 0; k < 3; ++k)
            t[k] += pl.p[k];
        ExpectMatrix(cloud1[0].matrix, linear, t, std::string(pl.name) + ": cloud 1 emitter 0");

        const ModelStreakState& state = m->m_streakStates[0];
        const auto va = Apply(Scaled(pl.r, pl.scale), {0, s, c});
        const auto vb = Apply(Scaled(pl.r, pl.scale), {0, c, -s});
        ExpectVec({state.vectors[0][0], state.vectors[0][1], state.vectors[0][2]}, va,
                  std::string(pl.name) + ": world vector A");
        ExpectVec({state.vectors[1][0], state.vectors[1][1], state.vectors[1][2]}, vb,
                  std::string(pl.name) + ": world vector B");
        const IGrStreak::Emitter& e = *IGrStreak::StreakFromHandle(m->m_iStreaks[0])->m_emitters[0];
        ASSERT_GE(e.count, 1u);
        ExpectVec(e.currentA, {0, 7 * s, 5 + 7 * c}, std::string(pl.name) + ": edge A");
        ExpectVec(e.currentB, {1, 6, 3}, std::string(pl.name) + ": edge B");
        ExpectVec(e.At(e.count - 1).va, {0, s, c}, std::string(pl.name) + ": velocity A");
        ExpectVec(e.At(e.count - 1).vb, {0, c, -s}, std::string(pl.name) + ": velocity B");
    }
    HandleClose(h);
}

// An emitter runs only while its cloud is enabled and its action point is visible: a hidden
// point's emitter gives birth to nothing, and resumes once the point shows again.
TEST_F(MdlEmitter, HiddenActionPointsEmitNothing) {
    const struct {
        u32 enabled, visible;
        bool births;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}};
    u32 fileId = 0xE10;
    for (const auto& c : cases) {
        MpModel model = TwoBones();
        model.geometry.flags |= MDL_GEO_FLAG_CLOUDS;
        model.geometry.raw[MDL_GEO_FLAG_CLOUDS] = CloudBlock({{-1, {1}}});
        HModel h = Create(++fileId, model);
        ASSERT_TRUE(ModelIsLoaded(h));
        CModel* m = ModelFromHandle(h);
        m->m_iClouds[0].enabled = c.enabled;
        m->m_actionPoints[1].visible = c.visible;
        for (int i = 0; i < 3; ++i) {
            TArray<HGrModel> list;
            ModelUpdate(h, 0.1f, &list, 0);
        }
        const u32 count = GrCloudGetParticleCount(m->m_iClouds[0].cloud);
        EXPECT_EQ(count > 0, c.births) << "enabled " << c.enabled << " visible " << c.visible;
        if (c.enabled && !c.visible) {
            m->m_actionPoints[1].visible = 1;
            for (int i = 0; i < 3; ++i) {
                TArray<HGrModel> list;
                ModelUpdate(h, 0.1f, &list, 0);
            }
            EXPECT_GT(GrCloudGetParticleCount(m->m_iClouds[0].cloud), 0u) << "the point shows again";
        }
        HandleClose(h);
    }
}

// The pose hands the emitters their transforms action point by action point, in the order the
// bones carry the points: an emitter on a point no bone places (past the points, or on a point
// the bones' counts leave out), emitters out of that order, or a streak edge on such a point,
// make the file unusable: the placeholder, logged.
TEST_F(MdlEmitter, EmittersTheBonesDoNotPlaceGiveThePlaceholder) {
    const char* const cloudFault = "a cloud emitter hangs on no action point a bone places";
    const char* const streakFault = "a streak emitter hangs on no action point a bone places";
    const struct {
        const char* name;
        std::vector<CloudSpec> clouds;
        std::vector<StreakSpec> streaks;
        bool boneOneCarries;  // bone 1 carries action point 1
        const char* logged;
    } cases[] = {
        {"every emitter placed", {{0, {0, 1}}}, {{0, 1, {}, {}}}, true, nullptr},
        {"one emitter too many", {{0, {0, 1, 2}}}, {}, true, cloudFault},
        {"a point the bones leave out", {{0, {0, 1}}}, {}, false, cloudFault},
        {"a second cloud's emitter past the points", {{0, {0}}, {-1, {5}}}, {}, true, cloudFault},
        {"a streak past the points", {}, {{0, 1, {}, {}}, {2, 1, {}, {}}}, true, streakFault},
        {"streaks out of order", {}, {{1, 0, {}, {}}, {0, 1, {}, {}}}, true, streakFault},
        {"a streak's second edge past the points", {}, {{0, 2, {}, {}}}, true, streakFault},
    };
    u32 fileId = 0xE20;
    for (const auto& c : cases) {
        MpModel model = TwoBones();
        if (!c.clouds.empty()) {
            model.geometry.flags |= MDL_GEO_FLAG_CLOUDS;
            model.geometry.raw[MDL_GEO_FLAG_CLOUDS] = CloudBlock(c.clouds);
        }
        if (!c.streaks.empty()) {
            model.geometry.flags |= MDL_GEO_FLAG_STREAKS;
            model.geometry.raw[MDL_GEO_FLAG_STREAKS] = StreakBlock(c.streaks);
        }
        if (!c.boneOneCarries)
            model.skeleton.animations[1].head[3] -= 1u << 8;
        LogCapture log;
        HModel h = Create(++fileId, model);
        EXPECT_EQ(ModelIsLoaded(h), c.logged == nullptr) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.Has("Model " + Printable(fileId) + ": " + c.logged)) << c.name;
        } else {
            // The model poses without reaching the pose's own check.
            TArray<HGrModel> list;
            ModelUpdate(h, 0.01f, &list, 0);
            EXPECT_TRUE(ModelIsPosed(h)) << c.name;
        }
        HandleClose(h);
    }
}

// A streak emitter's colour track (a skeleton colour track of the emitter's key): sampled at the
// primary tick with flag 0x8, else at the model clock modulo the track's span; each colour byte
// interpolated and truncated, the alpha too (times opacity / 255).
TEST_F(MdlEmitter, StreakColoursFollowTheirTracks) {
    constexpr u32 KEY = 0x77;
    MpModel model = TwoBones();
    model.geometry.flags |= MDL_GEO_FLAG_STREAKS;
    model.geometry.raw[MDL_GEO_FLAG_STREAKS] =
        StreakBlock({{0, 1, {}, {}, 0x8, KEY}, {0, 1, {}, {}, 0, KEY}, {1, 0, {}, {}, 0, 0}});
    // Keys at ticks 0 and 1000: 0x80102030 and 0xFF50A0F0 (blue byte first).
    model.skeleton.flags |= MDL_SKEL_FLAG_TEX_ANIMS;
    model.skeleton.raw[MDL_SKEL_FLAG_TEX_ANIMS] = MpWords({1, KEY, 2, 0, 1000, 0x80102030, 0xFF50A0F0});
    HModel h = Create(0xE40, model);
    ASSERT_TRUE(ModelIsLoaded(h));
    CModel* m = ModelFromHandle(h);
    ASSERT_EQ(m->m_skel->m_colorTracks.count, 1u);
    // The clock is shared by the process's tests: move it off a period boundary.
    do
        ModelAdvanceClock(0.00377f);
    while (ModelClock() % 1000 == 0);
    const i32 tick = ((ModelClock() % 1000) + 1000) % 1000;
    m->m_seq = {MODEL_SEQ_CUT | MODEL_SEQ_FROZEN, 500, &m->m_skel->m_sequences[0]};
    m->m_flags |= MODEL_INST_DIRTY;
    TArray<HGrModel> list;
    ModelUpdate(h, 0.0001f, &list, 0);
    const auto& emitters = IGrStreak::StreakFromHandle(m->m_iStreaks[0])->m_emitters;
    ASSERT_EQ(emitters.size(), 3u);
    // Tick 500, halfway: (0x30 + 0xF0) / 2, (0x20 + 0xA0) / 2, (0x10 + 0x50) / 2, alpha 191.5.
    EXPECT_EQ(emitters[0]->color, 0xBF306090u);
    const float f = (float)tick / 1000.0f;
    const auto lerp = [f](u32 a, u32 b) { return (u32)((float)a + f * ((float)b - (float)a)); };
    const u32 clock = lerp(0x80, 0xFF) << 24 | lerp(0x10, 0x50) << 16 | lerp(0x20, 0xA0) << 8 | lerp(0x30, 0xF0);
    EXPECT_EQ(emitters[1]->color, clock) << "clock tick " << tick;
    EXPECT_EQ(emitters[2]->color, 0xFFFFFFFFu) << "no track: the streak's own white";
    HandleClose(h);
}

namespace {

// A 5 x 5 cloth hanging from its top row on transform 0, of the given rigidness.
MpBytes ClothSection(u8 rigidness) {
    MpCloth c;
    const u16 w = 5, h = 5;
    c.texSets = 1;
    for (u16 y = 0; y < h; ++y)
        for (u16 x = 0; x < w; ++x)
            c.vertices.insert(c.vertices.end(), {(float)x, 0.0f, (float)y, (float)x / w, (float)y / h});
    for (u16 y = 0; y + 1 < h; ++y)
        for (u16 x = 0; x + 1 < w; ++x) {
            const u16 a = (u16)(y * w + x), b = (u16)(a + 1), d = (u16)(a + w), e = (u16)(d + 1);
            c.indexes.insert(c.indexes.end(), {a, b, e, a, e, d});
        }
    c.lockCount = w;
    c.lockWords.assign(w, 1);
    c.groupWords = {1};
    c.transformWords = {0};
    c.value = 1.0f;  // mass factor
    c.byte17 = rigidness;
    return MpPackClothSection({c});
}

// One lightning system on the identity slot: sources and targets on the given action points.
MpBytes LightningSection(u32 flags, const std::vector<u32>& sources, const std::vector<u32>& targets) {
    MpBytes out = MpWords({1, (u32)sources.size(), (u32)targets.size()});
    MpBytes system(48, 0);
    MpSetU32(&system, 0, flags);
    PutF32s(&system, 8, {0.1f, 0.2f, 10.0f});
    MpSetU32(&system, 20, 4);
    PutF32s(&system, 24, {0.0f, 1.0f, 1.0f, 0.0f});
    MpSetU32(&system, 40, (u32)sources.size());
    MpSetU32(&system, 44, (u32)targets.size());
    MpPut(&out, system.data(), system.size());
    for (u32 point : sources) {
        MpBytes s(24, 0);
        MpSetU32(&s, 0, point);
        PutF32s(&s, 8, {0.1f});
        MpSetU32(&s, 20, 0xFFFFFFFF);
        MpPut(&out, s.data(), s.size());
    }
    for (u32 point : targets) {
        MpBytes t(16, 0);
        MpSetU32(&t, 0, point);
        MpPut(&out, t.data(), t.size());
    }
    return out;
}

}  // namespace

// A cloth's rigidness must lie in 1 to 31: others give the placeholder, logged. A built cloth is
// reduced at the medium and low detail levels and full at the high one.
TEST_F(MdlEmitter, ClothRigidnessAndReducedLevels) {
    const struct {
        u8 rigidness;
        bool loads;
    } cases[] = {{0, false}, {1, true}, {31, true}, {32, false}, {255, false}};
    u32 fileId = 0xE50;
    for (const auto& c : cases) {
        MpModel model = TwoBones();
        model.geometry.flags |= MDL_GEO_FLAG_CLOTH;
        model.geometry.raw[MDL_GEO_FLAG_CLOTH] = ClothSection(c.rigidness);
        LogCapture log;
        HModel h = Create(++fileId, model);
        EXPECT_EQ(ModelIsLoaded(h), c.loads) << (u32)c.rigidness;
        if (!c.loads) {
            EXPECT_TRUE(log.Has("Model " + Printable(fileId) + ": a cloth's rigidness is outside 1 to 31"))
                << (u32)c.rigidness;
            HandleClose(h);
            continue;
        }
        CModel* m = ModelFromHandle(h);
        ASSERT_EQ(m->m_iCloths.size(), 1u);
        // Size 72: level 1 below distance 500, 2 below 1250, else 4.
        float* cyl = m->m_skel->m_cylinders[0];
        cyl[0] = 36, cyl[1] = 72, cyl[2] = 0;
        const struct {
            float distance;
            u32 level, lod;
        } steps[] = {{0, 1, 0}, {5000, 4, 1}, {1000, 2, 1}, {0, 1, 0}};
        for (const auto& s : steps) {
            ModelViewSet(s.distance, 0, 0, 1, 0, 0);
            TArray<HGrModel> list;
            ModelUpdate(h, 0.01f, &list, 0);
            EXPECT_EQ(m->m_flags2 & 0x7, s.level) << s.distance;
            EXPECT_EQ(IGrCloth::ClothFromHandle(m->m_iCloths[0])->m_lodLevel, s.lod) << "at " << s.distance;
        }
        ModelViewReset();
        HandleClose(h);
    }
}

// Lightning's sources and targets stand at their action points' world positions (the system
// lives on the identity slot); a system flagged 0x1 takes its targets' height from the second end
// point (still at the origin) brought under the inverse of the world matrix. A source or target on a point no bone places gives the
// placeholder.
TEST_F(MdlEmitter, LightningStandsOnItsActionPoints) {
    for (u32 flags : {0u, 1u}) {
        MpModel model = TwoBones();
        model.geometry.flags |= MDL_GEO_FLAG_LIGHTNINGS;
        model.geometry.raw[MDL_GEO_FLAG_LIGHTNINGS] = LightningSection(flags, {0}, {1, 0});
        HModel h = Create(0xE60 + flags, model);
        ASSERT_TRUE(ModelIsLoaded(h));
        CModel* m = ModelFromHandle(h);
        ModelPlaceSetPosition(&m->m_place, &m->m_flags, MathVec3{100, 200, 300}, MathVec3{1, 0, 0},
                              MathVec3{0, 0, -1});
        m->m_seq = {MODEL_SEQ_CUT | MODEL_SEQ_FROZEN, 1000, &m->m_skel->m_sequences[0]};
        m->m_flags |= MODEL_INST_DIRTY;
        TArray<HGrModel> list;
        ModelUpdate(h, 0.01f, &list, 0);
        // With the placement T(100, 200, 300) R (x to -y, y to x): point 0 at
        // R (1 + 10, 2 + 4, 3) = (6, -11, 3); point 1 (bone 1 turned by 90 degrees about x) at
        // R (10, 7, 5) = (7, -10, 5).
        const auto* l = IGrLightning::LightningFromHandle(m->m_iLightnings[0]);
        ASSERT_EQ(l->m_sources.size(), 1u);
        ASSERT_EQ(l->m_targets.size(), 2u);
        ExpectVec(l->m_sources[0].position, {106, 189, 303}, "source");
        // Flag 0x1: the second end point (the origin) under the inverse placement has height -300.
        const double z1 = flags ? -300.0 : 305.0, z0 = flags ? -300.0 : 303.0;
        ExpectVec(l->m_targets[0].position, {107, 190, z1}, "target 0, flags " + std::to_string(flags));
        ExpectVec(l->m_targets[1].position, {106, 189, z0}, "target 1, flags " + std::to_string(flags));
        HandleClose(h);
    }
    MpModel bad = TwoBones();
    bad.geometry.flags |= MDL_GEO_FLAG_LIGHTNINGS;
    bad.geometry.raw[MDL_GEO_FLAG_LIGHTNINGS] = LightningSection(0, {0}, {2});
    LogCapture log;
    HModel h = Create(0xE62, bad);
    EXPECT_FALSE(ModelIsLoaded(h));
    EXPECT_TRUE(log.Has("Model " + Printable(0xE62) + ": a lightning target stands on no action point a bone places"));
    HandleClose(h);
}

// A lightning source fires only while its action point is visible, and only at targets whose
// points are visible.
TEST_F(MdlEmitter, LightningFiresBetweenVisiblePoints) {
    const struct {
        u32 sourceVisible, targetVisible;
        bool bolts;
    } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    u32 fileId = 0xE70;
    for (const auto& c : cases) {
        MpModel model = TwoBones();
        model.geometry.flags |= MDL_GEO_FLAG_LIGHTNINGS;
        model.geometry.raw[MDL_GEO_FLAG_LIGHTNINGS] = LightningSection(0, {0}, {1});
        HModel h = Create(++fileId, model);
        ASSERT_TRUE(ModelIsLoaded(h));
        CModel* m = ModelFromHandle(h);
        m->m_actionPoints[0].visible = c.sourceVisible;
        m->m_actionPoints[1].visible = c.targetVisible;
        u32 bolts = 0;
        for (int i = 0; i < 4; ++i) {
            TArray<HGrModel> list;
            ModelUpdate(h, 0.05f, &list, 0);
            bolts += GrLightningGetBoltCount(m->m_iLightnings[0]);
        }
        EXPECT_EQ(bolts > 0, c.bolts) << "source " << c.sourceVisible << " target " << c.targetVisible;
        HandleClose(h);
    }
}

// A sequence whose records live in a lineage skeleton takes that skeleton's bone records, with
// their action point counts: a lineage whose bones leave an emitter's point unplaced makes the
// model the placeholder, logged; one that places it as the model's own bones do is fine.
TEST_F(MdlEmitter, LineageSkeletonsMustPlaceTheEmittersToo) {
    for (bool placed : {true, false}) {
        const u32 animId = placed ? 0xE81 : 0xE83, modelId = animId + 1;
        MpModel anim = MpSampleAnimFile(0x900);
        anim.skeleton.animations = TwoBones().skeleton.animations;
        anim.skeleton.animSecondWord = 2;
        if (!placed)
            anim.skeleton.animations[1].head[3] -= 1u << 8;  // bone 1 carries no point here
        m_archive.Put(animId, Str(MpPackModel(anim)));
        MpModel model = TwoBones();
        model.geometry.flags |= MDL_GEO_FLAG_CLOUDS;
        model.geometry.raw[MDL_GEO_FLAG_CLOUDS] = CloudBlock({{0, {0, 1}}});
        const MpBytes packed = MpPackModel(model);
        ASSERT_TRUE(MdlBloat(modelId, (u32)packed.size(), packed.data(), nullptr));
        auto chunks = Chunks(m_archive.Get(modelId, 2));
        chunks[MODEL_CHUNK_COMBINED_ANIM_FILES] = NameList({ArchivePath(animId)});
        m_archive.Put(modelId, Container(2, chunks), 2);
        LogCapture log;
        const float at[3] = {0, 0, 0};
        HModel h = ModelCreateDefault(ArchivePath(modelId).c_str(), at);
        ASSERT_EQ(ModelFromHandle(h)->m_skel->m_lineage.size(), 1u);
        ASSERT_TRUE(ModelFromHandle(h)->m_skel->m_lineage[0]);
        EXPECT_EQ(ModelIsLoaded(h), placed);
        if (!placed) {
            EXPECT_TRUE(
                log.Has("Model " + Printable(modelId) + ": a cloud emitter hangs on no action point a bone places"));
        }
        HandleClose(h);
    }
}

}  // namespace MdlEmitterTests
