// What a character's body starts as it acts, through the views' module table as the program
// fills it: a released projectile flies from the launch point (lifted above the ground) to 24
// units above the target's ground, whistles for a whistling weapon's long flight, and its hit
// waits the flight time; footsteps sound by the terrain under the foot and leave a print; the
// swing, pain and effect sounds come from the body; a swing's trail runs while drawn.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Rtl/File.h"
#include "Engine/Model/MdlInt.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvProj.h"
#include "Kx/AgentView/AvSound.h"
#include "Kx/AgentView/AvStreak.h"
#include "Kx/Const/ConstEffect.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace AvCharShotTests {

namespace {

using namespace AvCharTest;
using IAgentView::CCharView;

constexpr u32 ME = CharTest::ME;
constexpr u32 FILE_BODY = 0xC40, FILE_BLADE = 0xC41;
constexpr u32 EFFECT = 1;
// The flight sound and the first effect sound.
constexpr u32 FILE_FLIGHT = 301114, FILE_EFFECT_0 = 230194;
// The model event keys of the swing and of a pain.
constexpr u32 KEY_SWING = 0x3282286F, KEY_PAIN_3 = 0x4FA575C2;

struct Played {
    std::u16string name;
    f32 at[3];
    bool important;
};

std::u16string Path(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return path;
}

std::u16string StepName(u32 terrainClass, u32 foot) {
    return u"step" + std::u16string(1, u'0' + (char16_t)terrainClass) + (foot ? u"r" : u"l") + u".wav";
}

class AvCharShot : public Env {
protected:
    static inline std::vector<Played> s_played;
    static inline u32 s_surface = 0;

    AvCharShot() {
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, GrGeosetCreate);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, GrModelCreateWith);
    }
    ~AvCharShot() override {
        HandleCloseSafe(m_projectileLoaded);
        if (m_begun) {
            AvShutdown();
            AvSetModuleProcs(nullptr);
            MapDestroy();
            m_begun = false;
        }
        ModelFlushCache();
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, nullptr);
    }

    // The sample character with the sounds of its swing, a pain and its steps on every terrain
    // class (named by class and foot).
    static MpModel Body(u32 profession) {
        MpModel m = MpSampleCharacter();
        std::vector<std::u16string> names = {u"swing.wav", u"pain3.wav"};
        std::vector<u32> keys = {KEY_SWING, KEY_PAIN_3};
        for (u32 terrain = 1; terrain <= 12; ++terrain)
            for (u32 foot = 0; foot < 2; ++foot)
                if (const u32 key = AvSoundFootstepKey(terrain, profession, foot)) {
                    keys.push_back(key);
                    names.push_back(StepName(terrain, foot));
                }
        // The model finds its sound rows by key: they go in the order of their keys.
        std::vector<u32> order(keys.size());
        for (u32 i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](u32 a, u32 b) { return keys[a] < keys[b]; });
        for (u32 i : order)
            for (u32 word : {keys[i], i, 0u})
                MpPutU32(&m.skeleton.soundRecords, word);
        m.chunks[MODEL_CHUNK_PACKED_SOUND_NAMES] = MpPackNameList(names);
        return m;
    }

    void Start() {
        s_played.clear();
        s_surface = 0;
        // The own character is a player with no profession shown: its steps are of profession 0.
        m_archive.Put(FILE_BODY, MdlLoadTest::Str(MpPackModel(Body(0))));
        m_av.charBuildComposite = [](IAgentView::CAgentView* v) {
            auto* view = static_cast<CCharView*>(v);
            HModel model = AvTest::ModelFiles::Make(FILE_BODY);
            view->SetModel(model);
            HandleClose(model);
            view->m_animSet = IAgentView::CharAnimSetGet(view->m_model, false);
        };
        m_av.charReleaseComposite = [](IAgentView::CAgentView* v) {
            auto* view = static_cast<CCharView*>(v);
            IAgentView::CharAnimSetRelease(view->m_animSet);
            view->m_animSet = nullptr;
            view->ReleaseModel();
        };
        m_av.animSetShutdown = IAgentView::CharAnimCacheShutdown;
        // The modules the bodies start, as the program wires them.
        m_av.charLaunchProjectile = AvCharBodyLaunchProjectile;
        m_av.charWeaponTrail = AvCharBodyWeaponTrail;
        m_av.charFootstep = AvCharBodyFootstep;
        m_av.charSwingSound = AvCharBodySwingSound;
        m_av.charEffectSound = AvCharBodyEffectSound;
        m_av.charPainSound = AvCharBodyPainSound;
        m_av.projUpdateAll = AvProjUpdateAll;
        m_av.projShutdown = AvProjShutdown;
        m_av.streakUpdateAll = [](f32 elapsed, TArray<HGrModel>* items) { AvStreakUpdateAll(elapsed, items); };
        m_av.streakShutdown = AvStreakShutdown;
        m_av.footprintInit = AvFootprintInit;
        m_av.footprintShutdown = AvFootprintShutdown;
        m_av.soundInit = AvSoundInit;
        m_av.soundShutdown = AvSoundShutdown;
        m_av.soundGetQuality = []() -> u32 { return 2; };
        m_av.soundPlayAt = [](const char16_t* name, const f32* at, bool important) {
            s_played.push_back({name, {at[0], at[1], at[2]}, important});
        };
        m_av.soundPlayScripted = [](const char16_t* name, u32, const f32* at, f32, u32, const u32*, const i32*) {
            s_played.push_back({name, {at[0], at[1], at[2]}, false});
        };
        Begin(MAP_GAME);
        TestSupport::MapFakeSetSurface([](f32, f32) { return s_surface; });
    }
    // The projectile action of the key, flight time and target, as the server's message queues it.
    static void Projectile(IAgentView::ActionChar* a, u32 key, f32 seconds, f32 x, f32 y) {
        a->code = AV_CHAR_ACTION_PROJECTILE;
        a->p[0].u = key;
        a->p[1].f = seconds;
        a->p[2].u = EFFECT;
        a->p[3].f = x;
        a->p[4].f = y;
        a->p[5].u = 0;
    }
    // The pending hit trigger of the key: seconds until it fires (negative: none).
    static f32 HitIn(const CCharView* view, u32 key) {
        for (const IAgentView::CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (t->m_type == AV_CHAR_TRIGGER_PROJECTILE_HIT && !t->m_fired && t->m_context == key)
                return (f32)(t->Time() - AvTriggerClock());
        return -1;
    }
    static u32 CountOf(const std::u16string& name) {
        u32 n = 0;
        for (const Played& p : s_played)
            n += p.name == name;
        return n;
    }

    HModel m_projectileLoaded = nullptr;
};

