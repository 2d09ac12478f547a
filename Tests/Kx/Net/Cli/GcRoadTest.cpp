// The road to a current session against the sandbox: lookup, preamble, handshake, hellos,
// greeting, heartbeat and the chat-filter download; and the failures on the way.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"

namespace GcRoadTests {

using namespace GcTest;


using GcRoad = Fixture;

TEST_F(GcRoad, HellosGreetingHeartbeatAndDownload) {
    const std::string data = FilterText(9000);
    m_script.filterChunks = FilterChunks(data);
    GcSetLanguage(3);
    StartGreeted();
    ASSERT_TRUE(WaitMessage(GC_APP_CHAT_FILTER));
    EXPECT_EQ(GcGetChatFilterStatus(), 0);
    EXPECT_EQ(m_archive.Get(GC_CHAT_FILTER_FILE), data);

    // The preamble.
    const std::vector<std::string> preambles = m_sandbox.Preambles(3);
    ASSERT_EQ(preambles.size(), 1u);
    EXPECT_EQ(LoadLe32(preambles[0].data()), 0x000C0400u);
    EXPECT_EQ(LoadLe32(preambles[0].data() + 4), 37514u);
    EXPECT_EQ(LoadLe32(preambles[0].data() + 8), 1u);
    EXPECT_EQ(LoadLe32(preambles[0].data() + 12), 4u);
    // Hellos in order: 1 (names in 32 units), 2 (build, machine id of record 2/1), 22.
    std::vector<u32> order;
    for (const SbGcRequest& r : m_sandbox.Requests())
        order.push_back(r.id);
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + 3), (std::vector<u32>{1, 2, 22}));
    const SbGcRequest hello = RequestsOf(1)[0];
    ASSERT_GE(hello.msg.size(), 4u + 128u);
    char16_t user[32];
    memcpy(user, hello.msg.data() + 4, sizeof(user));
    EXPECT_NE(user[0], 0);
    const SbGcRequest second = RequestsOf(2)[0];
    EXPECT_EQ(second.Word(4), ProgramGetBuild());
    const std::string record = m_archive.Get(GC_SETTINGS_FILE, GC_MACHINE_ID_STREAM);
    ASSERT_EQ(record.size(), 24u);
    EXPECT_EQ(second.msg.substr(8, 16), record.substr(0, 16));
    EXPECT_EQ(LoadLe32(record.data() + 16), 1u);
    EXPECT_EQ(RequestsOf(22)[0].Word(4), 3u);
    // The greeting: message 10 with its value; the session is current.
    EXPECT_EQ(Find(GC_APP_GREETING)->Word(0), 7u);
    u32 value;
    EXPECT_EQ(GcGetGreeting(&value), 0);
    EXPECT_EQ(value, 7u);
    // 35 carries the CRC of file 10 (none yet: 0).
    ASSERT_TRUE(WaitRequests(35, 1));
    EXPECT_EQ(RequestsOf(35)[0].Word(4), 0u);
    // The heartbeat went at once with an odd word, and again each time the clock passes
    // 120.00001 s.
    ASSERT_TRUE(WaitRequests(0, 1));
    EXPECT_EQ(RequestsOf(0)[0].Word(4) & 1, 1u);
    Advance(119999);
    Settle(50);
    EXPECT_EQ(Requests(0), 1u);
    Advance(2);
    ASSERT_TRUE(WaitRequests(0, 2));
    Advance(120001);
    ASSERT_TRUE(WaitRequests(0, 3));
    // The heartbeat stops with the session.
    m_sandbox.Drop(3);
    ASSERT_TRUE(Pump([] { return GcCheckSession() != 0; }));
    Advance(240002);
    Settle(50);
    EXPECT_EQ(Requests(0), 3u);
}

