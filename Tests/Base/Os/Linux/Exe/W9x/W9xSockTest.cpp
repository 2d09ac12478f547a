#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/W9x/W9xSock.h"
#include "Tools/Sandbox/SbServer.h"

namespace {

// What the notify procedure saw, per connection id.
struct ConnLog {
    std::vector<u32> kinds;
    std::string data;
    ExeSocket* socket = nullptr;
    uintptr_t param = 0;
    u32 consumeLimit = 0xFFFFFFFF;  // bytes taken per receive call
    u32 mostOffered = 0;            // the largest byte count of a receive call
    bool lateCall = false;          // a call after kind 0 or kind 2
    bool closeOnDisconnect = false;
    bool ended = false;
};

std::mutex s_lock;
std::condition_variable s_changed;
std::map<u32, ConnLog> s_logs;
std::map<uintptr_t, u32> s_idOfParam;  // the param of each connect -> its id

ConnLog& LogOf(u32 userWordId) {
    return s_logs[userWordId];
}

// The user word holds the connection's id once kind 1 arrived; until then the param tells.
u32 Notify(ExeSocket* socket, u32 kind, void* record, u32* userWord) {
    std::lock_guard<std::mutex> lock(s_lock);
    u32 id = *userWord;
    if (kind == EXE_SOCKET_CONNECT_FAILED || kind == EXE_SOCKET_CONNECTED) {
        auto* rec = (ExeSocketConnectRec*)record;
        id = s_idOfParam[rec->param];
        *userWord = id;
        LogOf(id).param = rec->param;
    }
    ConnLog& log = LogOf(id);
    if (log.ended)
        log.lateCall = true;
    log.kinds.push_back(kind);
    u32 keep = 1;
    switch (kind) {
        case EXE_SOCKET_CONNECTED:
            log.socket = socket;
            break;
        case EXE_SOCKET_CONNECT_FAILED:
            log.ended = true;
            break;
        case EXE_SOCKET_RECEIVED: {
            auto* rec = (ExeSocketRecvRec*)record;
            u32 take = rec->bytes < log.consumeLimit ? rec->bytes : log.consumeLimit;
            log.mostOffered = rec->bytes > log.mostOffered ? rec->bytes : log.mostOffered;
            log.data.append((const char*)rec->data, take);
            rec->consumed = take;
            break;
        }
        case EXE_SOCKET_DISCONNECTED:
            log.ended = true;
            EXPECT_EQ(socket, log.socket);
            if (log.closeOnDisconnect)
                ExeSocketClose(socket);
            break;
        default:
            break;
    }
    s_changed.notify_all();
    return keep;
}

bool WaitUntil(const std::function<bool()>& pred, u32 ms = 5000) {
    std::unique_lock<std::mutex> lock(s_lock);
    return s_changed.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

NetAddress Loopback(u16 port) {
    NetAddress addr{};
    addr.family = NET_ADDRESS_FAMILY_IPV4;
    addr.port = htons(port);
    addr.addr = htonl(INADDR_LOOPBACK);
    return addr;
}

u32 StartConnect(u16 port, uintptr_t param, const char* initial = nullptr, u32* result = nullptr) {
    NetAddress addr = Loopback(port);
    u32 id = 0;
    std::lock_guard<std::mutex> lock(s_lock);  // the thread cannot report before the id is known
    u32 r = ExeSocketConnect(&id, &addr, Notify, 0, param, initial, initial ? (u32)strlen(initial) : 0, 0, 0,
                             EXE_SOCKET_BUFFER_BYTES, EXE_SOCKET_BUFFER_BYTES);
    if (result)
        *result = r;
    s_idOfParam[param] = id;
    return id;
}

// Echoes what it receives; a byte 'X' makes it close the connection.
class CEcho : public CSbConn {
public:
    void OnData(const u8* data, u32 bytes) override {
        for (u32 k = 0; k < bytes; ++k)
            if (data[k] == 'X') {
                Close();
                return;
            }
        Send(data, bytes);
    }
};

// A port nobody listens on.
u16 ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sin);
    bind(fd, (sockaddr*)&sin, sizeof(sin));
    getsockname(fd, (sockaddr*)&sin, &len);
    close(fd);
    return ntohs(sin.sin_port);
}

