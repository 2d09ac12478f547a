// The controlled character's movement over loopback: key and click movement along the fake
// map's points, turning, the checks that face the character where it walks, and the position
// report, as the agent engine moves the agent and the sandbox hears the requests. The character
// client's timer links run on a clock of the test's own.
#include <cmath>

#include <gtest/gtest.h>

#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharMoveTests {

using namespace CharTest;

namespace {

constexpr f32 INF = HUGE_VALF;

// The signs of the inputs give the move type and its speed; the server hears the location, the
// step and the type.
TEST_F(CharAgentFixture, KeyMoveTypesAndSpeeds) {
    Arrive();
    struct Row {
        f32 forward, sideways;
        u32 type;
        f32 speed;  // of the 100 the agent can walk
    };
    const Row rows[] = {
        {1, 1, 3, 100}, {1, 0, 1, 100}, {1, -1, 2, 100}, {-1, 0, 4, 66},
        {-1, 1, 6, 66}, {0, -1, 7, 75}, {0, 1, 8, 75},
    };
    const f32 dir[2] = {1, 0};
    u32 n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        CharCliMoveKeys(dir, 50, row.forward, row.sideways, 1);
        EXPECT_NEAR(Speed(), row.speed, 0.01f);
        const SbGcRequest r = Sent(0x3c, ++n).back();
        EXPECT_EQ(FloatAt(r, 4), 1000.0f);
        EXPECT_EQ(FloatAt(r, 8), 1000.0f);
        EXPECT_EQ(r.Word(12), 0u);
        EXPECT_EQ(FloatAt(r, 16), 50.0f);
        EXPECT_EQ(FloatAt(r, 20), 0.0f);
        EXPECT_EQ(r.Word(24), row.type);
    }
    // Without the send flag the move is made and the server hears nothing.
    CharCliMoveKeys(dir, 50, 1, 0, 0);
    Settle(30);
    EXPECT_EQ(Requests(0x3c, 0), n);
}

// A click plans a route of at most nine points: the first is the move's target, the rest are
// walked one after the other as each is reached. (Each walk starts on a fresh engine: with no
// server confirming the moves, the predicted clock slows after a walk.)
TEST_F(CharAgentFixture, ClickMoveFollowsThePath) {
    Arrive();
    std::vector<AgentPoint> route;
    for (u32 i = 1; i <= 9; ++i)
        route.push_back(AgTest::Pt(1000 + 20.0f * i, i % 2 ? 1010.0f : 1000.0f));
    TestSupport::MapFakeSetPoints(route.data(), 9);
    CharCliMoveToPoint({1180, 1000, 0, 0});
    EXPECT_EQ(FloatAt(Sent(0x3d, 1)[0], 4), 1180.0f);
    RunUntilStill();
    EXPECT_EQ(Here().x, 1180.0f);
    EXPECT_EQ(Here().y, 1010.0f);

    // Outside the map's rectangle a click is nobody's business.
    CharCliMoveToPoint({32768, 1000, 0, 0});
    CharCliMoveToPoint({-1, 1000, 0, 0});
    CharCliMoveToPoint({NAN, 1000, 0, 0});
    Settle(30);
    EXPECT_EQ(Requests(0x3d, 0), 1u);
}

// A route of three points leaves the path short: the walk ends at the third.
TEST_F(CharAgentFixture, ClickMoveShortRoute) {
    Arrive();
    const AgentPoint route[] = {AgTest::Pt(1020, 1010), AgTest::Pt(1040, 1000), AgTest::Pt(1060, 1010)};
    TestSupport::MapFakeSetPoints(route, 3);
    CharCliMoveToPoint({1060, 1010, 0, 0});
    RunUntilStill();
    EXPECT_EQ(Here().x, 1060.0f);
    EXPECT_EQ(Here().y, 1010.0f);
}

// The arrival of a move the client object did not start (another counter) ends the walk.
TEST_F(CharAgentFixture, ClickMoveStaleCounterEndsThePath) {
    Arrive();
    const AgentPoint back[] = {AgTest::Pt(960, 1000), AgTest::Pt(900, 1000), AgTest::Pt(800, 1000)};
    TestSupport::MapFakeSetPoints(back, 3);
    CharCliMoveToPoint({800, 1000, 0, 0});
    ASSERT_TRUE(AgentMoveTo(ME, AgTest::Pt(1050, 1010), 1.0f, 1, 999));
    RunUntilStill();
    EXPECT_EQ(Here().x, 1050.0f);
    EXPECT_EQ(Here().y, 1010.0f);
}