// A second start in the same archive: 35 names the stored file's CRC; S = 0 deletes it.
TEST_F(GcRoad, FilterCrcAndEmptyDownload) {
    const std::string data = FilterText(100);
    m_archive.Put(GC_CHAT_FILTER_FILE, data);
    m_script.filterChunks = FilterChunks("");
    StartGreeted();
    ASSERT_TRUE(WaitMessage(GC_APP_CHAT_FILTER));
    EXPECT_EQ(RequestsOf(35)[0].Word(4), CrcCompute(0, data.data(), (u32)data.size()));
    EXPECT_EQ(m_archive.Get(GC_CHAT_FILTER_FILE), "<missing>");
}

TEST_F(GcRoad, UnresolvableNameEndsRequestsWith26) {
    m_lookup.clear();
    Start();
    GcDeleteCharacter(u"Aria");
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER));
    EXPECT_EQ(Find(GC_APP_DELETE_CHARACTER)->Word(0), 26u);
    EXPECT_EQ(GcPendingTransactionCount(), 0u);
}

// Every address refuses: message 4 after two attempts, one retry logged, 58 for requests.
TEST_F(GcRoad, RefusedEverywhereEndsWith58) {
    m_lookup = {0x7F000002};  // nothing listens there
    // The request is made while the name is still being looked up, so that it waits for the
    // one set of attempts (made after the attempts failed, it would start a second set).
    m_lookupDelayMs = 100;
    Start();
    GcDeleteCharacter(u"Aria");
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER));
    EXPECT_EQ(Find(GC_APP_DELETE_CHARACTER)->Word(0), 58u);
    EXPECT_EQ(LogCount("Retrying auth server connection"), 1u);
    EXPECT_EQ(m_sandbox.Server().Accepted(), 0u);
}

namespace {

int s_refusals;
void RefuseFirstConnect(void*, const ExeSockHookCall& call, ExeSockHookFault* fault) {
    if (call.op == EXE_SOCK_HOOK_CONNECT && s_refusals > 0) {
        --s_refusals;
        fault->error = ECONNREFUSED;
    }
}

}  // namespace

TEST_F(GcRoad, OneRefusalThenSuccessConnects) {
    s_refusals = 1;
    ExeSocketSetTestHook(RefuseFirstConnect, nullptr);
    StartGreeted();
    EXPECT_EQ(LogCount("Retrying auth server connection"), 1u);
}

// The session drops while a request waits: 7; with the logged-in bit also the log line and
// the session-state message.
TEST_F(GcRoad, SessionLostWhileWaiting) {
    m_script.silent = true;
    StartGreeted();
    // A login reply gives the session its logged-in bit.
    const u8 zero[16] = {};
    PushAuth({17, 0, 0, 0, (uintptr_t)zero, (uintptr_t)zero, (uintptr_t)zero, (uintptr_t)zero, 0, 0,
              (uintptr_t)zero, 0, 0});
    ASSERT_TRUE(Pump([] { return GcAuthIsLoggedIn(); }));
    GcDeleteCharacter(u"Aria");
    ASSERT_TRUE(WaitRequests(7, 1));
    m_sandbox.Drop(3);
    ASSERT_TRUE(WaitMessage(GC_APP_DELETE_CHARACTER));
    EXPECT_EQ(Find(GC_APP_DELETE_CHARACTER)->Word(0), 7u);
    EXPECT_TRUE(Logged("Login server connection lost"));
    EXPECT_GE(CountOf(GC_APP_SESSION_STATE), 1u);
}

// A second connection while one is current is refused at once.
TEST_F(GcRoad, SecondSessionRefusedWhileOneIsCurrent) {
    StartGreeted();
    GcConnRequest(1, nullptr);  // already open: nothing new
    Settle(50);
    EXPECT_EQ(m_sandbox.Server().Accepted(), 1u);
}

