// A world of views over the engine's agents, one frame after another: the ground queries of
// standing views, turning, the model's orientation on slopes, the near flag, the fade, the
// frame's order of steps and the table of views.
#include <cmath>

#include "Engine/Model/MdlInt.h"
#include "Kx/AgentView/AvInt.h"
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvWorldTests {

namespace {

using namespace AvTest;

class AvWorld : public AvFixture {};

// Every view asks its ground once as it is made and stands on it from then on, before any frame
// and without a model; standing, it asks again each frame only off plane 0 while that plane has
// no ground under it.
TEST_F(AvWorld, StandingViewsAskTheGroundOnlyOffPlaneZero) {
    struct Case {
        const char* name;
        u32 plane;
        bool ground;        // the plane has ground under the views
        u32 firstFrame;     // queries of the first frame
        u32 perFrame;       // queries of each later frame
        f32 z;              // where the views stand (z grows down; a unit above the ground)
    } cases[] = {
        {"plane 0", 0, true, 0, 0, -1},
        {"plane 1 with ground", 1, true, 0, 0, -41},
        {"plane 1 without ground", 1, false, 500, 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::MapFakeSetSecondPlane(c.ground ? TestSupport::MapFakeRect{0, 0, 6144, 6144}
                                                    : TestSupport::MapFakeRect{-10, -10, -5, -5},
                                           1);
        TestSupport::MapFakeSetSecondPlaneHeight(-40);
        const u32 start = TestSupport::MapFakeAltitudeQueries(c.plane);
        const u32 otherStart = TestSupport::MapFakeAltitudeQueries(c.plane ? 0 : 1);
        std::vector<AvTestView*> views;
        for (u32 i = 0; i < 500; ++i) {
            AgTest::Add a;
            a.id = 10 + i;
            a.x = 100.0f + 250.0f * (f32)(i % 20);
            a.y = 100.0f + 220.0f * (f32)(i / 20);
            a.plane = c.plane;
            AddAgent(a);
            views.push_back(TestSupport::AvTestViewAdd(a.id, AV_TYPE_GADGET, 30, 80));
        }
        EXPECT_EQ(TestSupport::MapFakeAltitudeQueries(c.plane) - start, 500u);
        for (AvTestView* v : views)
            EXPECT_EQ(v->m_position[2], c.z);
        const u32 before = TestSupport::MapFakeAltitudeQueries(c.plane);
        Frame();
        EXPECT_EQ(TestSupport::MapFakeAltitudeQueries(c.plane) - before, c.firstFrame);
        for (u32 f = 0; f < 5; ++f) {
            const u32 at = TestSupport::MapFakeAltitudeQueries(c.plane);
            Frame();
            EXPECT_EQ(TestSupport::MapFakeAltitudeQueries(c.plane) - at, c.perFrame);
        }
        EXPECT_EQ(TestSupport::MapFakeAltitudeQueries(c.plane ? 0 : 1), otherStart);
        for (AvTestView* v : views) {
            EXPECT_EQ(v->m_velocity[0], 0.0f);
            EXPECT_EQ(v->m_velocity[1], 0.0f);
            EXPECT_EQ(v->m_position[2], c.z);
            EXPECT_EQ((v->m_flags & AV_FLAG_NO_GROUND) != 0, c.plane && !c.ground);
        }
        for (AvTestView* v : views)
            AvManagerRemoveView(v);
        AgentClearAll(1);
    }
}

TEST_F(AvWorld, ViewsTurnTowardTheirAgentsFacing) {
    // The agent faces the difference away from +x, where its view was left facing.
    struct Case {
        f32 difference;  // radians
        f32 facing;      // the view's facing after one 16 ms frame
        u32 flag;
    } cases[] = {
        {0.5f * 0.017453292f, 0.5f * 0.017453292f, AV_FLAG_TURN_LEFT},    // under a degree: snaps
        {-0.9f * 0.017453292f, -0.9f * 0.017453292f, AV_FLAG_TURN_RIGHT},
        {0.1f, 0.016f * 5.0f, AV_FLAG_TURN_LEFT},                         // the minimum rate of 5 rad/s
        {-0.1f, -0.016f * 5.0f, AV_FLAG_TURN_RIGHT},
        {1.0f, 0.016f * 6.3661976f, AV_FLAG_TURN_LEFT},                   // 6.37 times the difference
        {3.0f, 0.016f * 3.0f * 6.3661976f, AV_FLAG_TURN_LEFT},
    };
    u32 id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difference);
        Agent(++id, 1000, 1000, 0, std::cos(c.difference), std::sin(c.difference));
        AvTestView* v = TestSupport::AvTestViewAdd(id, AV_TYPE_GADGET, 30, 80);
        v->m_facing = 0;
        v->m_direction[0] = 1;
        v->m_direction[1] = 0;
        Frame();
        EXPECT_NEAR(v->m_facing, c.facing, 1e-5f);
        EXPECT_NEAR(v->m_direction[0], std::cos(c.facing), 1e-5f);
        EXPECT_NEAR(v->m_direction[1], std::sin(c.facing), 1e-5f);
        EXPECT_EQ(v->m_flags & (AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT), c.flag);
    }
    // A view that faces as its agent does clears both turn flags.
    Agent(++id, 1000, 1000, 0, std::cos(0.001f), std::sin(0.001f));
    AvTestView* v = TestSupport::AvTestViewAdd(id, AV_TYPE_GADGET, 30, 80);
    v->m_facing = 0;
    v->m_direction[0] = 1;
    v->m_direction[1] = 0;
    Frame();
    EXPECT_NE(v->m_flags & AV_FLAG_TURN_LEFT, 0u);
    Frame();
    EXPECT_EQ(v->m_flags & (AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT), 0u);
}

class AvOrient : public AvFixture {
protected:
    ModelFiles m_files;
};

TEST_F(AvOrient, ModelsLeanOnSlopesByTheirSkeletonAndTilt) {
    MpModel pitched = MdlLoadTest::Prop();
    pitched.skeleton.classFlags |= 0x8;
    m_files.Put(0xB01, pitched);
    m_files.Put(0xB02, MdlLoadTest::Prop());
    TestSupport::MapFakeSetSlope(0, 0.2f, -0.1f);
    // Hand values: n = (0.2, -0.1, -1) / sqrt(1.05) for the slope; the facing (0.6, 0.8).
    struct Case {
        const char* name;
        u32 file;
        bool tilt;
        f32 up[3], forward[3];
    } cases[] = {
        {"upright", 0xB02, false, {0, 0, -1}, {0.6f, 0.8f, 0}},
        {"pitch without roll", 0xB01, false, {0.0234216f, 0.0312288f, -0.9992378f}, {0.5995427f, 0.7993902f, 0.0390360f}},
        {"tilted to the ground", 0xB02, true, {0.1951800f, -0.0975900f, -0.9759001f}, {0.5995206f, 0.7993608f, 0.0399680f}},
        {"tilt over pitch", 0xB01, true, {0.1951800f, -0.0975900f, -0.9759001f}, {0.5995206f, 0.7993608f, 0.0399680f}},
    };
    u32 id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Agent(++id, 1000, 1000, 0, 0.6f, 0.8f);
        AvTestView* v = TestSupport::AvTestViewAdd(id, AV_TYPE_GADGET, 30, 80);
        HModel model = ModelFiles::Make(c.file);
        v->SetModel(model);
        HandleClose(model);
        v->SetTilt(c.tilt);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_NEAR(v->m_up[i], c.up[i], 1e-5f) << i;
            EXPECT_NEAR(v->m_forward[i], c.forward[i], 1e-5f) << i;
        }
        // The model is placed with the same vectors, at the ground point a unit above it.
        const ModelPlacement& place = ModelFromHandle(v->m_model)->m_place;
        EXPECT_NEAR(place.up.z, c.up[2], 1e-5f);
        EXPECT_NEAR(place.forward.z, c.forward[2], 1e-5f);
        EXPECT_FLOAT_EQ(place.position.z, 0.2f * 1000 - 0.1f * 1000 - 1);
    }
}

