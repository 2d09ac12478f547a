// The clock-rate rule, reconciliation of server-moved agents and the server fit of the agent
// that the player moves.
#include "Engine/Agent/AgInternal.h"
#include "Tests/Engine/Agent/AgFixture.h"

namespace AgTest {
namespace {

using TestSupport::AgentDefRecorderCalls;

class AgTrack : public AgentFixture {};

TEST_F(AgTrack, ThePredictedClockSlowsInSilenceAndFollowsTheOffset) {
    struct Case {
        const char* name;
        u32 silence;  // ms of updates since the last sync before the measured one
        i32 offset;   // synchronised minus predicted at the last sync
        u32 step;     // the measured update
        u32 advance;  // of the predicted clock
    } cases[] = {
        {"in step", 0, 0, 32, 32},
        {"2,250 ms of silence: 16/32", 2218, 0, 32, 16},
        {"3,250 ms of silence: stopped", 2250, 0, 1000, 0},
        {"server 300 ms ahead: 33/32", 0, 300, 32, 33},
        {"server 60 ms behind: 31/32", 0, -60, 32, 31},
        {"server 250 ms ahead: 32/32", 0, 250, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.offset < 0) {
            AgentUpdate((u32)-c.offset);
            TimeSync(0);
        } else {
            TimeSync((u32)c.offset);
        }
        if (c.silence)
            AgentUpdate(c.silence);
        const u32 before = AgentGetPredictedTime();
        AgentUpdate(c.step);
        EXPECT_EQ(AgentGetPredictedTime() - before, c.advance);
    }
}

TEST_F(AgTrack, SlowedMillisecondsAccumulateInTheRemainder) {
    AgentUpdate(60);
    TimeSync(0);  // the server 60 ms behind: rate 31
    const u32 before = AgentGetPredictedTime();
    for (u32 i = 0; i < 32; ++i)
        AgentUpdate(1);
    EXPECT_EQ(AgentGetPredictedTime() - before, 31u);
}

TEST_F(AgTrack, APredictedCopyFarFromItsHistoryIsPutBack) {
    struct Case {
        f32 off;
        f32 x;  // after the update
    } cases[] = {{24, 1024}, {26, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        TearDown();
        SetUp();
        Add a;
        AddAgent(a);
        Deliver(Msg(0x2C).U(1).F(1000).F(1000).U(0));  // records the server's copy
        IAgent::ContextGet()->world[WORLD_ASYNC].Get(1)->Place(Pt(1000 + c.off, 1000));
        AgentUpdate(0);
        EXPECT_EQ(Where(1).x, c.x);
        EXPECT_EQ(Where(1).y, 1000.0f);
    }
}

// A time reset moves the clocks far; the histories start again on the new clock, so that the
// predicted copy goes on with the server's instead of being put where the old times point.
TEST_F(AgTrack, AfterATimeResetThePredictedCopyStaysWithTheServers) {
    Add a;
    AddAgent(a);
    Deliver(Msg(0x29).U(1).F(3000).F(1000).U(0).U(0));
    Run(1000);
    EXPECT_NEAR(Where(1).x, 1100, 2.0f);
    Deliver(Msg(0x1F).U(3000000000u));
    Run(1000);
    EXPECT_NEAR(Where(1).x, 1200, 2.0f);
    EXPECT_EQ(Where(1).y, 1000.0f);
    EXPECT_EQ(CountLogged("out of sync"), 0u);
}

TEST_F(AgTrack, AServerMoveFollowsOnThePredictedCopy) {
    Add a;
    AddAgent(a);
    Deliver(Msg(0x29).U(1).F(1500).F(1000).U(0).U(0));
    Run(2500);
    EXPECT_NEAR(Where(1).x, 1250, 1.0f);
    Run(3000);
    EXPECT_EQ(Where(1).x, 1500.0f);
    EXPECT_EQ(CountLogged("out of sync"), 0u);
}

TEST_F(AgTrack, TheServerFitDecidesWhetherThePlayerKeepsControl) {
    // The player's agent 1 walks east along y = 1,000; the server's copy sets out a second
    // later to a point off that path, where the player's copy is some 230 units away. Agent 2 walks on the server's word elsewhere.
    struct Case {
        const char* name;
        f32 offPath;
        bool keeps;
    } cases[] = {
        {"90 units off the path", 90, true},
        {"150 units off, an obstacle between", 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Beside where the server's copy ends, towards the player's copy: the straight way
        // between them is blocked from its first step. The player's agent does not collide,
        // so that neither copy meets the obstacle on its way.
        TestSupport::MapFakeAddObstacle(1119.2f, 1134.0f, 20);
        Add a;
        a.flags = 0;
        AddAgent(a);
        Add b;
        b.id = 2;
        b.x = 3000;
        b.y = 3000;
        AddAgent(b);
        Deliver(Msg(0x29).U(2).F(3800).F(3000).U(0).U(0));
        ASSERT_TRUE(AgentMoveTo(1, Pt(2000, 1000), 1.0f, 1, 11));
        EXPECT_EQ(AgentGetControlledAgent(), 1u);
        Run(1000);
        Deliver(Msg(0x29).U(1).F(1100).F(1000 + c.offPath).U(0).U(0));
        AgentDefRecorderCalls().clear();
        Run(2500);
        EXPECT_EQ(AgentIsClientControlled(1), c.keeps);
        std::vector<std::pair<u32, u32>> notes;
        for (const AgentNotify& n : AgentDefRecorderCalls())
            notes.push_back({n.targetAgent, n.code});
        if (c.keeps) {
            EXPECT_TRUE(notes.empty());
            EXPECT_EQ(Where(1).y, 1000.0f);
        } else {
            // Agent 1 stops (no facing copied: it is the player's); agent 2 stops, moves on
            // and its own rotation ends.
            const std::vector<std::pair<u32, u32>> expected = {
                {1, NOTIFY_MOVE_ENDED}, {2, NOTIFY_MOVE_ENDED}, {2, NOTIFY_ROTATION_ENDED}};
            EXPECT_EQ(notes, expected);
            EXPECT_NEAR(Where(1).x, 1100, 0.01f);
            EXPECT_NEAR(Where(1).y, 1150, 0.01f);
        }
    }
}

}  // namespace
}  // namespace AgTest
