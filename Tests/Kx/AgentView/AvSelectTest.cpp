// The selection: the auto target's facing score with its hold after a change, its range and
// modes, the nearest fallback, the broadcast of changes, pending targets, the marks and circles
// of the views, and the refusal of a server's target without a view.
#include <cmath>

#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvMap.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvSelectTests {

namespace {

using namespace AvTest;

// A kind of view that the facing score asks for (one of the bits of its mask).
constexpr u32 FACING_KIND = 0x800;

class AvSelect : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        // The focus at (1000, 1000); the camera looks along +y.
        const f32 focus[3] = {1000, 1000, 0};
        AvManagerSetFocusPoint(focus);
        const f32 eye[3] = {1000, 0, -300}, target[3] = {1000, 1000, 0};
        AvSetCamera(eye, target);
    }
    // A facing candidate at a distance and an angle from straight ahead.
    AvTestView* Candidate(u32 id, f32 distance, f32 angle = 0) {
        return View(id, 1000 + distance * std::sin(angle), 1000 + distance * std::cos(angle), FACING_KIND);
    }
    void Frames(f32 seconds) {
        for (f32 t = 0; t < seconds - 1e-4f; t += 0.016f)
            Frame();
    }
    static std::vector<std::vector<uintptr_t>> Changes() {
        std::vector<std::vector<uintptr_t>> out;
        for (const Heard& h : Take(UI_MSG_TARGET_CHANGED))
            out.push_back(h.words);
        return out;
    }
};

TEST_F(AvSelect, TheAutoTargetHoldsForAFifthOfASecondAfterAChange) {
    AvSelectSetAutoFacing(1);
    // The facing term of 11 is 1/1.05 of a view straight ahead at the same distance; 13's is
    // 1/1.15 of it.
    const f32 angle05 = std::acos(0.5f + std::cbrt(1 / 1.05f) / 2);
    Candidate(11, 400, angle05);
    Frame();
    ASSERT_EQ(AvSelectGetAuto(), 11u);
    // A rival 1.05 times as good waits out the hold (1.1 falling to 1 over 0.2 s).
    Candidate(12, 400);
    Frames(0.04f);
    EXPECT_EQ(AvSelectGetAuto(), 11u);
    Frames(0.3f);
    EXPECT_EQ(AvSelectGetAuto(), 12u);
    // Right after a change, one more than 1.1 times as good takes over at once.
    AvManagerRemoveView(ManagerFindAgent(11));
    AvManagerRemoveView(ManagerFindAgent(12));
    const f32 angle15 = std::acos(0.5f + std::cbrt(1 / 1.15f) / 2);
    Candidate(13, 400, angle15);
    Frames(0.05f);
    ASSERT_EQ(AvSelectGetAuto(), 13u);
    Candidate(14, 400);
    Frame();
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 14u);
}

TEST_F(AvSelect, RangeModesAndTheNearestFallback) {
    AvSelectSetAutoFacing(1);
    // 1,250 units away is a candidate; farther is not.
    Candidate(11, 1250);
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 11u);
    AvManagerRemoveView(ManagerFindAgent(11));
    EXPECT_EQ(AvSelectGetAuto(), 0u);
    Candidate(12, 1251);
    Frame();
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 0u);
    // Behind the camera's direction the facing term is 0, but a near view still scores.
    Candidate(13, 100, 3.14159f);
    Frame();
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 13u);
    // Both modes off: the next evaluation clears it.
    AvSelectSetAutoFacing(0);
    EXPECT_EQ(AvSelectGetAuto(), 0u);
    AvManagerRemoveView(ManagerFindAgent(12));
    AvManagerRemoveView(ManagerFindAgent(13));
    // The nearest fallback: views of its mask within 200 units in 3-D, the first of equals.
    View(21, 1100, 1000, AV_TYPE_GADGET);
    View(22, 1000, 900, AV_TYPE_GADGET);
    View(23, 1150, 1000, AV_TYPE_GADGET);
    AvSelectSetAutoNearest(1);
    EXPECT_EQ(AvSelectGetAuto(), 21u);
    AvManagerRemoveView(ManagerFindAgent(21));
    AvManagerRemoveView(ManagerFindAgent(22));
    Frame();
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 23u);
    AvManagerRemoveView(ManagerFindAgent(23));
    View(24, 1201, 1000, AV_TYPE_GADGET);
    Frame();
    Frame();
    EXPECT_EQ(AvSelectGetAuto(), 0u);
}

TEST_F(AvSelect, ChangesAreMarkedAndBroadcastOnce) {
    AvTestView* a = View(11, 1100, 1000, AV_TYPE_GADGET);
    AvTestView* b = View(12, 1200, 1000, AV_TYPE_GADGET);
    AvSelectSet(11, 0);
    AvSelectSet(11, 0);  // the same pair: nothing
    AvSelectSet(11, 12);
    AvSelectSet(0, 12);
    const std::vector<std::vector<uintptr_t>> expected = {
        {11, 1, 0, 0, 11, 1},
        {11, 0, 12, 1, 11, 0},
        {12, 1, 12, 0, 0, 1},
    };
    EXPECT_EQ(Changes(), expected);
    // The current target has the opaque circle; the auto target beside a manual one is marked.
    EXPECT_TRUE(b->m_flags & AV_FLAG_TARGET);
    EXPECT_FALSE(a->m_flags & (AV_FLAG_TARGET | AV_FLAG_MARKED));
    AvSelectSet(11, 12);
    EXPECT_TRUE(a->m_flags & AV_FLAG_TARGET);
    EXPECT_TRUE(b->m_flags & AV_FLAG_MARKED);
    EXPECT_FALSE(b->m_flags & AV_FLAG_TARGET);
    // A manual character of category 3 has no secondary.
    m_procs.charGetCategory = [](u32) -> u32 { return 3; };
    AvSetModuleProcs(&m_procs);
    AvTestView* c = View(13, 1300, 1000, AV_TYPE_CHAR);
    AvSelectSet(13, 12);
    EXPECT_TRUE(c->m_flags & AV_FLAG_TARGET);
    EXPECT_FALSE(b->m_flags & AV_FLAG_MARKED);
    // While suspended nothing changes; the manual target comes back on resume.
    AvManagerSuspend();
    EXPECT_EQ(AvSelectGetManual(), 0u);
    AvSelectSet(11, 0);
    EXPECT_EQ(AvSelectGetManual(), 0u);
    AvManagerResume();
    EXPECT_EQ(AvSelectGetManual(), 13u);
    EXPECT_EQ(AvSelectGetAuto(), 0u);
}