class W9xSock : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(s_lock);
        s_logs.clear();
        s_idOfParam.clear();
        m_live = ExeSocketLiveCount();
        ASSERT_TRUE(m_server.Start(0, [] { return std::make_unique<CEcho>(); }));
    }
    void TearDown() override {
        ExeSocketSetTestHook(nullptr, nullptr);
        m_server.Stop();
    }
    // Shuts a connection down from our end and closes it after kind 2.
    void CloseOurs(u32 id) {
        ExeSocket* socket;
        {
            std::lock_guard<std::mutex> lock(s_lock);
            socket = s_logs[id].socket;
        }
        ExeSocketShutdown(socket, 1);
        ASSERT_TRUE(WaitUntil([&] { return s_logs[id].ended; }));
        ExeSocketClose(socket);
    }
    CSbServer m_server;
    u32 m_live = 0;
};

}  // namespace

// Initial data goes out first, later sends queue behind it, a partly consumed receive comes
// back at the front with the next bytes, and the close ends in kind 2.
TEST_F(W9xSock, ConnectSendReceiveClose) {
    u32 id = StartConnect(m_server.Port(), 1, "first,");
    ASSERT_TRUE(WaitUntil([&] { return !s_logs[id].kinds.empty(); }));
    ExeSocket* socket;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        ASSERT_EQ(s_logs[id].kinds[0], EXE_SOCKET_CONNECTED);
        socket = s_logs[id].socket;
        s_logs[id].consumeLimit = 3;
    }
    EXPECT_EQ(ExeSocketSend(socket, "second,", 7), 1u);
    EXPECT_EQ(ExeSocketSend(socket, "third", 5), 1u);
    // The first receive takes 3 bytes; the rest waits at the front for the next bytes.
    ASSERT_TRUE(WaitUntil([&] { return s_logs[id].data.size() >= 3; }));
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_logs[id].consumeLimit = 0xFFFFFFFF;
    }
    EXPECT_EQ(ExeSocketSend(socket, "!!", 2), 1u);
    ASSERT_TRUE(WaitUntil([&] { return s_logs[id].data.size() == 20; }));
    EXPECT_EQ(s_logs[id].data, "first,second,third!!");
    ExeSocketSetNagle(socket, 0);

    // A send notice arrives as kind 5 on the socket thread.
    static const char tail[] = "!";
    EXPECT_EQ(ExeSocketSendNotice(socket, tail, 1, 77), 1u);
    ASSERT_TRUE(WaitUntil([&] {
        auto& kinds = s_logs[id].kinds;
        return std::find(kinds.begin(), kinds.end(), EXE_SOCKET_SEND_NOTICE) != kinds.end();
    }));
    CloseOurs(id);
    EXPECT_EQ(ExeSocketLiveCount(), m_live);
}

// Connects that fail: refused by the peer, refused at once by the hook, cancelled while the
// hook delays them. All end in kind 0, and nothing stays allocated.
TEST_F(W9xSock, FailedConnectsEndInKindZero) {
    u32 refused = StartConnect(ClosedPort(), 10);
    struct Hook {
        static void Proc(void* context, const ExeSockHookCall& call, ExeSockHookFault* fault) {
            u32 mode = *(u32*)context;
            if (call.op != EXE_SOCK_HOOK_CONNECT)
                return;
            if (mode == 1)
                fault->error = ENETUNREACH;
            if (mode == 2)
                fault->delayMs = 60000;
        }
    };
    u32 mode = 1;
    ExeSocketSetTestHook(Hook::Proc, &mode);
    u32 result = 0;
    u32 atOnce = StartConnect(m_server.Port(), 11, nullptr, &result);
    EXPECT_EQ(result, (u32)ENETUNREACH);
    mode = 2;
    u32 delayed = StartConnect(m_server.Port(), 12, nullptr, &result);
    EXPECT_EQ(result, EXE_SOCKET_WOULD_BLOCK);
    mode = 0;
    u32 good = StartConnect(m_server.Port(), 13);
    ASSERT_TRUE(WaitUntil([&] { return !s_logs[good].kinds.empty(); }));
    // Cancelling every connect of the procedure fails the delayed one, not the connected.
    ExeSocketConnectCancel(Notify, 0);
    ASSERT_TRUE(WaitUntil([&] {
        return s_logs[refused].ended && s_logs[atOnce].ended && s_logs[delayed].ended;
    }));
    {
        std::lock_guard<std::mutex> lock(s_lock);
        for (u32 id : {refused, atOnce, delayed})
            EXPECT_EQ(s_logs[id].kinds, std::vector<u32>{EXE_SOCKET_CONNECT_FAILED}) << id;
        EXPECT_EQ(s_logs[good].kinds, std::vector<u32>{EXE_SOCKET_CONNECTED});
        EXPECT_EQ(s_logs[refused].param, 10u);
    }
    CloseOurs(good);
    EXPECT_EQ(ExeSocketLiveCount(), m_live);
}

