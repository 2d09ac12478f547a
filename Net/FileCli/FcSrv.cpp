// File-server connections: name lookups by region, parallel connection attempts, the choice of
// the current server by latency, its 300 ms timer, and the receive side of the protocol with
// the adaptive window.
#include <cstring>
#include <memory>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/Exe/ExeTimer.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"
#include "Base/Services/Random.h"
#include "Base/Services/Url.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FcInternal.h"

namespace {

constexpr u32 REGIONS = 3;
constexpr u32 TIMER_MS = 300;
constexpr u32 LOOKUP_INTERVAL_MS = 29999;
constexpr u32 ATTEMPTS_MAX = 5;
constexpr u32 REGION_CONNECTIONS_MAX = 2;
constexpr u32 REGION_QUIET_MS = 5000;
constexpr u32 RETRY_MS = 9999;
constexpr u32 SLOW_LATENCY_MS = 200;
constexpr u32 SWITCH_MARGIN_MS = 50;
constexpr u32 KEEPALIVE_MS = 299999;
constexpr u32 SILENCE_IN_FLIGHT_MS = 30000;
constexpr u32 SILENCE_IDLE_MS = 360000;
constexpr u32 SOCKET_BUFFER_BYTES = 65535;
constexpr u32 WINDOW_MIN = 512;
constexpr u32 WINDOW_MAX = 32768;
constexpr u32 ROUNDS_TO_CHANGE = 4;
constexpr u32 PORT_SAVE_COUNT = 17;
const u32 s_windowTargetMs[2] = {10000, 500};
const u32 s_windowStart[2] = {FC_WINDOW_START, WINDOW_MIN};

enum : u32 {
    SRV_HELLO = 1u << 0,
    SRV_FLIP_PORT = 1u << 2,
};

struct Server;

// The file being received (one at a time, from the current server).
struct RecvFile {
    bool active = false;
    u32 fileId = 0;
    u32 outputBytes = 0;
    u32 compressedBytes = 0;
    u32 crc = 0;
    TArray<u8> data;
};

struct Server final : IFcRecordSink {
    NetAddress address{};
    u32 region = 0;
    u32 flags = 0;
    u32 connectId = 0;  // attempt in progress
    u32 latency = 0;
    u32 lastAttempt = 0;
    ExeSocket* socket = nullptr;
    u32 lastReceive = 0;
    u32 lastSend = 0;
    u32 programFileId = 0;
    u32 dependencyTableFileId = 0;
    u32 helloWord = 0;
    u32 unackedBytes = 0;
    u8 sendSequence = FC_SEQUENCE_START;
    u32 roundStart = 0;
    u32 fastRounds = 0;
    u32 slowRounds = 0;
    u32 windowSent = FC_WINDOW_START;
    u32 window[2] = {FC_WINDOW_START, WINDOW_MIN};
    CFcRecvParser parser{16};