// Over flat ground the launch point (half-way up an undrawn view) stays; under ground that
// rises above it, it is lifted to 1 unit above the ground. The projectile flies, a whistling
// weapon's flight of 0.3 s sounds at 0.9 of the way and one of 0.2 s does not, and the hit
// trigger of the key waits the flight time.
TEST_F(AvCharShot, AProjectileFliesFromTheLaunchPointAndItsHitWaitsTheFlight) {
    Start();
    const u32 file = ConstEffectGet(EFFECT)->file;
    m_archive.Put(file, MdlLoadTest::Str(MpPackModel(MpSampleProjectile())));
    m_projectileLoaded = AvTest::ModelFiles::Make(file);
    CCharView* view = View(ME);
    ASSERT_NE(view, nullptr);
    view->m_weaponKind = 4;
    const f32 x0 = view->m_position[0], y0 = view->m_position[1];
    const f32 launchZ = view->m_position[2] - 0.5f * view->Height();
    ASSERT_LT(launchZ, 0.0f) << "the launch point is above the flat ground";

    struct Case {
        f32 ground, seconds;
        bool whistles;
        f32 startZ;
    } cases[] = {
        {0, 0.3f, true, launchZ},
        {0, 0.2f, false, launchZ},
        {launchZ - 50, 0.3f, true, launchZ - 51},  // the ground above the launch point
    };
    u32 key = 7, flying = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ground << " " << c.seconds);
        TestSupport::MapFakeSetSlope(c.ground, 0, 0);
        s_played.clear();
        IAgentView::ActionChar a;
        Projectile(&a, ++key, c.seconds, x0 + 500, y0 + 200);
        m_av.charLaunchProjectile(view, &a);
        EXPECT_EQ(AvProjFlyingCount(), ++flying);
        EXPECT_NEAR(HitIn(view, key), c.seconds, 1e-4f);
        ASSERT_EQ(CountOf(Path(FILE_FLIGHT)), c.whistles ? 1u : 0u);
        if (!c.whistles)
            continue;
        // Heard at 0.9 of the way to 24 units above the target's ground.
        const f32 targetZ = c.ground - 24;
        const Played& p = s_played.back();
        EXPECT_NEAR(p.at[0], x0 + 0.9f * 500, 0.01f);
        EXPECT_NEAR(p.at[1], y0 + 0.9f * 200, 0.01f);
        EXPECT_NEAR(p.at[2], c.startZ + 0.9f * (targetZ - c.startZ), 0.01f);
    }
    // Another weapon never whistles; an effect past the table flies nothing, but its hit still
    // comes.
    view->m_weaponKind = 1;
    s_played.clear();
    TestSupport::MapFakeSetSlope(0, 0, 0);
    IAgentView::ActionChar a;
    Projectile(&a, 20, 0.5f, x0 + 500, y0);
    m_av.charLaunchProjectile(view, &a);
    EXPECT_EQ(AvProjFlyingCount(), ++flying);
    EXPECT_EQ(CountOf(Path(FILE_FLIGHT)), 0u);
    Projectile(&a, 21, 0.5f, x0 + 500, y0);
    a.p[2].u = CONST_EFFECTS;
    m_av.charLaunchProjectile(view, &a);
    EXPECT_EQ(AvProjFlyingCount(), flying);
    EXPECT_NEAR(HitIn(view, 21), 0.5f, 1e-4f);
}

