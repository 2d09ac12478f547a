// Movement: segments, arrival, rotations, obstacle and contact events, detours and the order of
// events due at the same millisecond.
#include <cmath>

#include "Engine/Agent/AgInternal.h"
#include "Tests/Engine/Agent/AgFixture.h"

namespace AgTest {
namespace {

using TestSupport::AgentDefRecorderOfKind;

class AgMove : public AgentFixture {};

IAgent::CAgent* Predicted(u32 id) {
    return IAgent::ContextGet()->world[WORLD_ASYNC].Get(id);
}

TEST_F(AgMove, SegmentsEndAtTheirComputedMillisecond) {
    struct Case {
        const char* name;
        f32 distance, maxSpeed;
        u32 arrival;      // ms after the move started
        u32 halfway;      // a time at which the position is checked
        f32 xAtHalfway;   // offset along x then
    } cases[] = {
        {"0.9 units: no segment, done 1 ms later", 0.9f, 4, 1, 0, 0},
        {"10 units at 4 units/s", 10, 4, 2500, 1250, 5},
        {"100 units at 100 units/s", 100, 100, 1000, 500, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Add a;
        a.flags = 0;
        a.maxSpeed = c.maxSpeed;
        AddAgent(a);
        ASSERT_TRUE(AgentMoveTo(1, Pt(1000 + c.distance, 1000), 1.0f, 1, 77));
        if (c.halfway) {
            Run(c.halfway);
            EXPECT_FLOAT_EQ(Where(1).x, 1000 + c.xAtHalfway);
        }
        Run(c.arrival - 1 - c.halfway);
        EXPECT_TRUE(AgentDefRecorderOfKind(NOTIFY_ARRIVED).empty());
        Run(1);
        const auto arrived = AgentDefRecorderOfKind(NOTIFY_ARRIVED);
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0].value, 77u);
        EXPECT_EQ(Where(1).x, 1000 + c.distance);
        f32 vx, vy;
        AgentGetVelocity(&vx, &vy, 1);
        EXPECT_EQ(vx, 0.0f);
    }
}

TEST_F(AgMove, ObstacleEventsFireAtTheEndOfTheirBlock) {
    // A circle of radius 10 at 100 units/s touches an obstacle of radius 20 whose centre lies
    // 130 units ahead after exactly 1 s; the target lies within reach of the obstacle, so the
    // agent gives up at the contact. The event fires at 1,000 | 63 = 1,023.
    Add a;
    AddAgent(a);
    TestSupport::MapFakeAddObstacle(1130, 1000, 20);
    ASSERT_TRUE(AgentMoveTo(1, Pt(1140, 1000), 1.0f, 1, 5));
    Run(1022);
    EXPECT_TRUE(AgentDefRecorderOfKind(NOTIFY_MOVE_ENDED).empty());
    Run(1);
    ASSERT_EQ(AgentDefRecorderOfKind(NOTIFY_MOVE_ENDED).size(), 1u);
    EXPECT_EQ(AgentDefRecorderOfKind(NOTIFY_MOVE_ENDED)[0].value, 5u);
    EXPECT_NEAR(Where(1).x, 1102.3f, 0.01f);
    EXPECT_TRUE(AgentDefRecorderOfKind(NOTIFY_ARRIVED).empty());
}

TEST_F(AgMove, RotationsTakeTheShortWayAndEndOnTime) {
    struct Case {
        f32 from, to, rate;
        u32 ms;
    } cases[] = {
        {0.0f, 3.0f, 1.0f, 3000},
        {3.0f, -3.0f, 1.0f, 283},   // across the seam: 0.283 rad
        {-3.0f, 3.0f, 1.0f, 283},
        {0.0f, 1.0f, 100.0f, 15},   // rate clamped to 62.831856 rad/s
        {0.0f, 0.001f, 0.001f, 31}, // rate clamped to 0.03141593 rad/s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        TearDown();
        SetUp();
        Add a;
        a.dirX = std::cos(c.from);
        a.dirY = std::sin(c.from);
        AddAgent(a);
        ASSERT_TRUE(AgentRotateTo(1, c.to, c.rate, 9));
        if (c.ms > 1)
            Run(c.ms - 1);
        EXPECT_TRUE(AgentDefRecorderOfKind(NOTIFY_TURNED).empty());
        Run(1);
        ASSERT_EQ(AgentDefRecorderOfKind(NOTIFY_TURNED).size(), 1u);
        EXPECT_EQ(AgentDefRecorderOfKind(NOTIFY_TURNED)[0].value, 9u);
        EXPECT_NEAR(AgentGetFacingAngle(1), c.to, 1e-5);
    }
}

// The map answers "touching" to the agent's own obstacle scan and "clear" to every clear-way
// test, so that each contact can take a detour at once.
u32 s_calls;
f32 AlternateObstacle(const AgentPoint* p, f32, f32, f32, const f32*, f32* centre, f32* radius) {
    centre[0] = p->x + 5;
    centre[1] = p->y;
    *radius = 5;
    return (s_calls++ % 2) ? HUGE_VALF : 0.0f;
}

TEST_F(AgMove, SixDetoursInARowThenTheSegmentGoesOn) {
    Add a;
    AddAgent(a);
    s_calls = 0;
    const AgentMapProcs procs{AlternateObstacle, nullptr, nullptr, nullptr, nullptr};
    AgentSetMapProcs(&procs);
    ASSERT_TRUE(AgentMoveTo(1, Pt(3000, 1000), 1.0f, 1, 0));
    const IAgent::CAgent* agent = Predicted(1);
    EXPECT_EQ(agent->m_detourCount, 6u);
    // Six contacts each with a clear-way test, then a seventh contact without an attempt.
    EXPECT_EQ(s_calls, 13u);
    EXPECT_TRUE(agent->m_flags & INTERNAL_FLAG_DETOUR);
    EXPECT_TRUE(agent->IsMoving());
    EXPECT_EQ(agent->m_timeObstacleEvent, 0u);
    EXPECT_TRUE(AgentDefRecorderOfKind(NOTIFY_MOVE_ENDED).empty());
}

TEST_F(AgMove, TeamMatesComeCloserBeforeTheyTouch) {
    // Agent 1 walks at 100 units/s towards agent 2, 100 units ahead. The contact time of a
    // combined radius R is (100 - R) / 100 s; its radius event fires at the end of its 64-ms
    // block, when agent 1 turns aside.
    struct Case {
        const char* name;
        u32 def2, team1, team2;
        u32 turnAt;  // ms
    } cases[] = {
        {"same team: 2 x the smaller team radius (10)", 1, 7, 7, 900 | 63},
        {"other team: both radii and the spacing (96)", 1, 7, 8, 40 | 63},
        {"other definition: both radii (40)", 2, 7, 7, 600 | 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        TestSupport::AgentDefRecorderInstall(2);
        Add a;
        a.radius = 20;
        a.team = c.team1;
        a.teamRadius = 5;
        a.x = 1000;
        AddAgent(a);
        Add b = a;
        b.id = 2;
        b.def = c.def2;
        b.team = c.team2;
        b.teamRadius = 8;
        b.x = 1100;
        AddAgent(b);
        ASSERT_TRUE(AgentMoveTo(1, Pt(1300, 1000), 1.0f, 1, 0));
        u32 turned = 0;
        for (u32 t = 1; t <= 1200 && !turned; ++t) {
            Run(1);
            f32 vx, vy;
            AgentGetVelocity(&vx, &vy, 1);
            if (vy != 0 || vx != 100)
                turned = AgentGetPredictedTime();
        }
        EXPECT_EQ(turned, c.turnAt);
    }
}

TEST_F(AgMove, EventsAtTheSameMillisecondFireInOrderOfAgentId) {
    for (u32 id : {5u, 3u, 9u}) {
        Add a;
        a.id = id;
        a.x = 1000 + 100.0f * id;
        AddAgent(a);
    }
    for (u32 id : {9u, 5u, 3u})
        ASSERT_TRUE(AgentRotateTo(id, 1.0f, 1.0f, id));
    Run(1000);
    const auto turned = AgentDefRecorderOfKind(NOTIFY_TURNED);
    ASSERT_EQ(turned.size(), 3u);
    EXPECT_EQ(turned[0].targetAgent, 3u);
    EXPECT_EQ(turned[1].targetAgent, 5u);
    EXPECT_EQ(turned[2].targetAgent, 9u);
}

TEST(AgGrid, CircleRectangles) {
    struct Case {
        f32 x, y, r;
        IAgent::CellRect rect;
    } cases[] = {
        {100, 100, 50, {0, 0, 1, 1}},
        {2048, 100, 50, {0, 0, 2, 1}},
        {-100, 4096, 10, {-1, 1, 0, 3}},
    };
    for (const Case& c : cases) {
        const IAgent::CellRect r = IAgent::CircleRect(c.x, c.y, c.r);
        EXPECT_EQ(r.x0, c.rect.x0);
        EXPECT_EQ(r.y0, c.rect.y0);
        EXPECT_EQ(r.x1, c.rect.x1);
        EXPECT_EQ(r.y1, c.rect.y1);
    }
}

}  // namespace
}  // namespace AgTest

namespace AgTest {
namespace {

// A fast agent runs up to a block of 64 ms past its cells before its map event fires; stopped
// there, it takes the cells it stands in (it has no map event left to move it).
TEST_F(AgMove, AStopTakesTheCellsTheAgentStandsIn) {
    Add a;
    a.x = 1000;
    a.y = 4000;
    a.maxSpeed = 2000;
    AddAgent(a);
    Deliver(Msg(0x29).U(1).F(1000).F(6000).U(0).U(0));
    Run(48);  // at 4,096: the reach of 38 (radius and half the spacing) ends at 4,134, past cell row 1
    for (u32 w = 0; w < AGENT_WORLDS; ++w)
        EXPECT_EQ(IAgent::ContextGet()->world[w].Get(1)->m_mapRect[0].y1, 2) << w;
    Deliver(Msg(0x28).U(1));
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        const IAgent::CellRect r = IAgent::ContextGet()->world[w].Get(1)->m_mapRect[0];
        EXPECT_EQ(r.y0, 1) << w;  // ceil(4,058 / 2,048) - 1
        EXPECT_EQ(r.y1, 3) << w;  // floor(4,134 / 2,048) + 1
    }
}

}  // namespace
}  // namespace AgTest