// The thread's end takes the connects still under way with it (no notification, no record
// left); a later connect starts the thread again.
TEST_F(W9xSock, ThreadEndFreesConnectsUnderWay) {
    struct Hook {
        static void Proc(void*, const ExeSockHookCall& call, ExeSockHookFault* fault) {
            if (call.op == EXE_SOCK_HOOK_CONNECT)
                fault->delayMs = 60000;
        }
    };
    ExeSocketSetTestHook(Hook::Proc, nullptr);
    u32 result = 0;
    u32 pending = StartConnect(m_server.Port(), 40, "hello", &result);
    EXPECT_EQ(result, EXE_SOCKET_WOULD_BLOCK);
    ExeSocketSetTestHook(nullptr, nullptr);
    EXPECT_EQ(ExeSocketLiveCount(), m_live + 1);
    W9xSockShutdown();
    EXPECT_EQ(ExeSocketLiveCount(), m_live);
    {
        std::lock_guard<std::mutex> lock(s_lock);
        EXPECT_TRUE(s_logs[pending].kinds.empty());
    }
    u32 later = StartConnect(m_server.Port(), 41);
    ASSERT_TRUE(WaitUntil([&] { return !s_logs[later].kinds.empty(); }));
    {
        std::lock_guard<std::mutex> lock(s_lock);
        EXPECT_EQ(s_logs[later].kinds, std::vector<u32>{EXE_SOCKET_CONNECTED});
    }
    CloseOurs(later);
    EXPECT_EQ(ExeSocketLiveCount(), m_live);
}

// Ids never take 0: after 0xFFFFFFFF comes 1.
TEST_F(W9xSock, ConnectionIdsWrap) {
    ExeSocketSetNextConnId(0xFFFFFFFF);
    u32 a = StartConnect(m_server.Port(), 20);
    u32 b = StartConnect(m_server.Port(), 21);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    EXPECT_EQ(b, 1u);
    ASSERT_TRUE(WaitUntil([&] { return !s_logs[a].kinds.empty() && !s_logs[b].kinds.empty(); }));
    CloseOurs(a);
    CloseOurs(b);
}

// Reads cut to one byte still arrive in stream order; a failing send counts as a lost
// connection; bytes the peer never takes beyond the limit end the connection too.
TEST_F(W9xSock, HookedReadsAndSends) {
    struct Hook {
        static void Proc(void* context, const ExeSockHookCall& call, ExeSockHookFault* fault) {
            u32 mode = *(u32*)context;
            if (call.op == EXE_SOCK_HOOK_RECV)
                fault->maxBytes = 1;
            if (call.op == EXE_SOCK_HOOK_SEND && mode == 1)
                fault->error = EPIPE;
        }
    };
    u32 mode = 0;
    ExeSocketSetTestHook(Hook::Proc, &mode);
    u32 id = StartConnect(m_server.Port(), 30, "abcdefghij");
    ASSERT_TRUE(WaitUntil([&] { return s_logs[id].data == "abcdefghij"; }));
    {
        std::lock_guard<std::mutex> lock(s_lock);
        EXPECT_EQ(std::count(s_logs[id].kinds.begin(), s_logs[id].kinds.end(), EXE_SOCKET_RECEIVED), 10);
        s_logs[id].closeOnDisconnect = true;
    }
    mode = 1;
    ExeSocket* socket = s_logs[id].socket;
    EXPECT_EQ(ExeSocketSend(socket, "zz", 2), 1u);  // buffered; the thread's write fails
    ASSERT_TRUE(WaitUntil([&] { return s_logs[id].ended; }));
    EXPECT_FALSE(s_logs[id].lateCall);
}

