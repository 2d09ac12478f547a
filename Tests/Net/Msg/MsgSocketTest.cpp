/*
 * Runs a real client connection against an in-process sandbox server over loopback while a hook
 * cuts socket reads short. SocketRun registers the protocol, starts the server, installs the hook
 * and connects; from then on ClientNotify creates the connection, feeds it received bytes and
 * sends the client's script. The test thread and ClientNotify share one Client, guarded by its
 * lock and signalled through its condition variable. Results are compared with replays of the same
 * session fed whole in memory.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <condition_variable>
#include <mutex>
#include <random>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/W9x/W9xSock.h"
#include "Tests/Net/Msg/MsgSplitSession.h"

using namespace MsgTest;

namespace {

// The client end of a session over a real socket, driven from the socket thread.
struct Client {
    std::mutex lock;
    std::condition_variable changed;
    CMsgConn* conn = nullptr;
    ExeSocket* socket = nullptr;
    Recorder rec;
    bool refused = false;
    bool closed = false;
    bool scripted = false;
    // ServerScript sends four messages, so the client's own script starts once the fourth has been
    // recorded.
    size_t expectCalls = 4;
};
// ClientNotify finds its client through this pointer, so it is set before connecting and one
// SocketRun can be live at a time.
Client* s_client;

u32 ClientNotify(ExeSocket* socket, u32 kind, void* record, u32*) {
    Client& c = *s_client;
    std::lock_guard<std::mutex> lock(c.lock);
    u32 keep = 1;
    switch (kind) {
        case EXE_SOCKET_CONNECTED: {
            c.socket = socket;
            u32 paramBytes;
            const u8* params = MsgDhGetParams(&paramBytes);
            c.conn = MsgConnCreate(socket, CHANNEL, nullptr, paramBytes, params, 20, ClientSeed());
            break;
        }
        case EXE_SOCKET_RECEIVED: {
            auto* r = (ExeSocketRecvRec*)record;
            // All bytes are reported as taken, so a message cut by a read has to be held by the
            // connection until the rest arrives.
            r->consumed = r->bytes;
            keep = MsgConnReceive(c.conn, r->data, r->bytes, &c.rec);
            if (!keep)
                c.refused = true;
            // The scripted flag stops a later receive that still sees four calls from sending the
            // script twice.
            if (keep && !c.scripted && c.rec.calls.size() == c.expectCalls) {
                c.scripted = true;
                ClientScript(c.conn);
            }
            break;
        }
        case EXE_SOCKET_DISCONNECTED:
        case EXE_SOCKET_CONNECT_FAILED:
            c.closed = true;
            break;
        default:
            break;
    }
    c.changed.notify_all();
    return keep;
}

// Cuts every read to 1..7 bytes.
void SplitReads(void* context, const ExeSockHookCall& call, ExeSockHookFault* fault) {
    // A random value of 13 gives 1 + 6 = 7 bytes and 14 gives 1 + 0 = 1, so the limit is never
    // zero.
    if (call.op == EXE_SOCK_HOOK_RECV)
        fault->maxBytes = 1 + (*(std::mt19937*)context)() % 7;
}

struct SocketRun {
    Recorder serverRec;
    CSbServer server;
    Client client;
    std::mt19937 random{5};

    explicit SocketRun(SbMsgFault fault) {
        Register();
        serverRec.bufferBytes = MaxBytes(ServerOwner());
        client.rec.bufferBytes = MaxBytes(nullptr);
        s_client = &client;
        SbMsgConfig config = ServerConfigFor(&serverRec);
        config.fault = fault;
        // Port 0 lets the system pick a free port, which is read back below for the address.
        server.Start(0, [config] { return std::make_unique<CSbMsgConn>(config, &SandboxKeys()); });
        ExeSocketSetTestHook(SplitReads, &random);
        NetAddress addr{};
        addr.family = NET_ADDRESS_FAMILY_IPV4;
        addr.port = htons(server.Port());
        addr.addr = htonl(INADDR_LOOPBACK);
        u32 id;
        ExeSocketConnect(&id, &addr, ClientNotify, 0, 0, nullptr, 0, 0, 0, EXE_SOCKET_BUFFER_BYTES,
                         EXE_SOCKET_BUFFER_BYTES);
    }
    bool WaitClient(const std::function<bool()>& pred) {
        std::unique_lock<std::mutex> lock(client.lock);
        return client.changed.wait_for(lock, std::chrono::seconds(10), pred);
    }
    // The wait for the disconnect comes before the connection is destroyed, because ClientNotify
    // passes received bytes to it.
    ~SocketRun() {
        ExeSocketSetTestHook(nullptr, nullptr);
        {
            std::unique_lock<std::mutex> lock(client.lock);
            if (client.socket && !client.closed)
                ExeSocketShutdown(client.socket, 1);
        }
        WaitClient([&] { return client.closed; });
        std::lock_guard<std::mutex> lock(client.lock);
        if (client.conn)
            MsgConnDestroy(client.conn, 1, 0);
        server.Stop();
    }
};

}  // namespace

// The scripted session end to end over loopback, reads cut by the socket hook: both sides
// see the same calls as the session fed whole.
TEST(MsgSocket, SessionThroughSplitReads) {
    const Transcript& t = ScriptedTranscript();
    const Outcome clientRef = ReplayClient(t.toClient, {});
    const Outcome serverRef = ReplayServer(t.toServer, {});
    SocketRun run(SB_MSG_FAULT_NONE);
    // A closed connection also ends the wait, so a failure shows in the comparisons without
    // waiting ten seconds.
    ASSERT_TRUE(run.WaitClient([&] { return run.client.scripted || run.client.closed; }));
    EXPECT_TRUE(run.server.WaitFor(
        [&] { return run.serverRec.count.load() == serverRef.calls.size(); },
        10000));
    std::lock_guard<std::mutex> lock(run.client.lock);
    EXPECT_EQ(run.client.rec.calls, clientRef.calls);
    EXPECT_EQ(run.serverRec.calls, serverRef.calls);
    EXPECT_FALSE(run.client.refused);
}

// Garbage after the key record: the client refuses, later receives give 0, and the close
// reaches the sandbox.
TEST(MsgSocket, RefusalClosesTheConnection) {
    SocketRun run(SB_MSG_FAULT_GARBAGE);
    ASSERT_TRUE(run.WaitClient([&] { return run.client.closed; }));
    EXPECT_TRUE(run.client.refused);
    EXPECT_TRUE(run.server.WaitFor([&] { return run.server.Closed() == 1; }, 10000));
    std::lock_guard<std::mutex> lock(run.client.lock);
    EXPECT_EQ(MsgConnReceive(run.client.conn, "x", 1, &run.client.rec), 0u);
}
