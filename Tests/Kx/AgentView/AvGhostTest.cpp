// Ghosts: their lifetimes and sequences, destroy triggers, the records' reuse, following and
// facing agents, beams, the water table and the target cursor.
#include <cmath>
#include <limits>

#include "Engine/Gr/GrCloud.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Model/MdlInt.h"
#include "Tools/ModelPack/ModelPackSamples.h"
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvGhostTests {

namespace {

using namespace AvTest;

constexpr u32 FILE_GHOST = 0xC01;
constexpr f32 FOREVER = std::numeric_limits<f32>::infinity();

class AvGhostFixture : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        MpModel m = MdlLoadTest::Prop();
        // Sequences 5 (0.25 s) and 9 (0.5 s); the file's sequences are sorted by id.
        m.skeleton.sequences = {{.id = 5, .words = {0, 25000, 0, 0}}, {.id = 9, .words = {0, 50000, 0, 0}}};
        m_files.Put(FILE_GHOST, m);
        m_files.Put(AV_FILE_TARGET_CURSOR, m);
        m_model = ModelFiles::Make(FILE_GHOST);
        ASSERT_TRUE(ModelIsLoaded(m_model));
    }
    void TearDown() override {
        HandleClose(m_model);
        AvFixture::TearDown();
    }
    static u32 Counts(u32 which) {
        u32 n[3];
        AvGhostCounts(&n[0], &n[1], &n[2]);
        return n[which];
    }
    // The sequence record the model plays and its play flags.
    static std::pair<u32, u32> Playing(AvGhost* g) {
        const CModel* m = ModelFromHandle(g->model);
        return {m->m_seq.seq ? m->m_seq.seq->id : 0, m->m_seq.flags};
    }
    void Update(f32 seconds = 0.016f) {
        TArray<HGrModel> list;
        AvGhostUpdateAll(seconds, &list);
    }

    ModelFiles m_files;
    HModel m_model = nullptr;
};