// Under account type 5 or 6 an effect with an alternative file flies that file's model: only
// the alternative (the sample projectile) sounds its impact as it lands.
TEST_F(AvCharShot, AccountTypes5And6FlyTheAlternativeFile) {
    static bool s_alternative = false;
    s_alternative = false;
    m_av.missionIsAccountType56 = [] { return s_alternative; };
    Start();
    u32 effect = 1;
    while (effect < CONST_EFFECTS && !(ConstEffectGet(effect)->alternative &&
                                       ConstEffectGet(effect)->alternative != ConstEffectGet(effect)->file))
        ++effect;
    ASSERT_LT(effect, CONST_EFFECTS);
    const u32 file = ConstEffectGet(effect)->alternative;
    m_archive.Put(file, MdlLoadTest::Str(MpPackModel(MpSampleProjectile())));
    m_projectileLoaded = AvTest::ModelFiles::Make(file);
    CCharView* view = View(ME);
    ASSERT_NE(view, nullptr);
    IAgentView::ActionChar a;
    Projectile(&a, 3, 0.5f, view->m_position[0] + 400, view->m_position[1]);
    a.p[2].u = effect;
    for (bool alternative : {false, true}) {
        SCOPED_TRACE(alternative);
        s_alternative = alternative;
        s_played.clear();
        m_av.charLaunchProjectile(view, &a);
        TArray<HGrModel> items;
        AvProjUpdateAll(0.6f, &items);
        for (HGrModel item : items)
            HandleClose(item);
        EXPECT_EQ(AvProjFlyingCount(), 0u);
        EXPECT_EQ(CountOf(u"impact.wav"), alternative ? 1u : 0u);
    }
}