TEST_F(AvWorld, NearTheFocusAndFadingWithTheCamera) {
    const f32 focus[3] = {1000, 1000, 0};
    AvManagerSetFocusPoint(focus);
    AvTestView* inside = View(11, 1000 + 1499.9f, 1000);
    AvTestView* outside = View(12, 1000, 1000 + 1500);
    Frame();
    EXPECT_TRUE(inside->m_flags & AV_FLAG_NEAR);
    EXPECT_FALSE(outside->m_flags & AV_FLAG_NEAR);

    // The camera along x from a view at the origin's height.
    struct Case {
        f32 distance;
        u32 viewOpacity;
        u32 alpha;
    } cases[] = {
        {4000, 255, 255}, {4750, 255, 255}, {4875, 255, 128}, {4875, 100, 50}, {4999, 255, 1},
        {5000, 255, 0},   {5001, 255, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        const f32 eye[3] = {inside->m_position[0] - c.distance, inside->m_position[1], inside->m_position[2]};
        const f32 target[3] = {inside->m_position[0], inside->m_position[1], inside->m_position[2]};
        AvSetCamera(eye, target);
        inside->m_alpha = 200;
        inside->SetViewOpacity(c.viewOpacity);
        inside->UpdateFade();
        EXPECT_EQ(inside->m_alpha, c.alpha);
    }
}

TEST_F(AvWorld, AFrameOfNoTimeRunsNothing) {
    AvTestView* v = View(11, 1000, 1000);
    ASSERT_TRUE(AgentMoveTo(11, AgTest::Pt(3000, 1000), 1, 0, 0));
    const u32 clock = AgentGetPredictedTime();
    Steps().clear();
    AvFrameUpdate(0);
    EXPECT_EQ(AgentGetPredictedTime(), clock);
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(v->m_position[0], 1000);

    AvFrameUpdate(0.016f);
    EXPECT_EQ(AgentGetPredictedTime() - clock, 16u);
    const std::vector<std::string> frame = {"retryPendingEffects", "musicUpdate", "charAdvanceStats",
                                            "shadowTransitionFinish"};
    EXPECT_EQ(Steps(), frame);
    EXPECT_GT(v->m_position[0], 1000);
    EXPECT_GT(v->m_velocity[0], 0);
}

TEST_F(AvWorld, TheTableShrinksPastItsEmptySlots) {
    AvTestView* low = View(3, 100, 100);
    AvTestView* middle = View(40, 200, 100);
    AvTestView* high = View(90, 300, 100);
    EXPECT_EQ(ManagerFindAgent(90), high);
    EXPECT_EQ(AvManagerFindGadget(40), middle);
    EXPECT_EQ(AvManagerFindChar(40), nullptr);
    EXPECT_EQ(AvManagerFindItem(40), nullptr);
    EXPECT_EQ(IAgentView::ManagerTable().Count(), 91u);
    AvManagerRemoveView(middle);
    EXPECT_EQ(IAgentView::ManagerTable().Count(), 91u);
    AvManagerRemoveView(high);
    EXPECT_EQ(IAgentView::ManagerTable().Count(), 4u);
    EXPECT_EQ(ManagerFindAgent(90), nullptr);
    EXPECT_EQ(ManagerFindAgent(5000), nullptr);
    EXPECT_EQ(ManagerFindAgent(3), low);
    TArray<u32> ids;
    AvManagerQueryAgents(AV_TYPE_GADGET, &ids);
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 3u);
}

TEST_F(AvWorld, RegionQueriesTakeEachViewOnceAndLeaveTheGatherMarks) {
    // A wide view covers several cells; the rectangle touches all of them.
    AvTestView* wide = View(11, 1000, 1000, AV_TYPE_GADGET, 900, 80);
    AvTestView* small = View(12, 1500, 1500);
    View(13, 5000, 5000);
    Gather();
    ASSERT_TRUE(IAgentView::InVisibleCell(wide));
    const f32 rect[4] = {0, 0, 2000, 2000};
    TArray<u32> ids;
    AvQueryAgentsInRect(rect, AV_TYPE_GADGET, &ids);
    std::vector<u32> got(ids.begin(), ids.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<u32>{11, 12}));
    // The render gather's marks still tell what is visible.
    EXPECT_TRUE(IAgentView::InVisibleCell(wide));
    EXPECT_TRUE(IAgentView::InVisibleCell(small));
}

}  // namespace

}  // namespace AvWorldTests
