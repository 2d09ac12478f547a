// The module's start, frame, render gather and end in their fixed orders, and ten cycles of
// views, ghosts and triggers that leave nothing behind.
#include <string>

#include "Engine/Model/MdlInt.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvMap.h"
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvLifecycleTests {

namespace {

using namespace AvTest;

class AvLifecycle : public AvFixture {
protected:
    ModelFiles m_files;
};

TEST_F(AvLifecycle, StartGatherAndEndRunInTheirOrders) {
    // The fixture has started the module.
    const std::vector<std::string> start = {"footprintInit", "shadowInit", "charInit", "soundInit", "musicInit"};
    EXPECT_EQ(Steps(), start);
    Steps().clear();
    Gather();
    const std::vector<std::string> gather = {"compositeRefreshPending", "shadowUpdateNear", "footprintGather",
                                             "advancePointerBob",       "mannequinGather",  "projUpdateAll",
                                             "streakUpdateAll"};
    EXPECT_EQ(Steps(), gather);
    Steps().clear();
    AvShutdown();
    const std::vector<std::string> end = {"streakShutdown", "projShutdown",       "musicShutdown",   "soundShutdown",
                                          "flagShutdown",   "charShutdown",       "mannequinShutdown",
                                          "animSetShutdown", "gadgetDropShutdown", "shadowShutdown",
                                          "footprintShutdown"};
    EXPECT_EQ(Steps(), end);
    EXPECT_EQ(AvMapGetKind(), AV_MAP_KIND_NONE);
    AvInitialize();
}

// A view whose end is a step of its own.
class AvEndingView : public TestSupport::AvTestView {
public:
    using AvTestView::AvTestView;
    ~AvEndingView() override { Steps().push_back("view " + std::to_string(m_agentId)); }
};

TEST_F(AvLifecycle, ViewsStillStandingEndBeforeTheModulesTheyHold) {
    // Two views of agents that never removed them (the fixture's agents have no procedure).
    for (u32 id : {21u, 22u}) {
        Agent(id, 100, 100);
        AvManagerAddView(new AvEndingView(id, AV_TYPE_CHAR, 30, 80));
    }
    Steps().clear();
    AvShutdown();
    ASSERT_GE(Steps().size(), 3u);
    // The last first, and both before the first module ends (the character records, mannequins,
    // shadows and footprints their destructors reach).
    EXPECT_EQ(Steps()[0], "view 22");
    EXPECT_EQ(Steps()[1], "view 21");
    EXPECT_EQ(Steps()[2], "streakShutdown");
    EXPECT_EQ(IAgentView::ManagerTable().Count(), 0u);
    AvInitialize();
}

TEST_F(AvLifecycle, TheGatherDrawsVisibleViewsAndHandsOutItsOwnReferences) {
    m_files.Put(0xE01, MdlLoadTest::Prop());
    HModel model = ModelFiles::Make(0xE01);
    AvTestView* seen = View(11, 1000, 1000);
    AvTestView* hidden = View(12, 1000, 2900);
    AvTestView* character = View(13, 1200, 1000, AV_TYPE_CHAR);
    for (AvTestView* v : {seen, hidden, character})
        v->SetModel(model);
    HandleClose(model);
    // The fake sees every row of cells but the top one (y above 2,304), in the view and the
    // reflection.
    TestSupport::MapFakeSetCellMarks([](u32, u32 row) { return row >= 1 ? 3u : 0u; });
    const f32 eye[3] = {1000, 0, -300}, target[3] = {1000, 1000, 0};
    AvSetCamera(eye, target);
    TArray<HGrModel> items;
    u32 start = 0, count = 0;
    AvGatherRender(0.016f, &items, &start, &count);
    EXPECT_FALSE(seen->m_lastNotVisible);
    EXPECT_TRUE(hidden->m_lastNotVisible);
    EXPECT_EQ(hidden->m_renderCount, 0u);
    EXPECT_TRUE(seen->m_flags & AV_FLAG_DRAWN);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(count, (u32)(seen->m_renderCount + character->m_renderCount));
    ASSERT_GT(count, 0u);
    // The character views come first, under their own view snapshot.
    EXPECT_EQ(character->m_renderFirst, 0u);
    EXPECT_EQ(seen->m_renderFirst, character->m_renderCount);
    // Both sides hold a reference: the caller's may go first.
    const TArray<HGrModel>& kept = IAgentView::Mgr().renderList;
    ASSERT_EQ(kept.Count(), count);
    for (u32 i = 0; i < count; ++i)
        EXPECT_NE(kept[i], items[i]);
    for (u32 i = start; i < start + count; ++i)
        HandleClose(items[i]);
    Gather();
}

TEST_F(AvLifecycle, TenCyclesLeaveNothingBehind) {
    m_files.Put(0xE01, MdlLoadTest::Prop());
    u32 handles = 0, chunks = 0;
    for (u32 cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE(cycle);
        for (u32 i = 0; i < 20; ++i) {
            AvTestView* v = View(10 + i, 100.0f * (f32)i, 500);
            HModel model = ModelFiles::Make(0xE01);
            v->SetModel(model);
            if (i % 3 == 0)
                v->ReleaseModel();
            const f32 at[3] = {100.0f * (f32)i, 600, 0};
            AvGhost* g = AvGhostCreateAt(model, 1, i % 2 ? 0.5f : 0.0f, at, 0);
            if (i % 4 == 0)
                AvGhostAttach(g, 10 + i);
            HandleClose(model);
            AvTriggerCreateForAgent(1, 0.1f * (f32)i, 0, 0, 10 + i);
            IAgentView::ActionChar* a = IAgentView::ActionCharAlloc();
            IAgentView::ActionCharFree(a);
        }
        AvSelectSetHighlight(12);
        AvSelectSetManual(13);
        const f32 point[2] = {300, 300};
        AvSelectSetTargetCursor(point, 0);
        for (u32 f = 0; f < 10; ++f) {
            Frame(0.05f);
            Gather(0.05f);
        }
        AvShutdown();
        EXPECT_EQ(ModelInstanceCount(), 0);
        EXPECT_EQ(AvTriggerCount(), 0u);
        EXPECT_EQ(IAgentView::ManagerTable().Count(), 0u);
        u32 live, parked, free;
        AvGhostCounts(&live, &parked, &free);
        EXPECT_EQ(live + parked + free, 0u);
        u32 h, c;
        HandleGetCounts(&h, &c);
        if (cycle) {
            EXPECT_EQ(h, handles);
        }
        handles = h;
        chunks = c;
        AvInitialize();
    }
    (void)chunks;
}

}  // namespace

}  // namespace AvLifecycleTests