// The terrain class of a step: deep and shallow water (not on map 677), else the ground's
// type, ground without a type 4 on plane 0 and 12 on other planes; each step sounds from the
// body's sounds for its class and foot.
TEST_F(AvCharShot, FootstepsSoundByTheTerrainUnderTheFoot) {
    Start();
    CCharView* view = View(ME);
    ASSERT_NE(view, nullptr);
    constexpr u32 WATER = CCharView::VIEW_IN_WATER, DEEP = CCharView::VIEW_DEEP_WATER;
    struct Case {
        u32 viewFlags, mapId, surface, plane, foot, terrainClass;
    } cases[] = {
        {WATER | DEEP, 0, 24, 0, 0, 9}, {WATER, 0, 24, 0, 1, 8}, {WATER | DEEP, 677, 24, 0, 0, 6},
        {0, 0, 24, 0, 1, 6},           {0, 0, 0, 0, 0, 1},      {0, 0, 0, 2, 1, 3},
        {0, 0, 44, 2, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewFlags << " map " << c.mapId << " surface " << c.surface
                                        << " plane " << c.plane);
        s_played.clear();
        s_mapId = c.mapId;
        s_surface = c.surface;
        view->m_viewFlags = (view->m_viewFlags & ~(WATER | DEEP)) | c.viewFlags;
        view->m_plane = c.plane;
        m_av.charFootstep(view, c.foot);
        ASSERT_EQ(s_played.size(), 1u);
        EXPECT_EQ(s_played[0].name, StepName(c.terrainClass, c.foot));
        EXPECT_EQ(s_played[0].at[0], view->m_position[0]);
        EXPECT_EQ(s_played[0].important, (view->m_viewFlags & CCharView::VIEW_FOCUS) != 0);
    }
    view->m_plane = 0;
    view->m_viewFlags &= ~(WATER | DEEP);
}

// A step on open ground of plane 0 leaves a print there.
TEST_F(AvCharShot, AStepLeavesAPrint) {
    Start();
    CCharView* view = View(ME);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(AvFootprintChunkCount(), 0u);
    m_av.charFootstep(view, 0);
    EXPECT_EQ(AvFootprintChunkCount(), 1u);
    u32 vertices = 0, indices = 0;
    const u16* index = nullptr;
    EXPECT_NE(AvFootprintChunkAt(view->m_position[0], view->m_position[1], &vertices, &index, &indices), nullptr);
    EXPECT_GT(vertices, 0u);
}

// The swing and a pain sound from the body's own sounds, the interruption's effect sound from
// the fixed table; the trail of a swing runs on the body while it is drawn, and not otherwise.
TEST_F(AvCharShot, SwingPainEffectAndTrailComeFromTheBody) {
    Start();
    CCharView* view = View(ME);
    ASSERT_NE(view, nullptr);
    m_av.charSwingSound(view);
    m_av.charPainSound(view, 3);
    m_av.charEffectSound(view, 0);
    ASSERT_EQ(s_played.size(), 3u);
    EXPECT_EQ(s_played[0].name, u"swing.wav");
    EXPECT_EQ(s_played[1].name, u"pain3.wav");
    EXPECT_EQ(s_played[2].name, Path(FILE_EFFECT_0));
    for (const Played& p : s_played)
        EXPECT_EQ(p.important, (view->m_viewFlags & CCharView::VIEW_FOCUS) != 0);

    u32 trailClass = 0;
    while (trailClass < STREAK_CLASSES && !ConstStreakGet(trailClass)->segments)
        ++trailClass;
    ASSERT_LT(trailClass, STREAK_CLASSES);
    view->m_flags &= ~AV_FLAG_DRAWN;
    m_av.charWeaponTrail(view, trailClass, 0.5f);
    EXPECT_EQ(AvStreakCount(), 0u);
    // Drawn, with a blade for a body (the hand holds no item: the trail runs on the body),
    // posed with its edge's two points.
    m_archive.Put(FILE_BLADE, MdlLoadTest::Str(MpPackModel(MpSampleBlade())));
    HModel blade = AvTest::ModelFiles::Make(FILE_BLADE);
    view->SetModel(blade);
    HandleClose(blade);
    CModel* body = ModelFromHandle(view->m_model);
    ASSERT_EQ(body->m_actionPoints.size(), 2u);
    body->m_flags |= MODEL_INST_POSED;
    for (u32 i = 0; i < 2; ++i) {
        f32* at = body->m_actionPoints[i].position;
        at[0] = view->m_position[0];
        at[1] = view->m_position[1];
        at[2] = i ? -60.0f : -20.0f;
    }
    view->m_flags |= AV_FLAG_DRAWN;
    m_av.charWeaponTrail(view, trailClass, 0.5f);
    EXPECT_EQ(AvStreakCount(), 1u);
    m_av.charWeaponTrail(view, trailClass, 0.0f);
    EXPECT_EQ(AvStreakCount(), 1u);
}

}  // namespace

}  // namespace AvCharShotTests