// However much the system holds, a receive call offers at most the 2,920 bytes of the receive
// buffer, what was left unconsumed first; the stream arrives whole and in order. A buffer left
// full still ends the connection, although no more bytes come.
TEST_F(W9xSock, BulkReadsArriveInReceiveBufferPieces) {
    u32 id = StartConnect(m_server.Port(), 50);
    ASSERT_TRUE(WaitUntil([&] { return !s_logs[id].kinds.empty(); }));
    ExeSocket* socket;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        socket = s_logs[id].socket;
        s_logs[id].consumeLimit = 1000;
        s_logs[id].closeOnDisconnect = true;
    }
    std::string sent;
    for (u32 k = 0; sent.size() < 300000; ++k)
        sent += "block " + std::to_string(k) + ";";
    EXPECT_EQ(ExeSocketSend(socket, sent.data(), (u32)sent.size()), 1u);
    // What the last call left unconsumed is offered again with the next bytes.
    ASSERT_TRUE(WaitUntil([&] { return s_logs[id].data.size() + EXE_SOCKET_RECV_BYTES > sent.size(); }));
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_logs[id].consumeLimit = 0xFFFFFFFF;
    }
    EXPECT_EQ(ExeSocketSend(socket, "!", 1), 1u);
    sent += "!";
    ASSERT_TRUE(WaitUntil([&] { return s_logs[id].data.size() == sent.size(); }));
    {
        std::lock_guard<std::mutex> lock(s_lock);
        EXPECT_TRUE(s_logs[id].data == sent);
        EXPECT_EQ(s_logs[id].mostOffered, EXE_SOCKET_RECV_BYTES);
        s_logs[id].consumeLimit = 0;
    }
    EXPECT_EQ(ExeSocketSend(socket, sent.data(), 5000), 1u);
    ASSERT_TRUE(WaitUntil([&] { return s_logs[id].ended; }));
    std::lock_guard<std::mutex> lock(s_lock);
    EXPECT_EQ(s_logs[id].data.size(), sent.size());
    EXPECT_EQ(s_logs[id].kinds.back(), EXE_SOCKET_DISCONNECTED);
    EXPECT_FALSE(s_logs[id].lateCall);
}

TEST_F(W9xSock, UnsentLimitLosesTheConnection) {
    // A server that never reads.
    class CDeaf : public CSbConn {
    public:
        void OnData(const u8*, u32) override {}
    };
    CSbServer deaf;
    SbFaults faults;
    faults.delayMs = 60000;
    deaf.SetFaults(faults);
    ASSERT_TRUE(deaf.Start(0, [] { return std::make_unique<CDeaf>(); }));
    u32 id = StartConnect(deaf.Port(), 40);
    ASSERT_TRUE(WaitUntil([&] { return !s_logs[id].kinds.empty(); }));
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_logs[id].closeOnDisconnect = true;
    }
    ExeSocket* socket = s_logs[id].socket;
    std::vector<u8> block(1 << 20, 0x5A);
    u32 sent = 0, result = 1;
    while (result && sent < 40) {
        result = ExeSocketSend(socket, block.data(), (u32)block.size());
        ++sent;
    }
    EXPECT_EQ(result, 0u);
    EXPECT_LE(sent, 40u);
    ASSERT_TRUE(WaitUntil([&] { return s_logs[id].ended; }));
    deaf.Stop();
}

// 1,000 connections closed at random by either end: every one ends in kind 2 exactly once,
// nothing is called afterwards, and every record is freed.
TEST_F(W9xSock, ManyConnectionsClosedFromBothEnds) {
    constexpr u32 COUNT = 1000;
    std::mt19937 random(1234);
    std::vector<u32> ids;
    for (u32 k = 0; k < COUNT; ++k) {
        ids.push_back(StartConnect(m_server.Port(), 1000 + k));
        {
            std::lock_guard<std::mutex> lock(s_lock);
            s_logs[ids.back()].closeOnDisconnect = true;
        }
        if (k % 100 == 99) {
            // Keep the number of open connections bounded.
            for (u32 j = k - 99; j <= k; ++j) {
                u32 id = ids[j];
                ASSERT_TRUE(WaitUntil([&] { return !s_logs[id].kinds.empty(); }));
                ExeSocket* socket;
                {
                    std::lock_guard<std::mutex> lock(s_lock);
                    ASSERT_EQ(s_logs[id].kinds[0], EXE_SOCKET_CONNECTED);
                    socket = s_logs[id].socket;
                }
                u32 how = random() % 3;
                switch (how) {
                    case 0:
                        ExeSocketSend(socket, "X", 1);  // the server closes
                        break;
                    case 1:
                        ExeSocketShutdown(socket, 1);
                        break;
                    default:
                        ExeSocketSend(socket, "hello", 5);
                        ExeSocketShutdown(socket, random() % 2);
                        break;
                }
            }
        }
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (u32 id : ids)
                if (!s_logs[id].ended)
                    return false;
            return true;
        },
        20000));
    std::lock_guard<std::mutex> lock(s_lock);
    for (u32 id : ids) {
        const ConnLog& log = s_logs[id];
        EXPECT_FALSE(log.lateCall) << id;
        EXPECT_EQ(std::count(log.kinds.begin(), log.kinds.end(), EXE_SOCKET_DISCONNECTED), 1) << id;
    }
    EXPECT_EQ(ExeSocketLiveCount(), m_live);
}