// The authsrv option gives the one address: no name is looked up; the connection's address
// is saved as the preferred one (record 2/2).
TEST_F(GcRoad, AuthSrvOptionAndPreferredAddress) {
    m_lookup.clear();
    const std::string text = "127.0.0.1:" + std::to_string(m_sandbox.Port());
    GcSetAuthServer(std::u16string(text.begin(), text.end()).c_str());
    StartGreeted();
    const std::string saved = m_archive.Get(GC_SETTINGS_FILE, GC_PREFERRED_ADDRESS_STREAM);
    ASSERT_EQ(saved.size(), 28u);
    NetAddress a;
    memcpy(&a, saved.data(), sizeof(a));
    EXPECT_EQ(a.addr, htonl(LOOPBACK));
    EXPECT_EQ(ntohs(a.port), m_sandbox.Port());
}

namespace {

// The stop comes while the connected message is still queued: the game thread never ran after
// the connection was made. The stop must give back that message's hold on the connection and
// return, not wait for a dispatch that will never come.
TEST_F(GcRoad, StopWithAConnectedMessageStillQueued) {
    Start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_sandbox.Preambles(3).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(m_sandbox.Preambles(3).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the client's notification
    std::atomic<bool> stopped{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !stopped; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!stopped) {
            fprintf(stderr, "GcShutdown did not return within 10 s\n");
            abort();
        }
    });
    Stop();
    stopped = true;
    watchdog.join();
}

}  // namespace

namespace {

// A connection of the test's own that holds the socket thread inside its connected
// notification until released: whatever else completes meanwhile waits behind it.
struct SocketThreadGate {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    bool ended = false;
};
SocketThreadGate s_gateState;
SocketThreadGate* const s_gate = &s_gateState;

u32 GateNotify(ExeSocket* socket, u32 kind, void*, u32*) {
    std::unique_lock<std::mutex> lock(s_gate->lock);
    if (kind == EXE_SOCKET_CONNECTED) {
        s_gate->held = true;
        s_gate->changed.notify_all();
        s_gate->changed.wait(lock, [] { return s_gate->released; });
        return 0;  // ended at once: kind 2 follows
    }
    if (kind == EXE_SOCKET_DISCONNECTED)
        ExeSocketClose(socket);
    s_gate->ended = true;
    s_gate->changed.notify_all();
    return 0;
}

// The authentication connect completes while the client stops: its connected notification
// comes after the stop, is refused, and the connection that was refused is still closed (no
// socket record outlives the stop).
TEST_F(GcRoad, ConnectCompletingDuringTheStopIsClosed) {
    const u32 live = ExeSocketLiveCount();
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(LOOPBACK);
    socklen_t len = sizeof(sin);
    ASSERT_EQ(bind(listener, (sockaddr*)&sin, sizeof(sin)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, (sockaddr*)&sin, &len), 0);

    SocketThreadGate& gate = *s_gate;
    gate.held = gate.released = gate.ended = false;
    const NetAddress gateAddress = Loopback(LOOPBACK, ntohs(sin.sin_port));
    u32 gateId = 0;
    ExeSocketConnect(&gateId, &gateAddress, GateNotify, 0, 0, nullptr, 0, 0, 0, EXE_SOCKET_BUFFER_BYTES,
                     EXE_SOCKET_BUFFER_BYTES);
    {
        std::unique_lock<std::mutex> lock(gate.lock);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.held; }));
    }

    // The socket thread is held: the authentication connect reaches the server, but the client
    // hears nothing of it before it stops.
    Start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_sandbox.Server().Accepted() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool accepted = m_sandbox.Server().Accepted() >= 1;
    GcConnShutdown();
    {
        std::lock_guard<std::mutex> lock(gate.lock);
        gate.released = true;
        gate.changed.notify_all();
    }
    ASSERT_TRUE(accepted);
    Stop();
    {
        std::unique_lock<std::mutex> lock(gate.lock);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.ended; }));
    }
    close(listener);
    EXPECT_EQ(ExeSocketLiveCount(), live);
}

}  // namespace

}  // namespace GcRoadTests
