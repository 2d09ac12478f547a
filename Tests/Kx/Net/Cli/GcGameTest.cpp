// The game-server connection against the sandbox: preamble, ready, description, probes,
// the server's reason, leaving, loss and the failures of the connect.
#include "Base/Rtl/ByteOrder.h"
#include "Engine/Agent/Agent.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"

namespace GcGameTests {

using namespace GcTest;

namespace {

u32 s_rate;
u32 Rate() {
    return s_rate;
}

class GcGame : public Fixture {
public:
    void Connect(u32 host = LOOPBACK, u16 family = NET_ADDRESS_FAMILY_IPV4) {
        NetAddress a = Loopback(host, 1);  // the configured port replaces 1
        a.family = family;
        GcConnectGameServer(11, 12, &a, 13, 14, 15);
    }
    void ConnectReady() {
        StartGreeted();
        const u8 account[16] = {0xAA, 1};
        const u8 character[16] = {0xCC, 2};
        GcSetAccountId(account);
        GcSetCurrentCharacter(u"Cato", character);
        Connect();
        ASSERT_TRUE(WaitMessage(GC_APP_GAME_CONNECT));
        ASSERT_EQ(Find(GC_APP_GAME_CONNECT)->Word(0), 0u);
    }
};

}  // namespace

TEST_F(GcGame, ConnectPreambleReadyAndDescription) {
    ConnectReady();
    const auto rec = Find(GC_APP_GAME_CONNECT)->As<GcGameConnectRecord>();
    EXPECT_EQ(rec.q1, 11u);
    EXPECT_EQ(rec.q2, 12u);
    EXPECT_EQ(rec.q3, 13u);
    EXPECT_EQ(rec.q5, 15u);
    const std::vector<std::string> pre = m_sandbox.Preambles(0);
    ASSERT_EQ(pre.size(), 1u);
    ASSERT_EQ(pre[0].size(), 64u);
    const u8* p = (const u8*)pre[0].data();
    EXPECT_EQ(LoadLe32(p), 0x000C0500u);
    EXPECT_EQ(LoadLe32(p + 4), 37514u);
    EXPECT_EQ(LoadLe32(p + 8), 1u);
    EXPECT_EQ(LoadLe32(p + 12), 11u);
    EXPECT_EQ(LoadLe32(p + 16), 12u);
    EXPECT_EQ(LoadLe32(p + 20), 13u);
    EXPECT_EQ(p[24], 0xAA);
    EXPECT_EQ(p[40], 0xCC);
    EXPECT_EQ(LoadLe32(p + 56), 14u);
    EXPECT_EQ(LoadLe32(p + 60), 15u);
    ASSERT_TRUE(GcGetGameConnection());
    // The description (game message 10) arrives whole.
    ASSERT_TRUE(WaitRequests(10, 1, 0));
    const SbGcRequest d = RequestsOf(10, 0)[0];
    EXPECT_NE(d.msg.substr(4, 16), std::string(16, '\0'));
    EXPECT_EQ(d.Word(56), 0x9020u);  // the Direct3D level code
}

TEST_F(GcGame, ProbesAndLatency) {
    ConnectReady();
    GcGameSetFrameRateSource(Rate);
    s_rate = 0;
    PushGame({12});
    ASSERT_TRUE(WaitRequests(9, 1, 0));
    EXPECT_EQ(RequestsOf(9, 0)[0].Word(4), 40u);
    s_rate = 50;
    PushGame({12});
    ASSERT_TRUE(WaitRequests(9, 2, 0));
    EXPECT_EQ(RequestsOf(9, 0)[1].Word(4), 20u);
    PushGame({13, 100});
    PushGame({13, 5001});
    PushGame({13, 300});
    ASSERT_TRUE(WaitMessage(GC_APP_LATENCY, 3));
    u32 last, average;
    GcGetLatency(&last, &average);
    EXPECT_EQ(last, 300u);
    EXPECT_EQ(average, 200u);
    PushGame({14, 1, 2, (uintptr_t)u"a", (uintptr_t)u"b"});
    ASSERT_TRUE(WaitMessage(GC_APP_TEXT_PAIR));
}

// The ready connection is handed to the agent engine: its clock messages reach the server
// without the test giving it the connection.
TEST_F(GcGame, AgentClockMessagesReachTheServer) {
    ConnectReady();
    AgentUpdate(1249);
    AgentUpdate(1);  // 1,250 ms without a time sync: the predicted clock starts to slow
    AgentUpdate(500);
    ASSERT_TRUE(WaitRequests(0x0B, 1, 0));
    PushGame({0x1E, 16});
    ASSERT_TRUE(Pump([] { return AgentGetTime() == 16; }));
    AgentUpdate(16);
    ASSERT_TRUE(WaitRequests(0x0C, 1, 0));
    EXPECT_EQ(Requests(0x0B, 0), 1u);
}

TEST_F(GcGame, ReasonClosesAndStays) {
    ConnectReady();
    PushGame({11, 42});
    ASSERT_TRUE(WaitMessage(GC_APP_GAME_LOST));
    EXPECT_EQ(Find(GC_APP_GAME_LOST)->Word(0), 42u);
    EXPECT_EQ(GcGetGameStatus(), 42u);
    ASSERT_TRUE(Pump([] { return !GcGetGameConnection(); }));
    // The engine was told the connection is gone: a stall now sends on nothing.
    AgentUpdate(1250);
    EXPECT_EQ(Requests(0x0B, 0), 0u);
}

TEST_F(GcGame, LossAfterReadyPosts31) {
    ConnectReady();
    m_sandbox.Drop(0);
    ASSERT_TRUE(WaitMessage(GC_APP_GAME_LOST));
    EXPECT_EQ(Find(GC_APP_GAME_LOST)->Word(0), 7u);
    ASSERT_TRUE(Pump([] { return !GcGetGameConnection(); }));
    AgentUpdate(1250);
}

// Leaving twice sends one 8 and sets one timer, which ends the connection; a reason after
// the leave keeps status 1.
TEST_F(GcGame, LeaveTwice) {
    ConnectReady();
    GcLeaveGameServer();
    GcLeaveGameServer();
    ASSERT_TRUE(WaitRequests(8, 1, 0));
    PushGame({11, 42});
    Settle(100);
    EXPECT_EQ(Requests(8, 0), 1u);
    EXPECT_EQ(GcGetGameStatus(), 1u);
    Advance(4001);
    ASSERT_TRUE(Pump([] { return !GcGetGameConnection(); }));
    EXPECT_EQ(Requests(8, 0), 1u);
}

// The description goes on the process's first ready connection only; a second connect while
// the first exists waits until it is gone.
TEST_F(GcGame, SecondConnectAndOneDescription) {
    ConnectReady();
    Connect();
    ASSERT_TRUE(WaitMessage(GC_APP_GAME_CONNECT, 2));
    ASSERT_TRUE(Pump([] { return GcGetGameConnection() != nullptr; }));
    EXPECT_EQ(m_sandbox.Preambles(0).size(), 2u);
    Settle(100);
    EXPECT_EQ(Requests(10, 0), 1u);
}

TEST_F(GcGame, ScriptedErrorRecordEndsWithItsCode) {
    m_script.gameFault = SB_MSG_FAULT_ERROR6;
    StartGreeted();
    Connect();
    ASSERT_TRUE(WaitMessage(GC_APP_GAME_CONNECT));
    EXPECT_EQ(Find(GC_APP_GAME_CONNECT)->Word(0), SB_MSG_ERROR_CODE);
}

TEST_F(GcGame, RefusedThreeTimesEndsWith5) {
    StartGreeted();
    Connect(0x7F000002);
    ASSERT_TRUE(WaitMessage(GC_APP_GAME_CONNECT));
    EXPECT_EQ(Find(GC_APP_GAME_CONNECT)->Word(0), 5u);
    EXPECT_EQ(LogCount("Retrying game server connection"), 2u);
}

}  // namespace GcGameTests