    void OnRound(u8 sequence) override;
    bool OnRecord(u8 type, const u8* record, u32 length) override;
};

struct SrvState {
    std::vector<std::unique_ptr<Server>> regions[REGIONS];  // list order
    Server* current = nullptr;
    bool shuttingDown = true;
    u32 lookupsInProgress = 0;  // bit per name entry
    u32 lastLookup = 0;
    bool lookedUp = false;
    u32 attempts = 0;
    u32 regionCount[REGIONS] = {};
    u32 rateIndex = 0;
    bool requestsInFlight = false;
    u32 portSave = 0;
    u32 lookupOptions = 0;
    u32 port = 6112;
    ExeTimer* timer = nullptr;
    u8 dns2dc[FC_DEPLOY_NAMES] = {};
    RecvFile recv;
    u32 totalBytes = 0;
};

CCritSect s_srvLock;
SrvState s_srv;

constexpr u8 NAME_RESOLVED = 3;
// Region of each file-server name, 1..12.
const u8 s_nameRegions[FC_DEPLOY_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

i32 Since(u32 now, u32 then) {
    return (i32)(now - then);
}

void Send(Server* srv, const TArray<u8>& bytes) {
    if (!srv->socket || !bytes.Count())
        return;
    ExeSocketSend(srv->socket, bytes.Ptr(), bytes.Count());
    srv->lastSend = ExeTimeGetMs();
}

void SendWindowIfChanged(Server* srv) {
    u32 w = srv->window[s_srv.rateIndex];
    if (w == srv->windowSent)
        return;
    TArray<u8> out;
    FcProtoPutWindow(&out, srv->sendSequence, w);
    Send(srv, out);
    srv->windowSent = w;
}

// Before a request of files and before an acknowledgement that fills the window.
void BeginRound(Server* srv) {
    if (srv->sendSequence != srv->parser.Sequence())
        return;
    ++srv->sendSequence;
    srv->roundStart = ExeTimeGetMs();
}

void DropRecvFile() {
    s_srv.recv.active = false;
    s_srv.recv.data.SetCount(0);
}

Server* FindServer(const NetAddress* addr) {
    for (auto& list : s_srv.regions)
        for (auto& srv : list)
            if (!memcmp(&srv->address, addr, sizeof(NetAddress)))
                return srv.get();
    return nullptr;
}

Server* FindBySocket(ExeSocket* socket) {
    for (auto& list : s_srv.regions)
        for (auto& srv : list)
            if (srv->socket == socket)
                return srv.get();
    return nullptr;
}

// Runs with the server lock held once; the task layer is called with it released.
void CallServerChange(u32 programFileId, u32 dependencyTableFileId, u32 helloWord) {
    s_srvLock.Leave();
    FcOnServerChange(programFileId, dependencyTableFileId, helloWord);
    s_srvLock.Enter();
}

void ServerLost(Server* srv) {
    srv->flags &= ~SRV_HELLO;
    srv->lastAttempt = ExeTimeGetMs();
    if (s_srv.current != srv)
        return;
    s_srv.current = nullptr;
    DropRecvFile();
    CallServerChange(0, 0, 0);
}

void ConnectionPass(u32 region);
void ServerChoice();

void ConnectionPassAll() {
    for (u32 r = 0; r < REGIONS; ++r)
        ConnectionPass(r);
}

u32 SocketNotify(ExeSocket* socket, u32 kind, void* record, u32* userWord);

void ConnectionPass(u32 region) {
    if (s_srv.current || s_srv.shuttingDown)
        return;
    if (s_srv.attempts >= ATTEMPTS_MAX || s_srv.regionCount[region] >= REGION_CONNECTIONS_MAX)
        return;
    u32 now = ExeTimeGetMs();
    auto& list = s_srv.regions[region];
    for (auto& srv : list)
        if (Since(now, srv->lastAttempt) < (i32)REGION_QUIET_MS)
            return;
    for (size_t i = 0; i < list.size(); ++i) {
        Server* srv = list[i].get();
        if (srv->connectId || srv->socket || Since(now, srv->lastAttempt) <= (i32)RETRY_MS)
            continue;
        std::unique_ptr<Server> keep = std::move(list[i]);
        list.erase(list.begin() + (ptrdiff_t)i);
        list.push_back(std::move(keep));
        srv->lastAttempt = now;
        if (srv->flags & SRV_FLIP_PORT) {
            srv->flags &= ~SRV_FLIP_PORT;
            ExeAddrSetPort(FcDeployFlipPort(ExeAddrGetPort(&srv->address)), &srv->address);
        }
        ++s_srv.attempts;
        ++s_srv.regionCount[region];
        u8 block[FC_OPEN_BLOCK_BYTES];
        FcProtoOpenBlock(block);
        ExeIoInitialize();
        u32 id = 0;
        srv->connectId = 1;  // in progress even if the notice comes before the call returns
        ExeSocketConnect(&id, &srv->address, SocketNotify, 0, (uintptr_t)srv, block, sizeof(block), 0, 0,
                             SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
        if (srv->connectId)
            srv->connectId = id ? id : 1;
        return;
    }
}

void ServerChoice() {
    if (s_srv.shuttingDown)
        return;
    u32 now = ExeTimeGetMs();
    Server* best = nullptr;
    bool allSettled = true;
    for (u32 r = 0; r < REGIONS; ++r) {
        Server* regionBest = nullptr;
        u32 ready = 0;
        for (auto& srv : s_srv.regions[r]) {
            i32 since = Since(now, srv->lastAttempt);
            if (srv->flags & SRV_HELLO) {
                ++ready;
                if (!regionBest || srv->latency < regionBest->latency)
                    regionBest = srv.get();
            } else if (since > 3000 && since <= (i32)RETRY_MS) {
                ++ready;
            }
        }
        u32 count = (u32)s_srv.regions[r].size();
        bool settled = regionBest || !count || ready >= (count < 2 ? count : 2);
        allSettled = allSettled && settled;
        if (regionBest && (!best || regionBest->latency < best->latency))
            best = regionBest;
    }
    if (!best || best == s_srv.current)
        return;
    if (best->latency >= SLOW_LATENCY_MS && !allSettled)
        return;
    if (Server* cur = s_srv.current) {
        if (cur->latency < best->latency + SWITCH_MARGIN_MS)
            return;
        NetAddress addr = best->address;
        ServerLost(cur);
        best = FindServer(&addr);  // the lock was released
        if (!best || !(best->flags & SRV_HELLO) || s_srv.current) {
            ServerChoice();
            return;
        }
    }
    for (auto& list : s_srv.regions)
        for (auto& srv : list)
            if (srv.get() != best && srv->socket)
                ExeSocketShutdown(srv->socket, 1);
    s_srv.current = best;
    best->lastReceive = best->lastSend = now;
    SendWindowIfChanged(best);
    u32 port = ExeAddrGetPort(&best->address);
    if (port != s_srv.port) {
        s_srv.port = port;
        if (!s_srv.portSave)
            s_srv.portSave = PORT_SAVE_COUNT;
    }
    CallServerChange(best->programFileId, best->dependencyTableFileId, best->helloWord);
}

void LookupDone(uintptr_t param, const char16_t*, u32 count, const NetAddress* addrs) {
    CCritSectScope lock(&s_srvLock);
    u32 index = (u32)param;
    s_srv.lookupsInProgress &= ~(1u << index);
    if (s_srv.shuttingDown || index >= FC_DEPLOY_NAMES || s_srv.dns2dc[index] == NAME_RESOLVED)
        return;
    u32 region = s_srv.dns2dc[index];
    u32 now = ExeTimeGetMs();
    for (u32 i = 0; i < count; ++i) {
        if (FindServer(&addrs[i]))
            continue;
        auto srv = std::make_unique<Server>();
        srv->address = addrs[i];
        srv->region = region;
        srv->lastAttempt = now - (RETRY_MS + 2);
        s_srv.regions[region].push_back(std::move(srv));
    }
    if (count) {
        s_srv.dns2dc[index] = NAME_RESOLVED;
        ConnectionPass(region);
    }
}

void LookupRound(bool forced) {
    u32 now = ExeTimeGetMs();
    if (!forced && s_srv.lookedUp && Since(now, s_srv.lastLookup) <= (i32)LOOKUP_INTERVAL_MS)
        return;
    s_srv.lookedUp = true;
    s_srv.lastLookup = now;
    u32 order[FC_DEPLOY_NAMES];
    u32 n = 0;
    for (u32 i = 0; i < FC_DEPLOY_NAMES; ++i)
        if (s_srv.dns2dc[i] != NAME_RESOLVED)
            order[n++] = i;
    if (!n)
        return;
    CParkMiller gen;
    RandomParkMillerSeed(&gen, now);
    for (u32 k = 0; k < 2 * n; ++k) {
        u32 a = RandomParkMillerRange(&gen, 0, n - 1);
        u32 b = RandomParkMillerRange(&gen, 0, n - 1);
        std::swap(order[a], order[b]);
    }
    const FcDeploy* deploy = FcDeployGet();
    for (u32 k = 0; k < n; ++k) {
        u32 index = order[k];
        if (s_srv.lookupsInProgress & (1u << index))
            continue;
        s_srv.lookupsInProgress |= 1u << index;
        char16_t name[128];
        DnsNameBuild(deploy->dnsBase, deploy->dnsPrefix, index + 1, deploy->dnsInstance, 128, name,
                     deploy->dnsFlags | s_srv.lookupOptions);
        u32 cancelId;
        ExeAddrLookup(&cancelId, LookupDone, name, s_srv.port, index);
    }
}

void ApplyWindowRule(Server* srv) {
    u32 elapsed = ExeTimeGetMs() - srv->roundStart;
    u32 rate = s_srv.rateIndex;
    u32 target = s_windowTargetMs[rate];
    u32 newWindow = 0;
    if (elapsed >= 2 * target) {
        if (srv->fastRounds) {
            srv->fastRounds = srv->slowRounds = 0;
        } else if (++srv->slowRounds == ROUNDS_TO_CHANGE) {
            newWindow = srv->window[rate] / 2 > WINDOW_MIN ? srv->window[rate] / 2 : WINDOW_MIN;
        }
    } else if (elapsed > target) {
        srv->fastRounds = srv->slowRounds = 0;
    } else if (srv->slowRounds) {
        srv->fastRounds = srv->slowRounds = 0;
    } else if (++srv->fastRounds == ROUNDS_TO_CHANGE) {
        newWindow = srv->window[rate] * 2 < WINDOW_MAX ? srv->window[rate] * 2 : WINDOW_MAX;
    }
    if (!newWindow)
        return;
    srv->window[rate] = newWindow;
    SendWindowIfChanged(srv);
    srv->fastRounds = srv->slowRounds = 0;
}

void Server::OnRound(u8) {
    ApplyWindowRule(this);
}

void SendAck(Server* srv) {
    TArray<u8> out;
    FcProtoPutAck(&out, srv->sendSequence, srv->unackedBytes);
    srv->unackedBytes = 0;
    Send(srv, out);
}

bool OnFileData(Server* srv, const u8* payload, u32 bytes) {
    RecvFile& f = s_srv.recv;
    if (!f.active || bytes > f.compressedBytes - f.data.Count())
        return false;
    f.data.Add(payload, bytes);
    srv->unackedBytes += bytes;
    s_srv.totalBytes += bytes;
    bool complete = f.data.Count() == f.compressedBytes;
    if (complete) {
        TArray<u8> data = std::move(f.data);
        f.active = false;
        u32 fileId = f.fileId, crc = f.crc, outputBytes = f.outputBytes, compressedBytes = f.compressedBytes;
        s_srvLock.Leave();
        bool taken = FcOnFileData(fileId, crc, outputBytes, compressedBytes, &data);
        s_srvLock.Enter();
        if (!taken)
            return false;
        if (s_srv.current != srv)  // lost while the lock was released
            return true;
    }
    if (s_srv.requestsInFlight || !complete) {
        if (srv->unackedBytes < srv->window[s_srv.rateIndex])
            return true;
        BeginRound(srv);
    }
    SendAck(srv);
    return true;
}

bool Server::OnRecord(u8 type, const u8* rec, u32 length) {
    bool isCurrent = s_srv.current == this;
    switch (type) {
        case FC_REC_IGNORED:
            return length >= 8;
        case FC_REC_HELLO: {
            FcHello hello;
            // A server that names no program cannot be used (0 means "no server" upstream).
            if (!FcProtoReadHello(rec, length, &hello) || !hello.programFileId)
                return false;
            programFileId = hello.programFileId;
            dependencyTableFileId = hello.dependencyTableFileId;
            helloWord = hello.word;
            flags |= SRV_HELLO;
            latency = ExeTimeGetMs() - lastAttempt;
            ServerChoice();
            return true;
        }
        case FC_REC_FILE_START: {
            if (!isCurrent)
                return false;
            if (s_srv.recv.active) {
                DropRecvFile();
                return false;
            }
            FcFileStart start;
            if (!FcProtoReadFileStart(rec, length, &start))
                return false;
            RecvFile& f = s_srv.recv;
            f.active = true;
            f.fileId = start.fileId;
            f.outputBytes = start.outputBytes;
            f.compressedBytes = start.compressedBytes;
            f.crc = start.crc;
            f.data.SetCount(start.compressedBytes, 0);
            return true;
        }
        case FC_REC_FILE_DATA:
            if (length < 5 || !isCurrent)
                return false;
            return OnFileData(this, rec + FC_RECORD_HEADER, length - FC_RECORD_HEADER);
        case FC_REC_CURRENT:
            return isCurrent;
        case FC_REC_CANCEL: {
            u32 lastFileId;
            if (!isCurrent || !FcProtoReadCancelAnswer(rec, length, &lastFileId))
                return false;
            s_srvLock.Leave();
            FcOnCancelDone(lastFileId);
            s_srvLock.Enter();
            return true;
        }
        default:
            return false;
    }
}

void OnConnectFailed(Server* srv) {
    --s_srv.attempts;
    --s_srv.regionCount[srv->region];
    srv->flags |= SRV_FLIP_PORT;
    srv->connectId = 0;
    ConnectionPass(srv->region);
    ServerChoice();
}

void OnConnected(Server* srv, ExeSocket* socket) {
    --s_srv.attempts;
    srv->unackedBytes = srv->fastRounds = srv->slowRounds = 0;
    srv->connectId = 0;
    srv->socket = socket;
    // Every send is whole records: holding a small one back until the last is acknowledged
    // only stalls an acknowledgement behind a request the server has no reason to answer yet.
    ExeSocketSetNagle(socket, 0);
    srv->lastReceive = srv->lastSend = ExeTimeGetMs();
    srv->sendSequence = FC_SEQUENCE_START;
    srv->parser.Reset();
    srv->windowSent = FC_WINDOW_START;
    srv->window[0] = s_windowStart[0];
    srv->window[1] = s_windowStart[1];
}

void OnDisconnected(Server* srv) {
    const u32 region = srv->region;
    --s_srv.regionCount[region];
    ExeSocketClose(srv->socket);
    srv->socket = nullptr;
    if (!(srv->flags & SRV_HELLO))
        srv->flags |= SRV_FLIP_PORT;
    srv->parser.Reset();
    // Losing the current server tells the task layer with the lock let go; a shutdown may then
    // free srv, which no longer holds a socket. Nothing below touches it.
    ServerLost(srv);
    ConnectionPass(region);
    ServerChoice();
}

u32 SocketNotify(ExeSocket* socket, u32 kind, void* record, u32*) {
    CCritSectScope lock(&s_srvLock);
    switch (kind) {
        case EXE_SOCKET_CONNECT_FAILED:
            OnConnectFailed((Server*)((ExeSocketConnectRec*)record)->param);
            return 0;
        case EXE_SOCKET_CONNECTED:
            OnConnected((Server*)((ExeSocketConnectRec*)record)->param, socket);
            return s_srv.shuttingDown ? 0 : 1;
        case EXE_SOCKET_DISCONNECTED:
            if (Server* srv = FindBySocket(socket))
                OnDisconnected(srv);
            return 0;
        case EXE_SOCKET_RECEIVED: {
            auto* rec = (ExeSocketRecvRec*)record;
            Server* srv = FindBySocket(socket);
            if (!srv)
                return 0;
            srv->lastReceive = srv->lastSend = ExeTimeGetMs();
            rec->consumed = srv->parser.Feed(rec->data, rec->bytes, srv);
            if (!srv->parser.Failed())
                return 1;
            LogMsg(2, "File server stream refused");
            // The connection fails: its disconnect notice runs the server-lost path.
            if (s_srv.current == srv)
                DropRecvFile();
            return 0;
        }
        default:
            return 1;
    }
}

// The client's settings live in a profile held as archive file 1.
constexpr u32 PROFILE_FILE_ID = 1;

u32 ReadProfilePort() {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromIdStream(PROFILE_FILE_ID, 0, path);
    HProfile profile = ProfileOpen();
    ProfileAddFile(profile, path);
    u32 port = ProfileGetUnsigned(profile, u"File", u"ClientPort", FcDeployGet()->ports[0], 0);
    HandleClose(profile);
    return port;
}

void SaveProfilePort(u32 port) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromIdStream(PROFILE_FILE_ID, 0, path);
    HProfile profile = ProfileOpen();
    ProfileAddFile(profile, path);
    ProfileSetUnsigned(profile, u"File", u"ClientPort", port, 0);
    if (!ProfileSave(profile, path))
        LogMsg(2, "File server port %u not saved", port);
    HandleClose(profile);
}

i32 ServerTimer(uintptr_t) {
    FcSrvTimerRun();
    return TIMER_MS;
}

}  // namespace

void FcSrvTimerRun() {
    CCritSectScope lock(&s_srvLock);
    if (s_srv.shuttingDown)
        return;
    if (s_srv.portSave && --s_srv.portSave == 0)
        SaveProfilePort(s_srv.port);
    u32 now = ExeTimeGetMs();
    if (Server* cur = s_srv.current) {
        if (Since(now, cur->lastSend) > (i32)KEEPALIVE_MS) {
            TArray<u8> out;
            FcProtoPutKeepAlive(&out, cur->sendSequence);
            Send(cur, out);
        }
        u32 limit = s_srv.requestsInFlight ? SILENCE_IN_FLIGHT_MS : SILENCE_IDLE_MS;
        if (Since(now, cur->lastReceive) >= (i32)limit) {
            ExeSocketShutdown(cur->socket, 1);
            ServerLost(cur);
            ServerChoice();
        }
        return;
    }
    LookupRound(false);
    ConnectionPassAll();
    ServerChoice();
}

void FcSrvSetPort(u32 port) {
    CCritSectScope lock(&s_srvLock);
    s_srv.port = port;
}

u32 FcGetServerPort() {
    CCritSectScope lock(&s_srvLock);
    return s_srv.port;
}

void FcSrvStart(u32 lookupOptions) {
    u32 port = ReadProfilePort();
    {
        CCritSectScope lock(&s_srvLock);
        s_srv.shuttingDown = false;
        s_srv.lookupOptions = lookupOptions;
        s_srv.port = port;
        s_srv.lookedUp = false;
        // Every start finds its servers afresh (the records went with the last stop).
        memcpy(s_srv.dns2dc, s_nameRegions, sizeof(s_nameRegions));
        LookupRound(true);
    }
    TimerCreate(&s_srv.timer, ServerTimer, TIMER_MS, 0, FcPropContext());
}

void FcSrvStop() {
    if (s_srv.timer) {
        TimerDelete(s_srv.timer, TIMER_DELETE_WAIT);
        s_srv.timer = nullptr;
    }
    {
        CCritSectScope lock(&s_srvLock);
        s_srv.shuttingDown = true;
        for (auto& list : s_srv.regions)
            for (auto& srv : list)
                if (srv->socket)
                    ExeSocketShutdown(srv->socket, 1);
        ExeSocketConnectCancel(SocketNotify, 0);
        ExeAddrLookupCancel(LookupDone, 0);
    }
    // Wait for the notices: every lookup completes and every server goes idle.
    for (;;) {
        {
            CCritSectScope lock(&s_srvLock);
            bool busy = s_srv.lookupsInProgress != 0;
            for (auto& list : s_srv.regions)
                for (auto& srv : list)
                    busy = busy || srv->socket || srv->connectId;
            if (!busy) {
                for (auto& list : s_srv.regions)
                    list.clear();
                s_srv.current = nullptr;
                s_srv.attempts = 0;
                for (u32& c : s_srv.regionCount)
                    c = 0;
                DropRecvFile();
                return;
            }
        }
        ExeSleep(10);
    }
}

u32 FcSrvGetState() {
    CCritSectScope lock(&s_srvLock);
    if (s_srv.current)
        return FILECLI_STATE_CONNECTED;
    bool any = false;
    for (auto& list : s_srv.regions)
        any = any || !list.empty();
    if (!any)
        return s_srv.lookupsInProgress ? FILECLI_STATE_RESOLVING : FILECLI_STATE_CONNECT_FAILURE;
    return FILECLI_STATE_CONNECTING;
}

void FcSrvDropCurrent() {
    CCritSectScope lock(&s_srvLock);
    if (Server* cur = s_srv.current) {
        ExeSocketShutdown(cur->socket, 1);
        ServerLost(cur);
    }
}

void FcSrvSetRate(u32 index) {
    CCritSectScope lock(&s_srvLock);
    s_srv.rateIndex = index & 1;
    if (s_srv.current)
        SendWindowIfChanged(s_srv.current);
}

void FcSrvSetRequestsInFlight(bool flag) {
    CCritSectScope lock(&s_srvLock);
    s_srv.requestsInFlight = flag;
    if (flag && s_srv.current)
        s_srv.current->lastReceive = s_srv.current->lastSend = ExeTimeGetMs();
}

void FcSrvGetProgress(u32* fileBytes, u32* fileSize, u32* totalBytes) {
    CCritSectScope lock(&s_srvLock);
    *fileBytes = s_srv.recv.active ? s_srv.recv.data.Count() : 0;
    *fileSize = s_srv.recv.active ? s_srv.recv.compressedBytes : 0;
    *totalBytes = s_srv.totalBytes;
}

void FcSrvSendRequest(u32 count, const FcRequestEntry* entries) {
    CCritSectScope lock(&s_srvLock);
    Server* cur = s_srv.current;
    if (!cur || !count)
        return;
    BeginRound(cur);
    TArray<u8> out;
    FcProtoPutRequest(&out, cur->sendSequence, cur->unackedBytes, entries, count);
    cur->unackedBytes = 0;
    Send(cur, out);
}

void FcSrvSendCancel() {
    CCritSectScope lock(&s_srvLock);
    if (Server* cur = s_srv.current) {
        TArray<u8> out;
        FcProtoPutCancel(&out, cur->sendSequence);
        Send(cur, out);
    }
}