TEST_F(AvGhostFixture, LifetimesSequencesAndDestroyTriggers) {
    const f32 at[3] = {100, 200, -5};
    struct Case {
        const char* name;
        u32 sequence;
        f32 lifetime;
        u32 playsId, flags;
        f32 destroyAt;  // +infinity: no trigger
    } cases[] = {
        {"forever", 9, FOREVER, 9, 2, FOREVER},
        {"a given lifetime", 9, 0.75f, 9, 2, 0.75f},
        {"0: the sequence's length, played once", 9, 0, 9, 6, 0.5f},
        {"a missing id plays the first", 77, 0, 5, 6, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvTriggerResetClock();
        const u32 triggers = AvTriggerCount();
        AvGhost* g = AvGhostCreateAt(m_model, c.sequence, c.lifetime, at, 0);
        EXPECT_EQ(Playing(g), std::make_pair(c.playsId, c.flags));
        EXPECT_EQ(g->position[2], -5);
        if (c.destroyAt == FOREVER) {
            EXPECT_EQ(AvTriggerCount(), triggers);
            EXPECT_TRUE(g->triggers.Empty());
            AvGhostDestroy(g);
            continue;
        }
        ASSERT_EQ(AvTriggerCount(), triggers + 1);
        EXPECT_EQ(g->triggers.Head()->Time(), c.destroyAt);
        // Without particles the destroy start releases it at once.
        AvTriggerUpdate(c.destroyAt - 0.01f);
        EXPECT_EQ(Counts(0), 1u);
        AvTriggerUpdate(0.02f);
        EXPECT_EQ(Counts(0), 0u);
        EXPECT_EQ(AvTriggerCount(), triggers);
    }
}

TEST_F(AvGhostFixture, RecordsAreReusedOnlyAfterTheNextUpdate) {
    const f32 at[3] = {0, 0, 0};
    AvGhost* a = AvGhostCreateAt(m_model, 9, FOREVER, at, 0);
    AvGhostDestroy(a);
    EXPECT_EQ(Counts(1), 1u);
    AvGhost* b = AvGhostCreateAt(m_model, 9, FOREVER, at, 0);
    EXPECT_NE(b, a);
    Update();
    EXPECT_EQ(Counts(2), 1u);
    AvGhost* c = AvGhostCreateAt(m_model, 9, FOREVER, at, 0);
    EXPECT_EQ(c, a);
    AvGhostDestroy(b);
    AvGhostDestroy(c);
}

TEST_F(AvGhostFixture, LiveParticlesHoldTheGhostUntilTheirEnd) {
    m_files.Put(0xC02, MpSampleGhost());
    const f32 at[3] = {100, 100, 0};
    AvGhost* g = AvGhostCreateFromFile(ModelFiles::Path(0xC02).c_str(), 1, 0.3f, at, GHOST_FLAG_NO_PRELOAD);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(ModelIsLoaded(g->model));
    // The emitter gives particles while the ghost lives.
    for (u32 f = 0; f < 18; ++f) {
        AvTriggerUpdate(0.016f);
        Update();
    }
    const CModel* m = ModelFromHandle(g->model);
    ASSERT_GT(GrCloudGetParticleCount(m->m_iClouds[0].cloud), 0u);
    EXPECT_FALSE(g->flags & GHOST_FLAG_DYING);
    // At 0.3 s the destroy start stops the emitter: the ghost waits, dying, for its last particle
    // (1 to 2 s), then the final trigger releases it.
    AvTriggerUpdate(0.02f);
    ASSERT_EQ(Counts(0), 1u);
    EXPECT_TRUE(g->flags & GHOST_FLAG_DYING);
    ASSERT_EQ(g->triggers.Count(), 1u);
    const f32 end = g->triggers.Head()->Time();
    EXPECT_GT(end, 0.3f + 0.5f);
    EXPECT_LE(end, 0.3f + 2.0f + 0.02f);
    EXPECT_EQ(g->triggers.Head()->m_type, TRIGGER_TYPE_GHOST_DESTROY_FINAL);
    AvTriggerUpdate(end - (f32)AvTriggerClock() - 0.01f);
    EXPECT_EQ(Counts(0), 1u);
    AvTriggerUpdate(0.02f);
    EXPECT_EQ(Counts(0), 0u);
}

u32 s_callbacks = 0;

TEST_F(AvGhostFixture, OfTwoDestroyStartsTheFirstWins) {
    const f32 at[3] = {0, 0, 0};
    s_callbacks = 0;
    AvGhost* g = AvGhostCreateAt(m_model, 9, FOREVER, at, 0);
    AvGhostSetDestroyCallback(g, [](AvGhost*) { ++s_callbacks; });
    AvGhostDestroyAfter(g, 2.0f);
    AvGhostDestroyAfter(g, 1.0f);
    EXPECT_EQ(AvTriggerCount(), 2u);
    AvTriggerUpdate(1.0f);
    EXPECT_EQ(s_callbacks, 1u);
    EXPECT_EQ(Counts(0), 0u);
    // The release cancelled the later one.
    EXPECT_EQ(AvTriggerCount(), 0u);
    AvTriggerUpdate(2.0f);
    EXPECT_EQ(s_callbacks, 1u);
    // Destroyed directly, no callback.
    AvGhost* h = AvGhostCreateAt(m_model, 9, 1.0f, at, 0);
    AvGhostSetDestroyCallback(h, [](AvGhost*) { ++s_callbacks; });
    AvGhostDestroy(h);
    EXPECT_EQ(s_callbacks, 1u);
    EXPECT_EQ(AvTriggerCount(), 0u);
}

TEST_F(AvGhostFixture, GhostsFollowFaceAndStandOnTheWater) {
    AvTestView* a = View(11, 1000, 1000, AV_TYPE_GADGET, 30, 80);
    AvTestView* b = View(12, 1300, 1400, AV_TYPE_GADGET, 30, 80);
    a->m_position[2] = -1;
    AvGhost* g = AvGhostCreateOnAgent(m_model, 9, FOREVER, 11, GHOST_FLAG_CENTER_ON_BODY);
    EXPECT_EQ(g->position[2], -1 - 40);
    AvGhostAttach(g, 11);
    AvGhostSetFaceTarget(g, 12);
    Update();
    // Facing the target (the table square root's precision).
    EXPECT_NEAR(g->facing[0], 0.6f, 0.01f);
    EXPECT_NEAR(g->facing[1], 0.8f, 0.01f);
    EXPECT_EQ(g->flags & GHOST_FLAG_MOVED, 0u);
    // The target gone: the ghost faces as its agent's view does.
    AvManagerRemoveView(b);
    Update();
    EXPECT_EQ(g->facing[0], 1.0f);
    EXPECT_EQ(g->facing[1], 0.0f);
    // Its agent gone: the last placement stays.
    AvManagerRemoveView(a);
    Update();
    EXPECT_EQ(g->position[0], 1000);

    // A water effect sits half a unit above the water and is found by its agent while attached.
    MapModuleProcs map = MapProcs();
    map.waterGetAltitude = [](void*) { return 30.0f; };
    MapSetModuleProcs(&map);
    View(13, 500, 500);
    AvGhost* w = AvGhostCreateOnAgent(m_model, 9, FOREVER, 13, GHOST_FLAG_WATER_EFFECT);
    EXPECT_EQ(AvGhostFindWaterEffect(13), nullptr);
    AvGhostAttach(w, 13);
    EXPECT_EQ(AvGhostFindWaterEffect(13), w);
    Update();
    EXPECT_EQ(w->position[2], 29.5f);
    MapSetModuleProcs(nullptr);
    AvGhostDestroyAfter(w, 5);
    EXPECT_EQ(AvGhostFindWaterEffect(13), nullptr);
    AvGhostDestroy(w);
    AvGhostDestroy(g);
}

TEST_F(AvGhostFixture, BeamsStretchBetweenTwoAgents) {
    AvTestView* a = View(11, 1000, 1000);
    AvTestView* b = View(12, 1200, 1000);
    a->SetModel(m_model);
    b->SetModel(m_model);
    AvGhost* beam = AvGhostCreateOnAgent(m_model, 9, FOREVER, 11, 0);
    AvGhostAttach(beam, 11);
    // The prop has no action points: the ends are the views half-way up.
    beam->linkPoint = 0x1234;
    AvGhostSetBeamTarget(beam, 12);
    Update();
    const CModel* m = ModelFromHandle(beam->model);
    const f32 h = a->Height();
    EXPECT_EQ(m->m_params[1][0], 1000);
    EXPECT_EQ(m->m_params[1][2], a->m_position[2] - 0.5f * h);
    EXPECT_EQ(m->m_params[2][0], 1200);
    EXPECT_EQ(beam->position[0], 1000);
    // Without the target's model the beam falls back to the single point.
    b->ReleaseModel();
    beam->position[0] = 0;
    Update();
    EXPECT_EQ(beam->position[0], 1000);
    AvGhostDestroy(beam);
}

TEST_F(AvGhostFixture, TheTargetCursorLivesForItsFirstSequence) {
    const f32 point[2] = {700, 800};
    TestSupport::MapFakeSetSlope(-20, 0, 0);
    AvSelectSetTargetCursor(point, 0);
    AvGhost* cursor = AvSelectGetTargetCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->position[2], -20);
    // Its first sequence (5) is 0.25 s long.
    AvTriggerUpdate(0.24f);
    EXPECT_EQ(AvSelectGetTargetCursor(), cursor);
    AvTriggerUpdate(0.02f);
    EXPECT_EQ(AvSelectGetTargetCursor(), nullptr);
    EXPECT_EQ(Counts(0), 0u);
    // A new cursor replaces the old; none while suspended.
    AvSelectSetTargetCursor(point, 0);
    AvSelectSetTargetCursor(point, 0);
    EXPECT_EQ(Counts(0), 1u);
    AvManagerSuspend();
    AvSelectSetTargetCursor(point, 0);
    EXPECT_EQ(AvSelectGetTargetCursor(), nullptr);
    EXPECT_EQ(Counts(0), 0u);
    AvManagerResume();
}

}  // namespace

}  // namespace AvGhostTests
