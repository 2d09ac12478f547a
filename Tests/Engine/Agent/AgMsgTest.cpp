// The agent messages: clocks, adds and removes, checks, and every kind of bad server data
// refused without changing either world.
#include <cmath>
#include <sstream>

#include "Base/Services/Deploy.h"
#include "Engine/Agent/AgInternal.h"
#include "Tests/Engine/Agent/AgFixture.h"

namespace AgTest {
namespace {

using TestSupport::AgentDefRecorderCalls;
using TestSupport::AgentDefRecorderOfKind;

// Plays the server's part against the agent engine: a test describes an agent in an Add record,
// sends messages with Deliver, moves the clocks with TimeSync, AgentUpdate or Run, and then checks
// what came of it. The outcome is read from the notification recorder, from the log and from the
// agent's copies in WORLD_SYNC and WORLD_ASYNC. Each world has its own clock, the first moved by
// the server's syncs and the second by local updates, so several expected times depend on the
// distance between the two.
class AgMsg : public AgentFixture {};

TEST_F(AgMsg, TimeSyncPullsAFarPredictedClockAlong) {
    struct Case {
        i32 offset;
        u32 advance;  // of the predicted clock
    } cases[] = {
        {1000, 0}, {1001, 1001}, {-10000, 0}, {-10001, 0x7FFFFFFF}, {250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Each case needs clocks that start at zero, so the engine is torn down and set up again
        // by hand inside the one test.
        TearDown();
        SetUp();
        // Put the predicted clock ahead of the synchronised one by more than 10,000 ms, the
        // server's syncs keeping it within 9,000 on the way.
        while (AgentGetPredictedTime() < 12000) {
            AgentUpdate(1000);
            // The excess over 9,000 is handed to the server's clock: at 9,600 ahead it advances by
            // 600. A sync of 0 moves nothing but still ends the silence, which would otherwise
            // slow the predicted clock.
            const u32 ahead = AgentGetPredictedTime() - AgentGetTime();
            TimeSync(ahead > 9000 ? ahead - 9000 : 0);
        }
        AgentUpdate(2000);  // at 20/32 in the silence: over 10,000 ahead now
        const u32 ts = AgentGetTime(), tp = AgentGetPredictedTime();
        // The elapsed time is chosen so that the synchronised clock lands at tp plus the offset.
        // The gap has to exceed 10,001 first, or the case of -10001 would need a negative elapsed
        // time, which is refused: a gap of 10,250 gives 249.
        TimeSync((u32)((i32)(tp - ts) + c.offset));
        // The subtraction is unsigned, so a server clock that is behind shows as a wrapped value
        // and the offset is cast to match.
        EXPECT_EQ(AgentGetTime() - tp, (u32)c.offset);
        // The limit itself is still tolerated: a server 1,000 ms ahead leaves the predicted clock
        // alone, while 1,001 ms makes it jump the whole 1,001.
        EXPECT_EQ(AgentGetPredictedTime() - tp, c.advance);
    }
}

TEST_F(AgMsg, TimeResetSetsBothClocksKeepingEachTimersDistance) {
    Add a;
    AddAgent(a);
    ASSERT_TRUE(AgentRotateTo(1, 1.0f, 1.0f, 0));  // ends 1,000 ms from now
    Run(400);
    // At this point 600 of the turn's 1,000 ms are left, so its end has to move to 50,600 on the
    // new clock. Kept at its old time it would be long past and would fire at once.
    Deliver(Msg(0x1F).U(50000));
    EXPECT_EQ(AgentGetTime(), 50000u);
    EXPECT_EQ(AgentGetPredictedTime(), 50000u);
    // One millisecond short of the moved end, to show that the distance was kept exactly and not
    // merely roughly.
    Run(599);
    EXPECT_TRUE(AgentDefRecorderOfKind(NOTIFY_TURNED).empty());
    Run(1);
    EXPECT_EQ(AgentDefRecorderOfKind(NOTIFY_TURNED).size(), 1u);
}

TEST_F(AgMsg, AStopTimeThatComesOutAtZeroIsStoredAsOne) {
    TimeSync(100);  // synchronised 100, predicted 0
    Add a;
    a.stopMove = 100;
    a.timeUpdate = 100;
    a.velX = 10;
    a.targetX = a.segX = 1010;
    a.targetY = a.segY = 1000;
    AddAgent(a);
    EXPECT_EQ(IAgent::ContextGet()->world[WORLD_SYNC].Get(1)->m_timeStopMovement, 100u);
    // The stop is 0 ms away from the server's clock at 100, which on the predicted clock at 0
    // comes out as time 0. The predicted copy holds 1 in its place.
    EXPECT_EQ(IAgent::ContextGet()->world[WORLD_ASYNC].Get(1)->m_timeStopMovement, 1u);
}

TEST_F(AgMsg, AddAndRemoveRunThroughBothWorlds) {
    Add a;
    a.defData = 42;
    AddAgent(a);
    // The agent gets a copy in both worlds, but its creation is notified only once.
    ASSERT_EQ(AgentDefRecorderCalls().size(), 1u);
    EXPECT_EQ(AgentDefRecorderCalls()[0].code, (u32)NOTIFY_CREATE);
    EXPECT_TRUE(AgentValidate(1));
    u32 def;
    void* object;
    EXPECT_TRUE(AgentGetDef(1, &def, &object));
    EXPECT_EQ(def, 1u);
    // The removal's handler can still read the agent; both copies go after it.
    bool readable = false;
    // The handler writes to locals of this test through references, so they have to outlive every
    // delivery that can reach it.
    TestSupport::AgentDefRecorderOnNotify([&](const AgentNotify& n) {
        if (n.code == NOTIFY_REMOVE)
            readable = AgentGetDef(1, &def, &object);
    });
    Deliver(Msg(0x21).U(1));
    EXPECT_TRUE(readable);
    EXPECT_FALSE(AgentValidate(1));
    // The earlier success must not linger: the same query that worked inside the handler fails
    // once the removal is through.
    EXPECT_FALSE(AgentGetDef(1, &def, &object));
    EXPECT_EQ(IAgent::ContextGet()->world[WORLD_ASYNC].Get(1), nullptr);
}

TEST_F(AgMsg, EventForAgentZeroRemovesEveryAgent) {
    for (u32 id = 1; id <= 3; ++id) {
        Add a;
        a.id = id;
        a.x = 1000 + 100.0f * id;
        AddAgent(a);
    }
    // The fields are the agent and the value; the notification carries that agent in otherAgent.
    Deliver(Msg(0x22).U(2).U(99));
    ASSERT_EQ(AgentDefRecorderOfKind(NOTIFY_EVENT).size(), 1u);
    EXPECT_EQ(AgentDefRecorderOfKind(NOTIFY_EVENT)[0].value, 99u);
    EXPECT_EQ(AgentDefRecorderOfKind(NOTIFY_EVENT)[0].otherAgent, 2u);
    Deliver(Msg(0x22).U(77).U(1));  // unknown: ignored quietly
    EXPECT_EQ(CountLogged("refused"), 0u);
    Deliver(Msg(0x22).U(0).U(0));
    // Delivers notifications that are still queued; with 0 ms the predicted clock gains no time.
    AgentUpdate(0);
    const auto removed = AgentDefRecorderOfKind(NOTIFY_REMOVE);
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[0].targetAgent, 3u);  // last id first
    for (u32 id = 1; id <= 3; ++id)
        EXPECT_FALSE(AgentValidate(id));
}

TEST_F(AgMsg, PositionCheckLogsAMismatchUntilWarningsAreSuppressed) {
    Add a;
    a.x = 1000;
    a.y = 2000;
    a.plane = 3;
    AddAgent(a);
    // 1000.0f is 0x447A0000 and 2000.0f 0x44FA0000; the velocity is 0.
    const u32 sum = 0x447A0000u ^ 0x44FA0000u ^ 3u;
    // The check is the exclusive or of the raw float bits and the plane, here 0x00800003. A
    // velocity of 0 has no bits set and so drops out of it.
    Deliver(Msg(0x23).U(1).U(sum));
    EXPECT_EQ(CountLogged("position out of sync with server"), 0u);
    // A single wrong bit is enough, and a second mismatch for the same agent is logged again,
    // which makes the count 2.
    Deliver(Msg(0x23).U(1).U(sum ^ 1));
    Deliver(Msg(0x23).U(1).U(sum ^ 2));
    EXPECT_EQ(CountLogged("Agent 1 position out of sync with server"), 2u);
    AgentSuppressSyncWarnings();
    Deliver(Msg(0x23).U(1).U(sum ^ 1));
    // The count covers the whole test, so staying at 2 means that the third mismatch added
    // nothing.
    EXPECT_EQ(CountLogged("position out of sync with server"), 2u);
}

// Both worlds as text: every agent's id, flags, point, velocity, speeds and event times.
std::string Snapshot() {
    std::ostringstream out;
    const IAgent::Context* c = IAgent::ContextGet();
    for (u32 w = 0; w < AGENT_WORLDS; ++w) {
        // The clock and the slot count are part of the text so that a refused sync that moved the
        // time, or a refused huge id that enlarged the table, would show as a difference.
        out << "world " << w << " time " << c->world[w].time << " slots " << c->world[w].agents.size() << "\n";
        for (const IAgent::CAgent* a : c->world[w].agents) {
            if (!a)
                continue;
            // Only what is printed here is compared. A field that messages can change has to be
            // added to this line before the refusal test covers it.
            out << a->m_agentId << " " << a->m_flags << " " << a->m_point.x << "," << a->m_point.y << ","
                << a->m_point.plane << " v " << a->m_velocity[0] << "," << a->m_velocity[1] << " s " << a->m_maxSpeed
                << "," << a->m_moveSpeed << " f " << a->m_facing << " t " << a->m_timeStopMovement << ","
                << a->m_timeStopRotation << " team " << a->m_teamToken << " dir " << a->m_direction[0] << "\n";
        }
    }
    return out.str();
}

TEST_F(AgMsg, BadServerDataIsRefusedAndChangesNothing) {
    const f32 nan = std::nanf(""), inf = HUGE_VALF;
    // Builds an otherwise valid add and spoils it through the given change, so that a refusal can
    // be put down to that one change. The parameter is generic because each lambda has its own
    // type, some capturing nan or inf.
    auto add = [](auto change) {
        Add a;
        // Id 3 has to stay free: the world set up below holds 1, 2 and 4, and a taken id would be
        // refused for that reason instead.
        a.id = 3;
        a.x = 5000;
        change(a);
        return a.Build();
    };
    struct Case {
        const char* name;
        Msg msg;
    } cases[] = {
        {"add: id 0", add([](Add& a) { a.id = 0; })},
        {"add: id above the highest", add([](Add& a) { a.id = 8192; })},
        {"add: huge id", add([](Add& a) { a.id = 0xFFFFFFF0u; })},
        {"add: id in use", add([](Add& a) { a.id = 1; })},
        {"add: definition 0", add([](Add& a) { a.def = 0; })},
        {"add: definition 9", add([](Add& a) { a.def = 9; })},
        {"add: definition without factory", add([](Add& a) { a.def = 4; })},
        {"add: team radius above bounding radius", add([](Add& a) { a.teamRadius = 11; })},
        {"add: NaN position", add([nan](Add& a) { a.x = nan; })},
        {"add: invalid position", add([inf](Add& a) { a.x = a.y = inf; })},
        {"add: position outside the world", add([](Add& a) { a.x = -2000; })},
        {"add: infinite speed", add([inf](Add& a) { a.maxSpeed = inf; })},
        {"add: negative speed", add([](Add& a) { a.maxSpeed = -1; })},
        {"add: move speed 0", add([](Add& a) { a.moveSpeed = 0; })},
        {"add: facing 16", add([](Add& a) { a.facing = 16; })},
        {"add: segment past 0x3FFFFF ms", add([](Add& a) {
             // The clocks stand at 100 when the cases run, so this stop lies 0x400001 ms ahead,
             // just over the limit.
             a.stopMove = 0x400000 + 101;
             a.targetX = a.segX = 6000;
             a.targetY = a.segY = 1000;
             a.velX = 1;
         })},
        {"add: target outside the world", add([](Add& a) {
             a.stopMove = 100;
             a.targetX = a.segX = 900000;
             a.velX = 1;
         })},
        {"add: NaN velocity", add([nan](Add& a) {
             a.stopMove = 100;
             a.targetX = a.segX = 6000;
             a.targetY = a.segY = 1000;
             a.velX = nan;
         })},
        {"time sync: elapsed of 2^31", Msg(0x1E).U(0x80000000u)},
        {"remove: unknown id", Msg(0x21).U(99)},
        {"remove: id 0", Msg(0x21).U(0)},
        {"definition data: unknown id", Msg(0x24).U(99).U(1)},
        {"facing: mode 16", Msg(0x25).U(1).F(1).F(0).U(16)},
        {"facing: NaN vector", Msg(0x25).U(1).F(nan).F(0).U(1)},
        {"flags: unknown id", Msg(0x26).U(99).U(0)},
        {"flags: visibility while moving", Msg(0x26).U(2).U(0x3)},
        {"maximum speed: NaN", Msg(0x27).U(1).F(nan)},
        {"maximum speed: negative", Msg(0x27).U(1).F(-5)},
        {"maximum speed: 0 under way", Msg(0x27).U(2).F(0)},
        {"stop: unknown id", Msg(0x28).U(99)},
        {"move: target outside the world", Msg(0x29).U(1).F(-3000).F(1000).U(0).U(0)},
        {"move: NaN target", Msg(0x29).U(1).F(nan).F(1000).U(0).U(0)},
        {"move: unknown id", Msg(0x29).U(99).F(1000).F(1000).U(0).U(0)},
        {"move: too slow for one segment", Msg(0x29).U(4).F(30000).F(30000).U(0).U(0)},
        {"move to agent: unknown id", Msg(0x2A).U(99).F(1000).F(1000).U(0).U(0).U(1)},
        {"move speed: 0", Msg(0x2B).U(1).F(0).U(1)},
        {"move speed: facing 99", Msg(0x2B).U(1).F(0.5f).U(99)},
        {"teleport: outside the world", Msg(0x2C).U(1).F(1000).F(50000).U(0)},
        {"teleport: infinite", Msg(0x2C).U(1).F(inf).F(inf).U(0)},
        {"stop rotation: unknown id", Msg(0x2D).U(99)},
        {"rotate: angle 4", Msg(0x2E).U(1).F(4).F(1)},
        {"rotate: NaN angle", Msg(0x2E).U(1).F(nan).F(1)},
        {"rotate: rate 0", Msg(0x2E).U(1).F(1).F(0)},
        {"team: unknown id", Msg(0x2F).U(99).U(1)},
        {"position check: unknown id", Msg(0x23).U(99).U(0)},
    };
    Add standing;
    AddAgent(standing);
    Add moving;
    moving.id = 2;
    moving.x = 2000;
    AddAgent(moving);
    // Agent 2 has 500 units to go and is still on its way after the 100 ms below, as the cases for
    // a moving agent require. Refused messages do not move the clocks, so it stays under way
    // through the whole table.
    Deliver(Msg(0x29).U(2).F(2500).F(1000).U(0).U(0));
    Add slow;
    slow.id = 4;
    slow.x = 3000;
    // For the case of a move too slow for one segment: some 39,600 units at 0.001 a second take
    // far longer than 0x3FFFFF ms, although the target itself is inside the world.
    slow.maxSpeed = 0.001f;
    AddAgent(slow);
    Run(100);
    // The case of a definition without a factory holds whatever the program's modules register
    // for definition 4 when their contexts are made (the item client's item agents).
    AgentDefRegister(4, nullptr);
    // Taken after the set-up has sent its own notifications; from here on the number must stay the
    // same through all the cases.
    const size_t notified = AgentDefRecorderCalls().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Snapshot();
        // Emptied for each case, so that the count below means exactly one refusal for this
        // message.
        Logged().clear();
        EXPECT_EQ(Deliver(c.msg), 1u);  // the connection is kept
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(CountLogged("refused"), 1u);
        EXPECT_EQ(AgentDefRecorderCalls().size(), notified);
    }
}

TEST_F(AgMsg, AStaleMovementLogsAtItsEventAndTheSegmentGoesOn) {
    Add a;
    AddAgent(a);
    Deliver(Msg(0x29).U(1).F(1100).F(1000).U(0).U(0));
    Deliver(Msg(0x2B).U(1).F(0.5f).U(1));  // the move it belongs to never comes
    // Long enough for the 100 units at full speed. Had the waiting factor of 0.5 been applied to
    // the segment, the agent would be only about halfway, near 1,050.
    Run(1000);
    EXPECT_EQ(CountLogged("waits for the server's move"), 1u);
    EXPECT_FALSE(IAgent::ContextGet()->world[WORLD_SYNC].Get(1)->IsMoving());
    EXPECT_EQ(IAgent::ContextGet()->world[WORLD_SYNC].Get(1)->m_point.x, 1100.0f);
}

TEST_F(AgMsg, WorldDimensionsGrowAndStayWithinTheGrid) {
    EXPECT_TRUE(AgentSetWorldDims(0, 0, 4096, 4096));
    f32 dims[4];
    AgentGetWorldDims(dims);
    // The stored box is the requested one widened by 1,024 on every side: 0 becomes -1,024 and
    // 4,096 becomes 5,120.
    EXPECT_EQ(dims[0], -1024.0f);
    EXPECT_EQ(dims[1], -1024.0f);
    EXPECT_EQ(dims[2], 5120.0f);
    EXPECT_EQ(dims[3], 5120.0f);
    struct Case {
        f32 x0, y0, x1, y1;
        bool ok;
    } cases[] = {
        {-200000, -200000, 200000, 200000, true},
        {0, 0, 300000, 1000, false},
        {-300000, 0, 1000, 1000, false},
        {0, 0, HUGE_VALF, 1000, false},
        {1000, 0, 0, 1000, false},
    };
    // The order of the cases matters: the first is accepted, and the refused ones after it are
    // checked against the box it left.
    for (const Case& c : cases) {
        EXPECT_EQ(AgentSetWorldDims(c.x0, c.y0, c.x1, c.y1), c.ok) << c.x1;
        AgentGetWorldDims(dims);
        if (!c.ok) {
            // A refused box, whether too large, infinite or with its x bounds reversed, leaves the
            // last accepted one standing, here -201,024.
            EXPECT_EQ(dims[0], -200000.0f - 1024.0f);
        }
    }
}

TEST_F(AgMsg, ValidateAndDefinitionQueriesNeverFail) {
    Add a;
    AddAgent(a);
    u32 def;
    void* object;
    EXPECT_FALSE(AgentValidate(0));
    // An id far beyond the slots in use is answered with false, not treated as an error.
    EXPECT_FALSE(AgentValidate(100000));
    EXPECT_FALSE(AgentGetDef(0, &def, &object));
    // A failed query still writes both outputs, so a caller that ignores the result reads 0 and
    // null and not leftover values.
    EXPECT_EQ(def, 0u);
    EXPECT_EQ(object, nullptr);
    Deliver(Msg(0x21).U(1));
    // The removal is delivered at the end of the handler; a queued removal would read false too.
    EXPECT_FALSE(AgentValidate(1));
    // Clearing an empty engine delivers nothing.
    AgentDefRecorderCalls().clear();
    AgentClearAll(1);
    EXPECT_TRUE(AgentDefRecorderCalls().empty());
}

TEST_F(AgMsg, AHandlerRaisingANotificationSeesItAtTheNextDelivery) {
    Add a;
    // Stops the agent from inside its own creation notice. The resulting notification has to wait
    // in the queue and must not call the handler again from within itself.
    TestSupport::AgentDefRecorderOnNotify([](const AgentNotify& n) {
        if (n.code == NOTIFY_CREATE)
            AgentMoveStop(n.targetAgent, 31);
    });
    AddAgent(a);
    // Only the creation has arrived so far; the end of the move is still queued.
    ASSERT_EQ(AgentDefRecorderCalls().size(), 1u);
    AgentUpdate(0);
    ASSERT_EQ(AgentDefRecorderCalls().size(), 2u);
    EXPECT_EQ(AgentDefRecorderCalls()[1].code, (u32)NOTIFY_MOVE_ENDED);
    EXPECT_EQ(AgentDefRecorderCalls()[1].value, 31u);
    // The second delivery came from an update of 0 ms, so no time had to pass for it.
    EXPECT_EQ(AgentGetPredictedTime(), 0u);
}

}  // namespace
}  // namespace AgTest