TEST_F(AvSelect, APendingTargetReturnsWithItsViewOutsideOutposts) {
    for (u32 kind : {MISSION_MAP_GAME, MISSION_MAP_OUTPOST}) {
        SCOPED_TRACE(kind);
        static u32 s_kind;
        s_kind = kind;
        m_procs.missionGetMapKind = [] { return s_kind; };
        AvSetModuleProcs(&m_procs);
        AvMapInit();
        View(11, 1100, 1000, AV_TYPE_CHAR);
        AvSelectSetManual(11);
        // A character's view goes: its target waits for it.
        AvManagerRemoveView(ManagerFindAgent(11));
        EXPECT_EQ(AvSelectGetManual(), 0u);
        EXPECT_EQ(AvSelectGetPending(), 11u);
        TestSupport::AvTestViewAdd(11, AV_TYPE_CHAR, 30, 80);
        AvSelectOnViewCreated(11);
        EXPECT_EQ(AvSelectGetManual(), kind == MISSION_MAP_GAME ? 11u : 0u);
        AvManagerRemoveView(ManagerFindAgent(11));
        AgentClearAll(1);
    }
    // A gadget's view leaves no pending target.
    View(12, 1100, 1000, AV_TYPE_GADGET);
    AvSelectSetManual(12);
    AvManagerRemoveView(ManagerFindAgent(12));
    EXPECT_EQ(AvSelectGetPending(), 0u);
}

TEST_F(AvSelect, AServersTargetWithoutAViewChangesNothing) {
    View(11, 1100, 1000, AV_TYPE_GADGET);
    AvSelectSetManual(11);
    AgTest::Logged().clear();
    AvSelectSetManual(77);
    EXPECT_EQ(AvSelectGetManual(), 11u);
    EXPECT_EQ(AgTest::CountLogged("target 77 has no view"), 1u);
    AvSelectSetManual(0);
    EXPECT_EQ(AvSelectGetManual(), 0u);
}

TEST_F(AvSelect, CirclesOfTheThreeArts) {
    // The arts' layers and parameters, from the table of arts: the texture (dashed or plain) and
    // flags of each layer, then {layer, parameter, value}.
    struct Case {
        u32 art;
        bool dashed;
        std::vector<u32> flags;
        std::vector<MapOverlayParam> params;
    } cases[] = {
        {SELECT_ART_DASHED, true, {18}, {{0, 6, 0.785398f}}},
        {SELECT_ART_DOUBLE_RING, false, {6, 6}, {{0, 3, 0.25f}, {0, 5, 0.333333f}, {1, 3, 0.25f}, {1, 5, 0.333333f}, {1, 4, 1.5f}}},
        {SELECT_ART_PLAIN, false, {2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.art);
        const AvSelectArt& art = AV_SELECT_ARTS[c.art];
        EXPECT_EQ(art.dashed, c.dashed);
        EXPECT_EQ(std::vector<u32>(art.layerFlags, art.layerFlags + art.layers), c.flags);
        ASSERT_EQ(art.params, c.params.size());
        for (size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(art.param[i].layerIndex, c.params[i].layerIndex);
            EXPECT_EQ(art.param[i].param, c.params[i].param);
            EXPECT_EQ(art.param[i].value, c.params[i].value);
        }
        // The map takes them (its own checks of the parameters hold).
        HMapOverlay overlay = AvSelectCreateMarker(25, c.art);
        ASSERT_NE(overlay, nullptr);
        for (u32 layer = 0; layer < art.layers; ++layer) {
            HGrTexture texture = MapOverlayGetTexture(overlay, layer);
            HandleCloseSafe(texture);
        }
        HandleClose(overlay);
    }
    // The view's circle: the hover circle, then the target's in its place; none while suspended.
    AvTestView* v = View(11, 1100, 1000, AV_TYPE_GADGET, 42);
    v->m_look = {0x80FF0000, SELECT_ART_DOUBLE_RING};
    AvSelectSetHighlight(11);
    HMapOverlay hover = v->m_selectMarker;
    ASSERT_NE(hover, nullptr);
    AvSelectSetManual(11);
    EXPECT_NE(v->m_selectMarker, nullptr);
    AvSelectSetManual(0);
    EXPECT_NE(v->m_selectMarker, nullptr);
    AvSelectSetHighlight(0);
    EXPECT_EQ(v->m_selectMarker, nullptr);
    AvManagerSuspend();
    v->SetHighlight(true);
    EXPECT_EQ(v->m_selectMarker, nullptr);
    v->SetHighlight(false);
    AvManagerResume();
}

}  // namespace

}  // namespace AvSelectTests