// Turning by input rotates at 120 degrees a second times the input and tells the server once.
TEST_F(CharAgentFixture, TurningSendsOnce) {
    Arrive();
    CharCliTurn(0.5f);
    CharCliTurn(0.5f);
    Run(1000);
    EXPECT_NEAR(AgentGetFacingAngle(ME), 1.0471976f, 1e-3f);
    const SbGcRequest turn = Sent(0x3f, 1)[0];
    EXPECT_EQ(FloatAt(turn, 4), INF);
    EXPECT_EQ(FloatAt(turn, 8), 0.5f);
    CharCliTurn(-1.0f);
    CharCliTurn(0.0f);
    const std::vector<SbGcRequest> sent = Sent(0x3f, 3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(FloatAt(sent[1], 4), -INF);
    EXPECT_EQ(FloatAt(sent[1], 8), 1.0f);
    EXPECT_NEAR(FloatAt(sent[2], 4), 1.0471976f, 1e-3f);
    EXPECT_EQ(FloatAt(sent[2], 8), 1.0f);
}

// With direction walking on, the character turns to face its move direction a quarter second
// after it was set, slowly for small differences and not at all below a tenth of full rate.
TEST_F(CharAgentFixture, DirectionCheckFacesTheMoveDirection) {
    Arrive();
    CharCliSetDirectionWalking(1);
    CharCliSetMoveDirection(std::cos(0.1f), std::sin(0.1f));  // 0.1 rad: rate factor 0.095
    TestClock::Advance(300);
    Settle(30);
    EXPECT_EQ(Requests(0x3f, 0), 0u);
    CharCliSetMoveDirection(0, 1);
    TestClock::Advance(249);
    Settle(30);
    EXPECT_EQ(Requests(0x3f, 0), 0u);
    TestClock::Advance(1);
    const SbGcRequest turn = Sent(0x3f, 1)[0];
    EXPECT_NEAR(FloatAt(turn, 4), 1.5707964f, 1e-6f);
    EXPECT_EQ(FloatAt(turn, 8), 1.0f);
    Run(1000);
    EXPECT_NEAR(AgentGetFacingAngle(ME), 1.5707964f, 1e-4f);
    // A quarter turn's difference of 0.5 rad asks for a rate factor of 2 x 0.5 / 2.0943952.
    CharCliSetMoveDirection(std::cos(1.5707964f + 0.5f), std::sin(1.5707964f + 0.5f));
    TestClock::Advance(250);
    EXPECT_NEAR(FloatAt(Sent(0x3f, 2)[1], 8), 2 * 0.5f / 2.0943952f, 1e-5f);
    f32 dir[2];
    CharCliGetMoveDirection(dir);
    EXPECT_NEAR(dir[1], std::sin(2.0707964f), 1e-6f);
}

// The position goes to the server when it moved a unit or after any key move; the dead report
// nothing and turn nothing.
TEST_F(CharAgentFixture, PositionReport) {
    Arrive();
    CharCliSyncPosition();
    CharCliSyncPosition();
    const SbGcRequest first = Sent(0x46, 1)[0];
    EXPECT_EQ(FloatAt(first, 4), 1000.0f);
    EXPECT_EQ(FloatAt(first, 8), 1000.0f);
    ASSERT_TRUE(AgentMoveTo(ME, AgTest::Pt(1000.5f, 1000), 1.0f, 1, 0));
    Run(100);
    CharCliSyncPosition();
    Settle(30);
    EXPECT_EQ(Requests(0x46, 0), 1u);
    ASSERT_TRUE(AgentMoveTo(ME, AgTest::Pt(1001, 1000), 1.0f, 1, 0));
    Run(100);
    CharCliSyncPosition();
    EXPECT_EQ(FloatAt(Sent(0x46, 2)[1], 4), 1001.0f);
    const f32 dir[2] = {0, 1};
    CharCliMoveKeys(dir, 50, 1, 0, 0);
    CharCliSyncPosition();
    Sent(0x46, 3);

    ASSERT_NO_FATAL_FAILURE(More("0xef " + std::to_string(ME) + " " + std::to_string(CHAR_STATUS_DEAD) + "\n"));
    Settle(30);
    const u32 turns = Requests(0x3f, 0);
    CharCliMoveKeys(dir, 50, 1, 0, 1);
    CharCliTurn(1.0f);
    CharCliSyncPosition();
    Settle(30);
    EXPECT_EQ(Requests(0x46, 0), 3u);
    EXPECT_EQ(Requests(0x3c, 0), 0u);
    EXPECT_EQ(Requests(0x3f, 0), turns);
}

// An attack on an agent (typed value 4) marks the controlled character as following for 2.5 s of
// the agent clock; with the attacker named as its source the character turns to face it at the
// turn rate. An agent that is not there starts no following.
TEST_F(CharAgentFixture, FollowingIsRecentForTwoAndAHalfSeconds) {
    Arrive();
    AddChar(200, CHAR_CLASS_MONSTER_BASE + 1, 1000, 1100);
    EXPECT_EQ(CharCliWasRecentlyFollowing(), 0u);
    More("0x9e 4 100 999\n");
    EXPECT_EQ(CharCliWasRecentlyFollowing(), 0u);
    More("0x9e 4 100 200\n");
    const u32 rows[][2] = {{0, 1}, {2499, 1}, {1, 0}, {10000, 0}};  // {ms on, following}
    for (const auto& row : rows) {
        TestClock::s_now += row[0];
        EXPECT_EQ(CharCliWasRecentlyFollowing(), row[1]) << TestClock::s_now;
    }
    More("0x9f 4 100 200 200\n");  // the source straight along +y
    Run(1000);
    EXPECT_NEAR(AgentGetFacingAngle(ME), 1.5707964f, 1e-4f);
    EXPECT_EQ(CharCliWasRecentlyFollowing(), 1u);
}

}  // namespace

}  // namespace CharMoveTests
